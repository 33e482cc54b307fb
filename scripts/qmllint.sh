#!/usr/bin/env bash
# Lints the layout (the QML module Vorlix) with Qt's qmllint; fails on any warning.
# Usage: scripts/qmllint.sh <build-dir>   (a configured build of the app, e.g. from setup.sh)
#
# The build's vorlix_app_qmllint target runs qmllint on every file of the module with the
# import paths and resources CMake knows (the module's own types come from <build-dir>/qml).
# It builds the module's type registration first, not the whole app.
set -euo pipefail
BUILD_DIR="${1:?usage: scripts/qmllint.sh <build-dir>}"
QT_QML_DIR="$(dirname "$(dirname "$(readlink -f /usr/lib/qt6/bin/qmllint)")")/qml"

if [[ ! -f "$BUILD_DIR/CMakeCache.txt" ]]; then
  echo "qmllint: $BUILD_DIR is not a configured build (run scripts/setup.sh $BUILD_DIR)" >&2
  exit 2
fi
# Timer, Connections and the other QtQml types are known to qmllint only through this module.
if [[ ! -f /usr/lib/x86_64-linux-gnu/qt6/qml/QtQml/qmldir && ! -f "$QT_QML_DIR/QtQml/qmldir" ]]; then
  echo "qmllint: the QtQml module is missing (Debian package qml6-module-qtqml)" >&2
  exit 2
fi

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
cmake --build "$BUILD_DIR" --target vorlix_app_qmllint -j2 >"$log" 2>&1 || status=$?
# qmllint's own findings, without the build tool's progress and command lines.
grep -vE '^(\[[0-9]+/[0-9]+\]|FAILED:|ninja:|cd /)' "$log" || true
if ((status != 0)) || grep -q '^Warning' "$log"; then
  echo "qmllint: warnings found" >&2
  exit 1
fi
echo "qmllint: clean"
