#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands there: the
# program, the desktop entry, the icons, the AppStream data and the man page,
# each valid for the tools that read it, and nothing outside the prefix.
set -euo pipefail
build=$1
id=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install-layout: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

while IFS= read -r path; do
  case "$path" in "$prefix"/*) ;; *) fail "installed outside the prefix: $path" ;; esac
done <"$build/install_manifest.txt"

for f in bin/loftwing share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
  share/icons/hicolor/scalable/apps/$id.svg share/man/man1/loftwing.1.gz share/man/it/man1/loftwing.1.gz \
  share/doc/loftwing/copyright share/doc/loftwing/changelog.gz \
  share/loftwing/locale/en/LC_MESSAGES/Localizable.mo \
  share/gnome-shell/extensions/loftwing@io.github.loftwing/metadata.json \
  share/gnome-shell/extensions/loftwing@io.github.loftwing/extension.js; do
  [ -f "$prefix/$f" ] || fail "missing $f"
done
[ -x "$prefix/bin/loftwing" ] || fail "bin/loftwing is not executable"

for size in 16 22 24 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$png" ] || fail "missing the ${size} px icon"
  got=$(identify -format '%wx%h' "$png")
  [ "$got" = "${size}x${size}" ] || fail "the ${size} px icon is $got"
done

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop entry is not valid"
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || fail "desktop entry names another icon"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "AppStream data is not valid"
for page in man1/loftwing.1.gz it/man1/loftwing.1.gz; do
  warnings=$(zcat "$prefix/share/man/$page" | groff -man -ww -z -K utf8 2>&1)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
done
grep -qx 'Comment\[it\]=.*' "$prefix/share/applications/$id.desktop" || fail "desktop entry has no Italian comment"
grep -q '<summary xml:lang="it">' "$prefix/share/metainfo/$id.metainfo.xml" || fail "AppStream data has no Italian summary"

# The installed program runs from its new place.
LC_ALL=C.UTF-8 LANGUAGE=en "$prefix/bin/loftwing" --help | grep -q '^Usage: loftwing' || fail "the installed program does not run"
echo "install-layout: ok"
