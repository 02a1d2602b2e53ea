#!/usr/bin/env bash
# Installs what building, running and testing the editor need on Debian 12 (run as root).
set -euo pipefail
pkgs=(
  cmake ninja-build g++ pkg-config libxcb1-dev
  qt6-base-dev qt6-svg-dev qt6-multimedia-dev qt6-qpa-plugins libqt6svg6
  libpugixml-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core
  pulseaudio pulseaudio-utils espeak-ng sox
  clang libclang-rt-14-dev valgrind
  dpkg-dev desktop-file-utils libxml2-utils shared-mime-info libglib2.0-bin procps
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}; run this as root to install them." >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
