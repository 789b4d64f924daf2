#!/usr/bin/env bash
# The libFuzzer targets (build-fuzz/, clang), each for a short fixed number of
# runs from its seed corpus: KEL_FUZZ_RUNS (default 3000) per target.
# bench/fuzz.sh runs them for a time budget instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
  -DKEL_FUZZ=ON -DKEL_BUILD_TESTS=OFF -DKEL_BUILD_BENCH=OFF -DKEL_FUZZ_RUNS="${KEL_FUZZ_RUNS:-3000}" >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_targets
ctest --test-dir build-fuzz/tests/fuzz --output-on-failure -j"$jobs"
