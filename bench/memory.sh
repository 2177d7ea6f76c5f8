#!/bin/bash
# The real window's memory beside feh's: both show a 1920x1080 JPEG that nginx
# serves, refreshed every second, on a private Xvfb in the same run; then the
# window's worst stall per second while it refreshes a 4000x3000 JPEG.
#   bench/memory.sh BUILD_DIR [SECONDS]
# The viewer is driven as a user would: the URL typed into the goto bar, then
# Enter pressed there once a second (New Images Only is off in pref.ini).
set -euo pipefail
BUILD=${1:?usage: memory.sh BUILD_DIR [SECONDS]}
SECONDS_=${2:-60}
for tool in nginx ffmpeg feh Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "bench/memory.sh: $tool is missing" >&2; exit 2; }
done

work=$(mktemp -d)
chmod 755 "$work"  # nginx workers may run as another user
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/www" "$work/tmp"
for size in 1920x1080 4000x3000; do
  ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=$size" -frames:v 1 -q:v 3 \
    "$work/www/$size.jpg"
done

# shellcheck source=bench/nginx.sh
source "$(dirname "$0")/nginx.sh"
start_nginx "$work" 1 "log_format line '\"\$http_user_agent\" \$uri'; access_log $work/access.log line;"
pids+=("$nginx_pid")
url=127.0.0.1:$port/1920x1080.jpg

# A private display; the viewer's window at the left, feh's beside it.
exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 2600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 5>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")

printf '[VIEW]\r\nNEW=False\r\nTRAY=False\r\n' >"$work/home/pref.ini"
OVISTO_HOME=$work/home OVISTO_LAG_REPORT=1 "$BUILD/bin/ovisto" >/dev/null 2>"$work/lag" &
ovisto=$!
pids+=($ovisto)
window=$(xdotool search --sync --onlyvisible --pid "$ovisto" --name Ovisto | head -1)
xdotool windowsize --sync "$window" 1280 800 windowmove --sync "$window" 0 0
sleep 1
rss() { awk '$1 == "VmRSS:" { print $2 }' "/proc/$1/status"; }
idle=$(rss "$ovisto")
# The goto bar runs along the bottom of the window, right of the cam list.
goto() {
  xdotool mousemove 600 780 click 1
  xdotool key ctrl+a
  xdotool type --delay 5 "$1"
  xdotool key Return
}
goto "$url"
for _ in $(seq 100); do [ -e "$work/home/tt.jpg" ] && break; sleep 0.1; done
[ -e "$work/home/tt.jpg" ] || { echo "bench/memory.sh: the viewer fetched nothing" >&2; exit 1; }

feh --reload 1 -g 1280x800+1300+0 "http://$url" >/dev/null 2>&1 &
feh=$!
pids+=($feh)

peak_ovisto=0 peak_feh=0 sum_ovisto=0 sum_feh=0
for _ in $(seq "$SECONDS_"); do
  xdotool key Return
  sleep 1
  o=$(rss "$ovisto") f=$(rss "$feh")
  ((o > peak_ovisto)) && peak_ovisto=$o
  ((f > peak_feh)) && peak_feh=$f
  sum_ovisto=$((sum_ovisto + o)) sum_feh=$((sum_feh + f))
done
# What the window's memory is made of at the end, and the share of the
# libraries only FFmpeg's libraries load (what loading them on first use saves).
python3 "$(dirname "$0")/rss_share.py" "$ovisto" ovisto
echo "ovisto-fetches $(grep -v feh "$work/access.log" | grep -c 1920x1080 || true)"
echo "feh-fetches $(grep -c feh "$work/access.log" || true)"
python3 - "$idle" "$sum_ovisto" "$sum_feh" "$peak_ovisto" "$peak_feh" "$SECONDS_" <<'PY'
import sys
idle, so, sf, po, pf, n = map(int, sys.argv[1:])
print("ovisto-rss-idle-mb %.1f" % (idle / 1024))
print("ovisto-rss-mean-mb %.1f" % (so / n / 1024))
print("feh-rss-mean-mb %.1f" % (sf / n / 1024))
print("ovisto-rss-peak-mb %.1f" % (po / 1024))
print("feh-rss-peak-mb %.1f" % (pf / 1024))
print("ratio-mean %.2f" % (so / sf))
print("ratio-peak %.2f" % (po / pf))
PY

# The worst stall of the window's user-interface thread (its own 10 ms timer,
# reported once a second) while a 4000x3000 cam is refreshed every second.
kill "$feh" 2>/dev/null || true
goto "127.0.0.1:$port/4000x3000.jpg"
sleep 2
from=$(wc -l <"$work/lag")
for _ in $(seq 10); do
  xdotool key Return
  sleep 1
done
tail -n +"$((from + 1))" "$work/lag" | awk '$1 == "max-lag-ms" { n++; s += $2; if ($2 > m) m = $2 }
  END { printf "stall-12mp-seconds %d\nstall-12mp-max-lag-ms %.3f\nstall-12mp-mean-lag-ms %.3f\n", n, m, s / n }'
echo "ovisto-12mp-fetches $(grep -c 4000x3000 "$work/access.log" || true)"
