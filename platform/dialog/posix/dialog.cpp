// The POSIX side of the dialogs: one FLTK window per dialog, built from the program's
// template with its controls placed in pixels converted from dialog units, and every
// button, key and close routed as the Windows dialog manager routes it.
#include "platform/dialog/posix/fltk_draw.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Item.H>

#include <ft2build.h>
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/dialog/framework.h"
#include "platform/dialog/posix/frame_hints.h"
#include "platform/dialog/posix/resources.h"
#include "platform/dialog/posix/trace.h"
#include "platform/dialog/posix/window.h"

namespace {

// Runs each modal dialog as an FLTK window tied to a Window record on DoModal's stack, which
// m_hWnd points to while the dialog is open. FLTK callbacks become WM_COMMAND or WM_SYSCOMMAND
// messages for the owner's SendMessage, which tries the message maps and falls back to
// DefaultWindowProc. EndDialog only marks the record; the loop in DoModal sees the mark, and the
// window is then hidden and deleted. Text access by id, the system menu and the icons work on the
// same record.
constexpr Fl_Font kDialogFace = FL_FREE_FONT;
constexpr char kDialogFamily[] = "DejaVu Sans";
constexpr int kIconSize = 32;

// The id travels in the low word and the code in the high word, where OnWndMsg splits them again,
// so an id is cut to 16 bits.
void SendCommand(Window* window, int id, int code) { window->owner->SendMessage(WM_COMMAND, MAKEWPARAM(id, code), 0); }

void ShowSystemMenu(Window* window, int x, int y) {
    DialogFont font = SelectDialogFont(8);
    std::vector<Fl_Menu_Item> items;
    std::string traced;
    for (const Menu::Item& item : window->systemMenu.items) {
        traced += (traced.empty() ? "" : "|") + (item.flags & MF_SEPARATOR ? std::string("-") : item.text);
        if (item.flags & MF_SEPARATOR) {
            // FLTK has no separator item, only a line drawn below an entry, so a separator marks
            // the entry before it and a leading one is dropped.
            if (!items.empty()) items.back().flags |= FL_MENU_DIVIDER;
            continue;
        }
        Fl_Menu_Item entry{};
        // The entry borrows the text of the stored item, so the system menu must not change until
        // the popup has returned.
        entry.text = item.text.c_str();
        entry.user_data_ = reinterpret_cast<void*>(item.id);
        entry.labeltype_ = FL_NORMAL_LABEL;
        entry.labelfont_ = font.face;
        entry.labelsize_ = font.size;
        entry.labelcolor_ = FL_FOREGROUND_COLOR;
        items.push_back(entry);
    }
    if (items.empty()) return;
    // An entry with null text ends an FLTK menu array; without it popup would read past the
    // vector.
    items.push_back(Fl_Menu_Item{});
    dialog_trace::Line("menu dialog=" + std::to_string(window->templateId) + " items=" + dialog_trace::Quoted(traced));
    const Fl_Menu_Item* picked = items.front().popup(x, y);
    // Null means the menu was dismissed without a choice, and no message is sent.
    if (picked != nullptr) {
        window->owner->SendMessage(WM_SYSCOMMAND, reinterpret_cast<UINT_PTR>(picked->user_data()), 0);
    }
}

// What the system does with a message that no handler took.
LRESULT DefaultWindowProc(Window* window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETICON: {
            HICON& slot = wParam == ICON_BIG ? window->bigIcon : window->smallIcon;
            HICON previous = slot;
            slot = reinterpret_cast<HICON>(lParam);
            // The frame takes its icons as one whole set, so a change to either slot gathers both
            // again.
            std::vector<const Fl_RGB_Image*> images;
            for (HICON icon : {window->bigIcon, window->smallIcon}) {
                if (icon != nullptr) images.push_back(icon->Image(icon == window->bigIcon ? kIconSize : 16));
            }
            window->frame->icons(images.data(), static_cast<int>(images.size()));
            return reinterpret_cast<LRESULT>(previous);
        }
        case WM_SYSCOMMAND:
            // The low four bits of a system command are not part of it: 0xF063 is masked to
            // 0xF060, which is SC_CLOSE. Closing becomes the Cancel command, so an overridden
            // OnCancel decides whether the dialog really ends.
            if ((wParam & 0xFFF0) == SC_CLOSE) SendCommand(window, IDCANCEL, BN_CLICKED);
            return 0;
        case WM_ICONERASEBKGND:
            return 1;
        default:
            return 0;
    }
}

