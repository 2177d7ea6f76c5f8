#!/bin/bash
# ovisto-bench alerts against a cam that shows a noisy still scene for 8 s,
# then the scene with a large new block, on a private session bus whose
# notification service counts the calls.
#   bench/alerts.sh BENCH_BINARY [PERIOD] [SECONDS]
set -euo pipefail
BENCH=${1:?usage: alerts.sh BENCH_BINARY [PERIOD] [SECONDS]}
PERIOD=${2:-1}
SECONDS_=${3:-14}
WORK=$(mktemp -d)
PIDS=()
trap 'for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"' EXIT

"$BENCH" alerts-scene "$WORK/pictures" >/dev/null
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 - "$PORT" "$WORK/pictures" <<'PY' &
import http.server, os, sys, time
port, folder = int(sys.argv[1]), sys.argv[2]
start = None
count = [0]
class Cam(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        global start
        if start is None:
            start = time.monotonic()
        kind = "still" if time.monotonic() - start < 8 else "block"
        count[0] += 1
        with open(os.path.join(folder, "%s-%d.jpg" % (kind, count[0] % 10)), "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "image/jpeg")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
http.server.HTTPServer(("127.0.0.1", port), Cam).serve_forever()
PY
PIDS+=($!)

BUS=$(mktemp -d)
dbus-daemon --session --nofork --print-address=1 --address="unix:dir=$BUS" > "$WORK/bus" &
PIDS+=($!)
for _ in $(seq 100); do [ -s "$WORK/bus" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$WORK/bus")
"$BENCH" alerts-sink --seconds $((SECONDS_ + 8)) > "$WORK/sink" &
PIDS+=($!)
for _ in $(seq 100); do grep -q sink-ready "$WORK/sink" 2>/dev/null && break; sleep 0.1; done
for _ in $(seq 100); do ss -ltn "sport = :$PORT" | grep -q LISTEN && break; sleep 0.1; done

QT_QPA_PLATFORM=offscreen "$BENCH" alerts "127.0.0.1:$PORT/now.jpg" --period "$PERIOD" --seconds "$SECONDS_" 2>/dev/null
rm -rf "$BUS"
