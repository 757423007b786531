#!/usr/bin/env bash
# Every key that the sources pass to L10n as a literal (L10n::text, L10n::format
# and the settings' helpers that look their argument up) has an entry in the
# Italian catalogue, so that no text is left out of the other languages.
# xgettext lists the keys; msgcmp fails on one the catalogue lacks.
set -euo pipefail
source_dir=$1
pot=$(mktemp)
trap 'rm -f "$pot"' EXIT
mapfile -t sources < <(find "$source_dir/src" -name '*.cpp' -o -name '*.h' | sort)
xgettext -C --from-code=UTF-8 -k --keyword=text --keyword=format:1 --keyword=caption:1 --keyword=toggleRow:1 \
  --keyword=permissionRow:1 --keyword=button:1 -o "$pot" "${sources[@]}"
[ -s "$pot" ] || { echo "check-source-keys: xgettext found no keys" >&2; exit 1; }
# Keys looked up through a name (a constant, a parameter) are not in the
# sources' list: only the missing direction fails.
msgcmp --use-untranslated "$source_dir/resources/locale/it/Localizable.po" "$pot" 2>&1 |
  grep -v 'warning: this message is not used' || true
msgcmp --use-untranslated "$source_dir/resources/locale/it/Localizable.po" "$pot" >/dev/null 2>&1 ||
  { echo "check-source-keys: the Italian catalogue lacks keys of the sources (above)" >&2; exit 1; }
echo "check-source-keys: ok"
