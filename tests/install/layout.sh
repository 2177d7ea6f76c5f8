# `cmake --install` puts the program and its desktop files in their places.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_into
P=$SCRATCH/prefix

for f in bin/ovisto \
  share/applications/$APP_ID.desktop \
  share/metainfo/$APP_ID.metainfo.xml \
  share/mime/packages/$APP_ID.xml \
  share/man/man1/ovisto.1.gz \
  share/doc/ovisto/copyright \
  share/icons/hicolor/scalable/apps/$APP_ID.svg; do
  [ -s "$P/$f" ] || fail "missing $f"
  echo "ok: $f"
done
[ -x "$P/bin/ovisto" ] || fail "bin/ovisto is not executable"

# Each PNG is drawn at its own size, with an alpha channel: width and height
# sit in the IHDR chunk at offsets 16 and 20, the colour type at 25 (6 = RGBA).
for size in 16 32 48 64 128 256; do
  png=$P/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png
  [ -s "$png" ] || fail "missing ${size}px icon"
  expect_eq "${size}px signature" "89504e470d0a1a0a" "$(od -An -tx1 -N8 "$png" | tr -d ' \n')"
  expect_eq "${size}px width" "$size" "$(od -An -tu4 --endian=big -j16 -N4 "$png" | tr -d ' ')"
  expect_eq "${size}px height" "$size" "$(od -An -tu4 --endian=big -j20 -N4 "$png" | tr -d ' ')"
  expect_eq "${size}px colour type" "6" "$(od -An -tu1 -j25 -N1 "$png" | tr -d ' ')"
done

# The installed program runs from the prefix.
version=$(QT_QPA_PLATFORM=offscreen timeout 30 "$P/bin/ovisto" --version </dev/null)
case $version in
  "Ovisto "[0-9]*.[0-9]*) echo "ok: $version" ;;
  *) fail "--version printed '$version'" ;;
esac
