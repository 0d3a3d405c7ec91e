// The message box of a windowed program: a modal FLTK window with the icon the type
// asks for, the text and an OK button. It takes the place of the platform layer's
// line on standard error in programs linked with the dialog framework.
#include "platform/dialog/posix/fltk_draw.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/dialog/framework.h"
#include "platform/dialog/posix/text_wrap.h"
#include "platform/dialog/posix/trace.h"
#include "platform/dialog/posix/window.h"

namespace {

enum class BoxIcon { kNone, kInformation, kWarning, kQuestion, kError };

// The mask keeps the icon's four bits and drops the buttons': 0x24 becomes 0x20, a question. A
// value without a case, such as 0x50, shows no icon.
BoxIcon IconOfType(UINT type) {
    switch (type & 0xF0) {
        case 0x10:
            return BoxIcon::kError;
        case 0x20:
            return BoxIcon::kQuestion;
        case 0x30:
            return BoxIcon::kWarning;
        case 0x40:
            return BoxIcon::kInformation;
        default:
            return BoxIcon::kNone;
    }
}

class BoxIconWidget : public Fl_Widget {
public:
    BoxIconWidget(int x, int y, int size, BoxIcon icon) : Fl_Widget(x, y, size, size), icon_(icon) {}

    void draw() override {
        // Questions and information share the blue disc and differ in the sign alone.
        Fl_Color fill = icon_ == BoxIcon::kError     ? fl_rgb_color(232, 17, 35)
                        : icon_ == BoxIcon::kWarning ? fl_rgb_color(252, 200, 0)
                                                     : fl_rgb_color(0, 120, 215);
        const char* sign = icon_ == BoxIcon::kError      ? "X"
                           : icon_ == BoxIcon::kWarning  ? "!"
                           : icon_ == BoxIcon::kQuestion ? "?"
                                                         : "i";
        fl_color(fill);
        fl_pie(x(), y(), w(), h(), 0, 360);
        // White would be hard to read on the warning's yellow.
        fl_color(icon_ == BoxIcon::kWarning ? FL_BLACK : FL_WHITE);
        fl_font(FL_HELVETICA_BOLD, h() * 2 / 3);
        fl_draw(sign, x(), y(), w(), h(), FL_ALIGN_CENTER, nullptr, 0);
    }

private:
    BoxIcon icon_;
};

// CR LF and lone CR or LF break lines; breaks at the very end show nothing.
std::string DisplayedText(const std::string& text) {
    // "a\r\nb\rc\n" becomes "a\nb\nc", so that WrapText has just one kind of break to look for.
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            shown += '\n';
            // Skips the LF of a pair, which would otherwise add an empty line.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            shown += text[i];
        }
    }
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    return shown;
}

constexpr int kMargin = 12;
constexpr int kIconSize = 32;

// Where a box puts its text and OK, in pixels of its client area.
struct BoxLayout {
    std::string lines;  // the text broken into lines that fit
    int textX, textY, textWidth, textHeight;
    int upperHeight;  // the white part, above OK
    int okX, okY, okWidth, okHeight;
    int width, height;
};

// As on Windows: no wider than 5/8 of the screen, no taller than its work area; a text
// taller than that is cut after its last whole line that fits, and OK stays on the screen.
BoxLayout LayOutBox(const std::string& text, bool withIcon, const DialogFont& font) {
    int workX, workY, workWidth, workHeight;
    Fl::screen_work_area(workX, workY, workWidth, workHeight);
    // The zeros matter: textWidth grows from 0 to the widest line.
    BoxLayout layout{};
    // With base units of 6 by 13 pixels, OK is 50 * 6 / 4 = 75 wide and 14 * 13 / 8 = 22.75,
    // rounded to 23, high.
    layout.okWidth = HorizontalPixels(50, font.units);
    layout.okHeight = VerticalPixels(14, font.units);
    // The text starts at 12 without an icon and at 12 + 32 + 12 = 56 with one.
    layout.textX = kMargin + (withIcon ? kIconSize + kMargin : 0);

    // fl_width and fl_height measure in the current font, so it must be set before the text is
    // wrapped.
    fl_font(font.face, font.size);
    auto measure = [](const std::string& piece) {
        // Rounded up, so that a fraction of a pixel does not cost the line its last character.
        return static_cast<int>(std::ceil(fl_width(piece.c_str(), static_cast<int>(piece.size()))));
    };
    int lineCount = 0;
    // On a work area 1920 wide, a box with an icon wraps at 1200 - 56 - 24 = 1120 pixels.
    for (const std::string& line : WrapText(text, workWidth * 5 / 8 - layout.textX - kMargin * 2, measure)) {
        layout.lines += (lineCount++ == 0 ? "" : "\n") + line;
        layout.textWidth = std::max(layout.textWidth, measure(line));
    }

    const int lowerHeight = layout.okHeight + kMargin * 2;
    // The division drops a line that would fit in part only. The title bar, OK's strip and the
    // margins are taken off first.
    const int fittingLines = (workHeight - kTitleBarRoom - lowerHeight - kMargin * 2) / fl_height();
    // Only the height is cut; layout.lines keeps the whole text, and the trace shows it.
    layout.textHeight = std::min(lineCount, fittingLines) * fl_height();
    layout.upperHeight = kMargin * 2 + std::max(withIcon ? kIconSize : 0, layout.textHeight);
    layout.textY = kMargin + (layout.upperHeight - 2 * kMargin - layout.textHeight) / 2;
    // A short text still leaves OK its margins and 60 pixels more.
    layout.width = std::max(layout.textX + layout.textWidth + kMargin * 2, layout.okWidth + kMargin * 2 + 60);
    layout.height = layout.upperHeight + lowerHeight;
    layout.okX = layout.width - kMargin - layout.okWidth;
    layout.okY = layout.upperHeight + kMargin;
    return layout;
}

