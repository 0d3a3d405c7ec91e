/*
 * Measures programs and functions with Google Benchmark, then prints how their medians compare. A
 * whole-program benchmark sets up a till folder once; each iteration clears the left-over state,
 * starts the program through RUN_MEASURED and passes on the wall time and peak memory read back
 * over a pipe. The reporter catches the median row of each benchmark under its registered name,
 * and the ratios look it up by that same name. Benchmarks must therefore be registered before
 * RunBenchmarks, which at its end also deletes the scratch folder they share.
 */
#include "bench/bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace bench {

namespace fs = std::filesystem;

// The static is initialised at the first call, so the folder exists only once something asks for
// it, and later calls return the same path.
const std::string& Scratch() {
    static const std::string folder = [] {
        std::string pattern = (fs::temp_directory_path() / "drovik-bench.XXXXXX").string();
        // mkdtemp replaces the six X's in the string's own buffer, so pattern then holds the name
        // of the folder it created.
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern;
    }();
    return folder;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    FILE* file = std::fopen(path.c_str(), "wb");
    // A short write ends the program too, since a benchmark over a truncated file would give a
    // believable but wrong figure.
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
    std::fclose(file);
}

// Reads in chunks until fread returns 0, so the size need not be known, and NUL bytes are kept.
std::string ReadFile(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) std::abort();
    std::string bytes;
    char chunk[65536];
    std::size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, count);
    std::fclose(file);
    return bytes;
}

namespace {

struct ProcessRun {
    double seconds;
    long peakKib;
};

// Starts the program through run_measured and reads what it measured.
ProcessRun Spawn(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                 const std::string& folder) {
    // run_measured comes first and the program to measure is its first argument. The pointers
    // borrow the strings of arguments, which outlive the call.
    std::vector<char*> argv{const_cast<char*>(RUN_MEASURED)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // All the strings are built before a pointer to one is taken: a growing vector moves its
    // strings, which would leave earlier pointers dangling.
    std::vector<std::string> variables;
    for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    int output[2];
    // Close-on-exec keeps both pipe ends out of the started program. The copy made on descriptor 1
    // below does not inherit the flag and stays open as its standard output.
    if (pipe2(output, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    // The child changes folder before it executes, so files the program names relatively land in
    // this folder. A relative RUN_MEASURED would be looked up from here as well.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    // Without this close the parent would itself hold a write end, and the read loop below would
    // never see the end of the output.
    close(output[1]);
    std::string text;
    char chunk[256];
    ssize_t count;
    // A count of 0 means the write ends are closed and ends the loop; a read interrupted by a
    // signal is tried again.
    while ((count = read(output[0], chunk, sizeof chunk)) > 0 || (count < 0 && errno == EINTR)) {
        if (count > 0) text.append(chunk, static_cast<std::size_t>(count));
    }
    close(output[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ProcessRun run{};
    // run_measured exits with 1 when the program dies by a signal or exits with 127; another exit
    // code of the program still yields the two numbers and counts as a run.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || std::sscanf(text.c_str(), "%lf %ld", &run.seconds, &run.peakKib) != 2) {
        std::fprintf(stderr, "%s did not run\n", arguments.front().c_str());
        std::abort();
    }
    return run;
}

// The registry, exchange, ini and work folders of a till, and the environment of a run.
struct Till {
    std::string root;
    std::map<std::string, std::string> environment;

    explicit Till(const std::string& name) : root(Scratch() + "/" + name) {
        const std::string key = root + "/registry/HKEY_LOCAL_MACHINE/software/Valto/Drovik Auth Library";
        // Each value is a file ending in an explicit NUL byte, which WriteFile keeps because it
        // goes by the string's size.
        WriteFile(key + "/LocationPath", std::string(SIMULATOR_LIBRARY) + '\0');
        WriteFile(key + "/ExchangePath", root + "/exchange" + '\0');
        WriteFile(key + "/IniPath", root + "/ini" + '\0');
        WriteFile(root + "/ini/cashreg.ini", "# till 1\r\nCHEQ_FILE=cheque.txt\r\n");
        WriteFile(root + "/ini/currency.def", "643\r\n");
        WriteFile(root + "/scenario.txt", "cheque.file=" + root + "/exchange/cheque.txt\n");
        fs::create_directories(root + "/work");
        // Spawn passes this map as the whole environment, so no variable of the benchmark's own
        // shell reaches the program.
        environment = {{"PATH", "/usr/bin:/bin"},
                       {"REGISTRY_DIR", root + "/registry"},
                       {"DROVIK_SIM_SCENARIO", root + "/scenario.txt"},
                       {"RESPONSE_FILE_NAME", root + "/exchange/response.txt"},
                       {"PAYMENT_AMOUNT", "221"},
                       {"PAYMENT_IS_RETURN", "0"},
                       {"RECEIPT_NUMBER", "1"},
                       {"LUMBA_CHEQ_CNT", "1"}};
    }

    // Each run starts from no state: the first sale of a receipt.
    void Clear() const {
        // Removing an absent file is no error, so the first iteration passes too. env.txt is
        // opened for appending and would otherwise grow from run to run.
        for (const char* name : {"prev", "prevn", "prevrrn", "canretr", "canretrb", "SPOOL", "env.txt"}) {
            fs::remove(root + "/work/" + name);
        }
    }
};

// Time is in the benchmark's unit, microseconds for those made by Register. peakKib stays 0 for a
// benchmark without the peak_KiB counter.
struct Median {
    double time = 0;
    double peakKib = 0;
};

// A reporter made here gets nothing from the library's flags, so --benchmark_color is
// read here as the library reads it: the last one counts, and "auto", the default, means
// colour on a terminal only. Read before Initialize, which takes the flags out of argv.
benchmark::ConsoleReporter::OutputOptions ConsoleOptions(int argc, char** argv) {
    // sizeof counts the closing NUL, hence the - 1: "--benchmark_color=no" leaves "no".
    static const char kFlag[] = "--benchmark_color=";
    std::string value = "auto";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0) value = argv[i] + sizeof kFlag - 1;
    }
    for (char& letter : value) letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    // A word outside this list, such as "yes", turns colour on.
    bool color = value == "auto" ? isatty(STDOUT_FILENO) != 0
                                 : !(value == "false" || value == "no" || value == "off" || value == "0" ||
                                     value == "f" || value == "n");
    return color ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular;
}

// Shows the runs as the console does and keeps the median of each benchmark.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    explicit MedianReporter(OutputOptions options) : ConsoleReporter(options) {}

    std::map<std::string, Median> medians;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // The library also reports aggregates such as the mean and the standard deviation;
            // those are shown but not kept.
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            // function_name leaves out suffixes such as the iteration and repeat counts, so the
            // key equals the name given to Register.
            Median& median = medians[run.run_name.function_name];
            median.time = run.GetAdjustedRealTime();
            auto peak = run.counters.find("peak_KiB");
            if (peak != run.counters.end()) median.peakKib = peak->second.value;
        }
    }
};

