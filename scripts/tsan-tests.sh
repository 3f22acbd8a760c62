#!/usr/bin/env bash
# Builds the tests that run threads with ThreadSanitizer and runs them; any report fails.
#   scripts/tsan-tests.sh [BUILD_DIR]      (default: build-tsan/)
# The threads: the database connection's own thread (OwnThread: tst_dbthread,
# tst_dbinterrupt), the dispatch beside a frozen or slow database (tst_frozenpause,
# tst_delivery), and the main window's runs on their dispatch thread (DispatchThread,
# MainWindowSink: tst_windowsession, tst_servicecontrol, tst_onecount). Only these and what
# they need are built. Left out: the browser tests (Chromium runs threads of its own, not
# built with the sanitizer) and the window tests whose calls go to the connection's own
# thread (tst_mainwindow, tst_previewwindow, tst_windowcalls, the settings and campaign
# windows): there the GUI thread and the connection's thread share Qt's implicitly shared
# strings, whose reference counts inside Qt Core the sanitizer cannot see, and every such
# test reports them.
# Qt and the libraries under it are not built with it: tests/sanitizer/tsan.supp leaves aside
# what happens inside them alone (cmake/KestrovaOptions.cmake passes it in TSAN_OPTIONS).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tsan}
tests=(tst_dbthread tst_dbinterrupt tst_frozenpause tst_delivery tst_windowsession
  tst_servicecontrol tst_onecount)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_WERROR=ON \
  -DKESTROVA_TSAN=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "${tests[@]}" kestrova-cli

"$root/scripts/mariadb-private.sh" stop "$build/test-mariadb" >/dev/null 2>&1 || true
rm -rf "$build/test-mariadb" "$build/test-data"
pattern="^($(
  IFS='|'
  echo "${tests[*]}"
))\$"
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" \
  --timeout 120 -R "$pattern")
