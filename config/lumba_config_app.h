// LumbaConfig's application object: it runs the configuration dialog and ends the
// program when the dialog closes.
#pragma once

#include "platform/dialog/framework.h"

class CLumbaConfigApp : public CWinApp {
public:
    CLumbaConfigApp();
    ~CLumbaConfigApp() override;

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CLumbaConfigApp theConfigApp;
