#!/usr/bin/env bash
# Kestrova's two set-up commands for a fresh Debian 12 machine (see README.md):
#   ./run.sh demo   install what is missing, build, start a private MariaDB with the demo
#                   company and the gateway simulator on loopback, and run the program on them
#   ./run.sh test   install what is missing, check the formatting, build with warnings as
#                   errors and run the whole test suite with ctest; build the Debian packages
#                   and check them (scripts/check-packages.sh); then build the core, the CLI and
#                   their tests again with AddressSanitizer and UndefinedBehaviorSanitizer
#                   (build-asan/) and run those tests once more
set -euo pipefail

root=$(cd "$(dirname "$0")" && pwd)
build="$root/build"
demo="$root/.demo"

# Builds everything in folder $1, with the CMake options that follow.
build_all() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)"
}

# The whole test suite of build folder $1, on a private database server of its own that
# starts clean.
run_tests() {
  local dir=$1
  "$root/scripts/mariadb-private.sh" stop "$dir/test-mariadb" >/dev/null 2>&1 || true
  rm -rf "$dir/test-mariadb" "$dir/test-data"
  (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" \
    --timeout 60)
}

# The local gateway simulator, on the port it had last time when that one is free.
start_gateway() {
  local port token
  [ -s "$demo/gateway.token" ] || od -An -N16 -tx1 /dev/urandom | tr -d ' \n' >"$demo/gateway.token"
  token=$(cat "$demo/gateway.token")
  port=$(cat "$demo/gateway.port" 2>/dev/null || echo 0)
  for try in "$port" 0; do
    rm -f "$demo/gateway.url"
    "$build/bin/kestrova-gateway-sim" --port "$try" --token "$token" --no-whatsapp 2132224455 \
      --delay-ms 300 --request-log "$demo/gateway-requests.jsonl" >"$demo/gateway.url" \
      2>"$demo/gateway.log" &
    gateway_pid=$!
    for _ in $(seq 1 100); do
      [ -s "$demo/gateway.url" ] && break
      kill -0 "$gateway_pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -s "$demo/gateway.url" ]; then
      sed -E 's|.*:([0-9]+)$|\1|' "$demo/gateway.url" >"$demo/gateway.port"
      return 0
    fi
  done
  echo "O simulador do gateway não iniciou:" >&2
  cat "$demo/gateway.log" >&2
  return 1
}

# ERP.INI beside the program, pointing at the demo database and gateway. An ERP.INI that is
# already there is kept; only the demo's own addresses in it follow the servers' ports.
write_demo_ini() {
  local ini="$build/bin/ERP.INI" url
  url=$(head -n 1 "$demo/gateway.url")
  if [ -f "$ini" ]; then
    sed -i -E "s|^GATEWAY_URL=http://127\.0\.0\.1:[0-9]+\r?$|GATEWAY_URL=$url|" "$ini"
    if grep -q '^DATABASE=kestrova_demo' "$ini"; then
      sed -i -E "s|^PORT=[0-9]+\r?$|PORT=$(cat "$demo/mariadb/port")|" "$ini"
    fi
    echo "Mantendo $ini (já existe)."
    return
  fi
  cat >"$ini" <<INI
[TORMEZA]
HOST=127.0.0.1
PORT=$(cat "$demo/mariadb/port")
DATABASE=kestrova_demo
USER=kestrova
PASSWORD=kestrova
GATEWAY_URL=$url
GATEWAY_TOKEN=$(cat "$demo/gateway.token")
INI
  echo "ERP.INI de demonstração gravado em $ini."
}

stop_demo() {
  [ -n "${gateway_pid:-}" ] && kill "$gateway_pid" 2>/dev/null
  "$root/scripts/mariadb-private.sh" stop "$demo/mariadb"
}

case "${1:-}" in
demo)
  "$root/scripts/install-deps.sh"
  build_all "$build"
  mkdir -p "$demo"
  trap stop_demo EXIT
  "$root/scripts/mariadb-private.sh" start "$demo/mariadb"
  if ! "$root/scripts/mariadb-private.sh" sql "$demo/mariadb" -e 'use kestrova_demo' 2>/dev/null; then
    {
      echo 'CREATE DATABASE kestrova_demo CHARACTER SET utf8mb4; USE kestrova_demo;'
      cat "$root/db/schema.sql" "$root/db/demo.sql"
    } | "$root/scripts/mariadb-private.sh" sql "$demo/mariadb"
    echo "Banco de demonstração criado (empresa demo / senha demo)."
  fi
  start_gateway
  write_demo_ini
  "$build/bin/kestrova"
  ;;
test)
  "$root/scripts/install-deps.sh"
  # A formatting slip fails the run, but only after the tests have said what they have to say.
  format_ok=true
  "$root/scripts/check-format.sh" || format_ok=false
  build_all "$build" -DKESTROVA_WERROR=ON
  run_tests "$build"
  "$root/scripts/check-packages.sh" "$build"
  build_all "$root/build-asan" -DKESTROVA_WERROR=ON -DKESTROVA_GUI=OFF -DKESTROVA_SANITIZE=ON
  run_tests "$root/build-asan"
  $format_ok || {
    echo "Os testes passaram, mas a formatação não segue o .clang-format (veja acima)." >&2
    exit 1
  }
  ;;
*)
  echo "uso: $0 demo|test" >&2
  exit 2
  ;;
esac
