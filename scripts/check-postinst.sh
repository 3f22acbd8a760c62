#!/usr/bin/env bash
# Runs the postinst of a kestrova-cli package as dpkg would ("configure", twice), in a mount
# namespace of its own over copies of /etc and /var/lib, so that this machine gains no
# account, and checks that it makes the account the example systemd unit runs as, with its
# home private to it.
#   scripts/check-postinst.sh PACKAGE.deb
# Needs root (unshare, mount). Exit 0 when the account is right, 1 otherwise.
set -euo pipefail

deb=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -e "$deb" "$work/control"
dpkg-deb -x "$deb" "$work/root"
[ -x "$work/control/postinst" ] || { echo "check-postinst: the package has no postinst" >&2; exit 1; }
unit=$work/root/usr/share/doc/kestrova-cli/examples/kestrova-dispatch@.service
user=$(sed -n 's/^User=//p' "$unit")
home=$(sed -n 's/^Environment=HOME=//p' "$unit")
[ -n "$user" ] && [ -n "$home" ] || { echo "check-postinst: the unit names no User= and HOME" >&2; exit 1; }

mkdir -p "$work/varlib"
cp -a /etc "$work/etc"
unshare --mount --propagation private bash -euo pipefail -c '
  mount --bind "$1/etc" /etc
  mount --bind "$1/varlib" /var/lib
  "$1/control/postinst" configure >/dev/null
  "$1/control/postinst" configure >/dev/null
  entry=$(getent passwd "$2") || { echo "check-postinst: no account $2" >&2; exit 1; }
  IFS=: read -r _ _ _ _ _ dir shell <<<"$entry"
  [ "$dir" = "$3" ] || { echo "check-postinst: home of $2 is $dir, the unit says $3" >&2; exit 1; }
  case "$shell" in */nologin | */false) ;; *) echo "check-postinst: $2 may log in ($shell)" >&2; exit 1 ;; esac
  got=$(stat -c "%U %a" "$dir")
  [ "$got" = "$2 700" ] || { echo "check-postinst: $dir is \"$got\", not \"$2 700\"" >&2; exit 1; }
  echo "check-postinst: account $2, home $dir ($got)"
' check "$work" "$user" "$home"
