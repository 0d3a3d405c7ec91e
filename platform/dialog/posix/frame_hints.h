// What a dialog's frame offers the user, said to the window manager in the Motif hints
// (_MOTIF_WM_HINTS) as Windows builds the frame: from the template's style bits.
#pragma once

#include "platform/dialog/window_api.h"

struct MotifHints {
    unsigned long flags;
    unsigned long functions;
    unsigned long decorations;
    long inputMode;
    unsigned long status;
};

MotifHints MotifHintsOfStyle(DWORD style);
