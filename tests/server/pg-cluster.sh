#!/bin/sh
# Runs one command against a PostgreSQL cluster of its own: a new cluster in
# a temporary folder on a free loopback port, removed afterwards, so suites
# can run side by side and never touch the machine's clusters.
set -eu
bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
base=$(mktemp -d "${TMPDIR:-/tmp}/ovisto-pg.XXXXXX")
# The server refuses to run as root.
as_owner() { "$@"; }
if [ "$(id -u)" = 0 ]; then
  chown postgres "$base"
  as_owner() { runuser -u postgres -- "$@"; }
fi
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
stop() {
  as_owner "$bindir/pg_ctl" -D "$base/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$base"
}
trap stop EXIT INT TERM
as_owner "$bindir/initdb" -D "$base/data" -U ovisto --auth=trust -E UTF8 --no-sync >"$base/initdb.log" 2>&1 ||
  { cat "$base/initdb.log" >&2; exit 1; }
# The free port can be taken by another suite before the server binds it:
# then try another one.
tries=0
while :; do
  port=$(free_port)
  rm -f "$base/server.log"
  as_owner "$bindir/pg_ctl" -D "$base/data" -l "$base/server.log" -w -t 60 \
    -o "-p $port -k $base -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null && break
  tries=$((tries + 1))
  if [ "$tries" -ge 5 ] || ! grep -q "Address already in use" "$base/server.log"; then
    cat "$base/server.log" >&2
    exit 1
  fi
done
PGHOST=127.0.0.1 PGPORT=$port PGUSER=ovisto PGDATABASE=postgres
export PGHOST PGPORT PGUSER PGDATABASE
unset PGPASSWORD PGSERVICE PGPASSFILE 2>/dev/null || true
"$@"
