#!/usr/bin/env bash
# The KEL demo: installs what is missing, builds everything in build/, and
# masks the bundled SQLite database examples/customers.db with kelmask. The
# job only reads the bundled file and writes the masked table into
# examples/customers_masked.db (paths of a job are relative to its folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"

masked=examples/customers_masked.db
rm -f "$masked"

echo
echo "== kelmask providers"
build/bin/kelmask providers
echo
echo "== kelmask run examples/customers_job.yaml"
build/bin/kelmask run examples/customers_job.yaml

if command -v sqlite3 >/dev/null 2>&1; then
  echo
  echo "== first rows before masking"
  sqlite3 -header -column examples/customers.db "SELECT * FROM customers ORDER BY id LIMIT 5"
  echo
  echo "== the same rows after masking"
  sqlite3 -header -column "$masked" "SELECT * FROM customers ORDER BY id LIMIT 5"
fi
echo
echo "Masked copy: $masked (table customers)"
