#!/usr/bin/env bash
# Starts or stops a throw-away PostgreSQL server on loopback for the test run.
#   pg-test-server.sh start DIR PORT   -> prints nothing; server data in DIR
#   pg-test-server.sh stop DIR
# The server runs as the "postgres" system user when started by root
# (PostgreSQL refuses to run as root). Trust authentication on 127.0.0.1 only.
set -euo pipefail
cmd=$1; dir=$2; port=${3:-55432}
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$bindir" ] || { echo "PostgreSQL server binaries not found" >&2; exit 1; }

as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "$cmd" in
  start)
    mkdir -p "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
    if [ ! -f "$dir/data/PG_VERSION" ]; then
      as_pg "$bindir/initdb" -D "$dir/data" -U kel --auth=trust -E UTF8 >"$dir/initdb.log" 2>&1
    fi
    as_pg "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$dir" start >/dev/null
    as_pg "$bindir/createdb" -h 127.0.0.1 -p "$port" -U kel keltest 2>/dev/null || true
    ;;
  stop)
    if [ -f "$dir/data/postmaster.pid" ]; then
      as_pg "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
    fi
    ;;
  *) echo "usage: $0 start|stop DIR [PORT]" >&2; exit 2 ;;
esac
