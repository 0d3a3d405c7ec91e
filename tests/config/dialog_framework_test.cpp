// The dialog framework without a display: message maps and their chaining, dialog
// units to pixels, file filters.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dialog/framework.h"
#include "platform/dialog/posix/dialog_units.h"
#include "platform/dialog/posix/frame_hints.h"
#include "platform/dialog/posix/resources.h"
#include "platform/dialog/posix/text_wrap.h"

namespace {

// Both probe classes map this button, so a click on it shows which class's entry is found first.
constexpr int kSharedButton = 1001;
// This one is mapped in BaseProbe alone and the next one in Probe alone, so each click has a
// single possible handler.
constexpr int kBaseOnlyButton = 1002;
constexpr int kDerivedOnlyButton = 1003;
// BN_CLICKED is 0, so this code differs from a click only in the high word of wParam. Paired with
// kSharedButton it must match no click entry.
constexpr WORD kEditChange = 0x0300;  // EN_CHANGE

// Handlers append to calls instead of acting, so a test can compare both which handlers ran and in
// what order.
class BaseProbe : public CDialogEx {
public:
    // The tests only route messages and never show the dialog, so no template numbered 100 has to
    // exist.
    BaseProbe() : CDialogEx(100) {}
    std::vector<std::string> calls;

protected:
    void OnSharedInBase() { calls.push_back("base shared"); }
    void OnBaseOnly() { calls.push_back("base only"); }

    DECLARE_MESSAGE_MAP()
};

// The second macro argument is the class whose map is searched when no entry here matches. It has
// to be the direct base, or the maps in between would be skipped.
BEGIN_MESSAGE_MAP(BaseProbe, CDialogEx)
    ON_BN_CLICKED(kSharedButton, &BaseProbe::OnSharedInBase)
    ON_BN_CLICKED(kBaseOnlyButton, &BaseProbe::OnBaseOnly)
END_MESSAGE_MAP()

class Probe : public BaseProbe {
public:
    // When set, OnSysCommand also calls the framework's own handler, which changes what
    // RouteMessage reports.
    bool askDefault = false;

protected:
    void OnSharedInDerived() { calls.push_back("derived shared"); }
    void OnDerivedOnly() { calls.push_back("derived only"); }
    // The call is noted before the default is asked for, so the log shows that the handler ran
    // even when the message ends up unhandled.
    void OnSysCommand(UINT id, LPARAM lParam) {
        calls.push_back("syscommand " + std::to_string(id) + " " + std::to_string(lParam));
        if (askDefault) CDialogEx::OnSysCommand(id, lParam);
    }
    // The value is only compared and never used as a cursor, so any recognisable number will do.
    HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(0x1234); }
    // Neither probe map has an entry for IDOK or IDCANCEL. These overrides are reached only when
    // routing goes past both maps and the framework makes a virtual call.
    void OnOK() override { calls.push_back("ok"); }
    void OnCancel() override { calls.push_back("cancel"); }

    DECLARE_MESSAGE_MAP()
};

// Chaining to BaseProbe rather than straight to CDialogEx is what makes kBaseOnlyButton reachable
// from a Probe.
BEGIN_MESSAGE_MAP(Probe, BaseProbe)
    ON_WM_SYSCOMMAND()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(kSharedButton, &Probe::OnSharedInDerived)
    ON_BN_CLICKED(kDerivedOnlyButton, &Probe::OnDerivedOnly)
END_MESSAGE_MAP()

struct RoutingCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // The value RouteMessage must return.
    bool handled;
    // The complete expected log. An empty list means that no handler may run at all.
    std::vector<std::string> calls;
};

// GoogleTest finds this by argument lookup and prints the case name in place of the raw bytes of
// the struct.
void PrintTo(const RoutingCase& c, std::ostream* out) { *out << c.name; }

class MessageMapRouting : public ::testing::TestWithParam<RoutingCase> {};

