#!/usr/bin/env bash
# Installs what is missing, builds KEL and runs every test: once in a normal
# build and once under AddressSanitizer + UndefinedBehaviorSanitizer; then the
# thread tests under ThreadSanitizer and each fuzz target for a fixed number
# of runs.
# A PostgreSQL server is started on loopback for the run and stopped after it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
pgdir=$(mktemp -d /tmp/kel-pg.XXXXXX)
export KEL_PG_PORT=${KEL_PG_PORT:-55432}
cleanup() { bash scripts/pg-test-server.sh stop "$pgdir" || true; rm -rf "$pgdir"; }
trap cleanup EXIT
if bash scripts/pg-test-server.sh start "$pgdir" "$KEL_PG_PORT"; then
  # Tests that need PostgreSQL read this; without it they are skipped.
  export KEL_PG_CONN="Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=$KEL_PG_PORT;Database=keltest;Uid=kel;Pwd=;"
  export KEL_PG_URI="postgresql://kel@127.0.0.1:$KEL_PG_PORT/keltest"
else
  echo "warning: PostgreSQL test server did not start; PostgreSQL tests will be skipped" >&2
fi

# run_suite DIR [ctest arguments] -- [cmake arguments]
run_suite() {
  local dir=$1; shift
  local ctest_args=()
  while [ "$1" != "--" ]; do ctest_args+=("$1"); shift; done
  shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" "${ctest_args[@]}")
}

run_suite build -- -DCMAKE_BUILD_TYPE=Release
# LeakSanitizer's tracer crashes at the exit of this one lookup test on
# PostgreSQL (psqlODBC is unloaded by unixODBC while the data source library,
# which stays loaded once loaded, keeps unixODBC); it runs on its own with
# ASan and UBSan but without the leak check at exit.
lsan_crash='Db/LkpHashTest.UppercaseFlagAndTrimSet/pg'
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build-asan -E "$lsan_crash" -- -DCMAKE_BUILD_TYPE=Debug -DKEL_SANITIZE=ON -DKEL_BUILD_BENCH=OFF
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -R "$lsan_crash")
bash scripts/test-tsan.sh
bash scripts/test-fuzz.sh
echo "All tests passed."
