// Corvun reads no command line.
#include "app/startup.h"

int main() { return wWinMain(nullptr, nullptr, nullptr, 0); }
