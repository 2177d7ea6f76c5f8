#!/bin/bash
# The wall's cost per tile refresh in figures that a loaded machine does not
# sway: `wall` with 16 tiles on nginx's 1920x1080 testsrc2 JPEG (as stills.sh
# serves it) run twice, short and long, and the difference of the two runs
# over the difference of their fetches, so the yardstick, start-up and exit
# drop out. Prints
#   instructions-per-tile-refresh  under callgrind (10 s and 30 s runs)
#   page-faults-per-tile-refresh   under perf stat (10 s and 20 s runs)
#   bench/wall-steady.sh BENCH_BINARY
set -euo pipefail
BENCH=$(realpath "${1:?usage: wall-steady.sh BENCH_BINARY}")
for tool in nginx ffmpeg valgrind perf; do
  command -v "$tool" >/dev/null || { echo "bench/wall-steady.sh: $tool is missing" >&2; exit 2; }
done

work=$(mktemp -d)
chmod 755 "$work"  # nginx workers may run as another user
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export OVISTO_HOME=$work/home
mkdir -p "$OVISTO_HOME" "$work/www" "$work/tmp"
ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=1920x1080" -frames:v 1 -q:v 3 \
  "$work/www/1080p.jpg"
# shellcheck source=bench/nginx.sh
source "$(dirname "$0")/nginx.sh"
start_nginx "$work" auto
url=127.0.0.1:$port/1080p.jpg

fetches() { awk '$1 == "fetches" { print $2 }' "$1"; }
wall() {  # SECONDS OUTPUT, under the command that follows
  local seconds=$1 out=$2
  shift 2
  QT_QPA_PLATFORM=offscreen "$@" "$BENCH" wall "$url" --tiles 16 --seconds "$seconds" \
    >"$out" 2>/dev/null
}

for s in 10 30; do
  wall "$s" "$work/cg$s.txt" valgrind --tool=callgrind --callgrind-out-file="$work/cg$s.out"
done
python3 - "$(grep '^totals:' "$work/cg10.out" | cut -d' ' -f2)" \
  "$(grep '^totals:' "$work/cg30.out" | cut -d' ' -f2)" \
  "$(fetches "$work/cg10.txt")" "$(fetches "$work/cg30.txt")" <<'PY'
import sys
i10, i30, f10, f30 = map(int, sys.argv[1:])
print("instructions-per-tile-refresh %d" % ((i30 - i10) / (f30 - f10)))
PY

for s in 10 20; do
  wall "$s" "$work/pf$s.txt" perf stat -x, -e page-faults -o "$work/pf$s.stat"
done
python3 - "$(grep page-faults "$work/pf10.stat" | cut -d, -f1)" \
  "$(grep page-faults "$work/pf20.stat" | cut -d, -f1)" \
  "$(fetches "$work/pf10.txt")" "$(fetches "$work/pf20.txt")" <<'PY'
import sys
p10, p20, f10, f20 = map(int, sys.argv[1:])
print("page-faults-per-tile-refresh %.1f" % ((p20 - p10) / (f20 - f10)))
PY
