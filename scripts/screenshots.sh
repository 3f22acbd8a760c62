#!/usr/bin/env bash
# Takes the pictures in docs/screenshots/ from the real program, after the build:
#   scripts/screenshots.sh        (needs build/bin/kestrova and build/bin/kestrova-gateway-sim)
#
# How it works. The demo's database server and gateway simulator start as in ./run.sh demo
# (the same functions, scripts/demo-env.sh), but with a state folder of their own, made fresh
# on each run: a new demo database, so every run shows the same campaign from its start, and
# neither .demo/ nor build/bin/ERP.INI is touched.
#
# A neutral folder. Everything the program sees lives in /tmp/kestrova-demo/, as on an office
# computer: a copy of the program in bin/, a home folder of its own (home/, also its working
# folder) with the demo's ERP.INI in home/.config/kestrova/, and an environment with nothing
# of this machine's. No path of the build machine can reach a window; the script checks it:
# after each step it reads every text the program's windows show (titles, labels, boxes, the
# log, grid cells), as a screen reader does (AT-SPI, scripts/screenshots-a11y.py), and stops
# when one names the project's folder.
#
# It runs on a virtual X server (Xvfb) with a small window manager (openbox, which closes a
# window on Alt+F4 as a desktop does), on a D-Bus session bus of its own with the
# accessibility bus. xdotool drives it as a user would: clicks at the buttons' places in the
# main window (its layout has fixed design coordinates, below the menu bar), menu items
# chosen by their text (their place read through AT-SPI), keys in the login/settings window
# (Tab, Ctrl+Tab between tabs, the context-menu key on the campaign grid) and in the browser.
# ImageMagick's import takes each window's picture, found by its title with xdotool search.
# The steps follow the README's quick start:
#   1. Menu > Configuração, user and password typed     -> settings-login.png
#   2. Login; the Configurações tab                      -> settings-config.png
#   3. the Campanhas tab, campaign 3 chosen              -> settings-campaigns.png
#   4. Menu > Prévia da campanha, when the menu has it   -> preview.png
#   5. Iniciar serviço: the gateway's connect page       -> browser.png
#   6. Conectar, close; Iniciar disparo, a few sends     -> main-window.png
#   7. Parar serviço; Menu > Resultados da campanha, when the menu has it -> results.png
# Slow (a minute or so) and not part of the test run. Pictures are written only when every
# step worked.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
shots="$root/docs/screenshots"
work=/tmp/kestrova-demo
home="$work/home"
demo="$work/demo"
demo_ini="$home/.config/kestrova/ERP.INI"
a11y=(/usr/bin/python3 "$root/scripts/screenshots-a11y.py")
# What no window may show: the project's folder, and the folder that holds it.
machine_paths=(-e "$root")
[ "$(dirname "$root")" = / ] || machine_paths+=(-e "$(dirname "$root")/")
# shellcheck source=scripts/demo-env.sh
. "$root/scripts/demo-env.sh"
# shellcheck source=scripts/desktop-session.sh
. "$root/scripts/desktop-session.sh"

# The main window's client area at its design size (the menu bar comes on top of it).
main_design_height=454

# The whole script runs on a session bus of its own, where the accessibility bus starts.
if [ -z "${KESTROVA_SCREENSHOTS_BUS:-}" ]; then
  exec env KESTROVA_SCREENSHOTS_BUS=1 dbus-run-session -- "$0" "$@"
fi

check_desktop_tools import
for program in kestrova kestrova-gateway-sim; do
  [ -x "$build/bin/$program" ] || {
    echo "Falta $build/bin/$program: compile antes (./run.sh demo ou cmake --build build)." >&2
    exit 1
  }
done

say() { echo "screenshots: $*"; }
die() {
  echo "screenshots: $*" >&2
  [ -s "$work/kestrova.log" ] && tail -n 20 "$work/kestrova.log" >&2
  exit 1
}

app_pid=
cleanup() {
  set +e
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
  fi
  stop_demo >/dev/null 2>&1
  stop_desktop
}
trap cleanup EXIT

rm -rf "$work"
mkdir -p "$work/bin" "$home/.config/kestrova" "$work/runtime" "$work/shots" "$demo"
chmod 700 "$work/runtime" "$home" "$home/.config" "$home/.config/kestrova"
cp "$build/bin/kestrova" "$work/bin/"

start_desktop || die "o ambiente gráfico não iniciou"

start_demo_db
start_gateway
write_demo_ini
chmod 600 "$demo_ini"

start_program

# The id of the visible window whose title matches $1, waiting up to $2 seconds (20).
wait_window() {
  local id
  for _ in $(seq 1 $((${2:-20} * 5))); do
    kill -0 "$app_pid" 2>/dev/null || die "o programa terminou antes da hora"
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.2
  done
  die "a janela '$1' não apareceu"
}

# Waits until no visible window's title matches $1.
wait_gone() {
  for _ in $(seq 1 100); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  die "a janela '$1' não fechou"
}

