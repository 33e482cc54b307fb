#!/usr/bin/env bash
# Installs what the build needs (Debian packages, fonts) and configures + builds into a folder.
# Usage: scripts/setup.sh <build-dir> [extra cmake args...]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${1:-$ROOT/build}"
shift || true

PACKAGES=(cmake g++ ninja-build qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtqml qml6-module-qtqml-workerscript
  qml6-module-qttest qt6-qpa-plugins libfontconfig-dev nlohmann-json3-dev fonts-roboto
  fonts-materialdesignicons-webfont librsvg2-bin libgl-dev xvfb xauth x11-apps x11-utils
  clang-14 clang-format libclang-rt-14-dev libbenchmark-dev
  libsodium-dev libprotobuf-dev protobuf-compiler libzxing-dev qrencode libqrencode-dev qml6-module-qtquick-dialogs
  qml6-module-qt-labs-folderlistmodel qml6-module-qt-labs-platform
  qt6-image-formats-plugins desktop-file-utils appstream dpkg-dev file dbus python3-dbus xdg-utils
  python3-fonttools man-db qtkeychain-qt6-dev libzxcvbn-dev gnome-keyring lintian qt6-svg-dev
  syncthing)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm usually comes with the machine's Node.js; only ask Debian for it when it is absent.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || true
    apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "setup: missing packages; run:"
    echo "  sudo apt-get install -y ${missing[*]}"
    exit 1
  fi
fi

# Sour Gummy comes from its npm package; cached outside the build so a clean build needs no network.
FONT_CACHE="$ROOT/.cache/fonts"
if [[ ! -f "$FONT_CACHE/SourGummy-ExtraBold.ttf" ]]; then
  mkdir -p "$FONT_CACHE"
  tmp="$(mktemp -d)"
  (cd "$tmp" && npm pack --silent @expo-google-fonts/sour-gummy >/dev/null && tar xzf ./*.tgz)
  cp "$tmp/package/400Regular/SourGummy_400Regular.ttf" "$FONT_CACHE/SourGummy-Regular.ttf"
  cp "$tmp/package/600SemiBold/SourGummy_600SemiBold.ttf" "$FONT_CACHE/SourGummy-SemiBold.ttf"
  cp "$tmp/package/700Bold/SourGummy_700Bold.ttf" "$FONT_CACHE/SourGummy-Bold.ttf"
  cp "$tmp/package/800ExtraBold/SourGummy_800ExtraBold.ttf" "$FONT_CACHE/SourGummy-ExtraBold.ttf"
  cp "$tmp/package/LICENSE_FONT" "$FONT_CACHE/LICENSE_FONT"
  rm -rf "$tmp"
fi

# The brand icons come from their npm package, cached the same way; the build packs the ones whose
# licence lets us ship them (see cmake/pack_brand_icons.py). The version is pinned so that every
# build ships the same set.
BRAND_ICONS_VERSION=16.38.0
BRAND_ICON_CACHE="$ROOT/.cache/brand-icons"
if [[ ! -f "$BRAND_ICON_CACHE/$BRAND_ICONS_VERSION/data/simple-icons.json" ]]; then
  tmp="$(mktemp -d)"
  (cd "$tmp" && npm pack --silent "simple-icons@$BRAND_ICONS_VERSION" >/dev/null && tar xzf ./*.tgz)
  mkdir -p "$BRAND_ICON_CACHE/$BRAND_ICONS_VERSION"
  cp -r "$tmp/package/data" "$tmp/package/icons" "$tmp/package/LICENSE.md" \
    "$BRAND_ICON_CACHE/$BRAND_ICONS_VERSION/"
  rm -rf "$tmp"
fi

cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLIX_FONT_CACHE="$FONT_CACHE" \
  -DVORLIX_BRAND_ICONS="$BRAND_ICON_CACHE/$BRAND_ICONS_VERSION" "$@" >/dev/null
cmake --build "$BUILD_DIR" -j"${VORLIX_JOBS:-$(nproc)}"