// Offers each event to the controls first and opens the system menu only for a right click or
// Alt+Space that none of them took. PushButton refuses buttons other than the left one, so a right
// click on it gets here too.
class DialogWindow : public Fl_Double_Window {
public:
    DialogWindow(Window* window, int w, int h, const char* caption)
        : Fl_Double_Window(w, h, caption), window_(window) {}

    int handle(int event) override {
        if (Fl_Double_Window::handle(event)) return 1;
        if (event == FL_PUSH && Fl::event_button() == FL_RIGHT_MOUSE) {
            ShowSystemMenu(window_, Fl::event_x(), Fl::event_y());
            return 1;
        }
        if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && Fl::event_key() == ' ' && Fl::event_alt()) {
            ShowSystemMenu(window_, 0, 0);
            return 1;
        }
        return 0;
    }

    void draw() override {
        LRESULT result = 0;
        // The background and the controls are drawn here only if no handler took WM_PAINT or the
        // handler called Default. A handler that does neither leaves them undrawn.
        if (!window_->owner->RouteMessage(WM_PAINT, 0, 0, &result)) Fl_Double_Window::draw();
    }

private:
    Window* window_;
};

// Escape comes as the Cancel command, the window's close button as the close command.
void OnFrameCallback(Fl_Widget*, void* data) {
    Window* window = static_cast<Window*>(data);
    // FLTK uses one callback for Escape and for the close button. The event type is tested first
    // because event_key still holds the last key, which may be an Escape pressed earlier.
    if (Fl::event() != FL_CLOSE && Fl::event_key() == FL_Escape) {
        SendCommand(window, IDCANCEL, BN_CLICKED);
    } else {
        window->owner->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    }
}

void OnButtonCallback(Fl_Widget* widget, void* data) {
    Window* window = static_cast<Window*>(data);
    for (const Window::Control& control : window->controls) {
        // FLTK hands over only the widget, so its id is looked up by pointer in the record.
        if (control.widget == widget) return SendCommand(window, control.id, BN_CLICKED);
    }
}

const Window::Control* FindControl(const Window* window, int id) {
    // A null window, as before and after DoModal, finds nothing. When several controls share an
    // id, the first in template order wins.
    if (window == nullptr) return nullptr;
    for (const Window::Control& control : window->controls) {
        if (control.id == id) return &control;
    }
    return nullptr;
}

std::string ControlText(const Window::Control& control) {
    if (auto* input = dynamic_cast<Fl_Input*>(control.widget)) return input->value();
    if (auto* text = dynamic_cast<StaticText*>(control.widget)) return text->text();
    // A button's label may be null, which must not reach the string constructor. Controls of other
    // kinds, such as icon boxes, have no text.
    if (auto* button = dynamic_cast<Fl_Button*>(control.widget)) return button->label() ? button->label() : "";
    return "";
}

