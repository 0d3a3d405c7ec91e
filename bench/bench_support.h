// What the benchmark programs share: a scratch folder, a till's folders and settings
// for whole program runs, and the report of medians and their ratios.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

constexpr int kRepetitions = 7;
constexpr int kProcessRunsPerRepetition = 20;

// A folder of its own under the temporary folder, removed by RunBenchmarks.
const std::string& Scratch();
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// One program run from start to exit, with the same settings, simulator and scenario
// for every program: its wall time and peak memory (ru_maxrss) are measured.
void RunProgram(benchmark::State& state, const std::string& name, const std::vector<std::string>& arguments);

// Adds a benchmark reporting the median of kRepetitions; a process benchmark times
// kProcessRunsPerRepetition program runs per repetition.
void Register(const std::string& name, std::function<void(benchmark::State&)> body, bool process = false);

struct Ratio {
    std::string what;
    std::string measured;  // benchmark names
    std::string baseline;
    bool memory;           // peak memory rather than time
    double bound;
};

// Runs the registered benchmarks, shows them, then the ratios of their medians.
int RunBenchmarks(int argc, char** argv, const std::vector<Ratio>& ratios);

}  // namespace bench
