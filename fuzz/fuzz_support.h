// What the fuzz targets share: a scratch folder of their own for the files they feed
// to the readers, made once per fuzzing process and removed at its end.
#pragma once

#include <string>

namespace fuzz_support {

// A folder under TMPDIR (or /tmp) that exists until the process ends.
const std::string& ScratchFolder();

// Replaces the file at `path` with exactly `bytes`; aborts when it cannot.
void WriteBytes(const std::string& path, const void* bytes, std::size_t length);

// The file's bytes; aborts when it does not open.
std::string ReadBytes(const std::string& path);

// Makes the folder and every missing one above it; aborts when it cannot.
void MakeFolders(const std::string& path);

// The scratch registry (REGISTRY_DIR, set here) with the payment library's settings
// key made in it; the key's folder.
std::string MakeSettingsKey();

// What Windows' text mode reads from these bytes: the bytes up to the first 0x1A,
// each CR LF as LF.
std::string TextModeReading(const std::string& bytes);
// What Windows' text mode writes for this text: each LF as CR LF.
std::string TextModeWriting(const std::string& text);

// Reports a broken expectation and aborts, so that the fuzzer keeps the input.
[[noreturn]] void Fail(const char* what);

}  // namespace fuzz_support

#define FUZZ_EXPECT(condition)                                              \
    do {                                                                    \
        if (!(condition)) ::fuzz_support::Fail(__FILE__ ": " #condition); \
    } while (false)
