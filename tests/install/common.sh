# Shared by the install tests: run as  bash TEST.sh BUILD_DIR SCRATCH_DIR
set -euo pipefail

BUILD=$1
SCRATCH=$2
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
APP_ID=org.ovisto.Ovisto

rm -rf "$SCRATCH"
mkdir -p "$SCRATCH"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Installs the build into PREFIX (default SCRATCH/prefix).
install_into() {
  local prefix=${1:-$SCRATCH/prefix}
  cmake --install "$BUILD" --prefix "$prefix" >"$SCRATCH/install.log" ||
    fail "cmake --install: $(cat "$SCRATCH/install.log")"
}

# expect_eq WHAT EXPECTED ACTUAL
expect_eq() {
  [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
  echo "ok: $1"
}
