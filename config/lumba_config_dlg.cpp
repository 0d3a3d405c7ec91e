/*
 * Connects the edit boxes to the library settings in the registry. Opening the dialog fills the
 * boxes from the registry, the browse buttons change only the boxes, and SAVE copies them into
 * m_settings and writes that out. The administration menu takes its library path straight from the
 * box, so it does not depend on a save.
 */
#include "config/lumba_config_dlg.h"

#include <string>

#include "config/about_dlg.h"
#include "config/admin_menu.h"
#include "config/resource.h"

CLumbaConfigDlg::CLumbaConfigDlg() : CDialogEx(IDD_CONFIG_DIALOG) {
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

CLumbaConfigDlg::~CLumbaConfigDlg() {}

BEGIN_MESSAGE_MAP(CLumbaConfigDlg, CDialogEx)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_SAVE, &CLumbaConfigDlg::OnSaveClicked)
    ON_BN_CLICKED(IDC_BROWSE_MODULE, &CLumbaConfigDlg::OnBrowseModuleClicked)
    ON_BN_CLICKED(IDC_BROWSE_INI, &CLumbaConfigDlg::OnBrowseIniFolderClicked)
    ON_BN_CLICKED(IDC_BROWSE_DIALOGS, &CLumbaConfigDlg::OnBrowseDialogsLibraryClicked)
    ON_BN_CLICKED(IDC_BROWSE_WORK, &CLumbaConfigDlg::OnBrowseWorkFolderClicked)
    ON_BN_CLICKED(IDC_BROWSE_EXCHANGE, &CLumbaConfigDlg::OnBrowseExchangeFolderClicked)
    ON_BN_CLICKED(IDC_ADMIN_MENU, &CLumbaConfigDlg::OnAdminMenuClicked)
END_MESSAGE_MAP()

BOOL CLumbaConfigDlg::OnInitDialog() {
    // Comes first because the base class prepares the dialog before its items are used.
    CDialogEx::OnInitDialog();

    // FALSE asks for this window's own copy of the system menu, which may be changed; TRUE would
    // reset it.
    CMenu* systemMenu = GetSystemMenu(FALSE);
    if (systemMenu != nullptr) {
        std::string aboutMenu;
        AfxLoadString(IDS_ABOUTBOX, aboutMenu);
        // If the string resource cannot be loaded, the menu simply gets no about entry.
        if (!aboutMenu.empty()) {
            systemMenu->AppendMenu(MF_SEPARATOR);
            systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, aboutMenu.c_str());
        }
    }

    // TRUE sets the large icon and FALSE the small one; the framework does not do this by itself
    // when the main window is a dialog.
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    std::string error;
    if (m_settings.LoadFromRegistry(error)) {
        SetDlgItemText(IDC_MODULE_PATH, m_settings.LocationPath.c_str());
        SetDlgItemText(IDC_INI_PATH, m_settings.IniPath.c_str());
        SetDlgItemText(IDC_DIALOGS_PATH, m_settings.DialogsPath.c_str());
        SetDlgItemText(IDC_WORK_PATH, m_settings.WorkPath.c_str());
        SetDlgItemText(IDC_EXCHANGE_PATH, m_settings.ExchangePath.c_str());
    } else {
        // Not fatal: the boxes stay unfilled and the user can still enter paths and save them.
        MessageBox(("Cannot read saved settings: " + error).c_str(), "Load from registry",
                   MB_OK | MB_ICONINFORMATION);
    }
    return TRUE;
}

void CLumbaConfigDlg::OnSysCommand(UINT id, LPARAM lParam) {
    // Windows uses the low four bits of a system command internally, so they are masked off before
    // comparing: 0x0013 would count as 0x0010. IDM_ABOUTBOX must therefore have those bits clear.
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    } else {
        CDialogEx::OnSysCommand(id, lParam);
    }
}

