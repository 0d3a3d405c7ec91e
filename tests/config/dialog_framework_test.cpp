// The dialog framework without a display: message maps and their chaining, dialog
// units to pixels, file filters.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dialog/framework.h"
#include "platform/dialog/posix/dialog_units.h"
#include "platform/dialog/posix/resources.h"

namespace {

constexpr int kSharedButton = 1001;
constexpr int kBaseOnlyButton = 1002;
constexpr int kDerivedOnlyButton = 1003;
constexpr WORD kEditChange = 0x0300;  // EN_CHANGE

class BaseProbe : public CDialogEx {
public:
    BaseProbe() : CDialogEx(100) {}
    std::vector<std::string> calls;

protected:
    void OnSharedInBase() { calls.push_back("base shared"); }
    void OnBaseOnly() { calls.push_back("base only"); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseProbe, CDialogEx)
    ON_BN_CLICKED(kSharedButton, &BaseProbe::OnSharedInBase)
    ON_BN_CLICKED(kBaseOnlyButton, &BaseProbe::OnBaseOnly)
END_MESSAGE_MAP()

class Probe : public BaseProbe {
public:
    bool askDefault = false;

protected:
    void OnSharedInDerived() { calls.push_back("derived shared"); }
    void OnDerivedOnly() { calls.push_back("derived only"); }
    void OnSysCommand(UINT id, LPARAM lParam) {
        calls.push_back("syscommand " + std::to_string(id) + " " + std::to_string(lParam));
        if (askDefault) CDialogEx::OnSysCommand(id, lParam);
    }
    HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(0x1234); }
    void OnOK() override { calls.push_back("ok"); }
    void OnCancel() override { calls.push_back("cancel"); }

    DECLARE_MESSAGE_MAP()
};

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
    bool handled;
    std::vector<std::string> calls;
};

void PrintTo(const RoutingCase& c, std::ostream* out) { *out << c.name; }

class MessageMapRouting : public ::testing::TestWithParam<RoutingCase> {};

TEST_P(MessageMapRouting, ReachesTheFirstEntryFromTheClassToItsBases) {
    const RoutingCase& c = GetParam();
    Probe probe;
    LRESULT result = -1;
    EXPECT_EQ(c.handled, probe.RouteMessage(c.message, c.wParam, c.lParam, &result));
    EXPECT_EQ(c.calls, probe.calls);
}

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

INSTANTIATE_TEST_SUITE_P(Messages, MessageMapRouting, ::testing::ValuesIn(kRoutingCases),
                         [](const ::testing::TestParamInfo<RoutingCase>& info) {
                             return std::string(info.param.name);
                         });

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

TEST(DialogUnits, AverageWidthIsTheLettersWidthOverFiftyTwoRounded) {
    EXPECT_EQ(7, AverageCharWidth(359));  // 6.90: DejaVu Sans, 11 pixels
    EXPECT_EQ(6, AverageCharWidth(322));  // 6.19
    EXPECT_EQ(6, AverageCharWidth(337));  // 6.48
    EXPECT_EQ(7, AverageCharWidth(338));  // 6.50
}

// Windows ascent and descent from the fonts' OS/2 tables, 2048 units to the em.
TEST(DialogUnits, HeightIsTheWindowsAscentAndDescentEachRounded) {
    EXPECT_EQ(13, WindowsFontHeight(1901, 483, 11, 2048));  // DejaVu Sans, 11 pixels: 10.21 + 2.59
    EXPECT_EQ(13, WindowsFontHeight(2049, 423, 11, 2048));  // Tahoma, 11 pixels: 11.01 + 2.27
    EXPECT_EQ(15, WindowsFontHeight(1901, 483, 13, 2048));  // DejaVu Sans, 13 pixels: 12.07 + 3.07
}

TEST(DialogUnits, QuarterAverageWidthAcrossEighthHeightDown) {
    const DialogBaseUnits units{7, 14};
    EXPECT_EQ(12, HorizontalPixels(7, units));
    EXPECT_EQ(397, HorizontalPixels(227, units));
    EXPECT_EQ(14, VerticalPixels(8, units));
    EXPECT_EQ(294, VerticalPixels(168, units));
}

// ---- File filters ------------------------------------------------------------------

TEST(FileFilter, SplitsNamesAndPatterns) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ((Pairs{{"Library (*.dll)", "*.dll"}}), ParseFileFilter("Library (*.dll)|*.dll||"));
    EXPECT_EQ((Pairs{{"Programs", "*.exe;*.com"}, {"All files", "*.*"}}),
              ParseFileFilter("Programs|*.exe;*.com|All files|*.*||"));
    EXPECT_EQ((Pairs{{"No end", "*.txt"}}), ParseFileFilter("No end|*.txt"));
    EXPECT_EQ(Pairs{}, ParseFileFilter(""));
}

}  // namespace

// The layer asks the program for its templates; these tests show none.
const ProgramResources& GetProgramResources() {
    static const ProgramResources none;
    return none;
}
