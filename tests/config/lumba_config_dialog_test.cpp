// LumbaConfig's dialogs and resources without a display: the minimized window's icon
// position, the icon group, and the resource script compiling to the very templates
// that POSIX builds its dialogs from.
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/lumba_config_dlg.h"
#include "config/resource.h"
#include "platform/dialog/posix/resources.h"
#include "platform/dialog/posix/window.h"
#include "tests/support/test_support.h"

namespace {

// One axis at a time: the extent of the client area, the extent of the icon and the offset
// expected for it, so a row stands for a width or a height alike.
struct Centring {
    int client, icon, expected;
};

TEST(MinimizedWindow, IconIsCentredRoundingHalfPixelsUp) {
    // The offset is (client - icon + 1) / 2 in integer arithmetic. For 161 and 32 that is 130 / 2
    // = 65, where the exact half is 64.5; for 160 it is 129 / 2, cut to 64. The last row pins the
    // behaviour below zero: -3 / 2 gives -1, while rounding down would give -2.
    const Centring cases[] = {
        {161, 32, 65},
        {160, 32, 64},
        {32, 32, 0},
        {31, 32, 0},   // (31 - 32 + 1) / 2
        {29, 32, -1},  // -2 / 2
        {28, 32, -1},  // -3 / 2 truncates toward zero
    };
    for (const Centring& c : cases) {
        EXPECT_EQ(c.expected, CentredIconOffset(c.client, c.icon)) << "client " << c.client << ", icon " << c.icon;
    }
}

// Returns a pointer to the entry in the resource list, not a copy, and null when no icon has the
// id. Callers assert on that before they read begin and end.
const IconResource* MainIcon() {
    for (const IconResource& icon : GetProgramResources().icons) {
        if (icon.id == IDR_MAINFRAME) return &icon;
    }
    return nullptr;
}

TEST(ApplicationIcon, HoldsThirteenImagesAtTheirSizesAndDepths) {
    const IconResource* icon = MainIcon();
    ASSERT_NE(nullptr, icon);
    std::vector<IconImage> images = ReadIconFile(icon->begin, icon->end);
    // Each image is flattened to one text, so a mismatch prints the whole layout. The vectors
    // compare in order: moving an image inside the icon file fails the case even when its size and
    // depth are unchanged.
    std::vector<std::string> layout;
    for (const IconImage& image : images) {
        layout.push_back(std::to_string(image.width) + "x" + std::to_string(image.height) + "@" +
                         std::to_string(image.bitsPerPixel) + (image.png ? " png" : ""));
    }
    EXPECT_EQ((std::vector<std::string>{"48x48@4", "32x32@4", "24x24@4", "16x16@4", "48x48@8", "32x32@8", "24x24@8",
                                        "16x16@8", "256x256@32 png", "48x48@32", "32x32@32", "24x24@32", "16x16@32"}),
              layout);
}

TEST(ApplicationIcon, EveryBitmapHasATransparentCornerAndAnOpaqueMiddle) {
    const IconResource* icon = MainIcon();
    ASSERT_NE(nullptr, icon);
    for (const IconImage& image : ReadIconFile(icon->begin, icon->end)) {
        // The PNG image, which is the 256-pixel one, is covered by the layout case above and not
        // by these pixel checks.
        if (image.png) continue;
        SCOPED_TRACE(std::to_string(image.width) + " px at " + std::to_string(image.bitsPerPixel) + " bits");
        // An assertion, because the lambda below indexes the bytes without a bounds check of its
        // own.
        ASSERT_EQ(static_cast<std::size_t>(image.width * image.height * 4), image.rgba.size());
        // Four bytes a pixel, rows from the top of the buffer, alpha last. In a 32 x 32 image the
        // pixel (31, 31) has its alpha at (31 * 32 + 31) * 4 + 3 = 4095, the last of 4096 bytes.
        auto alpha = [&](int x, int y) { return image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4 + 3]; };
        EXPECT_EQ(0, alpha(0, 0));
        EXPECT_EQ(0, alpha(image.width - 1, image.height - 1));
        EXPECT_EQ(255, alpha(image.width / 2, image.height / 2));
    }
}

