/*
 * Runs MessageBoxA in a child process and checks its captured output: "caption: text" and a
 * newline on standard error, with "Error" standing in for a null caption, and IDOK as result.
 */
#include <gtest/gtest.h>

#include "child_process.h"
#include "platform/win32.h"

TEST(MessageBox, WritesCaptionAndTextAsOneLineOnStandardError) {
    ChildOutcome outcome = RunInChild([] {
        return MessageBoxA(nullptr, "Card declined", "Ostrel", MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
    });
    EXPECT_EQ(IDOK, outcome.exitCode);
    EXPECT_EQ("Ostrel: Card declined\n", outcome.err);
    EXPECT_EQ("", outcome.out);
}

TEST(MessageBox, MissingCaptionReadsError) {
    ChildOutcome outcome = RunInChild([] { return MessageBoxA(nullptr, "No library", nullptr, MB_OK); });
    EXPECT_EQ(IDOK, outcome.exitCode);
    EXPECT_EQ("Error: No library\n", outcome.err);
}