// Builds the widget for one template entry. The new widget joins the dialog's frame by itself,
// because DoModal calls this before frame->end(), and the frame deletes it later. The class name
// is tested before the static style bits, since the same low bits mean other things for a button:
// 3 is SS_ICON but also BS_AUTOCHECKBOX.
Fl_Widget* MakeControl(Window* window, const ControlTemplate& control, const DialogFont& font) {
    int x = HorizontalPixels(control.x, font.units);
    int y = VerticalPixels(control.y, font.units);
    int w = HorizontalPixels(control.cx, font.units);
    int h = VerticalPixels(control.cy, font.units);
    Fl_Widget* widget = nullptr;
    if (control.className == "Button") {
        bool isDefault = (control.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        auto* button = new PushButton(x, y, w, h, isDefault);
        button->copy_label(control.text.c_str());
        button->callback(OnButtonCallback, window);
        widget = button;
    } else if (control.className == "Edit") {
        auto* input = new Fl_Input(x, y, w, h);
        input->box(FL_DOWN_BOX);
        input->textfont(font.face);
        input->textsize(font.size);
        input->value(control.text.c_str());
        widget = input;
    } else if ((control.style & SS_TYPEMASK) == SS_ICON) {
        // A static icon takes the size of its icon, whatever the template says.
        auto* box = new Fl_Box(x, y, kIconSize, kIconSize);
        HICON icon = AfxGetApp() != nullptr ? AfxGetApp()->LoadIcon(control.iconId) : nullptr;
        // The box keeps the image pointer without copying it, so the icon must outlive the dialog.
        // A missing icon leaves an empty box.
        if (icon != nullptr) box->image(const_cast<Fl_RGB_Image*>(icon->Image(kIconSize)));
        widget = box;
    } else {
        widget = new StaticText(x, y, w, h, control.text, (control.style & SS_NOPREFIX) == 0);
    }
    // StaticText draws with the label font, so it depends on these two lines; an edit field's
    // content uses the text font set above.
    widget->labelfont(font.face);
    widget->labelsize(font.size);
    return widget;
}

void TraceControls(const Window* window, const char* event) {
    int index = 0;
    for (const Window::Control& control : window->controls) {
        const Fl_Widget* widget = control.widget;
        char line[256];
        snprintf(line, sizeof line,
                 "control event=%s dialog=%d index=%d id=%d class=\"%s\" style=0x%08X x=%d y=%d w=%d h=%d", event,
                 window->templateId, ++index, control.id, control.className.c_str(),
                 static_cast<unsigned>(control.style), widget->x(), widget->y(), widget->w(), widget->h());
        // The text is appended outside the fixed buffer, so a long one is not cut at 256
        // characters.
        dialog_trace::Line(line + std::string(" text=") + dialog_trace::Quoted(ControlText(control)));
    }
}

// X rounds the ascent and the descent up, which makes some fonts a pixel taller than
// Windows measures them; the base units are Windows'.
int WindowsHeightOf(const char* family, int pixelSize) {
    XftFont* font = XftFontOpen(fl_display, fl_screen, XFT_FAMILY, XftTypeString, family, XFT_PIXEL_SIZE,
                                XftTypeDouble, static_cast<double>(pixelSize), nullptr);
    FT_Face face = font != nullptr ? XftLockFace(font) : nullptr;
    // The height of the current FLTK font is the fallback when the face or its OS/2 table cannot
    // be read, so the caller must have selected the font already.
    int height = fl_height();
    if (face != nullptr) {
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 != nullptr && face->units_per_EM != 0) {
            height = WindowsFontHeight(os2->usWinAscent, os2->usWinDescent, face->size->metrics.y_ppem,
                                       face->units_per_EM);
        }
        // The face is unlocked before the font that owns it is closed.
        XftUnlockFace(font);
    }
    if (font != nullptr) XftFontClose(fl_display, font);
    return height;
}

}  // namespace

// ---- Fonts and widgets -------------------------------------------------------------

DialogFont SelectDialogFont(int pointSize) {
    // Measuring text and opening the Xft font both need the display connection, which may not be
    // open before the first dialog.
    fl_open_display();
    // Every dialog face ("MS Shell Dlg" above all) is drawn in DejaVu Sans.
    Fl::set_font(kDialogFace, kDialogFamily);
    int size = PointsToPixels(pointSize);
    fl_font(kDialogFace, size);
    // Windows dialog units rest on the average width of these 52 letters. The font must be current
    // before fl_width measures them.
    int letters = static_cast<int>(std::lround(fl_width("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")));
    return {kDialogFace, size, {AverageCharWidth(letters), WindowsHeightOf(kDialogFamily, size)}};
}

PushButton::PushButton(int x, int y, int w, int h, bool isDefault) : Fl_Button(x, y, w, h), isDefault_(isDefault) {}

// As in a Windows dialog: the push button that has the focus is the default one; while
// no push button of the window has it, the template's default button is.
bool PushButton::IsDefaultNow() const {
    if (Fl::focus() == this) return true;
    auto* focused = dynamic_cast<PushButton*>(Fl::focus());
    // With the focus in an edit field, focused is null and the template's default button counts. A
    // focused button in another dialog's window is ignored as well.
    return isDefault_ && (focused == nullptr || focused->window() != window());
}

