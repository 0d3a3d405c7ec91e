// The program's start: the one application object runs from InitInstance. Linked into
// the program itself, since the POSIX main() that calls WinMain sits in a library.
#include "platform/dialog/framework.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) return -1;
    app->m_hInstance = instance;
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}
