// The Windows-1251 to code page 866 converter, byte by byte.
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

#include "bridge/cheque_spool.h"
#include "tests/bridge/bridge_test_support.h"

using bridge_tests::Cp866;
using test_support::Bytes;
using test_support::BytesEqual;
using test_support::Cp1251;

namespace {

// Taken by value because the conversion works in place, and the tests go on using the original
// text.
std::string Converted(std::string text) {
    EXPECT_EQ(0, ConvertCp1251ToCp866(text.data()));
    return text;
}

// Each byte alone: the 66 Cyrillic letters by the system's converter, everything
// else unchanged.
std::string ExpectedByte(unsigned char byte) {
    const std::string letter(1, static_cast<char>(byte));
    // 0xC0 to 0xFF hold 64 letters in one run; the two forms of the letter yo lie apart from them
    // at 0xA8 and 0xB8.
    if (byte >= 0xC0 || byte == 0xA8 || byte == 0xB8) {
        iconv_t toUtf8 = ::iconv_open("UTF-8", "CP1251");
        std::string in = letter;
        std::string utf8(4, '\0');
        char* inPointer = in.data();
        std::size_t inLeft = 1;
        char* outPointer = utf8.data();
        std::size_t outLeft = utf8.size();
        ::iconv(toUtf8, &inPointer, &inLeft, &outPointer, &outLeft);
        ::iconv_close(toUtf8);
        // Cuts the buffer to what was written: a Cyrillic letter takes two bytes in UTF-8, so 4 -
        // 2 leaves 2.
        utf8.resize(utf8.size() - outLeft);
        return Cp866(utf8);
    }
    return letter;
}

TEST(Converter, EveryByteByItself) {
    // Starts at 1, because a zero byte ends the text and would not be converted.
    for (int byte = 1; byte <= 0xFF; ++byte) {
        std::string expected = ExpectedByte(static_cast<unsigned char>(byte));
        ASSERT_EQ(1u, expected.size()) << "byte " << byte;
        EXPECT_TRUE(BytesEqual(expected, Converted(std::string(1, static_cast<char>(byte))))) << "byte " << byte;
    }
}

TEST(Converter, TheTablesEdges) {
    // First and last byte of each run. 0xC0 to 0xEF move down by 0x40, 0xF0 to 0xFF by only 0x10,
    // since CP866 splits the small letters into two blocks.
    EXPECT_TRUE(BytesEqual(Bytes({0x80, 0x9F, 0xA0, 0xAF, 0xE0, 0xEF, 0xF0, 0xF1}),
                           Converted(Bytes({0xC0, 0xDF, 0xE0, 0xEF, 0xF0, 0xFF, 0xA8, 0xB8}))));
    // The neighbours of the letters must stay as they are, which catches a range that is one byte
    // too wide.
    EXPECT_TRUE(BytesEqual(Bytes({0x01, 0x7F, 0x80, 0xA7, 0xA9, 0xB7, 0xB9, 0xBF}),
                           Converted(Bytes({0x01, 0x7F, 0x80, 0xA7, 0xA9, 0xB7, 0xB9, 0xBF}))));
}

TEST(Converter, WholeTextLooksAtEachByteOnce) {
    std::string all;
    std::string expected;
    for (int byte = 1; byte <= 0xFF; ++byte) {
        all += static_cast<char>(byte);
        expected += ExpectedByte(static_cast<unsigned char>(byte));
    }
    EXPECT_TRUE(BytesEqual(expected, Converted(all)));
    EXPECT_TRUE(BytesEqual(Cp866("Съешь же ещё этих мягких французских булок, ЁЖ"),
                           Converted(Cp1251("Съешь же ещё этих мягких французских булок, ЁЖ"))));
}

TEST(Converter, TwiceConvertedLettersChangeAgain) {
    // The output overlaps the input's letters, so the conversion must run just once: 0xF0 becomes
    // 0xE0 and then 0xA0, 0xA8 becomes 0xF0 and then 0xE0, 0xFF becomes 0xEF and then 0xAF.
    EXPECT_TRUE(BytesEqual(Bytes({0xA0, 0x80, 0xA0, 0xE0, 0xAF}), Converted(Converted(Bytes({0xF0, 0xC0, 0xE0, 0xA8, 0xFF})))));
}

TEST(Converter, StopsAtTheFirstNul) {
    std::string text = Bytes({0xC0, 0x00, 0xC0, 0x00});
    EXPECT_EQ(0, ConvertCp1251ToCp866(text.data()));
    EXPECT_TRUE(BytesEqual(Bytes({0x80, 0x00, 0xC0, 0x00}), text));
}

TEST(Converter, EmptyAndNullTexts) {
    // The letter after the terminator would turn into 0x80 if the conversion read past the end of
    // an empty text.
    char empty[2] = {'\0', '\xC0'};
    EXPECT_EQ(0, ConvertCp1251ToCp866(empty));
    EXPECT_EQ('\xC0', empty[1]);
    EXPECT_EQ(-1, ConvertCp1251ToCp866(nullptr));
}

}  // namespace
