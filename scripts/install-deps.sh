#!/usr/bin/env bash
# Installs the Debian packages the console needs to build, run and test.
# Users, developers and CI all go through this one list.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev libgl-dev
  qt6-tools-dev qt6-l10n-tools qt6-tools-dev-tools
  clang libfuzzer-14-dev libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-arphic-uming
  xvfb xauth
  mbpoll
  ser2net
  mosquitto mosquitto-clients libmosquitto-dev libtomlplusplus-dev openssl
  qt6-translations-l10n
  poppler-utils
  at-spi2-core python3-pyatspi dbus-x11
  dpkg-dev file desktop-file-utils lintian
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
