#!/usr/bin/env bash
# Kestrova's two set-up commands for a fresh Debian 12 machine (see README.md):
#   ./run.sh demo   install what is missing, build, start a private MariaDB with the demo
#                   company on loopback and run the program on it
#   ./run.sh test   install what is missing, build and run the whole test suite with ctest
set -euo pipefail

root=$(cd "$(dirname "$0")" && pwd)
build="$root/build"
demo="$root/.demo"

build_all() {
  "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --parallel "$(nproc)"
}

write_demo_ini() {
  local ini="$build/bin/ERP.INI" port
  port=$(cat "$demo/mariadb/port")
  if [ -f "$ini" ]; then
    echo "Mantendo $ini (já existe)."
    return
  fi
  cat >"$ini" <<INI
[TORMEZA]
HOST=127.0.0.1
PORT=$port
DATABASE=kestrova_demo
USER=kestrova
PASSWORD=kestrova
INI
  echo "ERP.INI de demonstração gravado em $ini."
}

case "${1:-}" in
demo)
  build_all
  mkdir -p "$demo"
  "$root/scripts/mariadb-private.sh" start "$demo/mariadb"
  trap '"$root/scripts/mariadb-private.sh" stop "$demo/mariadb"' EXIT
  if ! "$root/scripts/mariadb-private.sh" sql "$demo/mariadb" -e 'use kestrova_demo' 2>/dev/null; then
    {
      echo 'CREATE DATABASE kestrova_demo CHARACTER SET utf8mb4; USE kestrova_demo;'
      cat "$root/db/schema.sql" "$root/db/demo.sql"
    } | "$root/scripts/mariadb-private.sh" sql "$demo/mariadb"
    echo "Banco de demonstração criado (empresa demo / senha demo)."
  fi
  write_demo_ini
  "$build/bin/kestrova"
  ;;
test)
  build_all
  cd "$build"
  # A test run starts from a clean private server; the fixture makes a new one.
  "$root/scripts/mariadb-private.sh" stop "$build/test-mariadb" >/dev/null 2>&1 || true
  rm -rf "$build/test-mariadb"
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 600
  ;;
*)
  echo "uso: $0 demo|test" >&2
  exit 2
  ;;
esac
