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
# intercept_tls_get_addr=0: the sanitizer runtime records each thread's
# dynamic TLS blocks by intercepting __tls_get_addr and takes any block that
# starts 16 bytes into a page for one glibc mapped with a size header in front.
# Under ASan these blocks come from ASan's own malloc, so about one block in
# 256 gets a garbage range and LeakSanitizer's tracer crashes scanning it at
# exit (seen on the lookup tests over PostgreSQL, whose driver pulls in
# libraries with thread-local data). Without the interception the blocks are
# still scanned, as allocations of the dynamic linker.
ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build-asan -- -DCMAKE_BUILD_TYPE=Debug -DKEL_SANITIZE=ON -DKEL_BUILD_BENCH=OFF
bash scripts/test-tsan.sh
bash scripts/test-fuzz.sh
echo "All tests passed."
