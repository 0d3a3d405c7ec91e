#!/usr/bin/env bash
# Builds the benchmarks of bench/ in Release into build-bench/ and runs them: each
# program shows its measurements, then the ratios of the medians against their bounds.
# Not part of the tests: timings depend on the machine and its load.
#   scripts/bench.sh                                   everything
#   scripts/bench.sh --benchmark_filter='copy/'        Google Benchmark options
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBENCHMARKS=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target benchmarks
echo "$(nproc) cores; $(uname -srm)"
for program in ostrel_benchmarks fenwa_benchmarks; do
  if [ -x "build-bench/bin/$program" ]; then
    "build-bench/bin/$program" --benchmark_color=false "$@"
  fi
done
