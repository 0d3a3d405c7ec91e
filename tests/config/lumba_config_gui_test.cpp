// LumbaConfig run as a process on a virtual X display (Xvfb) and driven as a person
// would, with xdotool: typing, clicks, keys. What the dialogs show is read back from
// the dialog layer's trace (DIALOG_LAYER_TRACE), what they save from the registry's
// files, what they run from the payment-library simulator's record.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/library_settings.h"
#include "config/resource.h"
#include "platform/dialog/posix/resources.h"
#include "tests/config/screen.h"
#include "tests/config/x11_window.h"
#include "tests/support/test_support.h"

using namespace test_support;
using screen::VirtualDisplay;
using screen::Xdotool;

namespace {

using Clock = std::chrono::steady_clock;

// The limit for a single wait, not for a whole case. The polling loops return as soon as their
// condition holds, so a passing case does not spend this time.
constexpr int kWaitSeconds = 15;
// DejaVu Sans at 11 pixels (8 points at 96 pixels per inch), measured the Windows way.
constexpr int kBaseUnitX = 7;
// Both units feed Pixels: horizontal dialog units scale by 7 / 4 and vertical ones by 13 / 8. The
// vertical unit also serves as the height of a text line in the message box cases.
constexpr int kBaseUnitY = 13;

// ---- The trace ---------------------------------------------------------------------

struct TraceLine {
    std::string kind;
    std::map<std::string, std::string> fields;
    std::string raw;

    // An absent key yields a shared empty string instead of adding an entry, which a const map
    // could not do. Matchers can therefore ask any line for "event" without first checking its
    // kind.
    const std::string& operator[](const std::string& key) const {
        static const std::string missing;
        auto found = fields.find(key);
        return found != fields.end() ? found->second : missing;
    }
    // Decimal, and 0 for a key that is absent or not a number. A hexadecimal value such as 0x40
    // would also read as 0, which is why types and flags are compared as text.
    int Number(const std::string& key) const { return std::atoi((*this)[key].c_str()); }
};

// kind key=value key="quoted \"value\"" ...
TraceLine ParseTraceLine(const std::string& line) {
    TraceLine parsed;
    parsed.raw = line;
    // A line without a blank is all kind: find returns npos, substr takes the whole line and the
    // loop is not entered.
    std::size_t at = line.find(' ');
    parsed.kind = line.substr(0, at);
    while (at != std::string::npos && at < line.size()) {
        while (at < line.size() && line[at] == ' ') ++at;
        // In box event=shown type=0x40 the cursor goes from 3 to 4, finds the equals sign at 9 and
        // takes the key "event". The value runs from 10 up to the blank at 15, where the next
        // round starts. Text with no further equals sign ends the parse.
        std::size_t equals = line.find('=', at);
        if (equals == std::string::npos) break;
        std::string key = line.substr(at, equals - at);
        std::string value;
        at = equals + 1;
        if (at < line.size() && line[at] == '"') {
            // The loop relies on ReadQuoted to move the cursor past the quoted text, since nothing
            // else advances it in this branch. Quoted values may hold blanks and equals signs.
            value = ReadQuoted(line, at);
        } else {
            std::size_t end = line.find(' ', at);
            value = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
            // At the last value this becomes npos, which ends the loop.
            at = end;
        }
        parsed.fields[key] = value;
    }
    return parsed;
}

// One control as its trace line gives it. The position and size are pixels in the dialog's window,
// so they can be passed to a click or a pixel lookup unchanged.
struct Control {
    int id;
    std::string className;
    unsigned style;
    int x, y, w, h;
    std::string text;
};

// A dialog as the trace shows it: its window, base units and controls in tab order.
struct ShownDialog {
    // The window is kept as the decimal text of its X id, ready for xdotool and converted with
    // stoul for direct X calls. Units and client are texts of the form 7x13 and 432x359.
    int id = 0;
    std::string caption;
    std::string window;
    std::string units;
    std::string client;
    std::vector<Control> controls;

    // Returns the first control with the id, as a reference into this dialog. A miss records a
    // failure and hands out an all-zero control that lives on, so the case can run to its end
    // without a dangling reference.
    const Control& Find(int controlId) const {
        for (const Control& control : controls) {
            if (control.id == controlId) return control;
        }
        static const Control none{0, "", 0, 0, 0, 0, 0, ""};
        ADD_FAILURE() << "no control " << controlId;
        return none;
    }
};

// ---- The fixture -------------------------------------------------------------------

class LumbaConfigOnScreen : public ::testing::Test {
public:
    // Skipping or failing here keeps the test body from running, but TearDown still runs, so it
    // has to cope with a program that was not started.
    void SetUp() override {
        std::string missing = screen::MissingTools();
        if (!missing.empty()) GTEST_SKIP() << missing << "; LumbaConfig is not shown";
        std::string error;
        ASSERT_TRUE(display.Start(error)) << error;
    }

    void TearDown() override {
        // Without its display the program ends, if a failed test left it open.
        display.Stop();
        // ExpectCleanExit has already taken the result with get(), which leaves the future
        // invalid; then there is nothing to wait for. The display is stopped a second time in that
        // case.
        if (program.valid()) program.wait();
    }

    // Returns at once, while the program runs on another thread. Registry values and files that
    // the program is to find at its start have to be written before this call; the first trace
    // line waited for shows how far it has come.
    void StartProgram(std::map<std::string, std::string> extraEnvironment = {}) {
        std::map<std::string, std::string> environment = workspace.Environment();
        environment["DISPLAY"] = display.Name();
        // A home inside the workspace keeps the settings of the person running the tests out of
        // the result, and the program's files out of that person's home.
        environment["HOME"] = workspace.Root();
        // A home as a desktop user's: GTK 2's file chooser, saving its settings where no
        // such folder is yet, makes it and leaks the folder's name.
        std::filesystem::create_directories(workspace.Path(".config/gtk-2.0"));
        environment["DIALOG_LAYER_TRACE"] = TracePath();
        // The report of the suppressions used would fill the standard error the cases check.
        environment["LSAN_OPTIONS"] = "suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0";
        // Applied last, so a case can replace a variable set above, as the refused save does with
        // REGISTRY_DIR.
        for (const auto& [name, value] : extraEnvironment) environment[name] = value;
        const std::string work = workspace.Path("work");
        // The async policy is essential: a deferred task would start the program only when its
        // result was asked for, and the waits on the trace would run out. The environment and
        // folder are captured by value because the thread goes on after this function returns.
        program = std::async(std::launch::async, [environment, work] {
            return RunProcess(ProgramPath("LumbaConfig"), {}, environment, work, 90);
        });
    }