// The whole log is compared, so a hidden base handler that ran in addition to the derived one
// would fail the case too.
TEST_P(MessageMapRouting, ReachesTheFirstEntryFromTheClassToItsBases) {
    const RoutingCase& c = GetParam();
    Probe probe;
    LRESULT result = -1;
    EXPECT_EQ(c.handled, probe.RouteMessage(c.message, c.wParam, c.lParam, &result));
    EXPECT_EQ(c.calls, probe.calls);
}

// For WM_COMMAND the low word of wParam is the control and the high word the notification. For
// WM_SYSCOMMAND the handler gets wParam and lParam as they are, so 0x10 and 77 are logged in
// decimal as "16 77".
const RoutingCase kRoutingCases[] = {
    {"ClassEntryHidesTheBaseEntry", WM_COMMAND, MAKEWPARAM(kSharedButton, BN_CLICKED), 0, true, {"derived shared"}},
    {"BaseEntryServesWhatTheClassLacks", WM_COMMAND, MAKEWPARAM(kBaseOnlyButton, BN_CLICKED), 0, true, {"base only"}},
    {"ClassOnlyEntry", WM_COMMAND, MAKEWPARAM(kDerivedOnlyButton, BN_CLICKED), 0, true, {"derived only"}},
    {"OtherNotificationOfAButtonIsNotAClick", WM_COMMAND, MAKEWPARAM(kSharedButton, kEditChange), 0, false, {}},
    {"UnmappedControl", WM_COMMAND, MAKEWPARAM(4242, BN_CLICKED), 0, false, {}},
    {"OkReachesTheOverride", WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0, true, {"ok"}},
    {"CancelReachesTheOverride", WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0, true, {"cancel"}},
    {"SystemCommandWithItsArguments", WM_SYSCOMMAND, 0x10, 77, true, {"syscommand 16 77"}},
    {"UnmappedMessage", WM_PAINT, 0, 0, false, {}},
};

// GoogleTest accepts only letters, digits and underscores in these names and requires them to be
// unique, so a new case needs such a name.
INSTANTIATE_TEST_SUITE_P(Messages, MessageMapRouting, ::testing::ValuesIn(kRoutingCases),
                         [](const ::testing::TestParamInfo<RoutingCase>& info) {
                             return std::string(info.param.name);
                         });

// SC_CLOSE is 0xF060, logged as 61536. The handler does run, yet RouteMessage returns false
// because the handler passed the message on to CDialogEx.
TEST(MessageMap, HandlerAskingForTheDefaultLeavesTheMessageToTheSystem) {
    Probe probe;
    probe.askDefault = true;
    LRESULT result = 0;
    EXPECT_FALSE(probe.RouteMessage(WM_SYSCOMMAND, SC_CLOSE, 0, &result));
    EXPECT_EQ((std::vector<std::string>{"syscommand 61536 0"}), probe.calls);
    // The request ends with its message: the next one is the handler's again.
    probe.askDefault = false;
    EXPECT_TRUE(probe.RouteMessage(WM_SYSCOMMAND, SC_CLOSE, 0, &result));
}

// The handler's return value travels through the last argument, while the return value of
// RouteMessage says only whether the message was handled.
TEST(MessageMap, HandlerResultComesBack) {
    Probe probe;
    LRESULT result = 0;
    EXPECT_TRUE(probe.RouteMessage(WM_QUERYDRAGICON, 0, 0, &result));
    EXPECT_EQ(0x1234, result);
}

// ---- Dialog units ------------------------------------------------------------------

struct Rounding {
    int number, numerator, denominator, expected;
};

// The exact halves decide the rule: 14 * 14 / 8 is 24.5 and gives 25, while -2 * 7 / 4 is -3.5 and
// gives -4. Plain integer division would give 24 and -3.
TEST(DialogUnits, MulDivRoundsHalfAwayFromZero) {
    const Rounding cases[] = {
        {247, 7, 4, 432},  // 432.25
        {221, 14, 8, 387},  // 386.75
        {14, 14, 8, 25},    // 24.5
        {21, 7, 4, 37},     // 36.75
        {2, 7, 4, 4},       // 3.5
        {-2, 7, 4, -4},     // -3.5
        {-3, 7, 4, -5},     // -5.25
        {8, 96, 72, 11},    // 8 points: 10.67 pixels
        {0, 7, 4, 0},
    };
    for (const Rounding& c : cases) {
        EXPECT_EQ(c.expected, MulDivRounded(c.number, c.numerator, c.denominator))
            << c.number << " * " << c.numerator << " / " << c.denominator;
    }
}

