#!/bin/bash
# ovisto-bench on stills that nginx serves: the worst stall of the user-interface
# thread while a 4000x3000 cam refreshes every second, a progressive JPEG of
# 10,000 scans, and CPU per fetch beside ffmpeg fetching and decoding the same
# URL in the same run.
#   bench/stills.sh BENCH_BINARY [SECONDS]
set -euo pipefail
BENCH=${1:?usage: stills.sh BENCH_BINARY [SECONDS]}
SECONDS_=${2:-11}
for tool in nginx ffmpeg cjpeg python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench/stills.sh: $tool is missing" >&2; exit 2; }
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

picture() {  # SIZE FILE
  ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=$1" -frames:v 1 -q:v 3 "$2"
}
picture 4000x3000 "$work/www/12mp.jpg"
picture 1920x1080 "$work/www/1080p.jpg"
# The scan bomb: a small progressive picture whose last scan comes again and again.
ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=256x192" -frames:v 1 \
  -f image2pipe -vcodec ppm - | cjpeg -progressive > "$work/small.jpg"
python3 - "$work/small.jpg" "$work/www/bomb.jpg" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
sos, eoi = data.rfind(b"\xff\xda"), data.rfind(b"\xff\xd9")
scans = data.count(b"\xff\xda")
open(sys.argv[2], "wb").write(data[:eoi] + data[sos:eoi] * (10000 - scans) + b"\xff\xd9")
PY

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
user_line=""
[ "$(id -u)" -eq 0 ] && user_line="user root;"
cat >"$work/nginx.conf" <<CONF
$user_line
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx.err;
events { worker_connections 256; }
http {
  access_log off;
  keepalive_timeout 0;
  client_body_temp_path $work/tmp; proxy_temp_path $work/tmp; fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp; scgi_temp_path $work/tmp;
  types { image/jpeg jpg; }
  server { listen 127.0.0.1:$port; root $work/www; }
}
CONF
nginx -p "$work" -c "$work/nginx.conf" -g 'daemon off;' &
nginx_pid=$!
for _ in $(seq 100); do (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
url=127.0.0.1:$port

bench() { QT_QPA_PLATFORM=offscreen "$BENCH" "$@" 2>/dev/null; }
cpu_ms() {  # the CPU time of a command, in ms
  /usr/bin/time -f "%U %S" -o "$work/time" "$@" >/dev/null 2>&1 || true
  awk '{ printf "%.1f", ($1 + $2) * 1000 }' "$work/time"
}

lag=$(bench watch "$url/12mp.jpg" --period 1 --seconds "$SECONDS_" --new-only off)
echo "stall-12mp-fetches $(grep '^fetches ' <<<"$lag" | cut -d' ' -f2)"
echo "stall-12mp-max-lag-ms $(grep '^max-lag-ms ' <<<"$lag" | cut -d' ' -f2)"

start=$(date +%s%N)
bomb=$(bench fetch "$url/bomb.jpg")
echo "bomb-fetch-ms $(( ($(date +%s%N) - start) / 1000000 ))"
echo "bomb-status $(grep '^status "  Error' <<<"$bomb" | tail -1 | cut -d' ' -f2-)"
lag=$(bench watch "$url/bomb.jpg" --period 1 --seconds 5 --new-only off)
echo "bomb-max-lag-ms $(grep '^max-lag-ms ' <<<"$lag" | cut -d' ' -f2)"

for name in 12mp 1080p; do
  ours21=$(cpu_ms env QT_QPA_PLATFORM=offscreen "$BENCH" fetch "$url/$name.jpg" --count 21 --new-only off)
  ours1=$(cpu_ms env QT_QPA_PLATFORM=offscreen "$BENCH" fetch "$url/$name.jpg" --count 1 --new-only off)
  ff21=$(cpu_ms ffmpeg -hide_banner -loglevel error -f image2 -loop 1 -i "http://$url/$name.jpg" -frames:v 21 -f null -)
  ff1=$(cpu_ms ffmpeg -hide_banner -loglevel error -f image2 -loop 1 -i "http://$url/$name.jpg" -frames:v 1 -f null -)
  python3 - "$name" "$ours21" "$ours1" "$ff21" "$ff1" <<'PY'
import sys
name, o21, o1, f21, f1 = sys.argv[1], *map(float, sys.argv[2:])
ours, ffmpeg = (o21 - o1) / 20, (f21 - f1) / 20
print("cpu-ms-per-fetch-%s %.2f" % (name, ours))
print("ffmpeg-cpu-ms-per-fetch-%s %.2f" % (name, ffmpeg))
print("ratio-%s %.2f" % (name, ours / ffmpeg if ffmpeg > 0 else 0))
PY
done

# The wall: CPU per tile refresh over that of a single viewer's refresh, the
# median of WALL_RUNS runs of 16 tiles on the 1080p cam.
ratios=()
for _ in $(seq "${WALL_RUNS:-5}"); do
  ratios+=("$(bench wall "$url/1080p.jpg" --tiles 16 --seconds 10 | awk '$1 == "ratio" { print $2 }')")
done
echo "wall-ratios ${ratios[*]}"
echo "wall-ratio-median $(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')"

# Fetchers at once: half the cores, each fetching the 1080p cam 20 times, beside
# one fetcher alone (mostly the fetch engine's figure).
half=$(( $(nproc) / 2 ))
one=$(bench fetchmany "$url/1080p.jpg" --fetchers 1 --count 20 | awk '$1 == "per-fetch-ms" { print $2 }')
many=$(bench fetchmany "$url/1080p.jpg" --fetchers "$half" --count 20 | awk '$1 == "per-fetch-ms" { print $2 }')
echo "fetchmany-1-per-fetch-ms $one"
echo "fetchmany-$half-per-fetch-ms $many"
python3 -c "import sys; print('fetchmany-ratio %.2f' % (float(sys.argv[2]) / float(sys.argv[1])))" "$one" "$many"
