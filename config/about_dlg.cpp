/*
 * Binds the about box to its dialog template and leaves all message handling to CDialogEx.
 */
#include "config/about_dlg.h"

#include "config/resource.h"

CAboutDlg::CAboutDlg() : CDialogEx(IDD_ABOUTBOX) {}

CAboutDlg::~CAboutDlg() {}

BEGIN_MESSAGE_MAP(CAboutDlg, CDialogEx)
END_MESSAGE_MAP()