// Prints nothing when a side has no median, as when a filter left it out, or when the baseline is
// 0. For example, 230 over 200 gives 1.150, which meets a bound of 1.2.
void PrintRatio(const MedianReporter& reporter, const Ratio& ratio) {
    auto a = reporter.medians.find(ratio.measured);
    auto b = reporter.medians.find(ratio.baseline);
    if (a == reporter.medians.end() || b == reporter.medians.end()) return;
    double numerator = ratio.memory ? a->second.peakKib : a->second.time;
    double denominator = ratio.memory ? b->second.peakKib : b->second.time;
    if (denominator <= 0) return;
    double value = numerator / denominator;
    std::printf("  %-60s %7.3f  (bound %4.1f: %s)\n", ratio.what.c_str(), value, ratio.bound,
                value <= ratio.bound ? "met" : "MISSED");
}

}  // namespace

void RunProgram(benchmark::State& state, const std::string& name, const std::vector<std::string>& arguments) {
    Till till(name);
    double peakSum = 0;
    for (auto _ : state) {
        till.Clear();
        ProcessRun run = Spawn(arguments, till.environment, till.root + "/work");
        // The loop's own clock is replaced by run_measured's figure, so clearing and spawning do
        // not count. This needs UseManualTime, which Register sets when process is true.
        state.SetIterationTime(run.seconds);
        peakSum += static_cast<double>(run.peakKib);
    }
    // kAvgIterations divides the sum by the iterations: 20 runs adding up to 40000 KiB report
    // 2000.
    state.counters["peak_KiB"] = benchmark::Counter(peakSum, benchmark::Counter::kAvgIterations);
}

void Register(const std::string& name, std::function<void(benchmark::State&)> body, bool process) {
    benchmark::internal::Benchmark* added = benchmark::RegisterBenchmark(name.c_str(), std::move(body));
    added->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
    // The iteration count is fixed, so a process benchmark makes 7 x 20 = 140 measured runs
    // however long each takes.
    if (process) added->UseManualTime()->Iterations(kProcessRunsPerRepetition);
}

int RunBenchmarks(int argc, char** argv, const std::vector<Ratio>& ratios) {
    MedianReporter reporter(ConsoleOptions(argc, argv));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios of the medians of %d repetitions, %u cores:\n", kRepetitions,
                std::thread::hardware_concurrency());
    for (const Ratio& ratio : ratios) PrintRatio(reporter, ratio);
    // With an error_code a failed removal does not throw, and the printed results stand. A missed
    // bound is only printed as well: the exit code stays 0.
    std::error_code ignored;
    fs::remove_all(Scratch(), ignored);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
