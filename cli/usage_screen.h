// The usage screen, shown for "/?" or an empty command line.
#pragma once

constexpr int kUsageTextCount = 10;
extern const char* const kUsageTexts[kUsageTextCount];

// Leaves any console and makes a new one for the screen: 1 when it has one, 0 when not.
int OpenUsageConsole();

// Writes the usage texts, waits for a key and returns -2.
int ShowUsageScreen();
