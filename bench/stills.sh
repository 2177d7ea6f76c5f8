#!/bin/bash
# ovisto-bench on stills that nginx serves: the worst stall of the user-interface
# thread while a 4000x3000 cam refreshes every second, a progressive JPEG of
# 10,000 scans, and CPU per fetch beside ffmpeg fetching and decoding the same
# URL in the same run.
#   bench/stills.sh BENCH_BINARY [SECONDS]
# ONLY="fetchmany wall ..." runs only those parts (stall, bomb, cpu, wall, fetchmany).
set -euo pipefail
BENCH=${1:?usage: stills.sh BENCH_BINARY [SECONDS]}
SECONDS_=${2:-11}
for tool in nginx ffmpeg cjpeg python3 wrk /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench/stills.sh: $tool is missing" >&2; exit 2; }
done

work=$(mktemp -d)
chmod 755 "$work"  # nginx workers may run as another user
nginx_pid=""
reuseport_pid=""
cleanup() {
  for pid in "$nginx_pid" "$reuseport_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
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

# shellcheck source=bench/nginx.sh
source "$(dirname "$0")/nginx.sh"
start_nginx "$work" auto
url=127.0.0.1:$port

bench() { QT_QPA_PLATFORM=offscreen "$BENCH" "$@" 2>/dev/null; }
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
want() { [ -z "${ONLY:-}" ] || [[ " $ONLY " == *" $1 "* ]]; }
cpu_ms() {  # the CPU time of a command, in ms
  /usr/bin/time -f "%U %S" -o "$work/time" "$@" >/dev/null 2>&1 || true
  awk '{ printf "%.1f", ($1 + $2) * 1000 }' "$work/time"
}

if want stall; then
lag=$(bench watch "$url/12mp.jpg" --period 1 --seconds "$SECONDS_" --new-only off)
echo "stall-12mp-fetches $(grep '^fetches ' <<<"$lag" | cut -d' ' -f2)"
echo "stall-12mp-max-lag-ms $(grep '^max-lag-ms ' <<<"$lag" | cut -d' ' -f2)"
fi

if want bomb; then
start=$(date +%s%N)
bomb=$(bench fetch "$url/bomb.jpg")
echo "bomb-fetch-ms $(( ($(date +%s%N) - start) / 1000000 ))"
echo "bomb-status $(grep '^status "  Error' <<<"$bomb" | tail -1 | cut -d' ' -f2-)"
lag=$(bench watch "$url/bomb.jpg" --period 1 --seconds 5 --new-only off)
echo "bomb-max-lag-ms $(grep '^max-lag-ms ' <<<"$lag" | cut -d' ' -f2)"
fi

want cpu && for name in 12mp 1080p; do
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
if want wall; then
ratios=()
for _ in $(seq "${WALL_RUNS:-5}"); do
  ratios+=("$(bench wall "$url/1080p.jpg" --tiles 16 --seconds 10 | awk '$1 == "ratio" { print $2 }')")
done
echo "wall-ratios ${ratios[*]}"
echo "wall-ratio-median $(median "${ratios[@]}")"
fi

# Fetchers at once: half the cores, each fetching the 1080p cam 20 times, beside
# one fetcher alone (mostly the fetch engine's figure).
want fetchmany || exit 0
half=$(( $(nproc) / 2 ))
per_fetch() {  # URL FETCHERS COUNT
  bench fetchmany "$1" --fetchers "$2" --count "$3" | awk '$1 == "per-fetch-ms" { print $2 }'
}
ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[2]) / float(sys.argv[1])))" "$@"; }
one=$(per_fetch "$url/1080p.jpg" 1 20)
many=$(per_fetch "$url/1080p.jpg" "$half" 20)
echo "fetchmany-1-per-fetch-ms $one"
echo "fetchmany-$half-per-fetch-ms $many"
echo "fetchmany-ratio $(ratio "$one" "$many")"

# One run of 20 fetches lasts about 20 ms and swings from run to run: the same
# again FETCHMANY_RUNS times (default 5), at 20 and at 200 fetches each, then
# the peer's own scaling, so a reader sees how much of the ratio is nginx and
# loopback. PREFIX names the nginx set-up.
fetchmany_figures() {  # PREFIX URL
  local count list ones manys one_ms many_ms
  for count in 20 200; do
    list=() ones=() manys=()
    for _ in $(seq "${FETCHMANY_RUNS:-5}"); do
      one_ms=$(per_fetch "$2/1080p.jpg" 1 "$count")
      many_ms=$(per_fetch "$2/1080p.jpg" "$half" "$count")
      ones+=("$one_ms") manys+=("$many_ms")
      list+=("$(ratio "$one_ms" "$many_ms")")
    done
    echo "$1fetchmany-ratios-$count ${list[*]}"
    echo "$1fetchmany-ratio-$count-median $(median "${list[@]}")"
    echo "$1fetchmany-1-per-fetch-ms-$count-median $(median "${ones[@]}")"
    echo "$1fetchmany-$half-per-fetch-ms-$count-median $(median "${manys[@]}")"
  done
  # wrk against the same nginx, one connection at a time and N at once, a new
  # connection per request as for the fetchers (keepalive_timeout 0): its
  # mean latency (request to reply, the connect left out), and N over its
  # requests per second (connect included, as per-fetch-ms has it).
  local wrk1 wrkn
  wrk1=$(peer_figures "$2" 1)
  wrkn=$(peer_figures "$2" "$half")
  echo "$1peer-wrk-1-latency-ms ${wrk1% *}"
  echo "$1peer-wrk-$half-latency-ms ${wrkn% *}"
  echo "$1peer-wrk-1-ms-per-request ${wrk1#* }"
  echo "$1peer-wrk-$half-ms-per-request ${wrkn#* }"
  echo "$1peer-ratio $(ratio "${wrk1#* }" "${wrkn#* }")"
}
peer_figures() {  # URL CONNECTIONS -> "LATENCY-MS MS-PER-REQUEST"
  wrk -t"$2" -c"$2" -d"${WRK_SECONDS:-3}"s "http://$1/1080p.jpg" | awk -v n="$2" '
    $1 == "Latency" {
      v = $2; f = 1
      if (v ~ /us$/) f = 0.001; else if (v ~ /ms$/) f = 1; else if (v ~ /s$/) f = 1000
      sub(/[a-z]+$/, "", v); latency = v * f }
    $1 == "Requests/sec:" { rate = $2 }
    END { printf "%.3f %.3f", latency, (rate > 0 ? n * 1000 / rate : 0) }'
}
fetchmany_figures "" "$url"

# The same with nginx listening with reuseport, where the kernel spreads new
# connections over nginx's workers (see bench/README.md): a second figure
# beside the default one, never instead of it.
mkdir -p "$work/reuseport"
ln -s "$work/www" "$work/reuseport/www"
first_pid=$nginx_pid
start_nginx "$work/reuseport" auto "access_log off;" reuseport
reuseport_pid=$nginx_pid
nginx_pid=$first_pid
fetchmany_figures "reuseport-" "127.0.0.1:$port"
