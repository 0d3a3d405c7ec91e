// Message routing through the message maps, the same on both sides.
#include "platform/dialog/framework.h"

// Turns a window message into a member function call by searching linked tables, starting at the
// most derived class and ending at the root. The table here is that root: it holds nothing but the
// end marker, and its null base stops the search. RouteMessage wraps the search with a flag that
// Default sets, so its caller learns whether the system's handling is still wanted.
const MessageMap* CCmdTarget::GetThisMessageMap() {
    static const MessageMapEntry entries[] = {{0, 0, 0, nullptr}};
    static const MessageMap map = {nullptr, entries};
    return &map;
}

const MessageMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

bool CCmdTarget::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    UINT code = 0;
    UINT id = 0;
    if (message == WM_COMMAND) {
        code = HIWORD(wParam);
        id = LOWORD(wParam);
    }
    for (const MessageMap* map = GetMessageMap(); map != nullptr; map = map->base ? map->base() : nullptr) {
        for (const MessageMapEntry* entry = map->entries; entry->thunk != nullptr; ++entry) {
            // For messages other than WM_COMMAND both code and id stay 0, as in their table
            // entries. A wParam of 0x00000001 gives code 0 and id 1, which matches CDialog's entry
            // for IDOK.
            if (entry->message == message && entry->code == code && entry->id == id) {
                *result = entry->thunk(this, wParam, lParam);
                return true;
            }
        }
    }
    return false;
}

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

bool CWnd::RouteMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Handlers may open dialogs of their own, so each routing keeps its own flag.
    bool defaultRequested = false;
    bool* outer = m_defaultRequested;
    m_defaultRequested = &defaultRequested;
    *result = 0;
    bool handled = OnWndMsg(message, wParam, lParam, result);
    // The flag is a local, so the pointer must go back to the outer routing's flag before this
    // call returns.
    m_defaultRequested = outer;
    return handled && !defaultRequested;
}

void CWnd::Default() {
    // Outside a routing the pointer is null and the call has no effect.
    if (m_defaultRequested != nullptr) *m_defaultRequested = true;
}

void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }

void CWnd::OnPaint() { Default(); }

HCURSOR CWnd::OnQueryDragIcon() {
    Default();
    return nullptr;
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type) {
    return ::MessageBoxA(m_hWnd, text, caption, type);
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

// OK and Cancel end the dialog unless a derived class maps them.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

BOOL CDialog::OnInitDialog() { return TRUE; }

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BEGIN_MESSAGE_MAP(CDialogEx, CDialog)
END_MESSAGE_MAP()