// The argument is the summed width of the 52 upper and lower case letters. 337 / 52 is just under
// 6.5 and gives 6, while 338 / 52 is exactly 6.5 and gives 7.
TEST(DialogUnits, AverageWidthIsTheLettersWidthOverFiftyTwoRounded) {
    EXPECT_EQ(7, AverageCharWidth(359));  // 6.90: DejaVu Sans, 11 pixels
    EXPECT_EQ(6, AverageCharWidth(322));  // 6.19
    EXPECT_EQ(6, AverageCharWidth(337));  // 6.48
    EXPECT_EQ(7, AverageCharWidth(338));  // 6.50
}

// Windows ascent and descent from the fonts' OS/2 tables, 2048 units to the em.
TEST(DialogUnits, HeightIsTheWindowsAscentAndDescentEachRounded) {
    // 1901 * 11 / 2048 is 10.21 and becomes 10, 483 * 11 / 2048 is 2.59 and becomes 3, and the two
    // make 13.
    EXPECT_EQ(13, WindowsFontHeight(1901, 483, 11, 2048));  // DejaVu Sans, 11 pixels: 10.21 + 2.59
    EXPECT_EQ(13, WindowsFontHeight(2049, 423, 11, 2048));  // Tahoma, 11 pixels: 11.01 + 2.27
    EXPECT_EQ(15, WindowsFontHeight(1901, 483, 13, 2048));  // DejaVu Sans, 13 pixels: 12.07 + 3.07
}

TEST(DialogUnits, QuarterAverageWidthAcrossEighthHeightDown) {
    // With a base of 7 by 14 pixels, 227 units across are 227 * 7 / 4 = 397.25, so 397 pixels, and
    // 168 units down are 168 * 14 / 8 = 294.
    const DialogBaseUnits units{7, 14};
    EXPECT_EQ(12, HorizontalPixels(7, units));
    EXPECT_EQ(397, HorizontalPixels(227, units));
    EXPECT_EQ(14, VerticalPixels(8, units));
    EXPECT_EQ(294, VerticalPixels(168, units));
}

// ---- Frame hints -------------------------------------------------------------------

struct FrameCase {
    const char* name;
    DWORD style;
    unsigned long functions;    // Motif: 2 resize, 4 move, 8 minimize, 16 maximize, 32 close
    unsigned long decorations;  // Motif: 2 border, 4 resize handles, 8 title, 16 menu, 32 minimize, 64 maximize
};

TEST(FrameHints, OfferWhatTheStyleGivesAndNothingElse) {
    const DWORD modalDialog = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SHELLFONT;
    // WS_CAPTION contains the WS_BORDER bit, so a caption is there only when all of its bits are
    // set. The last row has the border bit alone and must get a border without a title. Moving is
    // offered in every row, closing only with WS_SYSMENU.
    const FrameCase cases[] = {
        {"fixed dialog with a system menu", modalDialog, 4 | 32, 2 | 8 | 16},
        {"with a minimize box", modalDialog | WS_MINIMIZEBOX, 4 | 8 | 32, 2 | 8 | 16 | 32},
        {"with a maximize box", modalDialog | WS_MAXIMIZEBOX, 4 | 16 | 32, 2 | 8 | 16 | 64},
        {"with a sizing border", modalDialog | WS_THICKFRAME, 2 | 4 | 32, 2 | 4 | 8 | 16},
        {"without a system menu", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 4, 2 | 8},
        {"without a caption", WS_POPUP | WS_BORDER, 4, 2},
    };
    for (const FrameCase& c : cases) {
        MotifHints hints = MotifHintsOfStyle(c.style);
        EXPECT_EQ(3u, hints.flags) << c.name << ": functions and decorations are both given";
        EXPECT_EQ(c.functions, hints.functions) << c.name;
        EXPECT_EQ(c.decorations, hints.decorations) << c.name;
    }
}