# A message box (title "Kestrova") where none is expected means a step went wrong.
no_message_box() {
  xdotool search --onlyvisible --name '^Kestrova$' >/dev/null 2>&1 &&
    die "apareceu uma mensagem inesperada ($1)"
  return 0
}

# The picture of window $1 as $2.png.
shoot() {
  import -window "$1" -strip "$work/shots/$2.png"
  say "$2.png"
}

# A click in window $1 at ($2, $3), the window's own coordinates.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# Every text the windows show, read as a screen reader does, must be free of this machine's
# paths ($1 names the step).
# The texts of each step are kept in $work/texts/.
check_texts() {
  local texts="$work/texts/$1.txt"
  mkdir -p "$work/texts"
  "${a11y[@]}" texts >"$texts" || die "não consegui ler os textos das janelas ($1)"
  [ -s "$texts" ] || die "as janelas não mostram texto algum ($1)"
  if grep -F "${machine_paths[@]}" "$texts" >&2; then
    die "uma janela mostra um caminho desta máquina ($1; acima)"
  fi
}

# Opens the main window's Menu and chooses the item $1. False, with the menu closed again,
# when the menu has no such item.
choose_menu_item() {
  local place
  click "$main" 20 $((menu_height / 2))
  sleep 0.5
  if ! place=$("${a11y[@]}" item "$1"); then
    xdotool key Escape
    sleep 0.3
    return 1
  fi
  # shellcheck disable=SC2086 # "X Y"
  xdotool mousemove $place click 1
}

main=$(wait_window '^Chatbot TAVORIN' 60)
sleep 1
read -r main_height < <(xdotool getwindowgeometry "$main" | sed -n 's/.*Geometry: [0-9]*x//p')
menu_height=$((main_height - main_design_height))

# 1. Menu > Configuração; the login tab with the demo's user and password.
choose_menu_item 'Configuração' || die "o menu não tem Configuração"
settings=$(wait_window '^Login / Configura')
sleep 1
check_texts login
xdotool type --delay 40 demo
xdotool key Tab
xdotool type --delay 40 demo
sleep 0.3
shoot "$settings" settings-login

# 2. Login (the button after the password box); the window turns to Campanhas.
xdotool key Tab space
sleep 2
no_message_box "login"
xdotool key ctrl+shift+Tab
sleep 1.5
check_texts configuracoes
shoot "$settings" settings-config

# 3. Back to Campanhas; the focus is on the filter, the grid is next. The second row is
# campaign 3 (the first, campaign 4, is paused). Its context menu chooses it, and the box
# "Campanha: 3" that confirms it is closed with Enter.
xdotool key ctrl+Tab
sleep 1
xdotool key Tab Down
sleep 0.5
shoot "$settings" settings-campaigns
xdotool key Menu
sleep 0.5
xdotool key Down Return
wait_window '^Kestrova$' >/dev/null
xdotool key Return
wait_gone '^Login / Configura'

# 4. Menu > Prévia da campanha, where the program has it: the campaign's first messages.
if choose_menu_item 'Prévia da campanha'; then
  preview=$(wait_window '^Prévia da campanha' 30)
  sleep 2
  check_texts previa
  shoot "$preview" preview
  xdotool windowactivate --sync "$preview" key alt+F4
  wait_gone '^Prévia da campanha'
else
  say "o menu não tem 'Prévia da campanha': sem preview.png"
fi

# 5. Iniciar serviço (design place 8,8 113x22): the gateway's connect page in the browser.
click "$main" 64 $((menu_height + 19))
browser=$(wait_window '^Conectar' 60)
sleep 3
check_texts conexao
shoot "$browser" browser

# 6. Conectar: a click on the page gives it the focus, Tab reaches the button. Then the
# browser closes and the main window, ON LINE, starts the dispatch (design place 161,9
# 177x27) of campaign 3; a few sends later, its picture.
click "$browser" 600 500
xdotool key Tab Return
sleep 2
xdotool windowactivate --sync "$browser" key alt+F4
wait_gone '^Conectar'
sleep 1
click "$main" 249 $((menu_height + 22))
sleep 1
no_message_box "disparo"
sleep 11
check_texts disparo
shoot "$main" main-window
# Parar serviço (design place 428,9 93x26) pauses the dispatch before the program ends.
click "$main" 474 $((menu_height + 22))
sleep 2
# It says "Pausando campanha...." in a box of its own: confirm it.
if box=$(xdotool search --onlyvisible --name '^Kestrova$' 2>/dev/null | head -n 1) && [ -n "$box" ]; then
  xdotool windowactivate --sync "$box" key Return
  sleep 1
fi

# 7. Menu > Resultados da campanha, where the program has it: what the run has done so far.
if choose_menu_item 'Resultados da campanha'; then
  results=$(wait_window '^Resultados da campanha' 30)
  sleep 2
  check_texts resultados
  shoot "$results" results
  xdotool windowactivate --sync "$results" key alt+F4
  wait_gone '^Resultados da campanha'
else
  say "o menu não tem 'Resultados da campanha': sem results.png"
fi

mkdir -p "$shots"
cp "$work"/shots/*.png "$shots/"
say "fotos gravadas em $shots"
