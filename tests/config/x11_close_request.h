// What a window manager sends when the user closes a window with its close button.
#pragma once

#include <string>

// WM_DELETE_WINDOW to `window` on `display`; false when the display cannot be opened.
bool SendCloseRequest(const std::string& display, unsigned long window);
