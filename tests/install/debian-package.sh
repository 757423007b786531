#!/usr/bin/env bash
# Builds the Debian package as scripts/package does (a hardened release build,
# here in <build>/package-release, JOBS build jobs, 2 unless set) and reads it
# back: its control data (name, version, maintainer, the description as
# `apt show` prints it, the dependencies dpkg-shlibdeps found) and its files,
# all under /usr; then lintian, pedantic, over it: any error, warning, info
# or pedantic finding not overridden in the package fails.
set -euo pipefail
build=$1
version=$2
here="$(cd "$(dirname "$0")/../.." && pwd)"
fail() { echo "debian-package: $*" >&2; exit 1; }

deb=$(LOFTWING_BUILD_DIR="$build/package-release" JOBS="${JOBS:-2}" "$here/scripts/package" | tail -n1)
[ -f "$deb" ] || fail "scripts/package made no package ($deb)"
info=$(dpkg-deb -f "$deb" Package Version Architecture Maintainer Depends)
echo "$info"
grep -qx "Package: loftwing" <<<"$info" || fail "wrong package name"
grep -qx "Version: $version" <<<"$info" || fail "wrong version"
maintainer=$(sed -n 's/^LOFTWING_MAINTAINER:STRING=//p' "$build/package-release/CMakeCache.txt")
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] || fail "Maintainer is not the build's LOFTWING_MAINTAINER"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt6widgets6 libxcb1 libatspi2.0-0 qt6-qpa-plugins; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

# The description: a synopsis, then the extended lines as written, none
# starting with a list separator.
description=$(dpkg-deb -f "$deb" Description)
[ "$(head -n1 <<<"$description")" = "pin a live copy of any window above the others" ] ||
  fail "the synopsis is $(head -n1 <<<"$description")"
grep -q '^ Loftwing pins' <<<"$description" || fail "the extended description does not start with its text"
! grep -q '^ *;' <<<"$description" || fail "a description line starts with ';': $description"

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
outside=$(grep -v -e '^\./$' -e '^\./usr/' <<<"$files" || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
for f in ./usr/bin/loftwing ./usr/share/applications/ ./usr/share/metainfo/ ./usr/share/man/man1/loftwing.1.gz \
  ./usr/share/doc/loftwing/copyright ./usr/share/doc/loftwing/changelog.gz \
  ./usr/share/gnome-shell/extensions/loftwing@io.github.loftwing/extension.js; do
  grep -q "^$f" <<<"$files" || fail "package lacks $f"
done

lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$deb" || fail "lintian has findings"
echo "debian-package: ok"
