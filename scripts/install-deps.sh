#!/usr/bin/env bash
# Installs the Debian packages KEL needs to build, test and run.
# Idempotent: installs only what is missing; runs apt-get update when needed.
set -euo pipefail

packages=(
  cmake g++ make pkg-config python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libpugixml-dev libyaml-cpp-dev libcli11-dev
  unixodbc unixodbc-dev libsqliteodbc odbc-postgresql
  libsqlite3-dev libpq-dev
  sqlite3 postgresql
  clang libclang-rt-14-dev  # the libFuzzer targets of tests/fuzz (scripts/test-fuzz.sh)
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if ! $SUDO apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null 2>&1; then
  $SUDO apt-get update -qq
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
