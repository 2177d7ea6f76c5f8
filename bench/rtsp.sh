#!/bin/bash
# ovisto-bench live and wall on rtsp:// against GStreamer's rtsp-server, with
# ffmpeg decoding the same stream from the same server just before.
#   bench/rtsp.sh BENCH_BINARY [SECONDS]
# Prints, per case, the bench's own lines, then ffmpeg-frames and
# ffmpeg-cpu-ms-per-frame for the yardstick.
set -euo pipefail
BENCH=${1:?usage: rtsp.sh BENCH_BINARY [SECONDS]}
SECONDS_=${2:-10}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PIDS=()
trap 'for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT

# serve SIZE RATE: starts the server, sets URL.
serve() {
  local out
  out=$(mktemp)
  /usr/bin/python3 "$ROOT/tests/support/rtsp_server.py" h264 --size "$1" --rate "$2" \
    --pattern ball > "$out" 2>/dev/null &
  PIDS+=($!)
  for _ in $(seq 200); do grep -q '^PORT ' "$out" && break; sleep 0.1; done
  URL="rtsp://127.0.0.1:$(awk '/^PORT/{print $2}' "$out")/live"
  rm -f "$out"
}

# yardstick [FILTER...]: ffmpeg's decode of URL for SECONDS_, each frame as it
# came (no duplicates for a steady rate), then its figures. One client at a
# time: on a loaded machine two share the server's encoder and each other's cores.
yardstick() {
  TIMES=$(mktemp)
  /usr/bin/time -f "%U %S" -o "$TIMES" ffmpeg -hide_banner -loglevel fatal -rtsp_transport tcp \
    -i "$URL" -t "$SECONDS_" "$@" -fps_mode passthrough -f null -progress "$TIMES.progress" -
  local frames user sys
  frames=$(grep '^frame=' "$TIMES.progress" | tail -1 | cut -d= -f2)
  read -r user sys < "$TIMES"
  python3 -c "import sys; u,s,f=float(sys.argv[1]),float(sys.argv[2]),int(sys.argv[3] or 0);\
print('ffmpeg-frames', f); print('ffmpeg-cpu-ms-per-frame %.3f' % ((u+s)*1000/max(f,1)))" \
    "$user" "$sys" "$frames"
  rm -f "$TIMES" "$TIMES.progress"
}

# One screen large enough for a 4 x 4 wall of 480 x 270 tiles: the wall takes
# tiles off every screen as hidden, and offscreen's own screen is 800 x 600.
SCREEN=$(mktemp --suffix=.json)
trap 'for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; rm -f "$SCREEN"' EXIT
cat > "$SCREEN" <<'JSON'
{"screens": [{"name": "bench", "x": 0, "y": 0, "width": 3840, "height": 2160,
  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}
JSON
export QT_QPA_PLATFORM="offscreen:configfile=$SCREEN"
for case in "640x480 25" "1920x1080 30"; do
  set -- $case
  echo "== live $1 at $2 fps"
  serve "$1" "$2"
  "$BENCH" live "$URL" --seconds "$SECONDS_" 2>/dev/null
  yardstick
done

echo "== wall 16 tiles 480x270, 640x480 at 25 fps"
serve 640x480 25
"$BENCH" wall "$URL" --tiles 16 --seconds "$SECONDS_" --size 480x270 2>/dev/null
yardstick -vf scale=480:270