// Lives on MessageBoxA's stack, which outlasts the callbacks because the function waits there
// until the box is closed.
struct BoxState {
    bool closed = false;
};

// Serves both OK and the window's close button. It only sets the flag; the box is hidden after the
// wait loop has seen it.
void OnClose(Fl_Widget*, void* data) { static_cast<BoxState*>(data)->closed = true; }

}  // namespace

// Returns when the box is closed, with IDOK however that was done. The type chooses the icon
// alone: its button bits add no buttons. A null text shows as empty, a null caption as "Error".
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const std::string message = text != nullptr ? text : "";
    const std::string title = caption != nullptr ? caption : "Error";
    DialogFont font = SelectDialogFont(8);
    if (CMFCVisualManager* manager = CMFCVisualManager::GetInstance()) manager->Apply();

    BoxIcon icon = IconOfType(type);
    const BoxLayout layout = LayOutBox(DisplayedText(message), icon != BoxIcon::kNone, font);

    BoxState state;
    // The window is FLTK's current group until end(), so the widgets made with new in between
    // become its children and are deleted with it.
    Fl_Double_Window box(layout.width, layout.height);
    box.copy_label(title.c_str());
    box.set_modal();
    box.callback(OnClose, &state);
    auto* upper = new Fl_Box(0, 0, layout.width, layout.upperHeight);
    upper->box(FL_FLAT_BOX);
    upper->color(FL_BACKGROUND2_COLOR);
    if (icon != BoxIcon::kNone) new BoxIconWidget(kMargin, kMargin, kIconSize, icon);
    // The label gets kMargin more than the widest line needs. The layout left two margins at the
    // right, so one remains.
    auto* label = new StaticText(layout.textX, layout.textY, layout.textWidth + kMargin, layout.textHeight,
                                 layout.lines, false);
    label->labelfont(font.face);
    label->labelsize(font.size);
    auto* ok = new PushButton(layout.okX, layout.okY, layout.okWidth, layout.okHeight, true);
    ok->label("OK");
    ok->labelfont(font.face);
    ok->labelsize(font.size);
    ok->callback(OnClose, &state);
    box.end();

    CentreWindow(&box, owner);
    box.show();
    SetFrameStyle(&box, WS_POPUP | WS_CAPTION | WS_SYSMENU);
    // Handles events until the window is on the screen, so the focus and the traced positions are
    // set and read after that.
    box.wait_for_expose();
    ok->take_focus();
    if (dialog_trace::Enabled()) {
        // Only numbers go through the fixed buffer; the caption and the texts, of any length, are
        // joined on outside it.
        char line[200];
        snprintf(line, sizeof line, " type=0x%X window=%lu frame=%d,%d,%d,%d label=%d,%d,%d,%d ok=%d,%d,%d,%d", type,
                 static_cast<unsigned long>(fl_xid(&box)), box.x(), box.y(), box.w(), box.h(), label->x(), label->y(),
                 label->w(), label->h(), ok->x(), ok->y(), ok->w(), ok->h());
        dialog_trace::Line("box event=shown caption=" + dialog_trace::Quoted(title) + " text=" +
                           dialog_trace::Quoted(message) + line + " lines=" + dialog_trace::Quoted(layout.lines));
    }
    while (!state.closed && box.shown()) Fl::wait();
    box.hide();
    dialog_trace::Line("box event=closed caption=" + dialog_trace::Quoted(title) + " result=1");
    // Sends the hiding to the X server now, as the caller may not run FLTK's loop again soon and
    // the closed box would stay visible.
    Fl::flush();
    return IDOK;
}
