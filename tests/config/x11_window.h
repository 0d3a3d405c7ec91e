// What the tests ask of the X server directly: a window manager's close request, the
// hints a window gives the window manager, the colour of a pixel.
#pragma once

#include <optional>
#include <string>
#include <vector>

// WM_DELETE_WINDOW to `window` on `display`; false when the display cannot be opened.
bool SendCloseRequest(const std::string& display, unsigned long window);

// The window's _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status;
// empty when the window has none.
std::vector<long> MotifHints(const std::string& display, unsigned long window);

// The colour at x, y in the window as 0xRRGGBB.
std::optional<unsigned long> PixelColour(const std::string& display, unsigned long window, int x, int y);
