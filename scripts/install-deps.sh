#!/usr/bin/env bash
# Installs the Debian packages the program and its tests need. Only packages
# that are missing are installed, so a second run costs one dpkg query.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5serialport5-dev libqt5svg5-dev libqt5sql5-mysql
  libqwt-qt5-dev libmbedtls-dev zlib1g-dev qt5keychain-dev libsecret-1-0
  mariadb-server mariadb-client libmariadb-dev openssl xvfb xauth x11-apps xdotool imagemagick fonts-dejavu-core
  clang libclang-rt-14-dev
  tzdata python3-pandas locales
)

# The tests read and write numbers under a decimal-comma system locale.
LOCALES=(de_DE)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
missing_locales=()
for l in "${LOCALES[@]}"; do
  locale -a 2>/dev/null | grep -qix "$l\.utf-\?8" || missing_locales+=("$l")
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_locales[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]} ${missing_locales[*]}" >&2; exit 1; }
  SUDO="sudo"
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
for l in "${missing_locales[@]}"; do
  echo "Generating locale: $l.UTF-8"
  $SUDO localedef -i "$l" -f UTF-8 "$l.UTF-8"
done
