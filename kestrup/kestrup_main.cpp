// Kestrup reads no command line; it ends when its dialog has closed.
#include "kestrup/kestrup_dlg.h"

int main() {
    kestrup::CKestrupApp app;
    return app.InitInstance() ? 1 : 0;
}
