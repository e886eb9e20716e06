#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Zorbin needs.
# Idempotent: prints nothing and installs nothing when all are present.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libavcodec-dev libavformat-dev libavfilter-dev libavutil-dev
    libswscale-dev libswresample-dev libavdevice-dev
    libsdl2-dev libpugixml-dev libsimpleini-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    ffmpeg xvfb xauth fonts-dejavu-core clang-format
    dbus dbus-x11 at-spi2-core python3-pyatspi xdotool qt6-wayland weston
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
