// Breaking a message box's text into lines as Windows does: at the last blank that lets
// a line fit, and inside a word that is too long for a line of its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

// `width` measures a piece of text; it is never asked about much more than one line, so
// that long texts do not overflow a measure made in 16 bits. A line break ('\n') always
// breaks; the blank a line is broken at is not shown. Every line holds at least one
// character, even where that one is wider than `maxWidth`.
std::vector<std::string> WrapText(const std::string& text, int maxWidth,
                                  const std::function<int(const std::string&)>& width);
