#!/usr/bin/env bash
# Kestrova's two set-up commands for a fresh Debian 12 machine (see README.md):
#   ./run.sh demo   install what is missing, build the program, the CLI and the simulator
#                   (not the tests), start a private MariaDB with the demo company and the
#                   gateway simulator on loopback, and run the program on them
#   ./run.sh test   install what is missing, check the formatting, build with warnings as
#                   errors and run the whole test suite with ctest; build the Debian packages
#                   and check them (scripts/check-packages.sh); then build everything again
#                   with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), the
#                   windows included, and run the suite once more; last, the tests that run
#                   threads with ThreadSanitizer (scripts/tsan-tests.sh, build-tsan/)
set -euo pipefail

root=$(cd "$(dirname "$0")" && pwd)
build="$root/build"
demo="$root/.demo"

# Configures build folder $1 with the CMake options that follow.
configure() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# Builds everything in folder $1 (tests included), with the CMake options that follow.
build_all() {
  configure "$@"
  cmake --build "$1" --parallel "$(nproc)"
}

# Builds in folder $1 only what the demo runs: the program, the CLI and the simulator (the
# tests, a few minutes of compiling, wait for ./run.sh test).
build_demo() {
  configure "$1"
  cmake --build "$1" --parallel "$(nproc)" --target kestrova kestrova-cli kestrova-gateway-sim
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

# The demo's database server and gateway simulator (start_demo_db, start_gateway,
# write_demo_ini, stop_demo), shared with scripts/screenshots.sh.
demo_ini="$build/bin/ERP.INI"
# shellcheck source=scripts/demo-env.sh
. "$root/scripts/demo-env.sh"

case "${1:-}" in
demo)
  "$root/scripts/install-deps.sh"
  build_demo "$build"
  mkdir -p "$demo"
  trap stop_demo EXIT
  start_demo_db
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
  build_all "$root/build-asan" -DKESTROVA_WERROR=ON -DKESTROVA_SANITIZE=ON
  run_tests "$root/build-asan"
  "$root/scripts/tsan-tests.sh" "$root/build-tsan"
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