    // The sanitized build reports leaks and late errors only here, at the end.
    void ExpectCleanExit() {
        // Call this once, after the dialog has ended. If the program is still running, the failure
        // is recorded first; stopping the display then makes it end, so that get() below can
        // return.
        EXPECT_EQ(std::future_status::ready, program.wait_for(std::chrono::seconds(kWaitSeconds)))
            << "LumbaConfig is still running";
        display.Stop();
        // get() empties the future, which tells TearDown that the program is done. The trace and
        // registry files stay in the workspace, so a case may read them after this.
        const ProcessResult result = program.get();
        EXPECT_EQ(0, result.exitCode) << (result.signaled ? "ended by signal " + std::to_string(result.signal) : "");
        // Standard error has to be empty even when the exit code is 0, so a stray warning from a
        // toolkit fails the case too.
        EXPECT_EQ("", result.err) << "LumbaConfig's standard error";
    }

    std::string TracePath() const { return workspace.Path("trace.txt"); }

    // Reads the file from the start at each call. While the program has not yet created it, the
    // stream fails to open and the list is empty, so polling can begin before the first line is
    // written.
    std::vector<TraceLine> Trace() const {
        std::vector<TraceLine> lines;
        std::ifstream file(TracePath());
        std::string line;
        while (std::getline(file, line)) lines.push_back(ParseTraceLine(line));
        return lines;
    }

    std::string TraceText() const {
        std::string text;
        for (const TraceLine& line : Trace()) text += "  " + line.raw + "\n";
        return text;
    }

    // The next line of the trace, after the last one waited for, that matches.
    std::optional<TraceLine> WaitFor(const std::string& what, const std::function<bool(const TraceLine&)>& matches) {
        // A timeout is recorded here with the whole trace and is not fatal, since the function
        // returns a value. Callers assert on the result before they use it.
        std::optional<TraceLine> line = Poll(matches, kWaitSeconds);
        if (!line) ADD_FAILURE() << "no " << what << " within " << kWaitSeconds << " s; the trace:\n" << TraceText();
        return line;
    }