// ---- Message-box text --------------------------------------------------------------

int OnePixelPerByte(const std::string& text) { return static_cast<int>(text.size()); }

struct WrapCase {
    const char* name;
    std::string text;
    // Counted in whatever unit the measuring function returns, which is bytes in these tests.
    int maxWidth;
    std::vector<std::string> lines;
};

TEST(MessageBoxText, BreaksAtBlanksAndInsideWordsTooLongForALine) {
    // In the path case "Cannot load dll" would be 15 wide, so "dll" moves down. The path does not
    // fill up the line of "dll" but starts its own and is cut after 12 bytes. In the UTF-8 case
    // each letter takes two bytes, so a width of 3 holds one letter and not one and a half.
    const WrapCase cases[] = {
        {"fits", "short text", 20, {"short text"}},
        {"exactly fits", "0123456789", 10, {"0123456789"}},
        {"at the last blank that fits", "one two three", 8, {"one two", "three"}},
        {"the blank at the break is not shown", "aaa bbb ", 3, {"aaa", "bbb"}},
        {"a long word is broken", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"a long path after words", "Cannot load dll /a/very/long/path", 12,
         {"Cannot load", "dll", "/a/very/long", "/path"}},
        {"line breaks stay, empty lines too", "a\n\nb", 10, {"a", "", "b"}},
        {"one character per line at least", "abc", 0, {"a", "b", "c"}},
        {"not inside a UTF-8 sequence", "\xC3\xA4\xC3\xB6\xC3\xBC", 3, {"\xC3\xA4", "\xC3\xB6", "\xC3\xBC"}},
        {"empty", "", 10, {""}},
    };
    for (const WrapCase& c : cases) EXPECT_EQ(c.lines, WrapText(c.text, c.maxWidth, OnePixelPerByte)) << c.name;
}

TEST(MessageBoxText, MeasuresNoPieceMuchLongerThanALine) {
    // X measures text in 16 bits: a whole long path measured at once wraps around.
    const std::string path = "C:\\" + std::string(20000, 'x') + "\\drovik.dll";
    // The measuring callback records the largest piece it is handed, which shows how the text was
    // searched and not just how it was broken.
    std::size_t longestMeasured = 0;
    std::vector<std::string> lines = WrapText("Cannot load dll " + path, 100, [&](const std::string& piece) {
        longestMeasured = std::max(longestMeasured, piece.size());
        return OnePixelPerByte(piece);
    });
    // One byte beyond the 100 that fit is enough to learn that a line is full.
    EXPECT_LE(longestMeasured, 101u);
    std::string joined;
    for (const std::string& line : lines) joined += line;
    // Only the blank at the break before the path is dropped. The blanks inside "Cannot load dll"
    // and every byte of the path must survive.
    EXPECT_EQ("Cannot load dll" + path, joined);
}

// ---- File filters ------------------------------------------------------------------

TEST(FileFilter, SplitsNamesAndPatterns) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Names and patterns alternate between single bars, and the double bar ends the list without
    // adding an empty pair.
    EXPECT_EQ((Pairs{{"Library (*.dll)", "*.dll"}}), ParseFileFilter("Library (*.dll)|*.dll||"));
    EXPECT_EQ((Pairs{{"Programs", "*.exe;*.com"}, {"All files", "*.*"}}),
              ParseFileFilter("Programs|*.exe;*.com|All files|*.*||"));
    // The closing double bar may be missing, and an empty filter gives no pairs.
    EXPECT_EQ((Pairs{{"No end", "*.txt"}}), ParseFileFilter("No end|*.txt"));
    EXPECT_EQ(Pairs{}, ParseFileFilter(""));
}

}  // namespace

// The layer asks the program for its templates; these tests show none.
const ProgramResources& GetProgramResources() {
    // Static because the function returns a reference, which must stay valid after the call.
    static const ProgramResources none;
    return none;
}