int PushButton::handle(int event) {
    switch (event) {
        case FL_PUSH:
            // Returning 0 leaves the click to DialogWindow, which opens the system menu on a right
            // click.
            if (Fl::event_button() != FL_LEFT_MOUSE) return 0;
            break;
        case FL_FOCUS:
        case FL_UNFOCUS:
            // The default border moves with the focus.
            if (Fl_Window* frame = window()) frame->redraw();
            break;
        case FL_KEYBOARD:
        case FL_SHORTCUT:
            // An Enter that the focused widget does not use comes round again as FL_SHORTCUT. That
            // is how Enter in an edit field presses the default button.
            if (IsDefaultNow() && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
                do_callback();
                return 1;
            }
            break;
        default:
            break;
    }
    return Fl_Button::handle(event);
}

void PushButton::draw() {
    Fl_Button::draw();
    if (IsDefaultNow()) {
        fl_color(FL_SELECTION_COLOR);
        // The frame goes over the finished button, so it must come after the base class's drawing.
        fl_rect(x(), y(), w(), h());
    }
}

StaticText::StaticText(int x, int y, int w, int h, const std::string& text, bool prefix)
    : Fl_Widget(x, y, w, h), text_(text), prefix_(prefix) {
    box(FL_NO_BOX);
}

void StaticText::text(const std::string& text) {
    text_ = text;
    redraw();
}

void StaticText::draw() {
    fl_font(labelfont(), labelsize());
    fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
    // fl_draw_shortcut is global to FLTK, so it is put back after drawing. With it set, "&Name"
    // shows an underlined N; with SS_NOPREFIX the ampersand is drawn as it stands.
    char shortcut = fl_draw_shortcut;
    fl_draw_shortcut = prefix_ ? 1 : 0;
    // Wrapped text that needs more lines than the control has room for is cut at its edge.
    fl_push_clip(x(), y(), w(), h());
    fl_draw(text_.c_str(), x(), y(), w(), h(), FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_WRAP | FL_ALIGN_INSIDE, nullptr,
            0);
    fl_pop_clip();
    fl_draw_shortcut = shortcut;
}

// FLTK's own hints offer a fixed-size window's minimize; the style decides instead.
void SetFrameStyle(Fl_Window* window, DWORD style) {
    MotifHints hints = MotifHintsOfStyle(style);
    // Xlib takes 32-bit property data as an array of long, even where long has 64 bits, hence the
    // widening casts.
    long property[] = {static_cast<long>(hints.flags), static_cast<long>(hints.functions),
                       static_cast<long>(hints.decorations), hints.inputMode, static_cast<long>(hints.status)};
    Atom motifHints = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
    // fl_xid is valid only once the window is shown, so this must follow show().
    XChangeProperty(fl_display, fl_xid(window), motifHints, motifHints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(property), 5);
}

void CentreWindow(Fl_Window* window, HWND owner) {
    int x = (Fl::w() - window->w()) / 2;
    int y = (Fl::h() - window->h()) / 2;
    if (owner != nullptr && owner->frame != nullptr && owner->frame->shown()) {
        // An owner 800 wide at x 100 and a dialog 400 wide give 100 + (800 - 400) / 2 = 300.
        x = owner->frame->x() + (owner->frame->w() - window->w()) / 2;
        y = owner->frame->y() + (owner->frame->h() - window->h()) / 2;
    }
    int workX, workY, workWidth, workHeight;
    // The work area is that of the screen holding the dialog's centre, so a dialog stays on its
    // owner's screen.
    Fl::screen_work_area(workX, workY, workWidth, workHeight, x + window->w() / 2, y + window->h() / 2);
    // The right edge is limited first and the left edge last, so a dialog wider than the work area
    // keeps its left side visible. In an area 1280 wide from 0, a dialog 400 wide wanted at 1000
    // moves to 880.
    x = std::max(workX, std::min(x, workX + workWidth - window->w()));
    y = std::max(workY + kTitleBarRoom, std::min(y, workY + workHeight - window->h()));
    window->position(x, y);
}

