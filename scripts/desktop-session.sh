# shellcheck shell=bash disable=SC2154 # work is set by the sourcing script
# Sourced by scripts/screenshots.sh and bench/window-stall/run.sh: a virtual X screen (Xvfb)
# with a small window manager (openbox, which closes a window on Alt+F4 as a desktop does) and
# the accessibility bus, where the program's windows are driven as a user drives them and read
# as a screen reader reads them.
# The sourcing script runs on a D-Bus session bus of its own (dbus-run-session) and sets
#   work   a folder for the display number and the three programs' logs
# check_desktop_tools fails, saying what is missing, when a tool is not installed;
# start_desktop exports DISPLAY; start_program starts the program in it; stop_desktop ends the
# three.

desktop_pids=()

check_desktop_tools() {
  local tool
  for tool in Xvfb openbox xdotool dbus-run-session /usr/libexec/at-spi-bus-launcher "$@"; do
    command -v "$tool" >/dev/null || {
      echo "Falta $tool: rode scripts/install-deps.sh." >&2
      return 1
    }
  done
  /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null || {
    echo "Falta o Atspi do Python (gir1.2-atspi-2.0): rode scripts/install-deps.sh." >&2
    return 1
  }
}

# The virtual screen on the first free display number, the window manager, the accessibility
# bus.
start_desktop() {
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  desktop_pids+=($!)
  for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || {
    echo "O Xvfb não iniciou (veja $work/xvfb.log)." >&2
    return 1
  }
  DISPLAY=":$(cat "$work/display")"
  export DISPLAY
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  desktop_pids+=($!)
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/at-spi.log" 2>&1 &
  desktop_pids+=($!)
}

# Starts $work/bin/kestrova in the folder $home (both set by the sourcing script) with only what
# a desktop session gives a program, all of it neutral; its output goes to $work/kestrova.log,
# its process id to app_pid.
start_program() {
  (cd "$home" && exec env -i PATH=/usr/bin:/bin HOME="$home" USER=usuario LOGNAME=usuario \
    LANG=pt_BR.UTF-8 LC_ALL=C.UTF-8 DISPLAY="$DISPLAY" \
    DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$work/runtime" \
    "$work/bin/kestrova" >"$work/kestrova.log" 2>&1) &
  app_pid=$!
}

stop_desktop() {
  local index
  for ((index = ${#desktop_pids[@]} - 1; index >= 0; index--)); do
    kill "${desktop_pids[index]}" 2>/dev/null && wait "${desktop_pids[index]}" 2>/dev/null
  done
  desktop_pids=()
  return 0
}
