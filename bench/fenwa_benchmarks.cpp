// Fenwa's costs: a whole authorize run against the least program that makes the call,
// and the cheque copy into the spool against a plain buffered copy of the same file.
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_support.h"
#include "bridge/cheque_spool.h"

namespace {

constexpr std::size_t kChequeBytes = 1 << 20;

// Makes the file at the first call and reuses it, so both copy benchmarks read the same bytes.
std::string ChequeFile() {
    std::string path = bench::Scratch() + "/cheque-1MiB.txt";
    if (std::filesystem::exists(path)) return path;
    // CP1251 receipt lines ("ЧЕК", "ОПЛАТА", "СУММА: 2.21") with CR LF line ends.
    const std::string lines =
        "\xD7\xC5\xCA\r\n\xCE\xCF\xCB\xC0\xD2\xC0\r\n\xD1\xD3\xCC\xCC\xC0: 2.21\r\nTERMINAL 00012345\r\n";
    std::string text;
    while (text.size() < kChequeBytes) text += lines;
    // The cut may fall inside a line; the CR LF added next closes it and brings the file to
    // exactly 1,048,576 bytes.
    text.resize(kChequeBytes - 2);
    bench::WriteFile(path, text + "\r\n");
    return path;
}

// Times the copy with conversion and separator, the same options AppendChequeToSpool uses. The
// spool is removed with the clock stopped, because the copy appends and the file would grow with
// each iteration.
void AppendCopy(benchmark::State& state) {
    const std::string source = ChequeFile();
    const std::string spool = bench::Scratch() + "/SPOOL";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(spool);
        state.ResumeTiming();
        if (AppendFileCopy(source.c_str(), spool.c_str(), true, true) != 0) state.SkipWithError("no copy");
    }
}

// Opening and closing are timed here as they are inside AppendFileCopy, so the two differ by the
// work on the text and the chunk size.
void PlainCopy(benchmark::State& state) {
    const std::string source = ChequeFile();
    const std::string copy = bench::Scratch() + "/plain-copy";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(copy);
        state.ResumeTiming();
        FILE* in = std::fopen(source.c_str(), "rb");
        FILE* out = std::fopen(copy.c_str(), "ab");
        char buffer[BUFSIZ];
        std::size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, in)) > 0) std::fwrite(buffer, 1, count, out);
        std::fclose(in);
        std::fclose(out);
    }
}

}  // namespace

// The names in the ratios must match the registered ones letter for letter, or the ratio is left
// out without a message. A bound of 1.2 allows a fifth more than the baseline.
int main(int argc, char** argv) {
    bench::Register("run/Fenwa authorize", [](benchmark::State& state) {
        bench::RunProgram(state, "fenwa", {FENWA_PROGRAM, "authorize"});
    }, true);
    // The loader gets as an argument the same library that the till's LocationPath names.
    bench::Register("run/minimal loader ProcessOw", [](benchmark::State& state) {
        bench::RunProgram(state, "loader-short", {MINIMAL_LOADER, SIMULATOR_LIBRARY, "ProcessOw"});
    }, true);
    bench::Register("copy/AppendFileCopy 1 MiB", AppendCopy);
    bench::Register("copy/plain buffered 1 MiB", PlainCopy);
    return bench::RunBenchmarks(argc, argv, {
        {"Fenwa authorize / minimal loader, wall time", "run/Fenwa authorize", "run/minimal loader ProcessOw", false, 1.2},
        {"Fenwa authorize / minimal loader, peak memory", "run/Fenwa authorize", "run/minimal loader ProcessOw", true, 1.2},
        {"AppendFileCopy / plain buffered copy, 1 MiB", "copy/AppendFileCopy 1 MiB", "copy/plain buffered 1 MiB", false, 2},
    });
}