// ---- Dialogs -----------------------------------------------------------------------

INT_PTR CDialog::DoModal() {
    const DialogTemplate* dialogTemplate = FindDialogTemplate(static_cast<int>(m_nIDTemplate));
    if (dialogTemplate == nullptr) return -1;
    // The look is applied before the widgets are created.
    if (CMFCVisualManager* manager = CMFCVisualManager::GetInstance()) manager->Apply();

    DialogFont font = SelectDialogFont(dialogTemplate->pointSize);
    // The callbacks and the frame hold pointers to this local record, so the frame must be deleted
    // before the function returns.
    Window window;
    window.owner = this;
    window.templateId = dialogTemplate->id;
    // Close must stay the first item, because GetSystemMenu keeps just that one when it reverts
    // the menu.
    if (dialogTemplate->style & WS_SYSMENU) window.systemMenu.items.push_back({MF_STRING, SC_CLOSE, "&Close"});

    auto* frame = new DialogWindow(&window, HorizontalPixels(dialogTemplate->cx, font.units),
                                   VerticalPixels(dialogTemplate->cy, font.units), nullptr);
    frame->copy_label(dialogTemplate->caption.c_str());
    frame->set_modal();
    frame->callback(OnFrameCallback, &window);
    for (const ControlTemplate& control : dialogTemplate->controls) {
        window.controls.push_back({control.id, control.className, control.style, MakeControl(&window, control, font)});
    }
    // Widgets created after this no longer join the dialog.
    frame->end();
    window.frame = frame;
    // The handle must be set before OnInitDialog, which may fill in controls, set icons or extend
    // the system menu through it.
    m_hWnd = &window;

    // A dialog without a parent belongs to the program's main window.
    CWnd* owner = m_pParentWnd;
    if (owner == nullptr && AfxGetApp() != nullptr && AfxGetApp()->m_pMainWnd != this) owner = AfxGetApp()->m_pMainWnd;

    BOOL focusFirst = OnInitDialog();
    // OnInitDialog may already have called EndDialog; the window is then not shown at all and its
    // result is returned.
    if (!window.ended) {
        CentreWindow(frame, owner != nullptr ? owner->GetSafeHwnd() : nullptr);
        frame->show();
        SetFrameStyle(frame, dialogTemplate->style);
        frame->wait_for_expose();
        // TRUE from OnInitDialog asks for the focus on the first tab stop that accepts it; FALSE
        // leaves the focus as it is.
        if (focusFirst) {
            for (const Window::Control& control : window.controls) {
                if ((control.style & WS_TABSTOP) && control.widget->take_focus()) break;
            }
        }
        if (dialog_trace::Enabled()) {
            TraceControls(&window, "shown");
            char line[160];
            snprintf(line, sizeof line, " window=%lu units=%dx%d client=%dx%d",
                     static_cast<unsigned long>(fl_xid(frame)), font.units.x, font.units.y, frame->w(), frame->h());
            dialog_trace::Line("dialog event=shown id=" + std::to_string(window.templateId) +
                               " caption=" + dialog_trace::Quoted(dialogTemplate->caption) + line);
        }
        while (!window.ended && frame->shown()) Fl::wait();
    }
    if (dialog_trace::Enabled()) {
        // The texts are traced while the widgets still exist.
        TraceControls(&window, "ended");
        dialog_trace::Line("dialog event=ended id=" + std::to_string(window.templateId) +
                           " result=" + std::to_string(window.result));
    }
    frame->hide();
    // From here on GetDlgItemText gives empty texts, so a derived dialog must fetch its fields
    // before DoModal returns, for example in OnOK.
    m_hWnd = nullptr;
    delete frame;
    // Sends the pending window changes to the display now, as the caller may not return to an
    // event loop for a while.
    Fl::flush();
    // A window hidden without EndDialog counts as a failure.
    return window.ended ? window.result : -1;
}

void CDialog::EndDialog(int result) {
    Window* window = m_hWnd;
    if (window == nullptr) return;
    // The calling handler runs on with its controls intact, since the loop in DoModal looks at the
    // mark only afterwards. A second call replaces the result.
    window->ended = true;
    window->result = result;
}

