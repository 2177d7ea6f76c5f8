# Shared by scripts/run and scripts/test: install what is missing, then build.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
          libgif-dev libjpeg-dev libfontconfig-dev libqt6dbus6 libqt6network6 ca-certificates libjpeg-turbo-progs
          librsvg2-bin dpkg-dev desktop-file-utils appstream libxml2-utils shared-mime-info
          xdg-utils libfile-mimeinfo-perl mandoc man-db nginx clang-format
          libqt6sql6 libqt6sql6-sqlite libqt6sql6-psql postgresql-common postgresql-15 wrk
          qtkeychain-qt6-dev apache2 apache2-utils ffmpeg xdotool
          libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
          gir1.2-gst-rtsp-server-1.0 python3-gi gstreamer1.0-plugins-base gstreamer1.0-plugins-good
          gstreamer1.0-plugins-ugly gstreamer1.0-plugins-bad gstreamer1.0-tools dbus-daemon chromium feh xvfb xauth
           clang-tidy strace ccache time libclang-rt-14-dev lintian sqlite3
          valgrind linux-perf x11-utils)

ensure_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq "${missing[@]}"
}

# build DIR [extra cmake args...]
build() {
  local dir=$1; shift
  local launcher=()
  # Checkouts of one tree share one cache: paths are hashed relative to the checkout.
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  cmake -S "$ROOT" -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
  cmake --build "$dir" --parallel "${OVISTO_JOBS:-$(nproc)}"
}
