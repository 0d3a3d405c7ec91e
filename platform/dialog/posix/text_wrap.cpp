/*
 * WrapText splits the text at its line breaks and passes each paragraph to WrapParagraph, which
 * takes one line at a time. FittingEnd finds how far a line can reach, and the paragraph code then
 * moves back to a blank if there is one.
 */
#include "platform/dialog/posix/text_wrap.h"

namespace {

// The end of the character at `at`: a line is not broken inside a UTF-8 sequence.
std::size_t NextCharacter(const std::string& text, std::size_t at) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    return at;
}

// The end of the longest piece from `start` that fits, at least one character long.
std::size_t FittingEnd(const std::string& text, std::size_t start, int maxWidth,
                       const std::function<int(const std::string&)>& width) {
    // The first character is taken unmeasured, so each line moves forward even at a width of 0.
    std::size_t end = NextCharacter(text, start);
    while (end < text.size()) {
        std::size_t next = NextCharacter(text, end);
        if (width(text.substr(start, next - start)) > maxWidth) break;
        end = next;
    }
    return end;
}

void WrapParagraph(const std::string& paragraph, int maxWidth, const std::function<int(const std::string&)>& width,
                   std::vector<std::string>& lines) {
    if (paragraph.empty()) {
        lines.emplace_back();
        return;
    }
    std::size_t start = 0;
    do {
        std::size_t end = FittingEnd(paragraph, start, maxWidth, width);
        // The search includes the character at `end`, as a blank there is not shown. With room for
        // 7 equal characters, "aaa bbb ccc" gives "aaa bbb"; with room for 5, "aaa". The
        // paragraph's last piece needs no blank.
        std::size_t blank = end < paragraph.size() ? paragraph.rfind(' ', end) : std::string::npos;
        if (blank != std::string::npos && blank > start) {
            lines.push_back(paragraph.substr(start, blank - start));
            start = blank + 1;
        } else {
            lines.push_back(paragraph.substr(start, end - start));
            start = end;
        }
    } while (start < paragraph.size());
}

}  // namespace

std::vector<std::string> WrapText(const std::string& text, int maxWidth,
                                  const std::function<int(const std::string&)>& width) {
    std::vector<std::string> lines;
    // An empty text gives one empty line, and so does a break at the end.
    for (std::size_t start = 0;;) {
        std::size_t end = text.find('\n', start);
        WrapParagraph(text.substr(start, end == std::string::npos ? std::string::npos : end - start), maxWidth, width,
                      lines);
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}
