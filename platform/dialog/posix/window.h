// What the POSIX side's handles stand for (HWND, HMENU, HICON) and the FLTK widgets
// that make up a dialog. Internal to the layer.
#pragma once

#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Widget.H>

#include <memory>
#include <string>
#include <vector>

#include "platform/dialog/framework.h"
#include "platform/dialog/posix/dialog_units.h"

struct Icon {
    std::vector<std::unique_ptr<Fl_RGB_Image>> images;  // the icon group's 32-bit images

    // The image of that size, else the smallest larger one, else the largest.
    const Fl_RGB_Image* Image(int size) const;
};

struct Menu {
    struct Item {
        UINT flags;
        UINT_PTR id;
        std::string text;
    };
    std::vector<Item> items;
};

struct Window {
    struct Control {
        int id;
        std::string className;
        DWORD style;
        Fl_Widget* widget;
    };

    CWnd* owner = nullptr;
    int templateId = 0;
    Fl_Double_Window* frame = nullptr;
    std::vector<Control> controls;  // in tab order
    Menu systemMenu;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    bool ended = false;
    INT_PTR result = 0;
};

// The font that stands in for a dialog font of `pointSize` points, with its base units.
struct DialogFont {
    Fl_Font face;
    int size;
    DialogBaseUnits units;
};
DialogFont SelectDialogFont(int pointSize);

// A push button as Windows has it: the left mouse button or Space presses it; Enter
// presses the button drawn as the default one, which is the focused push button or,
// while the focus is elsewhere, the template's default button (`isDefault`).
class PushButton : public Fl_Button {
public:
    PushButton(int x, int y, int w, int h, bool isDefault);
    int handle(int event) override;
    void draw() override;

private:
    bool IsDefaultNow() const;

    bool isDefault_;
};

// A static text: left-aligned, wrapped, clipped; "&&" shows as "&" and "&x" underlines
// x unless the text is drawn without prefixes.
class StaticText : public Fl_Widget {
public:
    StaticText(int x, int y, int w, int h, const std::string& text, bool prefix);
    void draw() override;
    const std::string& text() const { return text_; }
    void text(const std::string& text);

private:
    std::string text_;
    bool prefix_;
};

// Tells the window manager, once the window is shown, what its frame offers: the
// functions and decorations that `style` (WS_SYSMENU, WS_MINIMIZEBOX, ...) gives it.
void SetFrameStyle(Fl_Window* window, DWORD style);

// Room for the title bar that the window manager puts above a window's client area.
constexpr int kTitleBarRoom = 32;

// Where to put a window of this size: centred over the owner's window when it is shown,
// else on the screen, and moved into the screen's work area where it would leave it.
void CentreWindow(Fl_Window* window, HWND owner);
