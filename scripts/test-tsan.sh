#!/usr/bin/env bash
# The tests that run threads, under ThreadSanitizer (build-tsan/). Tests are
# chosen by name, so new thread tests join by being named for what they do.
# Only the programs those tests need are built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)
pattern='[Tt]hread|Concurren|Parallel|OsMutex'
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DKEL_TSAN=ON -DKEL_BUILD_BENCH=OFF >/dev/null
targets=(services_test framework_test ccn_test nid_test lkp_test stress_test kelmask_test kelmask
         libKELNIDPrvLib libKELCCNPrvLib libKELEMLPrvLib libKELHASHPrvLib libKELAGEPrvLib libKELCOLPrvLib
         libKELLKPPrvLib libVRAXLDSTRXLib)
cmake --build build-tsan -j"$jobs" --target "${targets[@]}"
cd build-tsan
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  ctest --output-on-failure -j"$jobs" -R "$pattern" -E '_NOT_BUILT$'
