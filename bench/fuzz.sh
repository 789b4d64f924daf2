#!/usr/bin/env bash
# Runs every libFuzzer target for a time budget: bench/fuzz.sh [SECONDS each,
# default 60] [target name pattern]. Builds build-fuzz/ as scripts/test-fuzz.sh
# does; new inputs go to build-fuzz/tests/fuzz/found/<target>. Prints each
# target's executions and coverage at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
pattern=${2:-fuzz_}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
  -DKEL_FUZZ=ON -DKEL_BUILD_TESTS=OFF -DKEL_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_targets
for corpus in tests/fuzz/corpus/*/; do
  name=$(basename "$corpus")
  [[ $name == *$pattern* ]] || continue
  found=build-fuzz/tests/fuzz/found/$name
  mkdir -p "$found"
  log=build-fuzz/tests/fuzz/$name.log
  if ! build-fuzz/bin/"$name" -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
       -print_final_stats=1 "$found" "$corpus" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "$name: FAILED (log: $log)"
    exit 1
  fi
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 || true)
  echo "$name: ${execs:-?} executions in ${seconds}s, $cov"
done
