// The about box, opened from the configuration dialog's system menu.
#pragma once

#include "platform/dialog/framework.h"

class CAboutDlg : public CDialogEx {
public:
    CAboutDlg();
    ~CAboutDlg() override;

    DECLARE_MESSAGE_MAP()
};