    // The same, without failing: nullopt when no such line came within `seconds`.
    std::optional<TraceLine> Poll(const std::function<bool(const TraceLine&)>& matches, int seconds) {
        // The steady clock keeps the deadline right when the system time is changed. The do loop
        // looks at the trace at least once, even with a limit of 0 seconds.
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        do {
            std::vector<TraceLine> lines = Trace();
            for (std::size_t i = consumed; i < lines.size(); ++i) {
                if (matches(lines[i])) {
                    // Moves past the match and with it past the lines skipped on the way: after a
                    // match at index 3 the next search starts at 4. Waits therefore have to be
                    // made in the order of the events. A timeout leaves the position as it was, so
                    // nothing is lost by it.
                    consumed = i + 1;
                    return lines[i];
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (Clock::now() < deadline);
        return std::nullopt;
    }

    std::optional<ShownDialog> WaitForDialog(int id) {
        // Inside the lambda, line names the trace line being tested and hides the outer variable,
        // which is not yet set.
        std::optional<TraceLine> line = WaitFor("dialog " + std::to_string(id), [id](const TraceLine& line) {
            return line.kind == "dialog" && line["event"] == "shown" && line.Number("id") == id;
        });
        if (!line) return std::nullopt;
        ShownDialog dialog{id, (*line)["caption"], (*line)["window"], (*line)["units"], (*line)["client"], {}};
        std::vector<TraceLine> lines = Trace();
        // The control lines stand directly before the line that reports the dialog as shown, and
        // consumed - 1 is that line's index. With controls at 2 to 4 and the dialog at 5, first
        // walks back from 5 to 2. Reading the trace again is fine because lines are added at its
        // end and indexes stay the same.
        std::size_t first = consumed - 1;
        while (first > 0 && lines[first - 1].kind == "control" && lines[first - 1]["event"] == "shown" &&
               lines[first - 1].Number("dialog") == id) {
            --first;
        }
        // Stops one short of the dialog's own line, so only control lines are converted. Pushing
        // them in file order keeps the order that the layout check compares.
        for (std::size_t i = first; i + 1 < consumed; ++i) {
            const TraceLine& c = lines[i];
            dialog.controls.push_back({c.Number("id"), c["class"],
                                       static_cast<unsigned>(std::stoul(c["style"], nullptr, 16)), c.Number("x"),
                                       c.Number("y"), c.Number("w"), c.Number("h"), c["text"]});
        }
        return dialog;
    }

    // Finds the next box after the position reached, so calling it again after a second click
    // proves that a second box came up and does not find the first one again.
    std::optional<TraceLine> WaitForBox() {
        return WaitFor("message box",
                       [](const TraceLine& line) { return line.kind == "box" && line["event"] == "shown"; });
    }

    // Presses OK and waits until the box is gone: until then the box is modal and takes
    // every key, also one sent to the dialog.
    bool CloseBox(const TraceLine& box) {
        Keys(box["window"], {"Return"});
        return WaitFor("closed box",
                       [](const TraceLine& line) { return line.kind == "box" && line["event"] == "closed"; })
            .has_value();
    }

    std::optional<TraceLine> WaitForEnd(int id) {
        return WaitFor("end of dialog " + std::to_string(id), [id](const TraceLine& line) {
            return line.kind == "dialog" && line["event"] == "ended" && line.Number("id") == id;
        });
    }

    // Searches the trace from its start and leaves the position alone. That makes it fit to show
    // that something has not happened, which a wait could show only by running out.
    bool TraceHas(const std::string& kind) const {
        for (const TraceLine& line : Trace()) {
            if (line.kind == kind) return true;
        }
        return false;
    }

    // ---- xdotool ----

    void Keys(const std::string& window, const std::vector<std::string>& keys) { xdotool.Keys(window, keys); }

    void Click(const std::string& window, int x, int y, int button = 1) { xdotool.Click(window, x, y, button); }

    // Aims at the middle of the control, so the click does not land on its border or on a
    // neighbour.
    void ClickControl(const ShownDialog& dialog, int id) {
        const Control& control = dialog.Find(id);
        Click(dialog.window, control.x + control.w / 2, control.y + control.h / 2);
    }

    // Clicks into the edit box, selects what it holds and types `text` in its place.
    void ReplaceText(const ShownDialog& dialog, int id, const std::string& text) {
        // Type names no window: its keys go to whatever has the focus, so the click into the box
        // has to come first.
        ClickControl(dialog, id);
        Keys(dialog.window, {"ctrl+a"});
        if (!text.empty()) xdotool.Type(text);
    }

    // Waits for the picker's trace line and not yet for its window; EndPicker looks for the window
    // by title.
    std::optional<TraceLine> OpenPicker(const ShownDialog& dialog, int button) {
        ClickControl(dialog, button);
        return WaitFor("picker", [](const TraceLine& line) { return line.kind == "picker" && line["event"] == "shown"; });
    }

    // The desktop's chooser or FLTK's: either is a window of that title that takes the key
    // once it is on the screen. Once the picker has ended, its window is gone.
    std::optional<TraceLine> EndPicker(const std::string& title, const std::string& key) {
        // The trace can report a picker before its window is on the screen, and a key sent too
        // early would be lost. Escape cancels and Return accepts; the line returned carries the
        // result and, after accepting, the path.
        std::string window = xdotool.WaitForWindow(title, kWaitSeconds);
        EXPECT_NE("", window) << "no picker window \"" << title << "\"";
        if (window.empty()) return std::nullopt;
        Keys(window, {key});
        std::optional<TraceLine> end = WaitFor(
            "end of picker", [](const TraceLine& line) { return line.kind == "picker" && line["event"] == "ended"; });
        if (end) {
            // A limit of 0 seconds, since the window has to be gone already when the trace reports
            // the end. A window left behind could catch the next click meant for the dialog.
            EXPECT_EQ("", xdotool.WaitForWindow(title, 0)) << "the ended picker is still on the screen";
        }
        return end;
    }

    // Returns the bytes of the value's file as stored, with the terminating zero, so expectations
    // add '\0' to the text.
    std::string SavedValue(const std::string& name) const {
        return workspace.ReadFile(workspace.RegistryValueFile(kLibrarySettingsKey, name));
    }

    Workspace workspace;
    VirtualDisplay display;
    // Built from the display and the workspace, so it has to be declared after both.
    Xdotool xdotool{display, workspace.Root()};
    // The future of an async task waits in its destructor until the task is done. Declared after
    // the workspace, it is destroyed first, so the folder still exists while the program ends.
    std::future<ProcessResult> program;
    // The number of trace lines already passed, which is also the index where the next wait
    // starts.
    std::size_t consumed = 0;
};

struct EditBox {
    int id;
    const char* value;
};

// Ties each edit box to the registry value it is loaded from and saved to. A box added to the
// dialog needs a row here to be covered by the cases that loop over this table.
const EditBox kEditBoxes[] = {
    {IDC_MODULE_PATH, "LocationPath"}, {IDC_INI_PATH, "IniPath"},           {IDC_DIALOGS_PATH, "DialogsPath"},
    {IDC_WORK_PATH, "WorkPath"},       {IDC_EXCHANGE_PATH, "ExchangePath"},
};

// ---- Editing and saving ------------------------------------------------------------

TEST_F(LumbaConfigOnScreen, ShowsTheSavedSettingsAndSavesWhatIsTyped) {
    const std::map<std::string, std::string> saved = {{"LocationPath", "C:\\Lumba\\drovik.dll"},
                                                      {"IniPath", "C:\\Lumba\\ini"},
                                                      {"DialogsPath", "C:\\Lumba\\dialogs.dll"},
                                                      {"WorkPath", "C:\\Lumba\\work"},
                                                      {"ExchangePath", "C:\\Exchange"}};
    // Each text differs from its saved one and from the others, so a swapped pair of boxes shows.
    // Blanks, an ampersand and forward slashes have to reach the registry unchanged.
    const std::map<std::string, std::string> typed = {{"LocationPath", "D:\\Pay Lib\\drovik 2.dll"},
                                                      {"IniPath", "D:\\Pay Lib\\ini files"},
                                                      {"DialogsPath", "D:\\Pay Lib\\Dialogs.dll"},
                                                      {"WorkPath", "/var/lib/lumba work"},
                                                      {"ExchangePath", "E:\\exchange & more\\out"}};
    // Before the start, as the dialog shows what the program finds in the registry when it loads.
    for (const auto& [name, value] : saved) workspace.SetLibrarySetting(name, value);
    StartProgram();

    std::optional<ShownDialog> dialog = WaitForDialog(IDD_CONFIG_DIALOG);
    ASSERT_TRUE(dialog);
    EXPECT_EQ("Lumba II Configuration Tool", dialog->caption);
    for (const EditBox& box : kEditBoxes) EXPECT_EQ(saved.at(box.value), dialog->Find(box.id).text) << box.value;

    for (const EditBox& box : kEditBoxes) ReplaceText(*dialog, box.id, typed.at(box.value));
    ClickControl(*dialog, IDC_SAVE);

    std::optional<TraceLine> box = WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ("OK", (*box)["caption"]);
    EXPECT_EQ("Configuration saved", (*box)["text"]);
    EXPECT_EQ("0x40", (*box)["type"]);  // MB_OK | MB_ICONINFORMATION
    // Checked while the box is still open, so the values are on disk by the time the program says
    // that they are saved.
    for (const auto& [name, value] : typed) EXPECT_TRUE(BytesEqual(value + '\0', SavedValue(name))) << name;

    // The box is modal and owned by the dialog, which stays open with its texts.
    ASSERT_TRUE(CloseBox(*box));
    Keys(dialog->window, {"Escape"});
    std::optional<TraceLine> end = WaitForEnd(IDD_CONFIG_DIALOG);
    ASSERT_TRUE(end);
    EXPECT_EQ(IDCANCEL, end->Number("result"));
    // The texts the edit boxes held as the dialog ended, joined in trace order. The comparison
    // therefore also fixes the order of the boxes, and a missing or additional box changes the
    // joined text.
    std::string endedTexts;
    for (const TraceLine& line : Trace()) {
        if (line.kind == "control" && line["event"] == "ended" && line["class"] == "Edit")
            endedTexts += line["text"] + "|";
    }
    EXPECT_EQ(typed.at("LocationPath") + "|" + typed.at("IniPath") + "|" + typed.at("DialogsPath") + "|" +
                  typed.at("WorkPath") + "|" + typed.at("ExchangePath") + "|",
              endedTexts);
    ExpectCleanExit();
}

TEST_F(LumbaConfigOnScreen, EnterInAnEditBoxSaves) {
    workspace.SetLibrarySetting("IniPath", "old");
    StartProgram();
    std::optional<ShownDialog> dialog = WaitForDialog(IDD_CONFIG_DIALOG);
    ASSERT_TRUE(dialog);

    ReplaceText(*dialog, IDC_INI_PATH, "C:\\new ini");
    // The focus is still in the edit box, so Enter has to reach SAVE as the default button and not
    // be taken by the box.
    Keys(dialog->window, {"Return"});

    std::optional<TraceLine> box = WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ("Configuration saved", (*box)["text"]);
    EXPECT_TRUE(BytesEqual(std::string("C:\\new ini") + '\0', SavedValue("IniPath")));
    ASSERT_TRUE(CloseBox(*box));
    Keys(dialog->window, {"Escape"});
    ASSERT_TRUE(WaitForEnd(IDD_CONFIG_DIALOG));
    ExpectCleanExit();
}

TEST_F(LumbaConfigOnScreen, FocusStartsOnSave) {
    // One saved value is enough for the key to exist. Without it the box about missing settings
    // would come before the dialog.
    workspace.SetLibrarySetting("WorkPath", "C:\\work");
    StartProgram();
    std::optional<ShownDialog> dialog = WaitForDialog(IDD_CONFIG_DIALOG);
    ASSERT_TRUE(dialog);

    // Space presses the button that has the focus. No click or Tab came before it, so the saved
    // box shows that the focus was on SAVE from the start.
    Keys(dialog->window, {"space"});

    std::optional<TraceLine> box = WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ("Configuration saved", (*box)["text"]);
    ASSERT_TRUE(CloseBox(*box));
    Keys(dialog->window, {"Escape"});
    ASSERT_TRUE(WaitForEnd(IDD_CONFIG_DIALOG));
    ExpectCleanExit();
}

TEST_F(LumbaConfigOnScreen, FreshMachineShowsTheMissingKeyFirstThenSavesFiveEmptyValues) {
    StartProgram();

    std::optional<TraceLine> box = WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ("Load from registry", (*box)["caption"]);
    EXPECT_EQ("Cannot read saved settings: The system cannot find the file specified.\r\n", (*box)["text"]);
    EXPECT_EQ("0x40", (*box)["type"]);
    // Looks at the trace while the box is still open, so the check has to stay ahead of the key
    // that closes it.
    EXPECT_FALSE(TraceHas("dialog")) << "the dialog showed before the box closed";
    Keys((*box)["window"], {"Return"});

    std::optional<ShownDialog> dialog = WaitForDialog(IDD_CONFIG_DIALOG);
    ASSERT_TRUE(dialog);
    for (const EditBox& edit : kEditBoxes) EXPECT_EQ("", dialog->Find(edit.id).text) << edit.value;

    ClickControl(*dialog, IDC_SAVE);
    std::optional<TraceLine> saved = WaitForBox();
    ASSERT_TRUE(saved);
    EXPECT_EQ("Configuration saved", (*saved)["text"]);
    // An empty text is stored as its terminating zero alone: one byte, neither an empty file nor a
    // missing value.
    for (const EditBox& edit : kEditBoxes) EXPECT_TRUE(BytesEqual(std::string(1, '\0'), SavedValue(edit.value)));
    ASSERT_TRUE(CloseBox(*saved));
    Keys(dialog->window, {"Escape"});
    ASSERT_TRUE(WaitForEnd(IDD_CONFIG_DIALOG));
    ExpectCleanExit();
}

TEST_F(LumbaConfigOnScreen, RefusedSaveShowsTheSystemTextAndKeepsTheDialog) {
    // A registry folder that is a file: no key can be opened or created under it.
    workspace.WriteFile("not-a-folder", "");
    StartProgram({{"REGISTRY_DIR", workspace.Path("not-a-folder")}});
    // Loading fails first under this registry folder, so its box has to be closed before the
    // dialog appears.
    std::optional<TraceLine> loadBox = WaitForBox();
    ASSERT_TRUE(loadBox);
    Keys((*loadBox)["window"], {"Return"});
    std::optional<ShownDialog> dialog = WaitForDialog(IDD_CONFIG_DIALOG);
    ASSERT_TRUE(dialog);

    ReplaceText(*dialog, IDC_WORK_PATH, "C:\\work");
    ClickControl(*dialog, IDC_SAVE);

    std::optional<TraceLine> box = WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ("Saving to registry", (*box)["caption"]);
    EXPECT_EQ("Cannot Save: The system cannot find the file specified.\r\n", (*box)["text"]);
    EXPECT_EQ("0x10", (*box)["type"]);  // MB_OK | MB_ICONERROR
    ASSERT_TRUE(CloseBox(*box));

    // Still there and taking input: SAVE answers a second time.
    ClickControl(*dialog, IDC_SAVE);
    std::optional<TraceLine> again = WaitForBox();
    ASSERT_TRUE(again);
    EXPECT_EQ("Saving to registry", (*again)["caption"]);
    ASSERT_TRUE(CloseBox(*again));
    Keys(dialog->window, {"Escape"});
    std::optional<TraceLine> end = WaitForEnd(IDD_CONFIG_DIALOG);
    ASSERT_TRUE(end);
    EXPECT_EQ(IDCANCEL, end->Number("result"));
    // The optional tells a box that ended with an empty text from one that has no ended line in
    // the trace.
    std::optional<std::string> kept;
    for (const TraceLine& line : Trace()) {
        if (line.kind == "control" && line["event"] == "ended" && line.Number("id") == IDC_WORK_PATH) kept = line["text"];
    }
    EXPECT_EQ(std::optional<std::string>("C:\\work"), kept);
    ExpectCleanExit();
}

// The flags 1 | 2 say that both the functions and the decorations field are valid. Minimize (8)
// and maximize (16) are absent from the functions, and their buttons (32 and 64) from the
// decorations. A setting is saved first so that the dialog opens without a box before it.
TEST_F(LumbaConfigOnScreen, FrameOffersNeitherMinimizeNorMaximize) {
    workspace.SetLibrarySetting("WorkPath", "C:\\work");
    StartProgram();
    std::optional<ShownDialog> dialog = WaitForDialog(IDD_CONFIG_DIALOG);
    ASSERT_TRUE(dialog);

    // Motif hints: functions and decorations given; move and close; border, title and menu.
    EXPECT_EQ((std::vector<long>{1 | 2, 4 | 32, 2 | 8 | 16, 0, 0}),
              MotifHints(display.Name(), std::stoul(dialog->window)));
    Keys(dialog->window, {"Escape"});
    ASSERT_TRUE(WaitForEnd(IDD_CONFIG_DIALOG));
    ExpectCleanExit();
}

// ---- The default button ------------------------------------------------------------

constexpr unsigned long kDefaultBorderColour = 0x0078D7;  // the selection blue

// One way to place the focus, the id of the button that should then be drawn as default, and the
// check that Enter pressed that button. The functions get the fixture as a parameter, which is why
// its members are public.
struct FocusCase {
    const char* name;
    std::function<void(LumbaConfigOnScreen&, const ShownDialog&)> focus;
    int drawnAsDefault;
    // Returns the end of the dialog where pressing the button ended it.
    std::function<std::optional<TraceLine>(LumbaConfigOnScreen&)> expectEnterPressedIt;
};

// GoogleTest finds this by the type's namespace and prints the name with a failure. Without it the
// parameter would appear as a dump of bytes.
void PrintTo(const FocusCase& c, std::ostream* out) { *out << c.name; }

class DefaultButtonOnScreen : public LumbaConfigOnScreen, public ::testing::WithParamInterface<FocusCase> {
public:
    // The push buttons whose left edge shows the default border.
    std::vector<int> ButtonsDrawnAsDefault(const ShownDialog& dialog) {
        std::vector<int> drawn;
        for (const Control& control : dialog.controls) {
            if (control.className != "Button") continue;
            // Samples one pixel at the left edge, half way down, where neither a corner nor the
            // label interferes. A pixel that could not be read is nullopt, which is unequal to the
            // colour and so counts as not default.
            std::optional<unsigned long> edge =
                PixelColour(display.Name(), std::stoul(dialog.window), control.x, control.y + control.h / 2);
            if (edge == kDefaultBorderColour) drawn.push_back(control.id);
        }
        return drawn;
    }
};

TEST_P(DefaultButtonOnScreen, FollowsTheFocusAndEnterPressesTheButtonDrawnSo) {
    // The library cannot be loaded, so pressing the administration button ends in an error box
    // that the case can recognise, and not in a menu.
    workspace.SetLibrarySetting("LocationPath", workspace.Path("no such folder/drovik.dll"));
    StartProgram();
    std::optional<ShownDialog> dialog = WaitForDialog(IDD_CONFIG_DIALOG);
    ASSERT_TRUE(dialog);
    const FocusCase& c = GetParam();

    c.focus(*this, *dialog);
    std::vector<int> drawn;
    const auto deadline = Clock::now() + std::chrono::seconds(kWaitSeconds);
    // The button is repainted some time after the focus has moved, so the screen is sampled until
    // it fits. Comparing whole lists demands that exactly one button has the border: a second one
    // left over from the old focus fails as well.
    do {
        drawn = ButtonsDrawnAsDefault(*dialog);
        if (drawn == std::vector<int>{c.drawnAsDefault}) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    EXPECT_EQ(std::vector<int>{c.drawnAsDefault}, drawn);

    Keys(dialog->window, {"Return"});
    // A result means that Enter pressed the exit button and the dialog is gone. Otherwise the
    // dialog is still open and has to be ended with Escape, or the clean exit would run into its
    // time limit.
    std::optional<TraceLine> end = c.expectEnterPressedIt(*this);
    if (!end) {
        Keys(dialog->window, {"Escape"});
        end = WaitForEnd(IDD_CONFIG_DIALOG);
    }
    ASSERT_TRUE(end);
    ExpectCleanExit();
}

// Serves the buttons that answer with a box. Its empty result tells the test that the dialog is
// still open, whether or not the box came.
std::optional<TraceLine> ExpectBox(LumbaConfigOnScreen& test, const std::string& caption) {
    std::optional<TraceLine> box = test.WaitForBox();
    if (box) {
        EXPECT_EQ(caption, (*box)["caption"]);
        EXPECT_TRUE(test.CloseBox(*box));
    }
    return std::nullopt;
}

// The first case starts from SAVE, which has the focus at the start, so one Tab leads to the exit
// button. An edit box cannot be a default button, so SAVE is expected there. The last case reaches
// the administration button from the exchange box with two Tabs and depends on the tab order of
// the template.
const FocusCase kFocusCases[] = {
    {"ExitButtonFocused",
     [](LumbaConfigOnScreen& test, const ShownDialog& dialog) { test.Keys(dialog.window, {"Tab"}); }, IDCANCEL,
     [](LumbaConfigOnScreen& test) {
         std::optional<TraceLine> end = test.WaitForEnd(IDD_CONFIG_DIALOG);
         if (end) {
             EXPECT_EQ(IDCANCEL, end->Number("result"));
         }
         return end;
     }},
    {"EditBoxFocused",
     [](LumbaConfigOnScreen& test, const ShownDialog& dialog) { test.ClickControl(dialog, IDC_INI_PATH); }, IDC_SAVE,
     [](LumbaConfigOnScreen& test) { return ExpectBox(test, "OK"); }},
    {"AdminMenuButtonFocused",
     [](LumbaConfigOnScreen& test, const ShownDialog& dialog) {
         test.ClickControl(dialog, IDC_EXCHANGE_PATH);
         test.Keys(dialog.window, {"Tab", "Tab"});
     },
     IDC_ADMIN_MENU, [](LumbaConfigOnScreen& test) { return ExpectBox(test, "Adm menu run"); }},
};

INSTANTIATE_TEST_SUITE_P(With, DefaultButtonOnScreen, ::testing::ValuesIn(kFocusCases),
                         [](const ::testing::TestParamInfo<FocusCase>& info) {
                             // Becomes part of the test's name, where GoogleTest accepts only
                             // letters, digits and underscores; the case names have to keep to
                             // that.
                             return std::string(info.param.name);
                         });

// ---- Leaving -----------------------------------------------------------------------

struct LeavingCase {
    // A name for the test and one way of leaving the dialog. Whichever way is used, the test
    // expects the same ending.
    const char* name;
    std::function<void(LumbaConfigOnScreen&, const ShownDialog&)> leave;
};

void PrintTo(const LeavingCase& c, std::ostream* out) { *out << c.name; }

class LeavingTheDialog : public LumbaConfigOnScreen, public ::testing::WithParamInterface<LeavingCase> {};

TEST_P(LeavingTheDialog, EndsWithCancelAndSavesNothing) {
    // One value is saved and the exchange path is not, so the case can tell an overwritten value
    // from a newly created one.
    workspace.SetLibrarySetting("LocationPath", "C:\\Lumba\\drovik.dll");
    StartProgram();
    std::optional<ShownDialog> dialog = WaitForDialog(IDD_CONFIG_DIALOG);
    ASSERT_TRUE(dialog);
    ReplaceText(*dialog, IDC_MODULE_PATH, "changed");
    ReplaceText(*dialog, IDC_EXCHANGE_PATH, "changed too");

    GetParam().leave(*this, *dialog);

    std::optional<TraceLine> end = WaitForEnd(IDD_CONFIG_DIALOG);
    ASSERT_TRUE(end);
    EXPECT_EQ(IDCANCEL, end->Number("result"));
    // The registry is read after the program has ended, so a write made late on the way out would
    // be seen too.
    ExpectCleanExit();
    EXPECT_TRUE(BytesEqual(std::string("C:\\Lumba\\drovik.dll") + '\0', SavedValue("LocationPath")));
    EXPECT_FALSE(workspace.Exists(workspace.RegistryValueFile(kLibrarySettingsKey, "ExchangePath")));
    EXPECT_FALSE(TraceHas("box"));
}

const LeavingCase kLeavingCases[] = {
    {"EscapeKey", [](LumbaConfigOnScreen& test, const ShownDialog& dialog) { test.Keys(dialog.window, {"Escape"}); }},
    {"ExitButton", [](LumbaConfigOnScreen& test, const ShownDialog& dialog) { test.ClickControl(dialog, IDCANCEL); }},
    {"WindowCloseButton",
     [](LumbaConfigOnScreen& test, const ShownDialog& dialog) {
         // Sends the window a close request straight over X, in place of a click on a title bar
         // button.
         EXPECT_TRUE(SendCloseRequest(test.display.Name(), std::stoul(dialog.window)));
     }},
    {"CloseInTheSystemMenu",
     [](LumbaConfigOnScreen& test, const ShownDialog& dialog) {
         // Button 3 is the right button, and the point (4, 4) lies on the dialog's bare
         // background, which brings up the system menu.
         test.Click(dialog.window, 4, 4, 3);
         // The key has to wait for the menu: sent earlier, it would go to the dialog. The letter
         // is the mnemonic of "&Close". A failed assertion here leaves the lambda alone, and the
         // test goes on to its own wait for the end.
         ASSERT_TRUE(test.WaitFor("system menu", [](const TraceLine& line) { return line.kind == "menu"; }));
         test.Keys(dialog.window, {"c"});
     }},
};

INSTANTIATE_TEST_SUITE_P(By, LeavingTheDialog, ::testing::ValuesIn(kLeavingCases),
                         [](const ::testing::TestParamInfo<LeavingCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- Pickers -----------------------------------------------------------------------

struct BrowseButton {
    // A browse button, the edit box it belongs to, the kind of picker that the trace should name
    // and the window title by which the picker is found.
    int button;
    int edit;
    const char* kind;
    const char* title;
};

class BrowseButtonOnScreen : public LumbaConfigOnScreen, public ::testing::WithParamInterface<BrowseButton> {};

TEST_P(BrowseButtonOnScreen, OpensItsPickerOnItsBoxAndCancelKeepsTheBox) {
    // Each box gets a path ending in its own value name. A picker that opened on another box's
    // path would therefore show a different initial text.
    for (const EditBox& box : kEditBoxes) workspace.SetLibrarySetting(box.value, workspace.Path(box.value));
    StartProgram();
    std::optional<ShownDialog> dialog = WaitForDialog(IDD_CONFIG_DIALOG);
    ASSERT_TRUE(dialog);

    {
        const BrowseButton& browse = GetParam();
        SCOPED_TRACE(std::string(browse.kind) + " picker of " + std::to_string(browse.edit));
        std::optional<TraceLine> picker = OpenPicker(*dialog, browse.button);
        ASSERT_TRUE(picker);
        EXPECT_EQ(browse.kind, (*picker)["kind"]);
        EXPECT_EQ(dialog->Find(browse.edit).text, (*picker)["initial"]);
        // Without it a file or folder that does not exist could be taken into the box.
        EXPECT_EQ("0x1000", (*picker)["flags"]);  // OFN_FILEMUSTEXIST
        // Folder pickers have no filter or extension to check.
        if (std::string(browse.kind) == "file") {
            // FLTK adds "(*.dll)" to the name: the picker shows "Library (*.dll)".
            EXPECT_EQ("Library \t*.dll", (*picker)["filter"]);
            EXPECT_EQ("dll", (*picker)["extension"]);
        }

        std::optional<TraceLine> end = EndPicker(browse.title, "Escape");
        ASSERT_TRUE(end);
        EXPECT_EQ(IDCANCEL, end->Number("result"));
    }

    Keys(dialog->window, {"Escape"});
    ASSERT_TRUE(WaitForEnd(IDD_CONFIG_DIALOG));
    // After cancelling, the text each edit box ended with has to equal the one it was shown with.
    // This covers the four boxes beside the one whose picker was opened.
    for (const TraceLine& line : Trace()) {
        if (line.kind == "control" && line["event"] == "ended" && line["class"] == "Edit") {
            EXPECT_EQ(dialog->Find(line.Number("id")).text, line["text"]);
        }
    }
    ExpectCleanExit();
}

const BrowseButton kBrowseButtons[] = {
    {IDC_BROWSE_MODULE, IDC_MODULE_PATH, "file", "Open"},
    {IDC_BROWSE_INI, IDC_INI_PATH, "folder", "Select Folder"},
    {IDC_BROWSE_DIALOGS, IDC_DIALOGS_PATH, "file", "Open"},
    {IDC_BROWSE_WORK, IDC_WORK_PATH, "folder", "Select Folder"},
    {IDC_BROWSE_EXCHANGE, IDC_EXCHANGE_PATH, "folder", "Select Folder"},
};

INSTANTIATE_TEST_SUITE_P(By, BrowseButtonOnScreen, ::testing::ValuesIn(kBrowseButtons),
                         [](const ::testing::TestParamInfo<BrowseButton>& info) {
                             // Kinds and titles repeat in the table, so the button's id supplies a
                             // distinct test name.
                             return "Button" + std::to_string(info.param.button);
                         });

// A picker that has closed leaves nothing over the dialog: the next button takes its
// first click.
TEST_F(LumbaConfigOnScreen, PickersOpenOneAfterAnotherEachOnItsFirstClick) {
    for (const EditBox& box : kEditBoxes) workspace.SetLibrarySetting(box.value, workspace.Path(box.value));
    StartProgram();
    std::optional<ShownDialog> dialog = WaitForDialog(IDD_CONFIG_DIALOG);
    ASSERT_TRUE(dialog);

    for (const BrowseButton& browse : kBrowseButtons) {
        SCOPED_TRACE("picker of " + std::to_string(browse.edit));
        std::optional<TraceLine> picker = OpenPicker(*dialog, browse.button);
        ASSERT_TRUE(picker);
        // The initial text is checked for each picker in turn, so one that kept the path of the
        // picker before it would be noticed.
        EXPECT_EQ(dialog->Find(browse.edit).text, (*picker)["initial"]);
        ASSERT_TRUE(EndPicker(browse.title, "Escape"));
    }

    Keys(dialog->window, {"Escape"});
    ASSERT_TRUE(WaitForEnd(IDD_CONFIG_DIALOG));
    ExpectCleanExit();
}

TEST_F(LumbaConfigOnScreen, LibraryPickerStartsOnTheFileInItsBox) {
    // Not the first file of its folder, which a picker's list shows first anyway.
    workspace.WriteFile("libraries/another.dll", "");
    // This is the file the picker should select. It sorts after another.dll, so a picker that
    // merely took the first entry would return a different path.
    workspace.WriteFile("libraries/drovik.dll", "");
    const std::string library = workspace.Path("libraries/drovik.dll");
    workspace.SetLibrarySetting("LocationPath", library);
    StartProgram();
    std::optional<ShownDialog> dialog = WaitForDialog(IDD_CONFIG_DIALOG);
    ASSERT_TRUE(dialog);

    ASSERT_TRUE(OpenPicker(*dialog, IDC_BROWSE_MODULE));
    // Enter takes the selected file, which the picker has only once it has read the folder.
    std::optional<TraceLine> preselected = WaitFor(
        "preselected file", [](const TraceLine& line) { return line.kind == "picker" && line["event"] == "preselected"; });
    // Return may be pressed only after this line. Before it the picker has no selection to accept.
    ASSERT_TRUE(preselected);
    EXPECT_EQ(library, (*preselected)["path"]);
    std::optional<TraceLine> end = EndPicker("Open", "Return");
    ASSERT_TRUE(end);
    EXPECT_EQ(IDOK, end->Number("result"));
    // The accepted path has to be the full path that was in the box, and not just the file's name.
    EXPECT_EQ(library, (*end)["path"]);

    Keys(dialog->window, {"Escape"});
    ASSERT_TRUE(WaitForEnd(IDD_CONFIG_DIALOG));
    ExpectCleanExit();
}

// ---- Administration menu -----------------------------------------------------------

TEST_F(LumbaConfigOnScreen, AdminMenuRunsTheLibraryTypedInTheModuleBox) {
    // The saved path and the typed one differ, so the calls recorded by the simulator show which
    // of them the button used.
    workspace.SetLibrarySetting("LocationPath", "C:\\nowhere\\drovik.dll");
    StartProgram();
    std::optional<ShownDialog> dialog = WaitForDialog(IDD_CONFIG_DIALOG);
    ASSERT_TRUE(dialog);

    ReplaceText(*dialog, IDC_MODULE_PATH, SimulatorLibrary());
    ClickControl(*dialog, IDC_ADMIN_MENU);

    // The simulator keeps its own record outside the dialog's trace, so WaitFor cannot see it. The
    // loop waits for three calls or the deadline, and the comparison below then settles which
    // calls they were and in what order.
    const auto deadline = Clock::now() + std::chrono::seconds(kWaitSeconds);
    while (workspace.SimulatorCalls().size() < 3 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ((std::vector<std::string>{"CreateZopra", "ZopraRun operation=99", "DeleteZopra"}),
              workspace.SimulatorCalls());
    Keys(dialog->window, {"Escape"});
    ASSERT_TRUE(WaitForEnd(IDD_CONFIG_DIALOG));
    ExpectCleanExit();
    // Looks after the program has ended, when no further box can follow.
    EXPECT_FALSE(TraceHas("box")) << "a successful run shows nothing";
    // The path typed was used, not saved.
    EXPECT_TRUE(BytesEqual(std::string("C:\\nowhere\\drovik.dll") + '\0', SavedValue("LocationPath")));
}

TEST_F(LumbaConfigOnScreen, AdminMenuWithALibraryThatDoesNotLoadShowsTheError) {
    workspace.SetLibrarySetting("LocationPath", "C:\\nowhere\\drovik.dll");
    StartProgram();
    std::optional<ShownDialog> dialog = WaitForDialog(IDD_CONFIG_DIALOG);
    ASSERT_TRUE(dialog);

    // The typed path differs from the saved one, so the path in the message shows that the text of
    // the box was tried.
    const std::string missing = workspace.Path("no such folder/drovik.dll");
    ReplaceText(*dialog, IDC_MODULE_PATH, missing);
    ClickControl(*dialog, IDC_ADMIN_MENU);

    std::optional<TraceLine> box = WaitForBox();
    ASSERT_TRUE(box);
    EXPECT_EQ("Adm menu run", (*box)["caption"]);
    EXPECT_EQ("Cannot run adm menu: Cannot load dll " + missing, (*box)["text"]);
    EXPECT_EQ("0x10", (*box)["type"]);
    // The library failed to load, so not even its first call may be on record.
    EXPECT_TRUE(workspace.SimulatorCalls().empty());
    ASSERT_TRUE(CloseBox(*box));
    Keys(dialog->window, {"Escape"});
    ASSERT_TRUE(WaitForEnd(IDD_CONFIG_DIALOG));
    ExpectCleanExit();
}

// ---- Message boxes -----------------------------------------------------------------

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// "x,y,w,h"
Rect ParseRect(const std::string& text) {
    // A number that sscanf cannot read keeps its 0, so an absent field gives an empty rectangle.
    Rect rect;
    sscanf(text.c_str(), "%d,%d,%d,%d", &rect.x, &rect.y, &rect.w, &rect.h);
    return rect;
}

// Wrapping can turn a blank into a break or put a break inside a long word. With both removed from
// either side, the comparison still proves that the other characters are there and in order.
std::string WithoutBlanksAndBreaks(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n'; }), text.end());
    return text;
}

// "Cannot run adm menu: Cannot load dll " and a path of about `length` characters.
std::string AdminMenuErrorWithAPathOf(std::size_t length) {
    // The 11 in the loop is the length of "/drovik.dll". Each folder ends in the length so far,
    // which makes the names differ. The loop stops at the first length that is enough: asked for
    // 1000, the folders grow to 995 characters and the path comes to 1006.
    std::string path = "/home/cashier";
    while (path.size() + 11 < length) path += "/long-folder-name-" + std::to_string(path.size());
    return "Cannot run adm menu: Cannot load dll " + path + "/drovik.dll";
}

// A text for the box and whether its lines can all be shown on the screen, which decides how the
// height of the label is judged.
struct LongTextCase {
    const char* name;
    std::string text;
    bool fitsTheScreen;
};

void PrintTo(const LongTextCase& c, std::ostream* out) { *out << c.name; }

// The box is shown by a process of its own on the test's display.
class MessageBoxOnScreen : public LumbaConfigOnScreen, public ::testing::WithParamInterface<LongTextCase> {
public:
    void TearDown() override {
        // The base class stops the display first, which also takes the box away from a child that
        // still shows it.
        LumbaConfigOnScreen::TearDown();
        // The test for a positive id matters: kill with 0 would signal the whole process group of
        // the test, and with -1 every process it may signal. Waiting after the kill keeps the
        // child from staying behind as a zombie.
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
    }

    void ShowBox(const std::string& text) {
        // The texts are made before the fork, so the child has just to set its environment and
        // show the box.
        const std::string displayName = display.Name();
        const std::string trace = TracePath();
        child_ = fork();
        if (child_ == 0) {
            setenv("DISPLAY", displayName.c_str(), 1);
            setenv("DIALOG_LAYER_TRACE", trace.c_str(), 1);
            // Blocks until the box is closed, so the end of the child shows that the box was
            // answered.
            MessageBoxA(nullptr, text.c_str(), "Adm menu run", MB_OK | MB_ICONERROR);
            // _exit skips the exit handlers and stream buffers copied from the test process, which
            // would otherwise run or be written twice.
            _exit(0);
        }
    }

    bool BoxProcessEnded() {
        const auto deadline = Clock::now() + std::chrono::seconds(kWaitSeconds);
        while (Clock::now() < deadline) {
            // WNOHANG makes the call return at once while the child is still running, so the loop
            // can keep to its deadline.
            if (waitpid(child_, nullptr, WNOHANG) == child_) {
                // The id is free for reuse once the child has been collected; clearing it keeps
                // TearDown from killing some other process.
                child_ = 0;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    pid_t child_ = 0;
};

TEST_P(MessageBoxOnScreen, StaysOnTheScreenWithItsTextWrappedAndOkReachable) {
    constexpr int kScreenWidth = 1024;
    constexpr int kScreenHeight = 768;
    const LongTextCase& c = GetParam();
    ShowBox(c.text);

    std::optional<TraceLine> box = WaitForBox();
    ASSERT_TRUE(box);
    // The frame is placed on the screen, while label and button are placed within the box. That is
    // why the latter two are compared with the frame's width and height alone.
    Rect frame = ParseRect((*box)["frame"]);
    Rect label = ParseRect((*box)["label"]);
    Rect ok = ParseRect((*box)["ok"]);
    EXPECT_GE(frame.x, 0);
    EXPECT_GE(frame.y, 0);
    EXPECT_LE(frame.x + frame.w, kScreenWidth);
    EXPECT_LE(frame.y + frame.h, kScreenHeight);
    // Five eighths of 1024 is 640 pixels, so a long path has to wrap instead of stretching the box
    // across the screen.
    EXPECT_LE(frame.w, kScreenWidth * 5 / 8);
    EXPECT_LE(label.x + label.w, frame.w) << "a line is wider than the box";
    EXPECT_TRUE(ok.x >= 0 && ok.y >= 0 && ok.x + ok.w <= frame.w && ok.y + ok.h <= frame.h) << (*box)["ok"];

    const std::string lines = (*box)["lines"];
    EXPECT_EQ(WithoutBlanksAndBreaks(c.text), WithoutBlanksAndBreaks(lines)) << "characters lost in the lines";
    // Breaks separate the lines, so there is one line more than there are breaks.
    const int lineCount = static_cast<int>(std::count(lines.begin(), lines.end(), '\n')) + 1;
    // Ten lines need 10 * 13 = 130 pixels. Where the text fits, the label has at least that
    // height; where it does not, the label has to be lower than its lines, or the box would
    // outgrow the screen. The full text is in the trace either way.
    if (c.fitsTheScreen) {
        EXPECT_GE(label.h, lineCount * kBaseUnitY) << "not every line is shown";
    } else {
        EXPECT_LT(label.h, lineCount * kBaseUnitY);
    }

    // Closing has to work for the tallest text as well, and the child's exit then shows that the
    // call returned.
    EXPECT_TRUE(CloseBox(*box));
    EXPECT_TRUE(BoxProcessEnded());
}

// The sizes go from a text that fits to one many times taller than the screen.
const LongTextCase kLongTextCases[] = {
    {"PathOfAThousandCharacters", AdminMenuErrorWithAPathOf(1000), true},
    {"PathOfFiveThousandCharacters", AdminMenuErrorWithAPathOf(5000), false},
    {"PathTallerThanTheScreen", AdminMenuErrorWithAPathOf(40000), false},
};

INSTANTIATE_TEST_SUITE_P(With, MessageBoxOnScreen, ::testing::ValuesIn(kLongTextCases),
                         [](const ::testing::TestParamInfo<LongTextCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- Layout ------------------------------------------------------------------------

int Pixels(int dialogUnits, int baseUnit, int divisor) {
    // Rounds to the nearest pixel with halves going up. The dialog's 247 x 221 units give 247 * 7
    // / 4 = 432.25, so 432, and 221 * 13 / 8 = 359.125, so 359.
    return static_cast<int>(std::floor(dialogUnits * baseUnit / static_cast<double>(divisor) + 0.5));
}

// Every control where its template puts it, in the template's order, with its style
// and text (an edit box's from the registry); a static icon takes its icon's size.
void ExpectLaidOutAsItsTemplate(const ShownDialog& dialog, const std::map<int, std::string>& editTexts = {}) {
    // A failed assertion leaves this function and not the test that called it, so the caller still
    // closes its dialogs.
    const DialogTemplate* expected = FindDialogTemplate(dialog.id);
    ASSERT_NE(nullptr, expected);
    EXPECT_EQ(expected->caption, dialog.caption);
    // Checked ahead of the positions, since a different font would shift them all and this message
    // names the cause.
    EXPECT_EQ(std::to_string(kBaseUnitX) + "x" + std::to_string(kBaseUnitY), dialog.units)
        << "DejaVu Sans at 11 pixels no longer measures as the README says";
    EXPECT_EQ(
        std::to_string(Pixels(expected->cx, kBaseUnitX, 4)) + "x" + std::to_string(Pixels(expected->cy, kBaseUnitY, 8)),
        dialog.client);
    // Both lists are read with one index below, so their lengths have to agree first.
    ASSERT_EQ(expected->controls.size(), dialog.controls.size());
    for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
        const ControlTemplate& want = expected->controls[i];
        const Control& got = dialog.controls[i];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " \"" + want.text + "\"");
        EXPECT_EQ(want.id, got.id);
        EXPECT_EQ(want.className, got.className);
        EXPECT_EQ(want.style, got.style);
        // Edit boxes not named in the map are expected to show their template's text, so a caller
        // has to list each box that it filled from the registry.
        EXPECT_EQ(editTexts.count(want.id) ? editTexts.at(want.id) : want.text, got.text);
        EXPECT_EQ(Pixels(want.x, kBaseUnitX, 4), got.x);
        EXPECT_EQ(Pixels(want.y, kBaseUnitY, 8), got.y);
        // The low five bits of a static control's style hold its type. An icon is expected at 32 x
        // 32 pixels whatever size its template gives.
        bool icon = (want.style & 0x1F) == SS_ICON;
        EXPECT_EQ(icon ? 32 : Pixels(want.cx, kBaseUnitX, 4), got.w);
        EXPECT_EQ(icon ? 32 : Pixels(want.cy, kBaseUnitY, 8), got.h);
    }
}

TEST_F(LumbaConfigOnScreen, BothDialogsAreLaidOutAsTheirTemplates) {
    workspace.SetLibrarySetting("WorkPath", "C:\\work");
    StartProgram();
    std::optional<ShownDialog> dialog = WaitForDialog(IDD_CONFIG_DIALOG);
    ASSERT_TRUE(dialog);
    ExpectLaidOutAsItsTemplate(*dialog, {{IDC_WORK_PATH, "C:\\work"}});
    // Anchors: 247 x 221 dialog units, the SAVE button's corner, as Windows lays them out
    // in this font (so does Wine, which draws "MS Shell Dlg" in DejaVu Sans here).
    EXPECT_EQ("432x359", dialog->client);
    // Fixed pixel numbers, independent of Pixels: the check against the template uses that
    // function for its expectations and would not notice a mistake in the formula itself.
    EXPECT_EQ(37, dialog->Find(IDC_SAVE).x);
    EXPECT_EQ(312, dialog->Find(IDC_SAVE).y);

    // The about box comes from the system menu, here a menu on the dialog's background.
    Click(dialog->window, 4, dialog->Find(IDC_SAVE).y + 4, 3);
    std::optional<TraceLine> menu = WaitFor("system menu", [](const TraceLine& line) { return line.kind == "menu"; });
    ASSERT_TRUE(menu);
    // The bar stands between menu items and the single dash is the separator. The ampersands mark
    // the letters that choose an item, here "a" for the about box.
    EXPECT_EQ("&Close|-|&About LumbaConfig...", (*menu)["items"]);
    Keys(dialog->window, {"a"});
    std::optional<ShownDialog> about = WaitForDialog(IDD_ABOUTBOX);
    ASSERT_TRUE(about);
    ExpectLaidOutAsItsTemplate(*about);
    EXPECT_EQ("298x101", about->client);

    // Return goes to the about box, which lies over the dialog. Its end has to be seen before
    // Escape is sent to the dialog underneath.
    Keys(about->window, {"Return"});
    std::optional<TraceLine> aboutEnd = WaitForEnd(IDD_ABOUTBOX);
    ASSERT_TRUE(aboutEnd);
    EXPECT_EQ(IDOK, aboutEnd->Number("result"));
    Keys(dialog->window, {"Escape"});
    ASSERT_TRUE(WaitForEnd(IDD_CONFIG_DIALOG));
    ExpectCleanExit();
}

}  // namespace
