/*
 * Starts the MFC program, shows the configuration dialog modally and returns FALSE once it closes,
 * so the program exits.
 */
#include "config/lumba_config_app.h"

#include "config/lumba_config_dlg.h"

BEGIN_MESSAGE_MAP(CLumbaConfigApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CLumbaConfigApp::CLumbaConfigApp() {}

CLumbaConfigApp::~CLumbaConfigApp() {}

CLumbaConfigApp theConfigApp;

BOOL CLumbaConfigApp::InitInstance() {
    CWinApp::InitInstance();

    // Created before the dialog and deleted only after it closes, so it is there for as long as
    // the dialog may need it.
    CShellManager* shellManager = new CShellManager;
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerWindows));
    SetRegistryKey("Local AppWizard-Generated Applications");

    CLumbaConfigDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();

    delete shellManager;
    // No message loop follows: the program ends with the dialog.
    return FALSE;
}
