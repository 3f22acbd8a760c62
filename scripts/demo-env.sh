# Sourced by run.sh (demo) and scripts/screenshots.sh: the demo's private database server
# and local gateway simulator, and the ERP.INI that points the program at them.
# The sourcing script sets:
#   root      the project folder
#   build     the build folder (the programs are in $build/bin)
#   demo      the folder of the demo's state (database server, simulator's port and token)
#   demo_ini  the ERP.INI to write
# start_gateway sets gateway_pid; stop_demo stops both servers.

# The demo database server, with the demo company loaded the first time.
start_demo_db() {
  "$root/scripts/mariadb-private.sh" start "$demo/mariadb"
  if ! "$root/scripts/mariadb-private.sh" sql "$demo/mariadb" -e 'use kestrova_demo' 2>/dev/null; then
    {
      echo 'CREATE DATABASE kestrova_demo CHARACTER SET utf8mb4; USE kestrova_demo;'
      cat "$root/db/schema.sql" "$root/db/demo.sql"
    } | "$root/scripts/mariadb-private.sh" sql "$demo/mariadb"
    echo "Banco de demonstração criado (empresa demo / senha demo)."
  fi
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

# ERP.INI ($demo_ini), pointing at the demo database and gateway. An ERP.INI that is
# already there is kept; only the demo's own addresses in it follow the servers' ports.
write_demo_ini() {
  local ini=$demo_ini url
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
