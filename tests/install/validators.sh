# Every installed desktop file passes the validator the desktop uses for it,
# and each validator is seen to reject a broken copy.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_into
S=$SCRATCH/prefix/share
desktop=$S/applications/$APP_ID.desktop
metainfo=$S/metainfo/$APP_ID.metainfo.xml
mime=$S/mime/packages/$APP_ID.xml
man=$S/man/man1/ovisto.1.gz
copyright=$S/doc/ovisto/copyright
schema=$HERE/shared-mime-info.xsd
B=$SCRATCH/broken
mkdir -p "$B"

# Hints count as failures too: the entry should be clean.
clean_desktop() {
  local out
  out=$(desktop-file-validate "$1" 2>&1) && [ -z "$out" ] || {
    echo "$out" >&2
    return 1
  }
}
clean_desktop "$desktop" || fail "desktop-file-validate"
echo "ok: desktop-file-validate"
sed 's/^Type=Application/Type=Program/' "$desktop" >"$B/$APP_ID.desktop"
clean_desktop "$B/$APP_ID.desktop" 2>/dev/null && fail "a bad Type passed desktop-file-validate"
grep -qx 'MimeType=application/x-ovisto-movie;application/x-ovisto-camlist;' "$desktop" ||
  fail "the desktop entry does not list both file types"
grep -qx "Icon=$APP_ID" "$desktop" || fail "the desktop entry names another icon"
# %u: the desktop may hand over a web address as well as a file.
grep -qx "Exec=ovisto %u" "$desktop" || fail "the desktop entry does not take URLs"

# The copyright file in Debian's machine-readable format: its header, and a
# licence for every Files paragraph.
head -n1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright: no Format line"
files=$(grep -c '^Files: ' "$copyright")
licences=$(awk '/^Files: /{f=1} f&&/^License: /{n++; f=0} END{print n+0}' "$copyright")
[ "$files" -ge 1 ] && [ "$files" -eq "$licences" ] || fail "copyright: $files Files paragraphs, $licences with a License"
grep -qx 'Upstream-Name: Ovisto' "$copyright" || fail "copyright: no Upstream-Name"
echo "ok: copyright"

appstreamcli validate --no-net --no-color "$metainfo" || fail "appstreamcli validate"
echo "ok: appstreamcli validate"
sed 's#<summary>.*</summary>##' "$metainfo" >"$B/$APP_ID.metainfo.xml"
appstreamcli validate --no-net --no-color "$B/$APP_ID.metainfo.xml" >/dev/null 2>&1 &&
  fail "a metainfo file without a summary passed appstreamcli"
grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$metainfo" ||
  fail "the metainfo file launches another desktop entry"

# The schema is seen to accept the whole freedesktop.org database, so it
# holds what update-mime-database reads.
xmllint --noout --schema "$schema" /usr/share/mime/packages/freedesktop.org.xml 2>/dev/null ||
  fail "the schema rejects freedesktop.org.xml"
xmllint --noout --schema "$schema" "$mime" 2>/dev/null || fail "xmllint against the shared-mime-info schema"
echo "ok: xmllint --schema"
sed 's#<glob pattern="\*.ovm"#<glob name="*.ovm"#' "$mime" >"$B/$APP_ID.xml"
xmllint --noout --schema "$schema" "$B/$APP_ID.xml" 2>/dev/null &&
  fail "a glob without a pattern passed xmllint"
mkdir -p "$SCRATCH/mime/packages"
cp "$mime" "$SCRATCH/mime/packages/"
out=$(XDG_DATA_DIRS=$SCRATCH:/usr/share update-mime-database "$SCRATCH/mime" 2>&1) || fail "update-mime-database: $out"
[ -z "$out" ] || fail "update-mime-database: $out"
echo "ok: update-mime-database"

out=$(mandoc -T lint -W warning "$man" 2>&1) || fail "mandoc -T lint: $out"
[ -z "$out" ] || fail "mandoc -T lint: $out"
out=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$man" 2>&1 >/dev/null) || fail "man --warnings: $out"
[ -z "$out" ] || fail "man --warnings: $out"
echo "ok: mandoc -T lint, man --warnings"
gzip -t "$man" || fail "the manual page is not gzip"
zcat "$man" | sed 's/^\.Sh DESCRIPTION/.Sh/' >"$B/ovisto.1"
mandoc -T lint -W warning "$B/ovisto.1" >/dev/null 2>&1 && fail "a bad section passed mandoc"
echo "ok: every validator rejects a broken copy"