// ---- Windows -----------------------------------------------------------------------

int CWnd::GetDlgItemText(int id, std::string& text) const {
    const Window::Control* control = FindControl(m_hWnd, id);
    // An unknown id or a closed dialog gives an empty text and length 0, the same as an empty
    // field.
    text = control != nullptr ? ControlText(*control) : "";
    return static_cast<int>(text.size());
}

void CWnd::SetDlgItemText(int id, const char* text) {
    const Window::Control* control = FindControl(m_hWnd, id);
    if (control == nullptr) return;
    // Null clears the text.
    const char* value = text != nullptr ? text : "";
    if (auto* input = dynamic_cast<Fl_Input*>(control->widget)) {
        input->value(value);
    } else if (auto* label = dynamic_cast<StaticText*>(control->widget)) {
        label->text(value);
    } else if (auto* button = dynamic_cast<Fl_Button*>(control->widget)) {
        button->copy_label(value);
    }
}

CMenu* CWnd::GetSystemMenu(BOOL revert) {
    Window* window = m_hWnd;
    if (window == nullptr || window->systemMenu.items.empty()) return nullptr;
    if (revert) {
        window->systemMenu.items.resize(1);
        return nullptr;
    }
    // The returned menu is a member shared by all calls and points into the dialog's record, so it
    // must not be used after the dialog ends.
    m_systemMenu.m_hMenu = &window->systemMenu;
    return &m_systemMenu;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // When the handler called Default, its own result is dropped and the system's is returned.
    if (RouteMessage(message, wParam, lParam, &result)) return result;
    Window* window = m_hWnd;
    return window != nullptr ? DefaultWindowProc(window, message, wParam, lParam) : 0;
}

BOOL CWnd::IsIconic() const {
    const Window* window = m_hWnd;
    // FLTK reports a minimized window as shown but not visible; one not yet opened fails the first
    // test.
    return window != nullptr && window->frame->shown() && !window->frame->visible();
}

void CWnd::GetClientRect(LPRECT rect) const {
    const Window* window = m_hWnd;
    *rect = RECT{0, 0, window != nullptr ? window->frame->w() : 0, window != nullptr ? window->frame->h() : 0};
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char* text) {
    // A menu object not obtained through GetSystemMenu has no handle, and nothing can be added to
    // it.
    if (m_hMenu == nullptr) return FALSE;
    m_hMenu->items.push_back({flags, id, text != nullptr ? text : ""});
    return TRUE;
}

// Within OnPaint, which runs inside the window's drawing.
CPaintDC::CPaintDC(CWnd* window)
    : m_window(window), m_hDC(reinterpret_cast<HDC>(window->GetSafeHwnd())), m_paint(nullptr) {}

// Nothing is released, because the device handle is only the window handle under another type.
CPaintDC::~CPaintDC() = default;

BOOL CPaintDC::DrawIcon(int x, int y, HICON icon) {
    if (icon == nullptr) return FALSE;
    // FLTK draws into the window being painted at the moment, so this works only within OnPaint.
    const_cast<Fl_RGB_Image*>(icon->Image(kIconSize))->draw(x, y);
    return TRUE;
}

int GetSystemMetrics(int index) { return index == SM_CXICON || index == SM_CYICON ? kIconSize : 0; }

// ---- Application -------------------------------------------------------------------

int CWinApp::Run() {
    while (Fl::first_window() != nullptr) Fl::wait();
    // Without an open window the loop is skipped and the program ends at once. Modal dialogs do
    // not need it, as DoModal waits for events itself.
    return ExitInstance();
}

// Light grey faces, white fields and the blue selection of Windows' standard scheme.
void CMFCVisualManagerWindows::Apply() {
    Fl::scheme("gtk+");
    // Besides the background, this call recomputes FLTK's grey ramp, from which box edges are
    // shaded.
    Fl::background(240, 240, 240);
    Fl::background2(255, 255, 255);
    Fl::foreground(0, 0, 0);
    // PushButton also takes the border of the default button from this colour.
    Fl::set_color(FL_SELECTION_COLOR, 0, 120, 215);
}
