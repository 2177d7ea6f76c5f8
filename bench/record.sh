#!/bin/bash
# ovisto-bench record against nginx serving a cam whose picture changes on
# every whole second of the clock, RUNS times, each into a fresh folder.
#   bench/record.sh BENCH_BINARY [RUNS] [SECONDS] [PERIOD] [SIZE]
set -euo pipefail
BENCH=${1:?usage: record.sh BENCH_BINARY [RUNS] [SECONDS] [PERIOD] [SIZE]}
RUNS=${2:-5}
SECONDS_=${3:-20}
PERIOD=${4:-1}
SIZE=${5:-1280x720}
for tool in nginx ffmpeg python3; do
  command -v "$tool" >/dev/null || { echo "bench/record.sh: $tool is missing" >&2; exit 2; }
done

work=$(mktemp -d)
chmod 755 "$work"  # nginx workers may run as another user
nginx_pid="" changer_pid=""
cleanup() {
  local pid
  for pid in $changer_pid $nginx_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
export OVISTO_HOME=$work/home
mkdir -p "$OVISTO_HOME" "$work/www" "$work/frames"

# Sixty different pictures, one for each second of a minute.
ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=$SIZE:rate=1" -frames:v 60 \
  -q:v 3 "$work/frames/%02d.jpg"
# The first change puts 01 in place, so the cam starts with another picture.
cp "$work/frames/60.jpg" "$work/www/cam.jpg"

# shellcheck source=bench/nginx.sh
. "$(dirname "$0")/nginx.sh"
start_nginx "$work" 1

# The next picture is put in place by a rename on each whole second.
python3 - "$work" <<'PY' &
import os, sys, time
work = sys.argv[1]
n = 0
while True:
    time.sleep(1 - time.time() % 1)
    n = n % 60 + 1
    tmp = f"{work}/www/.next.jpg"
    with open(f"{work}/frames/{n:02d}.jpg", "rb") as src, open(tmp, "wb") as dst:
        dst.write(src.read())
    os.replace(tmp, f"{work}/www/cam.jpg")
PY
changer_pid=$!

needed=$(python3 -c "import math; print(math.ceil($SECONDS_ / $PERIOD - 1))")
met=0
for run in $(seq "$RUNS"); do
  out=$("$BENCH" record "http://127.0.0.1:$port/cam.jpg" --period "$PERIOD" \
    --seconds "$SECONDS_" --dir "$work/rec$run")
  echo "$out" | sed "s/^/run-$run /"
  [ -n "${RECORD_LIST:-}" ] && find "$work/rec$run" -name '*.jpg' | sort | sed "s/^/run-$run file /"
  kept=$(echo "$out" | awk '$1 == "kept" {print $2}')
  [ "$kept" -ge "$needed" ] && met=$((met + 1))
done
echo "kept-needed $needed"
echo "runs-meeting $met/$RUNS"
