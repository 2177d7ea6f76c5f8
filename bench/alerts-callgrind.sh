#!/bin/bash
# bench/alerts.sh with the alerts subcommand under callgrind: instructions
# count the same on a loaded machine as on a quiet one. Prints alerts.sh's own
# lines, then the instructions per picture of what detection did
# (CamAlerts::picture) and of the bench's full-size decode of the same bytes
# (jpegreader::read), and their ratio.
#   bench/alerts-callgrind.sh BENCH_BINARY [PERIOD] [SECONDS]
set -euo pipefail
BENCH=$(realpath "${1:?usage: alerts-callgrind.sh BENCH_BINARY [PERIOD] [SECONDS]}")
for tool in valgrind callgrind_annotate; do
  command -v "$tool" >/dev/null || { echo "bench/alerts-callgrind.sh: $tool is missing" >&2; exit 2; }
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cat > "$WORK/bench" <<WRAP
#!/bin/bash
if [ "\$1" = alerts ]; then
  exec valgrind --tool=callgrind --callgrind-out-file="$WORK/callgrind.out" "$BENCH" "\$@"
fi
exec "$BENCH" "\$@"
WRAP
chmod +x "$WORK/bench"
"$(dirname "$0")/alerts.sh" "$WORK/bench" "${2:-1}" "${3:-14}"
# The calls the bench's per-picture slot makes: "N (x%) > file:function (Kx)".
callgrind_annotate --inclusive=yes --tree=calling "$WORK/callgrind.out" 2>/dev/null |
  awk '/\*  .*alerts\.cpp:.*lambda\(FeedPicture const&\)/ { inside = 1; next }
       inside && !/ >   / { inside = 0 }
       inside && /CamAlerts::picture\(/ { detect = $1; n = $NF }
       inside && /jpegreader::read\(/ { decode = $1 }
       END {
         gsub(",", "", detect); gsub(",", "", decode); gsub("[(x)]", "", n)
         if (!detect || !decode || !n) { print "callgrind: the per-picture calls were not found"; exit 1 }
         printf "instructions-per-picture-detect %d\n", detect / n
         printf "instructions-per-picture-decode %d\n", decode / n
         printf "instructions-ratio %.4f\n", detect / decode
       }'
