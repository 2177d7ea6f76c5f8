# Installed into a scratch data folder, the desktop knows Ovisto's file types
# by name and content, and opens them with Ovisto.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_into
P=$SCRATCH/prefix

# A desktop of our own: nothing from the user's session or home takes part.
# (xdg-mime also asks a display or a session bus which desktop runs.)
for v in XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION KDE_SESSION_VERSION \
  GNOME_DESKTOP_SESSION_ID XDG_MENU_PREFIX DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS; do
  unset "$v"
done
export HOME=$SCRATCH/home
export XDG_CONFIG_HOME=$HOME/.config XDG_CONFIG_DIRS=$SCRATCH/etc/xdg
export XDG_DATA_HOME=$SCRATCH/data-home
export XDG_DATA_DIRS=$P/share:/usr/share
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CONFIG_DIRS" "$XDG_DATA_HOME"

update-mime-database "$P/share/mime"
update-desktop-database "$P/share/applications"

F=$SCRATCH/files
mkdir -p "$F"
# A saved movie is JPEG frames joined by "&IMAGE&": it begins like a JPEG.
jpeg=$'\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xd9'
printf '%s&IMAGE&%s' "$jpeg" "$jpeg" >"$F/street.ovm"
cp "$F/street.ovm" "$F/STREET.OVM"
printf '%s' "$jpeg" >"$F/picture.jpg"
cams=$'CAMZTraffic\xffBridge\xffbridge.example/b.jpg\r\n'
printf '%s' "$cams" >"$F/cams.camz"
printf '%s' "$cams" >"$F/download"
printf 'CAMPING\r\n' >"$F/notes"

filetype() { xdg-mime query filetype "$F/$1"; }
expect_eq "movie" application/x-ovisto-movie "$(filetype street.ovm)"
expect_eq "movie, name in capitals" application/x-ovisto-movie "$(filetype STREET.OVM)"
expect_eq "picture" image/jpeg "$(filetype picture.jpg)"
expect_eq "cam list" application/x-ovisto-camlist "$(filetype cams.camz)"
expect_eq "cam list by its content" application/x-ovisto-camlist "$(filetype download)"
expect_eq "text that is no cam list" text/plain "$(filetype notes)"

for type in application/x-ovisto-movie application/x-ovisto-camlist; do
  expect_eq "default for $type" "$APP_ID.desktop" "$(xdg-mime query default "$type")"
done
