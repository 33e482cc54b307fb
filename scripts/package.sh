#!/usr/bin/env bash
# Builds the Release program and the Debian package from it.
# Usage: scripts/package.sh [build-dir] [extra cmake args...]; the .deb lands in <build-dir>/package/.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${1:-$ROOT/build}"
shift || true
"$ROOT/scripts/setup.sh" "$BUILD_DIR" "$@"
cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$BUILD_DIR/package" >/dev/null
rm -rf "$BUILD_DIR/package/_CPack_Packages"
deb=("$BUILD_DIR"/package/vorlix_*.deb)
echo "${deb[-1]}"
dpkg-deb -f "${deb[-1]}" Depends | tr -d '\n' | sed 's/^/  Depends: /'
echo