TEST(ApplicationIcon, LoadsAtTheSizeAsked) {
    CWinApp app;
    HICON icon = app.LoadIcon(IDR_MAINFRAME);
    ASSERT_NE(nullptr, icon);
    EXPECT_EQ(icon, app.LoadIcon(IDR_MAINFRAME)) << "an icon is loaded once";
    EXPECT_EQ(32, icon->Image(32)->w());
    EXPECT_EQ(16, icon->Image(16)->w());
    // Between two sizes the larger one is taken: 20 gives 24, not 16. Above them the result stays
    // at 48, although the group also holds a 256-pixel PNG image.
    EXPECT_EQ(24, icon->Image(20)->w());
    EXPECT_EQ(48, icon->Image(300)->w());
    EXPECT_EQ(nullptr, app.LoadIcon(IDR_MAINFRAME + 1));
}

// ---- The resource script -----------------------------------------------------------

std::string Upper(std::string text) {
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char above 127 can have.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Reads the fields of "A, B, C" where texts are quoted with "" for a quote inside.
std::vector<std::string> Fields(const std::string& text) {
    // One pass with a single flag for being inside quotes. Commas and blanks count as text inside
    // quotes; outside, a comma ends the field and a blank is dropped. So "a ""b""", 5 yields the
    // two fields a "b" and 5.
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the single one, or the first quote of a
            // pair would end the text. The extra ++i steps over the second quote.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else if (c != ' ') {
            field += c;
        }
    }
    // The last field has no comma after it. This also means that an empty text yields one empty
    // field, so index 0 of the result exists for every input.
    fields.push_back(field);
    return fields;
}

// Base 0 lets the prefix decide: 0x10 reads as 16 and 10 as 10. A text that starts with no number
// makes std::stol throw.
long Number(const std::string& text) { return std::stol(text, nullptr, 0); }

// The templates as windres compiles lumba_config.rc and writes them back as text.
std::vector<DialogTemplate> CompiledDialogs(std::vector<StringResource>& strings) {
    // Dialogs are returned and strings are appended to the parameter. The output is read line by
    // line, and lines after a DIALOGEX line belong to the dialog added last.
    std::vector<DialogTemplate> dialogs;
    test_support::ProcessResult result = test_support::RunProcess(
        WINDRES_PROGRAM, {"-I", LUMBA_CONFIG_DIR, "-i", LUMBA_CONFIG_DIR "/lumba_config.rc", "-O", "rc"}, {},
        LUMBA_CONFIG_DIR);
    // EXPECT and not ASSERT, since a fatal assertion needs a function returning void. After a
    // failed run the parsing goes on with whatever was printed, and the caller's size checks fail
    // as well.
    EXPECT_EQ(0, result.exitCode) << result.err;
    std::istringstream lines(result.out);
    std::string line;
    bool inStrings = false;
    while (std::getline(lines, line)) {
        std::size_t dialogAt = line.find(" DIALOGEX ");
        if (dialogAt != std::string::npos) {
            // Value-initialised, so a field whose line does not occur in the output, such as
            // EXSTYLE, still has a defined value to compare.
            DialogTemplate dialog{};
            dialog.id = static_cast<int>(Number(line.substr(0, dialogAt)));
            // " DIALOGEX " is 10 characters long. Searching for the first digit behind it passes
            // over words that may stand between the keyword and the four coordinates.
            std::vector<std::string> numbers = Fields(line.substr(line.find_first_of("0123456789", dialogAt + 10)));
            dialog.x = static_cast<int>(Number(numbers[0]));
            dialog.y = static_cast<int>(Number(numbers[1]));
            dialog.cx = static_cast<int>(Number(numbers[2]));
            dialog.cy = static_cast<int>(Number(numbers[3]));
            dialogs.push_back(dialog);
        } else if (!dialogs.empty() && line.rfind("STYLE ", 0) == 0) {
            dialogs.back().style = static_cast<DWORD>(Number(line.substr(6)));
        } else if (!dialogs.empty() && line.rfind("EXSTYLE ", 0) == 0) {
            dialogs.back().exStyle = static_cast<DWORD>(Number(line.substr(8)));
        } else if (!dialogs.empty() && line.rfind("CAPTION ", 0) == 0) {
            dialogs.back().caption = Fields(line.substr(8))[0];
        } else if (!dialogs.empty() && line.rfind("FONT ", 0) == 0) {
            std::vector<std::string> font = Fields(line.substr(5));
            dialogs.back().pointSize = static_cast<int>(Number(font[0]));
            dialogs.back().typeface = font[1];
        } else if (!dialogs.empty() && line.rfind("  CONTROL ", 0) == 0) {
            std::vector<std::string> f = Fields(line.substr(10));
            // "  CONTROL " is 10 characters long, so index 10 is the first character of the
            // control's text or icon number.
            bool icon = line[10] != '"';  // a static icon names its icon by number
            // The fields run text, id, class, style, x, y, width, height. The class is put in
            // capitals here and on the other side of the comparison, so its spelling in either
            // source does not matter.
            dialogs.back().controls.push_back(
                {icon ? "" : f[0], static_cast<int>(Number(f[1])), Upper(f[2]), static_cast<DWORD>(Number(f[3])),
                 static_cast<int>(Number(f[4])), static_cast<int>(Number(f[5])), static_cast<int>(Number(f[6])),
                 static_cast<int>(Number(f[7])), icon ? static_cast<int>(Number(f[0])) : 0});
        } else if (line.rfind("STRINGTABLE", 0) == 0) {
            // The flag keeps indented lines outside a string table from being read as strings.
            inStrings = true;
        } else if (inStrings && line == "END") {
            inStrings = false;
        } else if (inStrings && line.rfind("  ", 0) == 0) {
            // The indentation needs no trimming, because Fields drops blanks outside quotes.
            std::vector<std::string> f = Fields(line);
            strings.push_back({static_cast<UINT>(Number(f[0])), f[1]});
        }
    }
    return dialogs;
}

