/*
 * Calls InitInstance on a stack object, then returns 0.
 */
#include "upgrade_package/halvane_app.h"

int main() {
    halvane::CHalvaneApp app;
    app.InitInstance();
    return 0;
}
