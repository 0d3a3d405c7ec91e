// Only the Win32-specific side of the dialog framework: the system's dialog manager
// builds each dialog from the program's resource template and this side routes its
// messages through the message maps. The POSIX side is in posix/.
#include "platform/dialog/framework.h"

namespace {

// Falls back to the executable's own module while no CWinApp exists or its m_hInstance is still
// null, so templates, icons and strings are found either way.
HINSTANCE ProgramInstance() {
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->m_hInstance != nullptr ? app->m_hInstance : GetModuleHandleA(nullptr);
}

// A template at 0, 0 would open in the screen's corner; it opens centred over its owner.
void CentreWindow(HWND window) {
    RECT area;
    HWND owner = GetWindow(window, GW_OWNER);
    // A minimized owner's rectangle lies off the visible screen, so centring over it would hide
    // the dialog; the work area stands in.
    if (owner == nullptr || !IsWindowVisible(owner) || ::IsIconic(owner)) {
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    } else {
        GetWindowRect(owner, &area);
    }
    RECT rect;
    GetWindowRect(window, &rect);
    // With a work area from 0 to 1920 and a dialog 400 wide, x is 0 + (1920 - 400) / 2 = 760.
    // Adding area.left and area.top matters because an owner, or a work area beside a docked
    // taskbar, need not start at 0.
    int x = area.left + ((area.right - area.left) - (rect.right - rect.left)) / 2;
    int y = area.top + ((area.bottom - area.top) - (rect.bottom - rect.top)) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Ties the window to its CDialog: WM_INITDIALOG brings the object that DoModal passed, DWLP_USER
// keeps it, and later messages fetch it from there for RouteMessage. FALSE leaves a message to the
// system's default handling.
INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        CDialog* dialog = reinterpret_cast<CDialog*>(lParam);
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        // Must be set before OnInitDialog runs, since the CWnd methods it may call work through
        // m_hWnd.
        dialog->m_hWnd = window;
        CentreWindow(window);
        return dialog->OnInitDialog();
    }
    CDialog* dialog = reinterpret_cast<CDialog*>(GetWindowLongPtrA(window, DWLP_USER));
    // The system sends some messages, WM_SETFONT among them, before WM_INITDIALOG, when no object
    // is stored yet.
    if (dialog == nullptr) return FALSE;
    LRESULT result = 0;
    if (!dialog->RouteMessage(message, wParam, lParam, &result)) return FALSE;
    // WM_QUERYDRAGICON answers in the procedure's result, the others through DWLP_MSGRESULT.
    if (message == WM_QUERYDRAGICON) return static_cast<INT_PTR>(result);
    SetWindowLongPtrA(window, DWLP_MSGRESULT, result);
    return TRUE;
}

}  // namespace

INT_PTR CDialog::DoModal() {
    CWnd* owner = m_pParentWnd;
    // The main window's own dialog gets no owner here, as it cannot own itself.
    if (owner == nullptr && AfxGetApp() != nullptr && AfxGetApp()->m_pMainWnd != this) owner = AfxGetApp()->m_pMainWnd;
    INT_PTR result = DialogBoxParamA(ProgramInstance(), MAKEINTRESOURCEA(m_nIDTemplate),
                                     owner != nullptr ? owner->GetSafeHwnd() : nullptr, DialogProcedure,
                                     reinterpret_cast<LPARAM>(this));
    // DialogBoxParamA returns only once the window is gone; clearing the handle turns a later
    // EndDialog into a no-op.
    m_hWnd = nullptr;
    return result;
}

void CDialog::EndDialog(int result) {
    if (m_hWnd != nullptr) ::EndDialog(m_hWnd, result);
}

int CWnd::GetDlgItemText(int id, std::string& text) const {
    HWND item = GetDlgItem(m_hWnd, id);
    int length = item != nullptr ? GetWindowTextLengthA(item) : 0;
    // One byte more for the terminator: "abc" has length 3, gets 4 bytes, and 3 are copied. A
    // missing control has length 0, so the text comes back empty.
    std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
    UINT copied = ::GetDlgItemTextA(m_hWnd, id, &buffer[0], length + 1);
    text.assign(buffer.data(), copied);
    return static_cast<int>(copied);
}

void CWnd::SetDlgItemText(int id, const char* text) { ::SetDlgItemTextA(m_hWnd, id, text); }

CMenu* CWnd::GetSystemMenu(BOOL revert) {
    HMENU menu = ::GetSystemMenu(m_hWnd, revert);
    if (menu == nullptr) return nullptr;
    // The one CMenu in this window is reused, so each successful call overwrites what an earlier
    // returned pointer shows.
    m_systemMenu.m_hMenu = menu;
    return &m_systemMenu;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }

void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char* text) { return ::AppendMenuA(m_hMenu, flags, id, text); }

// The PAINTSTRUCT lives as long as this object because EndPaint needs the one BeginPaint filled.
CPaintDC::CPaintDC(CWnd* window) : m_window(window), m_paint(new PAINTSTRUCT) {
    m_hDC = BeginPaint(window->GetSafeHwnd(), static_cast<PAINTSTRUCT*>(m_paint));
}

CPaintDC::~CPaintDC() {
    EndPaint(m_window->GetSafeHwnd(), static_cast<PAINTSTRUCT*>(m_paint));
    delete static_cast<PAINTSTRUCT*>(m_paint);
}

BOOL CPaintDC::DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }

HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIconA(ProgramInstance(), MAKEINTRESOURCEA(id)); }

int CWinApp::Run() {
    MSG message;
    // GetMessageA gives 0 for WM_QUIT and -1 for an error; comparing with > 0 ends the loop on
    // both.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return ExitInstance();
}

BOOL AfxLoadString(UINT id, std::string& text) {
    // Text beyond 1023 characters is cut off. A missing string clears `text` and returns FALSE.
    char buffer[1024];
    int length = LoadStringA(ProgramInstance(), id, buffer, sizeof buffer);
    text.assign(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
    return length > 0;
}

// The system draws its own controls.
void CMFCVisualManagerWindows::Apply() {}
