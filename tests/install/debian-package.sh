#!/usr/bin/env bash
# Builds the Debian package from the build tree and reads it back: its control
# data (name, version, the dependencies dpkg-shlibdeps found) and its files,
# all under /usr.
set -euo pipefail
build=$1
version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "debian-package: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$out" --config CPackConfig.cmake >/dev/null)
deb=$(ls "$out"/loftwing_*.deb)
info=$(dpkg-deb -f "$deb" Package Version Architecture Depends)
echo "$info"
grep -qx "Package: loftwing" <<<"$info" || fail "wrong package name"
grep -qx "Version: $version" <<<"$info" || fail "wrong version"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt6widgets6 libxcb1 libatspi2.0-0; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
outside=$(grep -v -e '^\./$' -e '^\./usr/' <<<"$files" || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
for f in ./usr/bin/loftwing ./usr/share/applications/ ./usr/share/metainfo/ ./usr/share/man/man1/loftwing.1; do
  grep -q "^$f" <<<"$files" || fail "package lacks $f"
done
echo "debian-package: ok"