TEST(ResourceScript, CompilesToTheTemplatesAndStringsThatPosixBuilds) {
    if (std::string(WINDRES_PROGRAM).empty()) GTEST_SKIP() << "no i686-w64-mingw32-windres to compile the script";
    std::vector<StringResource> strings;
    std::vector<DialogTemplate> compiled = CompiledDialogs(strings);
    const ProgramResources& posix = GetProgramResources();

    // With equal counts, finding each expected id below also shows that the script has no
    // additional dialog, provided the ids are distinct.
    ASSERT_EQ(posix.dialogs.size(), compiled.size());
    for (const DialogTemplate& expected : posix.dialogs) {
        SCOPED_TRACE("dialog " + std::to_string(expected.id));
        // Dialogs are matched by id, so their order in the script is free. Controls are matched by
        // position, because their order is part of the template.
        const DialogTemplate* found = nullptr;
        for (const DialogTemplate& dialog : compiled) {
            if (dialog.id == expected.id) found = &dialog;
        }
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(expected.caption, found->caption);
        EXPECT_EQ(expected.style, found->style);
        EXPECT_EQ(expected.exStyle, found->exStyle);
        EXPECT_EQ((std::vector<int>{expected.x, expected.y, expected.cx, expected.cy}),
                  (std::vector<int>{found->x, found->y, found->cx, found->cy}));
        EXPECT_EQ(expected.pointSize, found->pointSize);
        EXPECT_EQ(expected.typeface, found->typeface);
        ASSERT_EQ(expected.controls.size(), found->controls.size());
        for (std::size_t i = 0; i < expected.controls.size(); ++i) {
            const ControlTemplate& want = expected.controls[i];
            const ControlTemplate& got = found->controls[i];
            SCOPED_TRACE("control " + std::to_string(i + 1));
            EXPECT_EQ(want.text, got.text);
            EXPECT_EQ(want.id, got.id);
            EXPECT_EQ(Upper(want.className), got.className);
            EXPECT_EQ(want.style, got.style);
            EXPECT_EQ((std::vector<int>{want.x, want.y, want.cx, want.cy, want.iconId}),
                      (std::vector<int>{got.x, got.y, got.cx, got.cy, got.iconId}));
        }
    }
    // Strings are compared by position, so the POSIX table has to list them in the order in which
    // windres prints them. The size assertion keeps the index below in range.
    ASSERT_EQ(posix.strings.size(), strings.size());
    for (std::size_t i = 0; i < strings.size(); ++i) {
        EXPECT_EQ(posix.strings[i].id, strings[i].id);
        EXPECT_EQ(posix.strings[i].text, strings[i].text);
    }
}

}  // namespace
