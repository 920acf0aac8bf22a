#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the GUI tests need.
# Skips apt entirely when everything is already present, so a second run is fast.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ gcc ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libhdf5-dev libaec-dev hdf5-tools
  qtbase5-dev libqt5charts5-dev libqt5opengl5-dev libqt5xml5
  libvtk9-dev libvtk9-qt-dev
  xvfb xauth xdotool
  libgl1-mesa-dri libglx-mesa0 fonts-dejavu-core fonts-wqy-microhei
  python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
