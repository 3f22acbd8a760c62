#!/usr/bin/env bash
# Installs the Debian 12 packages that building, the demo and the tests need.
# Idempotent: packages already present are skipped, so a second run is quick.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  # the sanitizer builds of ./run.sh test (AddressSanitizer, UBSan; ThreadSanitizer)
  libasan8 libubsan1 libtsan2
  qt6-base-dev qt6-base-dev-tools libqt6sql6-mysql libqt6sql6-sqlite libmariadb-dev libsqlite3-dev
  qt6-webengine-dev qt6-webengine-dev-tools qt6-httpserver-dev qt6-websockets-dev
  qt6-translations-l10n
  # the campaign results window's bar chart
  qt6-charts-dev
  libgl-dev libvulkan-dev libxkbcommon-dev
  libsodium-dev
  libcurl4-openssl-dev libssl-dev
  openssl
  mariadb-server mariadb-client
  dbus dbus-daemon
  # a real Secret Service for the tests of the password key in the session's keyring
  gnome-keyring
  xauth
  # the icon's PNG sizes; checking the Debian packages (scripts/check-packages.sh)
  librsvg2-bin lintian appstream desktop-file-utils
  # scripts/screenshots.sh and bench/window-stall: a virtual X server and window manager,
  # driving the windows (xdotool; XTest from Python), taking their pictures, reading what the
  # windows show (the accessibility bus, from Python)
  xvfb openbox xdotool imagemagick at-spi2-core gir1.2-atspi-2.0 python3-gi libxtst6
  # tests/app/under-window-manager.sh: a test under a real window manager (xprop sees it up)
  x11-utils
  # Time zones by name: the sending-hours tests cross daylight-saving changes in fixed zones.
  tzdata
  # Real reverse proxies in front of the gateway simulator for the proxy tests (nginx, and
  # HAProxy with its retries of requests); a compiler cache so that several build folders
  # cost little.
  nginx-light haproxy ccache
  # systemd-analyze security rates the example systemd units (tests/install)
  systemd
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  # The server package would start a system-wide MariaDB; we never use one, so keep it from starting.
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee /usr/sbin/policy-rc.d >/dev/null
    "${sudo_cmd[@]}" chmod +x /usr/sbin/policy-rc.d
    trap '"${sudo_cmd[@]}" rm -f /usr/sbin/policy-rc.d' EXIT
  fi
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
