#!/usr/bin/env bash
# The directory server against nginx serving the same category reply as a
# static file, both measured by wrk with the same threads and connections,
# both closing the connection after each reply (nginx's keep-alive off). Then
# searches, each for a word of its own (with nginx's p99 for the static reply
# beside it, for scale), searches for common words, categories while other
# connections send 1,000-word queries, and categories while exactly 10,000
# senders submit cams whose server never answers; the serve process's memory
# throughout, and a minute after the flood.
#   BUILD_DIR  build folder (default build/)     CAMS     cams (default 1000000)
#   THREADS    wrk threads (default 8)           CONNS    wrk connections (default 128)
#   SECONDS_EACH  length of each run (default 10)
#   FLOOD      submissions in the flood (default 10000)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BIN=${BUILD_DIR:-$ROOT/build}/bin/ovisto-directory
CAMS=${CAMS:-1000000}
THREADS=${THREADS:-8}
CONNS=${CONNS:-128}
DURATION=${SECONDS_EACH:-10}
FLOOD=${FLOOD:-10000}
for tool in wrk nginx curl; do
  command -v "$tool" >/dev/null || { echo "bench/directory.sh: $tool is missing" >&2; exit 2; }
done
[ -x "$BIN" ] || { echo "bench/directory.sh: build ovisto-directory first ($BIN)" >&2; exit 2; }

