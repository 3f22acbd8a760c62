#!/usr/bin/env bash
# A private MariaDB server on loopback, all of its files inside one folder:
#   mariadb-private.sh start DIR [OPTION...]
#                                    make (first time) and start the server; DIR/port holds its
#                                    port. Extra server options (--ssl-cert=..., --require-
#                                    secure-transport=ON) are kept in DIR/options for restarts.
#   mariadb-private.sh stop DIR      stop it and servers in DIR/*/ (no error when not running)
#   mariadb-private.sh restart DIR   stop and start on the same port (fails when it is taken)
#   mariadb-private.sh sql DIR       a root client on its socket (reads SQL from stdin)
# Never touches a system-wide server: --no-defaults, own data folder, socket and port.
# A user kestrova/kestrova with all rights is made for TCP clients on 127.0.0.1.
set -euo pipefail

cmd=${1:?usage: $0 start|stop|restart|sql DIR}
dir=$(mkdir -p "${2:?usage: $0 start|stop|restart|sql DIR}" && cd "$2" && pwd)
data="$dir/data"
sock="$dir/mysqld.sock"
pidf="$dir/mysqld.pid"
log="$dir/mysqld.log"
# Temporary tables of its own: servers sharing /tmp have collided on their names.
tmp="$dir/tmp"
user=$(id -un)

find_bin() { command -v "$1" 2>/dev/null || { [ -x "/usr/sbin/$1" ] && echo "/usr/sbin/$1"; } || true; }
mysqld_bin=$(find_bin mariadbd)
[ -n "$mysqld_bin" ] || mysqld_bin=$(find_bin mysqld)
[ -n "$mysqld_bin" ] || { echo "mariadbd not found: install mariadb-server" >&2; exit 1; }

# Extra server options: given to start, else those of the last start.
extra=()
if [ "$cmd" = start ] && [ $# -gt 2 ]; then
  extra=("${@:3}")
  printf '%s\n' "${extra[@]}" >"$dir/options"
elif [ -f "$dir/options" ]; then
  mapfile -t extra <"$dir/options"
fi

running() { [ -f "$pidf" ] && kill -0 "$(cat "$pidf")" 2>/dev/null; }

# Whether process $1 still runs. One that has ended but is not yet reaped (a zombie: the server
# was started in the background, so its parent is whatever adopted it, which may reap it only
# seconds later) has stopped.
alive() {
  local state=""
  kill -0 "$1" 2>/dev/null || return 1
  if read -r _ _ state _ <"/proc/$1/stat" 2>/dev/null; then [ "$state" != Z ]; fi
}

client() { mariadb --no-defaults --protocol=socket --socket="$sock" -uroot "$@"; }

start_on() {
  local port=$1
  rm -f "$sock"
  "$mysqld_bin" --no-defaults --user="$user" --datadir="$data" --socket="$sock" \
    --pid-file="$pidf" --log-error="$log" --bind-address=127.0.0.1 --port="$port" \
    --skip-name-resolve --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    --innodb-buffer-pool-size=32M --innodb-log-file-size=16M --skip-log-bin \
    --innodb-flush-log-at-trx-commit=2 --max-connections=200 --tmpdir="$tmp" "${extra[@]}" >/dev/null 2>&1 &
  local server=$!
  for _ in $(seq 1 300); do
    if client -e 'select 1' >/dev/null 2>&1; then
      echo "$port" >"$dir/port"
      return 0
    fi
    kill -0 "$server" 2>/dev/null || return 1 # gave up (port taken, bad data folder...)
    sleep 0.1
  done
  kill "$server" 2>/dev/null || true
  return 1
}

case "$cmd" in
start | start-same-port)
  if running; then exit 0; fi
  mkdir -p "$tmp"
  if [ ! -d "$data/mysql" ]; then
    rm -rf "$data"
    # A half-made data folder would be taken for a made one next time: remove it on failure.
    mariadb-install-db --no-defaults --user="$user" --datadir="$data" --tmpdir="$tmp" \
      --auth-root-authentication-method=socket --skip-test-db >"$dir/install.log" 2>&1 ||
      { cat "$dir/install.log" >&2; rm -rf "$data"; exit 1; }
    fresh=1
  fi
  # Reuse the port of the last start (a restart must keep it, clients hold it); when that
  # one is taken, or for a new server, pick a free one, retrying when taken.
  ok=0
  if [ -f "$dir/port" ] && start_on "$(cat "$dir/port")"; then ok=1; fi
  if [ "$ok" = 0 ] && [ "$cmd" = start ]; then
    for _ in $(seq 1 20); do
      if start_on $((20000 + RANDOM % 40000)); then ok=1; break; fi
    done
  fi
  [ "$ok" = 1 ] || { tail -n 20 "$log" >&2; exit 1; }
  if [ "${fresh:-0}" = 1 ]; then
    client <<'SQL'
CREATE USER IF NOT EXISTS 'kestrova'@'127.0.0.1' IDENTIFIED BY 'kestrova';
CREATE USER IF NOT EXISTS 'kestrova'@'localhost' IDENTIFIED BY 'kestrova';
GRANT ALL PRIVILEGES ON *.* TO 'kestrova'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO 'kestrova'@'localhost' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
  fi
  ;;
stop)
  # Servers that tests started beside this one (DIR/*/) go too.
  for nested in "$dir"/*/mysqld.pid; do
    [ -f "$nested" ] && "$0" stop "$(dirname "$nested")"
  done
  if running; then
    pid=$(cat "$pidf")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 300); do alive "$pid" || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$pidf"
  ;;
restart)
  "$0" stop "$dir"
  "$0" start-same-port "$dir"
  ;;
sql)
  client "${@:3}"
  ;;
*)
  echo "unknown command $cmd" >&2
  exit 2
  ;;
esac
