# `cpack -G DEB` makes a Debian package of the installed files, with the
# libraries the program needs as its dependencies, whose program runs.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
(cd "$BUILD" && cpack -G DEB -B "$SCRATCH/out" >"$SCRATCH/cpack.log") ||
  fail "cpack: $(cat "$SCRATCH/cpack.log")"
debs=("$SCRATCH"/out/ovisto_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -s "${debs[0]}" ] || fail "no single package in $SCRATCH/out"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
expect_eq "Package" ovisto "$(field Package)"
expect_eq "Architecture" "$(dpkg --print-architecture)" "$(field Architecture)"
depends=$(field Depends)
for lib in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libgif7; do
  [[ ", $depends," == *", $lib ("* ]] || fail "Depends lacks $lib: $depends"
done
# Opened on first use, so not seen in the binary, but needed all the same.
for lib in libavformat libavcodec libswscale libavutil; do
  [[ ", $depends," =~ ", "$lib[0-9]+[,\ ] ]] || fail "Depends lacks $lib: $depends"
done
echo "ok: Depends: $depends"
dpkg-deb -I "$deb" >/dev/null || fail "dpkg-deb -I"
# Debian's own checker has nothing to say about the copyright file (a notice with its year, a
# text for every licence).
# Other tags remain (a native package without a changelog), so it does not fail on them itself.
lintian --fail-on none --tag-display-limit 0 "$deb" >"$SCRATCH/lintian.log" 2>&1 ||
  fail "lintian did not run: $(cat "$SCRATCH/lintian.log")"
if grep -i copyright "$SCRATCH/lintian.log"; then
  fail "lintian on the copyright file"
fi
echo "ok: lintian on the copyright file"

dpkg-deb -c "$deb" | awk '{print $6}' >"$SCRATCH/contents"
for f in ./usr/bin/ovisto ./usr/share/applications/org.ovisto.Ovisto.desktop \
  ./usr/share/metainfo/org.ovisto.Ovisto.metainfo.xml \
  ./usr/share/mime/packages/org.ovisto.Ovisto.xml ./usr/share/man/man1/ovisto.1.gz \
  ./usr/share/doc/ovisto/copyright \
  ./usr/share/icons/hicolor/scalable/apps/org.ovisto.Ovisto.svg \
  ./usr/share/icons/hicolor/256x256/apps/org.ovisto.Ovisto.png \
  ./usr/share/icons/hicolor/16x16/apps/org.ovisto.Ovisto.png; do
  grep -qxF "$f" "$SCRATCH/contents" || fail "the package lacks $f"
done
echo "ok: contents"
# Nothing from the build or the tests rides along.
if grep -vE '^\./(usr/?|usr/(bin|share)(/.*)?)$' "$SCRATCH/contents"; then
  fail "files outside /usr/bin and /usr/share"
fi

dpkg-deb -x "$deb" "$SCRATCH/root"
version=$(QT_QPA_PLATFORM=offscreen timeout 30 "$SCRATCH/root/usr/bin/ovisto" --version </dev/null)
expect_eq "packaged ovisto --version" "Ovisto $(field Version)" "$version"
