#!/usr/bin/env bash
# How long the main window stops answering while the database is 100 ms away:
#   bench/window-stall/run.sh [PROGRAM [TABLE.md]]
# PROGRAM is the kestrova binary to measure (default build/bin/kestrova; the gateway simulator
# is taken from its folder, else from build/bin). The table goes to stdout and to TABLE.md
# (default: window-stall.md in the work folder, whose path is printed).
#
# Everything runs on loopback in a fresh folder under /tmp: a private MariaDB with the demo
# company, made into a campaign of 20 pending contacts at 1 s between messages; the delay
# proxy (tools/delay-proxy, 50 ms each way) in front of it; the gateway simulator with the
# demo's number connected; an ERP.INI in a home folder of its own that points the program at
# the proxy and the simulator; the program on a virtual X screen with the accessibility bus
# (scripts/desktop-session.sh). window_stall.py then drives the program as a user would and
# measures its window's stalls with a probe on the accessibility bus (see there). About two
# minutes; not part of the test run. The work folder keeps the logs, probe.txt and phases.json.
# KESTROVA_STALL_DELAY_MS=N sets the proxy's delay each way (50); KESTROVA_STALL_HOLD=1 starts
# everything but the driver and waits, for working on the driver (environment in WORK/env).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
program=$(realpath "${1:-$root/build/bin/kestrova}")
table=${2:-}
delay_ms=${KESTROVA_STALL_DELAY_MS:-50}
[ -z "$table" ] || table=$(realpath "$table")

# The whole benchmark runs on a session bus of its own, where the accessibility bus starts.
if [ -z "${KESTROVA_STALL_BUS:-}" ]; then
  exec env KESTROVA_STALL_BUS=1 dbus-run-session -- "$0" "$program" "$table"
fi

# shellcheck source=scripts/desktop-session.sh
. "$root/scripts/desktop-session.sh"
check_desktop_tools mariadb
sim=$(dirname "$program")/kestrova-gateway-sim
[ -x "$sim" ] || sim=$root/build/bin/kestrova-gateway-sim
for binary in "$program" "$sim"; do
  [ -x "$binary" ] || {
    echo "Falta $binary: compile antes (cmake --build build --target kestrova kestrova-gateway-sim)." >&2
    exit 1
  }
done

work=$(mktemp -d /tmp/kestrova-window-stall.XXXXXX)
home=$work/home
db=$work/mariadb
[ -n "$table" ] || table=$work/window-stall.md
mkdir -p "$work/bin" "$home/.config/kestrova" "$work/runtime"
chmod 700 "$work/runtime" "$home" "$home/.config" "$home/.config/kestrova"
# A copy, so that no ERP.INI beside the build's binary is read.
cp "$program" "$work/bin/kestrova"

pids=()
cleanup() {
  set +e
  local index
  for ((index = ${#pids[@]} - 1; index >= 0; index--)); do
    kill "${pids[index]}" 2>/dev/null && wait "${pids[index]}" 2>/dev/null
  done
  "$root/scripts/mariadb-private.sh" stop "$db" >/dev/null 2>&1
  rm -rf "$db" # the logs and the table stay
  stop_desktop
  return 0
}
trap cleanup EXIT

# Waits until file $1 has a line, while process $2 runs.
wait_line() {
  for _ in $(seq 1 100); do
    [ -s "$1" ] && return 0
    kill -0 "$2" 2>/dev/null || break
    sleep 0.1
  done
  echo "window-stall: $1 ficou vazio" >&2
  return 1
}

# The demo company; its campaign 3 reaches 20 active contacts, all pending, one message a
# second and no batch pause; the other campaigns go, so that the list holds only this one.
"$root/scripts/mariadb-private.sh" start "$db" >/dev/null
{
  echo 'CREATE DATABASE kestrova_demo CHARACTER SET utf8mb4; USE kestrova_demo;'
  cat "$root/db/schema.sql" "$root/db/demo.sql"
  cat <<'SQL'
UPDATE cliente SET disparos_tempo = 1, disparos_quebra = 0, disparos_tempo_quebra = 0;
DELETE FROM whatsap_disparo WHERE campanha <> 3;
DELETE FROM whatsap_disparo_contatos WHERE disparo NOT IN (2, 3);
UPDATE whatsap_contatos
  SET ativo = 'S', whatsapp = 'S', telefone = CONCAT('(11) 9', LPAD(codigo, 4, '0'), '-0000');
UPDATE whatsap_disparo_contatos SET enviado = 'N', data = NULL, hora = NULL;
SQL
} | "$root/scripts/mariadb-private.sh" sql "$db"

/usr/bin/python3 "$root/tools/delay-proxy/delay-proxy.py" --target "127.0.0.1:$(cat "$db/port")" \
  --delay-ms "$delay_ms" >"$work/proxy.port" 2>"$work/proxy.log" &
proxy_pid=$!
pids+=("$proxy_pid")
wait_line "$work/proxy.port" "$proxy_pid"

token=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
"$sim" --token "$token" --connected 12.345.678/0001-90 \
  --request-log "$work/gateway-requests.jsonl" >"$work/gateway.url" 2>"$work/gateway.log" &
pids+=($!)
wait_line "$work/gateway.url" "${pids[-1]}"

cat >"$home/.config/kestrova/ERP.INI" <<INI
[TORMEZA]
HOST=127.0.0.1
PORT=$(cat "$work/proxy.port")
DATABASE=kestrova_demo
USER=kestrova
PASSWORD=kestrova
SSL_MODE=DISABLED
GATEWAY_URL=$(head -n 1 "$work/gateway.url")
GATEWAY_TOKEN=$token
INI
chmod 600 "$home/.config/kestrova/ERP.INI"

start_desktop
start_program
pids+=("$app_pid")

echo "window-stall: $program, banco a ${delay_ms} ms (cada sentido), pasta $work" >&2
if [ -n "${KESTROVA_STALL_HOLD:-}" ]; then
  # For working on the driver: the set-up stays up, its environment in $work/env.
  declare -p DISPLAY DBUS_SESSION_BUS_ADDRESS work db proxy_pid app_pid >"$work/env"
  echo "window-stall: ambiente em $work/env; Ctrl+C encerra" >&2
  wait "$app_pid" || true
  exit 0
fi
/usr/bin/python3 "$root/bench/window-stall/window_stall.py" --work "$work" \
  --proxy-pid "$proxy_pid" --app-pid "$app_pid" --db-sql "$root/scripts/mariadb-private.sh sql $db" \
  --title "$program" --delay-ms "$delay_ms" | tee "$table"
echo "window-stall: tabela em $table" >&2
