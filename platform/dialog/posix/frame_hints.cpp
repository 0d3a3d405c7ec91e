/*
 * Starts from a frame that can be moved and has a border, then adds one function and one
 * decoration for each style bit that asks for it. The constants above the function are the bit
 * values of the two Motif words.
 */
#include "platform/dialog/posix/frame_hints.h"

namespace {

constexpr unsigned long kHintsFunctions = 1;
constexpr unsigned long kHintsDecorations = 2;

constexpr unsigned long kFunctionResize = 2;
constexpr unsigned long kFunctionMove = 4;
constexpr unsigned long kFunctionMinimize = 8;
constexpr unsigned long kFunctionMaximize = 16;
constexpr unsigned long kFunctionClose = 32;

constexpr unsigned long kDecorationBorder = 2;
constexpr unsigned long kDecorationResizeHandles = 4;
constexpr unsigned long kDecorationTitle = 8;
constexpr unsigned long kDecorationMenu = 16;
constexpr unsigned long kDecorationMinimize = 32;
constexpr unsigned long kDecorationMaximize = 64;

// The bits must all be set: WS_CAPTION is two bits on Windows, and a style with just one of them
// gets no title.
unsigned long IfStyle(DWORD style, DWORD bits, unsigned long value) { return (style & bits) == bits ? value : 0; }

}  // namespace

MotifHints MotifHintsOfStyle(DWORD style) {
    // The first value marks both words as filled in; a window manager ignores a word whose flag is
    // missing.
    MotifHints hints{kHintsFunctions | kHintsDecorations, kFunctionMove, kDecorationBorder, 0, 0};
    hints.functions |= IfStyle(style, WS_THICKFRAME, kFunctionResize) | IfStyle(style, WS_SYSMENU, kFunctionClose) |
                       IfStyle(style, WS_MINIMIZEBOX, kFunctionMinimize) |
                       IfStyle(style, WS_MAXIMIZEBOX, kFunctionMaximize);
    hints.decorations |= IfStyle(style, WS_THICKFRAME, kDecorationResizeHandles) |
                         IfStyle(style, WS_CAPTION, kDecorationTitle) | IfStyle(style, WS_SYSMENU, kDecorationMenu) |
                         IfStyle(style, WS_MINIMIZEBOX, kDecorationMinimize) |
                         IfStyle(style, WS_MAXIMIZEBOX, kDecorationMaximize);
    return hints;
}
