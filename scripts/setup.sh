#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test the editor.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-14 libclang-rt-14-dev clang-format-14
  qt6-base-dev qt6-qpa-plugins libqt6test6
  libmpv-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libass-dev libfontconfig-dev fonts-ipafont-mincho fonts-ipafont-gothic fonts-dejavu-core lintian libuchardet-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg xvfb xauth x11-utils xdotool openbox imagemagick python3 python3-srt weston qt6-wayland
  qt6-translations-l10n desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
