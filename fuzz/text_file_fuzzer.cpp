// Any file bytes through the platform layer's text mode, read with a mix of fread,
// fgets and fgetc picked by the input, must give what Windows' text mode gives: the
// bytes up to the first 0x1A, each CR LF as LF. Any bytes written in text mode must
// land on disk with each LF as CR LF.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/file.h"

namespace {

enum class Read : uint8_t { Fread, Fgets, Fgetc };

// Reads the whole file the way the plan says, checking each call against what is
// still expected; `at` is how far the expected text has been given.
void ReadByPlan(FILE* file, const std::string& expected, FuzzedDataProvider& plan) {
    std::size_t at = 0;
    std::vector<char> buffer(300);
    while (true) {
        const Read how = static_cast<Read>(plan.ConsumeIntegralInRange<uint8_t>(0, 2));
        const std::size_t size = plan.ConsumeIntegralInRange<std::size_t>(1, buffer.size());
        const std::size_t left = expected.size() - at;
        if (how == Read::Fread) {
            std::size_t count = std::fread(buffer.data(), 1, size, file);
            FUZZ_EXPECT(count == std::min(size, left));
            FUZZ_EXPECT(std::memcmp(buffer.data(), expected.data() + at, count) == 0);
            at += count;
        } else if (how == Read::Fgets) {
            char* line = std::fgets(buffer.data(), static_cast<int>(size), file);
            if (size == 1) {
                // No room for a character: glibc gives an empty string or nothing.
                FUZZ_EXPECT(line == nullptr || buffer[0] == '\0');
                continue;
            }
            FUZZ_EXPECT((line == nullptr) == (left == 0));
            if (line == nullptr) break;
            std::size_t count = std::min(size - 1, left);
            std::size_t lineFeed = expected.find('\n', at);
            if (lineFeed != std::string::npos) count = std::min(count, lineFeed - at + 1);
            FUZZ_EXPECT(std::memcmp(buffer.data(), expected.data() + at, count) == 0);
            FUZZ_EXPECT(buffer[count] == '\0');
            at += count;
        } else {
            int c = std::fgetc(file);
            FUZZ_EXPECT(c == (left == 0 ? EOF : static_cast<unsigned char>(expected[at])));
            at += left == 0 ? 0 : 1;
        }
        if (left == 0) break;
    }
    FUZZ_EXPECT(at == expected.size());
    FUZZ_EXPECT(std::fgetc(file) == EOF);
}

// Writes the text in pieces of the plan's sizes, with fwrite or fputc.
void WriteByPlan(FILE* file, const std::string& text, FuzzedDataProvider& plan) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t size = std::min(text.size() - at, plan.ConsumeIntegralInRange<std::size_t>(1, 70000));
        if (plan.ConsumeBool()) {
            FUZZ_EXPECT(std::fwrite(text.data() + at, 1, size, file) == size);
        } else {
            for (std::size_t i = 0; i < size; ++i) FUZZ_EXPECT(std::fputc(text[at + i], file) != EOF);
        }
        at += size;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::string path = fuzz_support::ScratchFolder() + "/text.txt";
    FuzzedDataProvider plan(data, size);
    // Repeated, a short input also makes files that cross the layer's buffer sizes.
    const unsigned repeats = plan.ConsumeIntegralInRange<unsigned>(1, 256);
    const std::string pattern = plan.ConsumeRandomLengthString(size);
    std::string bytes;
    for (unsigned i = 0; i < repeats; ++i) bytes += pattern;

    fuzz_support::WriteBytes(path, bytes.data(), bytes.size());
    FILE* file = platform::OpenFile(path.c_str(), "r");
    FUZZ_EXPECT(file != nullptr);
    ReadByPlan(file, fuzz_support::TextModeReading(bytes), plan);
    FUZZ_EXPECT(std::fclose(file) == 0);

    file = platform::OpenFile(path.c_str(), "w");
    FUZZ_EXPECT(file != nullptr);
    WriteByPlan(file, bytes, plan);
    FUZZ_EXPECT(std::fclose(file) == 0);
    FUZZ_EXPECT(fuzz_support::ReadBytes(path) == fuzz_support::TextModeWriting(bytes));
    return 0;
}
