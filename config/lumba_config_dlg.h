// The configuration dialog: the five library settings in edit boxes, pickers for
// them, SAVE to the registry and the terminal's administration menu.
#pragma once

#include "config/library_settings.h"
#include "platform/dialog/framework.h"

class CLumbaConfigDlg : public CDialogEx {
public:
    CLumbaConfigDlg();
    ~CLumbaConfigDlg() override;

protected:
    BOOL OnInitDialog() override;
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnSaveClicked();
    void OnBrowseModuleClicked();
    void OnBrowseIniFolderClicked();
    void OnBrowseDialogsLibraryClicked();
    void OnBrowseWorkFolderClicked();
    void OnBrowseExchangeFolderClicked();
    void OnAdminMenuClicked();

    void BrowseForLibraryFile(int editId);
    void BrowseForFolder(int editId);

    HICON m_hIcon;
    LibrarySettings m_settings;

    DECLARE_MESSAGE_MAP()
};

// Where an icon of `iconExtent` starts when centred in `clientExtent`, either axis.
int CentredIconOffset(int clientExtent, int iconExtent);