// The added 1 rounds an odd gap up: 37 and 32 give 6 / 2 = 3, while an even gap is unaffected, as
// 36 and 32 give 5 / 2 = 2. An icon larger than the area by two or less gives 0.
int CentredIconOffset(int clientExtent, int iconExtent) { return (clientExtent - iconExtent + 1) / 2; }

void CLumbaConfigDlg::OnPaint() {
    if (IsIconic()) {
        // Constructing this begins the paint and marks the area as drawn, so the base OnPaint is
        // called only in the other branch.
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        int iconWidth = GetSystemMetrics(SM_CXICON);
        int iconHeight = GetSystemMetrics(SM_CYICON);
        RECT rect;
        GetClientRect(&rect);
        int x = CentredIconOffset(rect.right - rect.left, iconWidth);
        int y = CentredIconOffset(rect.bottom - rect.top, iconHeight);
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialogEx::OnPaint();
    }
}

HCURSOR CLumbaConfigDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CLumbaConfigDlg::OnSaveClicked() {
    // The boxes are copied without any check, and m_settings keeps the new texts even when the
    // save fails.
    GetDlgItemText(IDC_MODULE_PATH, m_settings.LocationPath);
    GetDlgItemText(IDC_INI_PATH, m_settings.IniPath);
    GetDlgItemText(IDC_DIALOGS_PATH, m_settings.DialogsPath);
    GetDlgItemText(IDC_WORK_PATH, m_settings.WorkPath);
    GetDlgItemText(IDC_EXCHANGE_PATH, m_settings.ExchangePath);

    std::string error;
    if (m_settings.SaveToRegistry(error)) {
        MessageBox("Configuration saved", "OK", MB_OK | MB_ICONINFORMATION);
    } else {
        MessageBox(("Cannot Save: " + error).c_str(), "Saving to registry", MB_OK | MB_ICONERROR);
    }
}

void CLumbaConfigDlg::OnBrowseModuleClicked() { BrowseForLibraryFile(IDC_MODULE_PATH); }

void CLumbaConfigDlg::OnBrowseIniFolderClicked() { BrowseForFolder(IDC_INI_PATH); }

void CLumbaConfigDlg::OnBrowseDialogsLibraryClicked() { BrowseForLibraryFile(IDC_DIALOGS_PATH); }

void CLumbaConfigDlg::OnBrowseWorkFolderClicked() { BrowseForFolder(IDC_WORK_PATH); }

void CLumbaConfigDlg::OnBrowseExchangeFolderClicked() { BrowseForFolder(IDC_EXCHANGE_PATH); }

void CLumbaConfigDlg::BrowseForLibraryFile(int editId) {
    std::string current;
    GetDlgItemText(editId, current);
    CFileDialog picker(TRUE, "dll", current.c_str(), OFN_FILEMUSTEXIST, "Library (*.dll)|*.dll||", this, 0, TRUE);
    // Cancelling leaves the box as it was. A chosen path goes only into the box and reaches the
    // registry with the next SAVE.
    if (picker.DoModal() == IDOK) SetDlgItemText(editId, picker.GetPathName().c_str());
}

void CLumbaConfigDlg::BrowseForFolder(int editId) {
    std::string current;
    GetDlgItemText(editId, current);
    CFolderPickerDialog picker(current.c_str(), OFN_FILEMUSTEXIST, this, 0);
    if (picker.DoModal() == IDOK) SetDlgItemText(editId, picker.GetPathName().c_str());
}

void CLumbaConfigDlg::OnAdminMenuClicked() {
    std::string path;
    // Reads the box, not m_settings, so a path can be tried before it is saved.
    GetDlgItemText(IDC_MODULE_PATH, path);
    std::string error;
    // The call returns only when the menu run has ended, and this handler waits for it. Success
    // shows no message.
    if (!RunAdminMenu(path, error)) {
        MessageBox(("Cannot run adm menu: " + error).c_str(), "Adm menu run", MB_OK | MB_ICONERROR);
    }
}
