#!/usr/bin/env bash
# The plans of the store's search on CAMS generated cams (default 1000000),
# in SQLite and in PostgreSQL (a throw-away cluster), for common words, for
# words common apart but never together, and for a rare word: the statements
# the store issues, with SQLite's query plan and virtual machine steps and
# PostgreSQL's EXPLAIN (ANALYZE, BUFFERS).
# (SQLite's index 192 is FTS5's rowid order, descending: it stops at the limit.)
#   BUILD_DIR  build folder (default build/)     CAMS  cams (default 1000000)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BIN=${BUILD_DIR:-$ROOT/build}/bin/ovisto-directory
export CAMS=${CAMS:-1000000} BIN
for tool in sqlite3 psql; do
  command -v "$tool" >/dev/null || { echo "bench/search-plans.sh: $tool is missing" >&2; exit 2; }
done
[ -x "$BIN" ] || { echo "bench/search-plans.sh: build ovisto-directory first ($BIN)" >&2; exit 2; }
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
export WORK=$work
# Each case: words that most cams have, words common apart but never
# together, a rare word.
export CASES='harbour
beach view example
animals cities
cam42'
fts() { local out="" w; for w in $1; do out+="${out:+ }\"$w\""; done; echo "$out"; }

"$BIN" bench --db "sqlite:$work/directory.db" --cams "$CAMS"
while read -r words; do
  q=$(fts "$words")
  echo "== sqlite: $words"
  sqlite3 "$work/directory.db" <<SQL
EXPLAIN QUERY PLAN SELECT category, name, url FROM cams WHERE seq IN (SELECT rowid FROM cams_fts WHERE cams_fts MATCH '$q' ORDER BY rowid DESC LIMIT 1000) ORDER BY seq DESC;
.stats vmstep
SELECT 'returned: ' || COUNT(*) FROM (SELECT category, name, url FROM cams WHERE seq IN (SELECT rowid FROM cams_fts WHERE cams_fts MATCH '$q' ORDER BY rowid DESC LIMIT 1000) ORDER BY seq DESC);
SELECT 'matches in all: ' || COUNT(*) FROM cams_fts WHERE cams_fts MATCH '$q';
SQL
done <<<"$CASES"
rm -f "$work"/directory.db*

"$ROOT/tests/server/pg-cluster.sh" bash -c '
set -euo pipefail
psql -q -c "CREATE DATABASE plans"
"$BIN" bench --db "postgresql://ovisto@127.0.0.1:$PGPORT/plans" --cams "$CAMS"
while read -r words; do
  q=""
  for w in $words; do q+="${q:+ & }'"'"'$w'"'"'"; done
  echo "== postgresql: $words"
  psql -d plans -X -q <<SQL
SELECT MAX(seq) AS top FROM cams \\gset
-- The walk of the newest 16,384 cams by the primary key.
EXPLAIN (ANALYZE, BUFFERS) SELECT category, name, url FROM cams
  WHERE seq > :top - 16384 AND tsv @@ CAST(\$\$$q\$\$ AS tsquery) ORDER BY seq DESC LIMIT 1000;
SELECT COUNT(*) AS found FROM (SELECT 1 FROM cams WHERE seq > :top - 16384
  AND tsv @@ CAST(\$\$$q\$\$ AS tsquery) LIMIT 1000) w \\gset
SELECT :found >= 1000 AS enough, CASE WHEN :found = 0 THEN :top - 16384
  ELSE GREATEST(16384, 2 * (1000 - :found) * 16384 / :found) END AS width \\gset
\\if :enough
\\echo the walk found 1000: nothing follows
\\else
-- Too few: the word index over the next window, as wide as the matches
-- so far say the rest needs, with no walk of a whole index or table.
SET enable_indexscan = off; SET enable_seqscan = off;
EXPLAIN (ANALYZE, BUFFERS) SELECT category, name, url FROM cams
  WHERE seq >= GREATEST(1, :top - 16384 - :width + 1) AND seq <= :top - 16384
  AND tsv @@ CAST(\$\$$q\$\$ AS tsquery) ORDER BY seq DESC LIMIT 1000 - :found;
\\endif
SELECT \$\$matches in all: \$\$ || COUNT(*) FROM cams WHERE tsv @@ CAST(\$\$$q\$\$ AS tsquery);
SQL
done <<<"$CASES"
'
