#!/bin/bash
# ovisto-bench live against ffmpeg's MJPEG server (testsrc2 at quality 5),
# beside ffmpeg decoding the same stream from a second server in the same run.
#   bench/live.sh BENCH_BINARY [SIZE] [RATE] [SECONDS]
set -euo pipefail
BENCH=${1:?usage: live.sh BENCH_BINARY [SIZE] [RATE] [SECONDS]}
SIZE=${2:-640x480}
RATE=${3:-25}
SECONDS_=${4:-10}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
serve() {
  ffmpeg -hide_banner -loglevel fatal -re -f lavfi -i "testsrc2=size=$SIZE:rate=$RATE" \
    -c:v mjpeg -q:v 5 -f mpjpeg \
    -content_type "multipart/x-mixed-replace;boundary=ffmpeg" -listen 1 "http://127.0.0.1:$1/stream.mjpg" &
}
listening() { ss -ltn "sport = :$1" | grep -q LISTEN; }

P1=$(free_port); P2=$(free_port)
serve "$P1"; S1=$!
serve "$P2"; S2=$!
trap 'kill $S1 $S2 2>/dev/null || true' EXIT
for _ in $(seq 100); do listening "$P1" && listening "$P2" && break; sleep 0.1; done

# ffmpeg's own decode of the stream, its CPU time and frames.
TIMES=$(mktemp)
( /usr/bin/time -f "%U %S" -o "$TIMES" ffmpeg -hide_banner -loglevel fatal -t "$SECONDS_" \
    -i "http://127.0.0.1:$P2/stream.mjpg" -f null -progress pipe:1 - | grep '^frame=' | tail -1 \
    > "$TIMES.frames" ) &
REF=$!
QT_QPA_PLATFORM=offscreen "$BENCH" live "127.0.0.1:$P1/stream.mjpg" --seconds "$SECONDS_" 2>/dev/null
wait $REF
FRAMES=$(cut -d= -f2 < "$TIMES.frames")
read -r USER SYS < "$TIMES"
python3 - "$USER" "$SYS" "$FRAMES" <<'PY'
import sys
user, sys_, frames = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
print("ffmpeg-frames", frames)
print("ffmpeg-cpu-ms-per-frame %.3f" % ((user + sys_) * 1000 / max(frames, 1)))
PY
rm -f "$TIMES" "$TIMES.frames"
