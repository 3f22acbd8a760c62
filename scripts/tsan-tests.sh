#!/usr/bin/env bash
# Builds the tests that run threads with ThreadSanitizer and runs them; any report fails.
#   scripts/tsan-tests.sh [BUILD_DIR]      (default: build-tsan/)
# The threads: the database connection's own thread (tst_dbthread, tst_dbinterrupt), the
# dispatch beside a frozen or slow database (tst_frozenpause, tst_delivery), and the windows'
# runs and calls on their worker threads (DispatchThread, MainWindowSink, WindowCalls with the
# connection on its own thread: the main window's tests, the settings and campaign windows').
# Only these and what they need are built. The browser
# tests stay out: Chromium is not built with the sanitizer and runs threads of its own.
# Qt and the libraries under it are not built with it: tests/sanitizer/tsan.supp leaves aside
# what happens inside them alone (cmake/KestrovaOptions.cmake passes it in TSAN_OPTIONS).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tsan}
tests=(tst_dbthread tst_dbinterrupt tst_frozenpause tst_delivery tst_mainwindow
  tst_windowsession tst_servicecontrol tst_previewwindow tst_windowcalls tst_onecount
  tst_settings_login tst_settings_tab tst_settings_campaigns tst_settings_connection
  tst_settings_slow tst_campaign_results tst_campaignwindows)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_WERROR=ON \
  -DKESTROVA_TSAN=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "${tests[@]}" kestrova-cli

"$root/scripts/mariadb-private.sh" stop "$build/test-mariadb" >/dev/null 2>&1 || true
rm -rf "$build/test-mariadb" "$build/test-data"
# tst_campaignwindows runs three times (two screens, and under a window manager).
pattern="^($(
  IFS='|'
  echo "${tests[*]}"
))(_.*)?\$"
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" \
  --timeout 120 -R "$pattern")