work=$(mktemp -d)
chmod 755 "$work"  # nginx workers may run as another user
serve_pid=""
nginx_pid=""
tarpit_pid=""
cleanup() {
  local rc=$?
  [ -n "$serve_pid" ] && kill "$serve_pid" 2>/dev/null && wait "$serve_pid" 2>/dev/null
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  [ -n "$tarpit_pid" ] && kill "$tarpit_pid" 2>/dev/null && wait "$tarpit_pid" 2>/dev/null
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT

"$BIN" bench --db "sqlite:$work/directory.db" --cams "$CAMS"

# A tarpit: it takes connections and never answers, as a cam server may.
python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(65535)
print(s.getsockname()[1], flush=True)
time.sleep(100000)' >"$work/tarpit.port" &
tarpit_pid=$!
for _ in $(seq 100); do [ -s "$work/tarpit.port" ] && break; sleep 0.1; done
tarpit=$(cat "$work/tarpit.port")

# The access log goes nowhere here: it would fill the disk.
"$BIN" serve --db "sqlite:$work/directory.db" --listen 127.0.0.1:0 --allow-private \
  --trusted-proxy 127.0.0.1 >"$work/serve.out" 2>/dev/null &
serve_pid=$!
for _ in $(seq 100); do
  grep -q '^listening on' "$work/serve.out" && break
  sleep 0.1
done
port=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/serve.out")
[ -n "$port" ] || { cat "$work/serve.out" >&2; exit 1; }
path="/ovisto/index.cgi?cat=Animals"
curl -s "http://127.0.0.1:$port$path" >"$work/animals.txt"

# nginx on every core, the reply's body as its file, no log, no keep-alive.
nport=$((port + 1))
while (echo >"/dev/tcp/127.0.0.1/$nport") 2>/dev/null; do nport=$((nport + 1)); done
user_line=""
[ "$(id -u)" -eq 0 ] && user_line="user root;"
cat >"$work/nginx.conf" <<CONF
$user_line
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx.err;
events { worker_connections 8192; }
http {
  access_log off;
  keepalive_timeout 0;
  client_body_temp_path $work/tmp; proxy_temp_path $work/tmp; fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp; scgi_temp_path $work/tmp;
  server {
    listen 127.0.0.1:$nport reuseport backlog=4096;
    location = /ovisto/index.cgi {
      default_type "text/plain; charset=windows-1252";
      alias $work/animals.txt;
    }
  }
}
CONF
mkdir -p "$work/tmp"
nginx -p "$work" -c "$work/nginx.conf" -g 'daemon off;' &
nginx_pid=$!
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$nport$path" && break
  sleep 0.1
done
cmp -s "$work/animals.txt" <(curl -s "http://127.0.0.1:$nport$path") ||
  { echo "bench/directory.sh: nginx does not serve the same bytes" >&2; exit 1; }

cat >"$work/rps.lua" <<'LUA'
done = function(summary, latency, requests)
  io.write(string.format("rps %.1f\nerrors %d\n", summary.requests / (summary.duration / 1e6),
    summary.errors.status + summary.errors.read + summary.errors.write + summary.errors.timeout))
end
LUA
cat >"$work/latency.lua" <<'LUA'
done = function(summary, latency, requests)
  io.write(string.format("p99 %.3f\n", latency:percentile(99) / 1000))
end
LUA
# Each request asks for another cam's number, a word no other cam has.
cat >"$work/search.lua" <<LUA
local threads = 0
setup = function(thread) thread:set("first", threads * 1000003); threads = threads + 1 end
init = function(args) n = first end
request = function()
  n = n + 7919
  return wrk.format("GET", "/ovisto/index.cgi?q=" .. (n % $CAMS))
end
done = function(summary, latency, requests)
  io.write(string.format("p99 %.3f\n", latency:percentile(99) / 1000))
end
LUA

# Words many cams share: places, categories, hosts, alone and in pairs.
cat >"$work/common.lua" <<'LUA'
local words = {"harbour", "market", "bridge", "station", "beach", "mountain", "square",
  "tower", "garden", "airport", "view", "animals", "traffic", "cities", "example", "net",
  "harbour+view", "view+market", "example+net", "cam42", "cam42+example", "tower+traffic",
  "live", "sights+view", "beach+view+example"}
local i = 0
request = function()
  i = i + 1
  return wrk.format("GET", "/ovisto/index.cgi?q=" .. words[(i % #words) + 1])
end
done = function(summary, latency, requests)
  io.write(string.format("p99 %.3f\n", latency:percentile(99) / 1000))
end
LUA
# A thousand words a query, other words every time.
cat >"$work/longquery.lua" <<'LUA'
local n = 0
request = function()
  n = n + 1
  local w = {}
  for k = 1, 1000 do w[k] = "w" .. ((n * 1000 + k) % 99991) end
  return wrk.format("GET", "/ovisto/index.cgi?q=" .. table.concat(w, "+"))
end
LUA
# Exactly FLOOD submissions over 32 connections, each from an address (and a
# /24) of its own, each for a cam on the tarpit; prints how long they took and the count
# of each reply status.
cat >"$work/flood.py" <<'PY'
import asyncio, collections, sys, time
port, tarpit, total = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
statuses = collections.Counter()
sent = 0
async def sender():
    global sent
    while sent < total:
        n = sent = sent + 1
        a = "10.%d.%d.1" % ((n >> 8) & 255, n & 255)
        r, w = await asyncio.open_connection("127.0.0.1", port)
        w.write(("GET /ovisto/?n=Flood&c=General&a=http://127.0.0.1:%d/%d.jpg HTTP/1.1\r\n"
                 "Host: 127.0.0.1\r\nX-Real-IP: %s\r\n\r\n" % (tarpit, n, a)).encode())
        reply = await r.read()
        w.close()
        statuses[reply.split(b" ", 2)[1].decode() if reply.startswith(b"HTTP/") else "none"] += 1
async def main():
    start = time.monotonic()
    await asyncio.gather(*(sender() for _ in range(32)))
    print("flood-seconds %.1f" % (time.monotonic() - start))
    for status, count in sorted(statuses.items()):
        print("flood-status-%s %d" % (status, count))
asyncio.run(main())
PY

rps() {  # port
  wrk -t"$THREADS" -c"$CONNS" -d"${DURATION}s" -s "$work/rps.lua" "http://127.0.0.1:$1$path" |
    awk '/^rps /{print $2}'
}
ovisto_rps=$(rps "$port")
nginx_rps=$(rps "$nport")
p99=$(wrk -t4 -c32 -d"${DURATION}s" -s "$work/search.lua" "http://127.0.0.1:$port/" |
  awk '/^p99 /{print $2}')
# For scale: nginx's own p99 for the static reply at the same 32 connections.
nginx_p99=$(wrk -t4 -c32 -d"${DURATION}s" -s "$work/latency.lua" "http://127.0.0.1:$nport$path" |
  awk '/^p99 /{print $2}')
rss=$(awk '/^VmRSS:/{printf "%.1f", $2 / 1024}' "/proc/$serve_pid/status")
common_p99=$(wrk -t4 -c32 -d"${DURATION}s" -s "$work/common.lua" "http://127.0.0.1:$port/" |
  awk '/^p99 /{print $2}')

vmrss() { awk '/^VmRSS:/{printf "%.1f", $2 / 1024}' "/proc/$serve_pid/status"; }
# Categories while 32 connections send 1,000-word queries.
wrk -t4 -c32 -d"$((DURATION + 2))s" -s "$work/longquery.lua" "http://127.0.0.1:$port/" \
  >/dev/null &
long_pid=$!
sleep 1
abused_p99=$(wrk -t4 -c32 -d"${DURATION}s" -s "$work/latency.lua" "http://127.0.0.1:$port$path" |
  awk '/^p99 /{print $2}')
wait "$long_pid"

# Categories while FLOOD submissions, each from a sender of its own, ask for
# cams that never answer. The category run starts first and lasts
# SECONDS_EACH; flood-seconds tells whether the flood covered it.
wrk -t4 -c32 -d"${DURATION}s" -s "$work/latency.lua" "http://127.0.0.1:$port$path" \
  >"$work/flood-category.out" &
category_pid=$!
sleep 0.5
python3 "$work/flood.py" "$port" "$tarpit" "$FLOOD" >"$work/flood.out"
flood_rss=$(vmrss)
wait "$category_pid"
flood_p99=$(awk '/^p99 /{print $2}' "$work/flood-category.out")
peak_rss=$(awk '/^VmHWM:/{printf "%.1f", $2 / 1024}' "/proc/$serve_pid/status")
sleep 60
after_rss=$(vmrss)

# 20,000 idle connections, then the slowest of 20 new clients' category replies.
idle_ms=$(python3 - "$port" "$path" <<'PY'
import os, resource, socket, sys, time
port, path = int(sys.argv[1]), sys.argv[2]
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
# Two processes of 10,000 each: one process may not hold 20,000 descriptors.
ready_r, ready_w = os.pipe()
child = os.fork()
idle = []
for _ in range(10000):
    s = socket.socket()
    s.connect(("127.0.0.1", port))
    idle.append(s)
if child == 0:
    os.write(ready_w, b"x")
    time.sleep(600)
    os._exit(0)
os.read(ready_r, 1)
worst = 0.0
for _ in range(20):
    start = time.monotonic()
    c = socket.create_connection(("127.0.0.1", port))
    c.sendall(("GET %s HTTP/1.0\r\n\r\n" % path).encode())
    while c.recv(65536):
        pass
    c.close()
    worst = max(worst, time.monotonic() - start)
os.kill(child, 9)
os.waitpid(child, 0)
print("%.3f" % (worst * 1000))
PY
)

echo "reply-bytes $(stat -c %s "$work/animals.txt")"
echo "ovisto-rps $ovisto_rps"
echo "nginx-rps $nginx_rps"
echo "ratio $(awk -v a="$ovisto_rps" -v b="$nginx_rps" 'BEGIN{printf "%.3f", a / b}')"
echo "search-p99-ms $p99"
echo "nginx-p99-ms $nginx_p99"
echo "serve-rss $rss"
echo "common-search-p99-ms $common_p99"
echo "category-p99-ms-under-long-queries $abused_p99"
echo "category-p99-ms-under-flood $flood_p99"
cat "$work/flood.out"
echo "rss-under-flood $flood_rss"
echo "rss-peak $peak_rss"
echo "rss-a-minute-after $after_rss"
echo "new-client-ms-among-20000-idle $idle_ms"
