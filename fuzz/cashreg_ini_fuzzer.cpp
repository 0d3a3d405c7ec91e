// Any bytes as cashreg.ini: the cheque file's name is the text after the key's length
// on the last line (as fgets gives lines) that holds "CHEQ_FILE=" and does not begin
// with '#', less one final line feed, and nothing when it would not fit. Then Fenwa's
// settings from registry values of any length and content: every path stays within
// its buffer and ends there.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "bridge/setup.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr char kKey[] = "CHEQ_FILE=";

const std::string& KeyFolder() {
    static const std::string folder = fuzz_support::MakeSettingsKey();
    return folder;
}

// The pieces fgets gives with a buffer of kIniLineSize bytes, each up to its first NUL
// as the reader sees it.
std::string ExpectedChequeName(const std::string& text) {
    std::string name;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = std::min<std::size_t>(kIniLineSize - 1, text.size() - at);
        std::size_t lineFeed = text.find('\n', at);
        if (lineFeed != std::string::npos && lineFeed < at + length) length = lineFeed - at + 1;
        std::string piece = text.substr(at, length);
        at += length;
        piece = piece.substr(0, piece.find('\0'));
        if (piece.empty() || piece[0] == '#' || piece.find(kKey) == std::string::npos) continue;
        std::string value = piece.substr(std::min(piece.size(), std::strlen(kKey)));
        if (!value.empty() && value.back() == '\n') value.pop_back();
        name = value.size() < kChequeFileNameSize ? value : "";
    }
    return name;
}

template <std::size_t Size>
bool EndsWithin(const char (&buffer)[Size]) {
    return std::memchr(buffer, '\0', Size) != nullptr;
}

void SetValue(const std::string& name, const std::string& bytes) {
    fuzz_support::WriteBytes(KeyFolder() + "/" + name, bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string ini = input.ConsumeRandomLengthString(size);

    // No settings: every path starts empty, so ChequeFilePath is the name alone.
    std::remove((KeyFolder() + "/LocationPath").c_str());
    std::remove((KeyFolder() + "/IniPath").c_str());
    std::remove((KeyFolder() + "/ExchangePath").c_str());
    ReadLibrarySettingsWithIniPath();
    const std::string iniPath = fuzz_support::ScratchFolder() + "/cashreg.ini";
    fuzz_support::WriteBytes(iniPath, ini.data(), ini.size());
    std::snprintf(IniFilePath, sizeof IniFilePath, "%s", iniPath.c_str());
    FUZZ_EXPECT(ReadCashRegisterIni() == 0);
    FUZZ_EXPECT(ChequeFilePath == ExpectedChequeName(fuzz_support::TextModeReading(ini)));

    SetValue("LocationPath", input.ConsumeRandomLengthString(600));
    SetValue("IniPath", input.ConsumeRandomLengthString(600));
    SetValue("ExchangePath", input.ConsumeRandomLengthString(600));
    ReadLibrarySettingsWithIniPath();
    FUZZ_EXPECT(EndsWithin(LibraryPath));
    FUZZ_EXPECT(EndsWithin(IniDirectory));
    FUZZ_EXPECT(EndsWithin(IniFilePath));
    FUZZ_EXPECT(EndsWithin(ChequeFilePath));
    return 0;
}
