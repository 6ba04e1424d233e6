#!/usr/bin/env bash
# Installs everything the client, its tests and its benchmarks need on Debian 12.
# Safe to run again: packages already present and assets already fetched are kept.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates curl
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools qt6-svg-dev
  qt6-base-private-dev qt6-declarative-private-dev
  qt6-tools-dev qt6-l10n-tools libqt6sql6-sqlite libqt6opengl6-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtquick-shapes qml6-module-qtquick-dialogs qml6-module-qtqml
  qml6-module-qt5compat-graphicaleffects qt6-5compat-dev libqt6svg6 qt6-image-formats-plugins
  qcoro-qt6-dev libsimdjson-dev nlohmann-json3-dev qtkeychain-qt6-dev libglib2.0-dev
  libmpv-dev libcpp-httplib-dev libssl-dev libcurl4-openssl-dev zlib1g-dev ffmpeg
  libbenchmark-dev libgtest-dev clang libclang-rt-14-dev clang-format
  gnome-keyring libsecret-tools dbus dbus-x11 at-spi2-core python3-pyatspi
  xvfb xauth x11-utils xdotool imagemagick libgl1-mesa-dri libegl-mesa0 mesa-utils
  xdg-utils desktop-file-utils shared-mime-info lintian appstream file
  iproute2 util-linux tinyproxy-bin
  )
# npm comes with the machine's Node.js; Debian's own packages only where there is none.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
# The benchmark scripts run on Python 3: Debian's, unless the machine has one.
command -v python3 >/dev/null 2>&1 || packages+=(python3)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Front-end assets (typeface, flags, icons) come from npm packages, pinned in assets/package.json.
"$here/scripts/fetch-assets.sh"
