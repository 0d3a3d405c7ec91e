// Resource and command ids of LumbaConfig, for its resource script and its code.
#pragma once

#define IDM_ABOUTBOX 0x0010
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_CONFIG_DIALOG 102
#define IDR_MAINFRAME 128

#define IDC_MODULE_PATH 1000
#define IDC_BROWSE_MODULE 1001
#define IDC_INI_PATH 1002
#define IDC_BROWSE_INI 1003
#define IDC_DIALOGS_PATH 1004
#define IDC_BROWSE_DIALOGS 1005
#define IDC_WORK_PATH 1006
#define IDC_BROWSE_WORK 1007
#define IDC_EXCHANGE_PATH 1008
#define IDC_BROWSE_EXCHANGE 1009
#define IDC_ADMIN_MENU 1010
#define IDC_SAVE 1011

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
