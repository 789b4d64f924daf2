#!/usr/bin/env bash
# The KEL demo: installs what is missing, builds everything in build/, and
# masks the bundled SQLite database examples/customers.db with kelmask.
# The job reads a copy of the database, so the bundled file never changes,
# and writes the masked table into build/demo/customers_masked.db.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"

demo="$root/build/demo"
mkdir -p "$demo"
cp examples/customers.db "$demo/customers.db"
rm -f "$demo/customers_masked.db"

echo
echo "== kelmask providers"
build/bin/kelmask providers
echo
echo "== kelmask run examples/customers_job.yaml"
KEL_DEMO_DIR="$demo" build/bin/kelmask run examples/customers_job.yaml

if command -v sqlite3 >/dev/null 2>&1; then
  echo
  echo "== first rows before masking"
  sqlite3 -header -column "$demo/customers.db" "SELECT * FROM customers ORDER BY id LIMIT 5"
  echo
  echo "== the same rows after masking"
  sqlite3 -header -column "$demo/customers_masked.db" "SELECT * FROM customers ORDER BY id LIMIT 5"
fi
echo
echo "Masked copy: $demo/customers_masked.db (table customers)"
