// A small dialog framework under the names dialog programs are written in: an
// application object whose InitInstance the start-up calls, modal dialogs built from
// resource templates with message maps, control texts by id, the system menu, file and
// folder pickers and message boxes. On Windows the dialogs are the system's own, made
// from the program's resource script; on POSIX the same templates are built with FLTK.
#pragma once

#include <string>
#include <vector>

#include "platform/dialog/window_api.h"

#define ID_HELP 0xE146

class CCmdTarget;
class CWnd;

// ---- Message maps ------------------------------------------------------------------

// Calls one handler of the class whose map holds the entry.
typedef LRESULT (*MessageThunk)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

struct MessageMapEntry {
    UINT message;
    UINT code;  // the notification code of WM_COMMAND, else 0
    UINT id;    // the control or command id of WM_COMMAND, else 0
    MessageThunk thunk;  // null ends the table
};

struct MessageMap {
    const MessageMap* (*base)();  // null at the root
    const MessageMapEntry* entries;
};

#define DECLARE_MESSAGE_MAP()                        \
protected:                                           \
    static const MessageMap* GetThisMessageMap();    \
    const MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const MessageMap* theClass::GetThisMessageMap() {                                 \
        using ThisClass [[maybe_unused]] = theClass;                                  \
        using TheBaseClass = baseClass;                                               \
        static const MessageMapEntry entries[] = {

#define END_MESSAGE_MAP()                                                          \
            {0, 0, 0, nullptr}};                                                   \
        static const MessageMap map = {&TheBaseClass::GetThisMessageMap, entries}; \
        return &map;                                                               \
    }

#define ON_COMMAND(id, memberFunction)                                           \
    {WM_COMMAND, 0, static_cast<UINT>(LOWORD(id)),                               \
     [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT {                         \
         (static_cast<ThisClass*>(target)->*(memberFunction))();                 \
         return 0;                                                               \
     }},

#define ON_BN_CLICKED(id, memberFunction)                                        \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(LOWORD(id)),                      \
     [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT {                         \
         (static_cast<ThisClass*>(target)->*(memberFunction))();                 \
         return 0;                                                               \
     }},

#define ON_WM_SYSCOMMAND()                                                             \
    {WM_SYSCOMMAND, 0, 0, [](CCmdTarget* target, WPARAM wParam, LPARAM lParam) -> LRESULT { \
         static_cast<ThisClass*>(target)->OnSysCommand(static_cast<UINT>(wParam), lParam);  \
         return 0;                                                                          \
     }},

#define ON_WM_PAINT()                                                \
    {WM_PAINT, 0, 0, [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT { \
         static_cast<ThisClass*>(target)->OnPaint();                 \
         return 0;                                                   \
     }},

#define ON_WM_QUERYDRAGICON()                                                \
    {WM_QUERYDRAGICON, 0, 0, [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT { \
         return reinterpret_cast<LRESULT>(static_cast<ThisClass*>(target)->OnQueryDragIcon()); \
     }},

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    // Finds the first entry for the message, the class's own map before its bases',
    // and calls its handler. False when no map has one.
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

protected:
    static const MessageMap* GetThisMessageMap();
    virtual const MessageMap* GetMessageMap() const;
};

// ---- Application -------------------------------------------------------------------

class CWinApp : public CCmdTarget {
public:
    // The one application object; the start-up finds it through AfxGetApp.
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    // Called once at start; the program ends when it returns FALSE.
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    virtual int Run();

    void SetRegistryKey(const char* companyName);
    HICON LoadIcon(UINT id) const;
    void OnHelp();

    const char* m_pszAppName = nullptr;
    std::string m_registryKey;
    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;

    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();

// A string of the program's string table; FALSE (and an empty text) when missing.
BOOL AfxLoadString(UINT id, std::string& text);

// ---- Windows and dialogs -----------------------------------------------------------

class CMenu {
public:
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr);

    HMENU m_hMenu = nullptr;
};

class CWnd : public CCmdTarget {
public:
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The whole text of a child control, by id.
    int GetDlgItemText(int id, std::string& text) const;
    void SetDlgItemText(int id, const char* text);

    CMenu* GetSystemMenu(BOOL revert);
    HICON SetIcon(HICON icon, BOOL bigIcon);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL IsIconic() const;
    void GetClientRect(LPRECT rect) const;
    // A modal box owned by this window.
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);

    // Routes one message through the message maps. False when no handler took it or
    // the handler asked for the default handling (Default).
    bool RouteMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    HWND m_hWnd = nullptr;

protected:
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    // The system's handling of the message being routed, after the handler returns.
    void Default();

    DECLARE_MESSAGE_MAP()

private:
    bool* m_defaultRequested = nullptr;
    CMenu m_systemMenu;
};

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Shows the dialog and returns when it ends: the EndDialog result, -1 on failure.
    virtual INT_PTR DoModal();
    virtual BOOL OnInitDialog();
    void EndDialog(int result);

protected:
    virtual void OnOK();
    virtual void OnCancel();

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

    DECLARE_MESSAGE_MAP()
};

class CDialogEx : public CDialog {
public:
    using CDialog::CDialog;

    DECLARE_MESSAGE_MAP()
};

// Painting a window between BeginPaint and EndPaint, within OnPaint.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON icon);

private:
    CWnd* m_window;
    HDC m_hDC = nullptr;
    void* m_paint;  // the system's paint record, where there is one
};

// ---- Pickers -----------------------------------------------------------------------

class CFileDialog {
public:
    // `filter`: "Name|patterns|Name|patterns||".
    CFileDialog(BOOL openFileDialog, const char* defaultExt = nullptr, const char* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                CWnd* parent = nullptr, DWORD size = 0, BOOL vistaStyle = TRUE);
    virtual ~CFileDialog() = default;

    // IDOK when a file (or folder) was chosen, IDCANCEL otherwise.
    virtual INT_PTR DoModal();
    std::string GetPathName() const { return m_pathName; }

protected:
    BOOL m_openFileDialog;
    bool m_pickFolders = false;
    std::string m_defaultExt;
    std::string m_initial;  // file name, or folder for a folder picker
    DWORD m_flags;
    std::string m_filter;
    CWnd* m_pParentWnd;
    std::string m_pathName;
};

class CFolderPickerDialog : public CFileDialog {
public:
    explicit CFolderPickerDialog(const char* folder = nullptr, DWORD flags = 0, CWnd* parent = nullptr,
                                 DWORD size = 0);
};

// Splits "Name|patterns|...||" into name and pattern pairs.
std::vector<std::pair<std::string, std::string>> ParseFileFilter(const std::string& filter);

// ---- Shell and visual managers -----------------------------------------------------

// Offers the shell's item lists to dialogs; none of this framework's dialogs needs it.
class CShellManager {};

class CMFCVisualManager;

struct CRuntimeClass {
    CMFCVisualManager* (*create)();
};

#define RUNTIME_CLASS(className) (&className::runtimeClass)

// How the dialogs look. The one set as default is applied to every dialog shown after.
class CMFCVisualManager {
public:
    virtual ~CMFCVisualManager() = default;
    static void SetDefaultManager(const CRuntimeClass* managerClass);
    static CMFCVisualManager* GetInstance();
    virtual void Apply() {}

    static const CRuntimeClass runtimeClass;
};

// The native Windows look; on POSIX, FLTK's widgets dressed as Windows draws them.
class CMFCVisualManagerWindows : public CMFCVisualManager {
public:
    void Apply() override;

    static const CRuntimeClass runtimeClass;
};
