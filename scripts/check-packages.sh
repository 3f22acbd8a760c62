#!/usr/bin/env bash
# Builds the Debian packages of a build folder with CPack and checks them; any fault fails.
#   scripts/check-packages.sh [BUILD_DIR]      (default: build/, which must be built already)
# Checks: the contents of each package (listed, and the files each must hold), the
# dependencies of kestrova-cli (no Qt Widgets, GUI or WebEngine), lintian (errors and warnings
# that the packages' own overrides do not cover), the desktop entry (desktop-file-validate)
# and the AppStream metainfo (appstreamcli validate, offline), as shipped in the package, and
# the packaged kestrova-cli run from an unpacked copy. The packages are left in
# BUILD_DIR/packages/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out="$build/packages"
failed=0
shopt -s nullglob

fail() {
  echo "check-packages: $*" >&2
  failed=1
}

gui=$(sed -n 's/^KESTROVA_GUI:BOOL=//p' "$build/CMakeCache.txt")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

rm -rf "$out"
echo "== cpack -G DEB ($build)"
if ! (cd "$build" && cpack -G DEB -B "$out" >"$build/cpack.log" 2>&1); then
  cat "$build/cpack.log" >&2
  echo "check-packages: cpack failed" >&2
  exit 1
fi

packages=(kestrova-cli)
[ "$gui" = ON ] && packages+=(kestrova)

# Files each package must hold (paths as dpkg-deb -c lists them).
declare -A must_hold
must_hold[kestrova-cli]="
./usr/bin/kestrova-cli
./usr/share/man/man1/kestrova-cli.1.gz
./usr/share/doc/kestrova-cli/copyright
./usr/share/doc/kestrova-cli/changelog.Debian.gz
./usr/share/doc/kestrova-cli/examples/kestrova-dispatch@.service
./usr/share/doc/kestrova-cli/examples/kestrova-dispatch@.timer"
must_hold[kestrova]="
./usr/bin/kestrova
./usr/share/man/man1/kestrova.1.gz
./usr/share/doc/kestrova/copyright
./usr/share/doc/kestrova/changelog.Debian.gz
./usr/share/doc/kestrova/primeiros-passos.md
./usr/share/applications/br.com.kestrova.Kestrova.desktop
./usr/share/metainfo/br.com.kestrova.Kestrova.metainfo.xml
./usr/share/icons/hicolor/scalable/apps/br.com.kestrova.Kestrova.svg"
for size in 16 24 32 48 64 128 256; do
  must_hold[kestrova]+=$'\n'"./usr/share/icons/hicolor/${size}x${size}/apps/br.com.kestrova.Kestrova.png"
done

debs=()
pkgs_built=()
for pkg in "${packages[@]}"; do
  found=("$out/${pkg}_${version}-"*.deb)
  if ((${#found[@]} != 1)); then
    fail "expected one package $pkg $version in $out, found ${#found[@]}"
    continue
  fi
  deb=${found[0]}
  debs+=("$deb")
  echo "== $(basename "$deb")"
  dpkg-deb -f "$deb" Package Version Section Maintainer Depends Suggests
  if [[ $(dpkg-deb -f "$deb" Maintainer) == *".invalid>" ]]; then
    echo "check-packages: note: $pkg names no maintainer who can be reached; set" \
      "KESTROVA_PACKAGE_MAINTAINER or DEBFULLNAME and DEBEMAIL (README)"
  fi
  contents=$(dpkg-deb -c "$deb" | awk '{print $1, $2, $6}')
  echo "$contents"
  paths=$(awk '{print $3}' <<<"$contents")
  for path in ${must_hold[$pkg]}; do
    grep -qxF -- "$path" <<<"$paths" || fail "$pkg lacks $path"
  done
  # Anything outside /usr, or the simulator, is a packaging slip.
  outside=$(grep -vE '^\./(usr/.*)?$' <<<"$paths" || true)
  [ -z "$outside" ] || fail "$pkg installs outside /usr: $outside"
  if grep -qxF ./usr/bin/kestrova-gateway-sim <<<"$paths"; then
    fail "$pkg ships the gateway simulator"
  fi
  pkgs_built+=("$pkg:$deb")
done

# The package file of $1, when it was built.
deb_of() {
  local entry
  for entry in "${pkgs_built[@]}"; do
    [ "${entry%%:*}" = "$1" ] && echo "${entry#*:}"
  done
  return 0
}

# kestrova-cli is for servers: it must not pull in the windows' libraries.
cli_deb=$(deb_of kestrova-cli)
if [ -n "$cli_deb" ]; then
  depends=$(dpkg-deb -f "$cli_deb" Depends)
  if grep -qE 'libqt6(widgets|gui|webengine|opengl|charts)' <<<"$depends"; then
    fail "kestrova-cli depends on window libraries: $depends"
  fi
  for driver in libqt6sql6-mysql libqt6sql6-sqlite; do
    grep -qw -- "$driver" <<<"$depends" || fail "kestrova-cli does not depend on $driver"
  done

  # The packaged (stripped) tool runs from an unpacked copy, never installed on this machine.
  unpacked=$(mktemp -d)
  trap 'rm -rf "$unpacked"' EXIT
  dpkg-deb -x "$cli_deb" "$unpacked"
  got=$(XDG_CONFIG_HOME="$unpacked/config" "$unpacked/usr/bin/kestrova-cli" --version) ||
    fail "the packaged kestrova-cli --version failed"
  [ "$got" = "kestrova-cli $version" ] || fail "the packaged kestrova-cli --version said: $got"

  # The account the example units run as, made by the postinst (as root only: it needs a
  # mount namespace of its own).
  if [ "$(id -u)" -eq 0 ]; then
    "$root/scripts/check-postinst.sh" "$cli_deb" || fail "the kestrova-cli postinst"
  else
    echo "check-packages: note: not root, the postinst's account is not checked"
  fi
fi

if [ "$gui" = ON ]; then
  gui_deb=$(deb_of kestrova)
  if [ -n "$gui_deb" ]; then
    depends=$(dpkg-deb -f "$gui_deb" Depends)
    for dep in qt6-translations-l10n libqt6sql6-mysql libqt6sql6-sqlite libqt6webenginewidgets6 libqt6charts6; do
      grep -qw -- "$dep" <<<"$depends" || fail "kestrova does not depend on $dep"
    done
    shipped=$(mktemp -d)
    dpkg-deb -x "$gui_deb" "$shipped"
    echo "== desktop-file-validate"
    desktop-file-validate "$shipped/usr/share/applications/br.com.kestrova.Kestrova.desktop" ||
      fail "the desktop entry is not valid"
    echo "== appstreamcli validate --no-net"
    appstreamcli validate --no-net "$shipped/usr/share/metainfo/br.com.kestrova.Kestrova.metainfo.xml" ||
      fail "the AppStream metainfo is not valid"
    rm -rf "$shipped"
  fi
fi

# lintian applies the overrides each package ships (usr/share/lintian/overrides); the reasons
# are written there.
echo "== lintian"
if ((${#debs[@]})); then
  lint_ok=true
  lint=$(lintian --fail-on error,warning "${debs[@]}" 2>&1) || lint_ok=false
  grep -v '^running with root privileges' <<<"$lint" || true
  $lint_ok || fail "lintian found errors or warnings"
fi

if ((failed)); then
  echo "check-packages: the packages are broken (see above)" >&2
  exit 1
fi
echo "check-packages: packages in $out are fine"
