#!/usr/bin/env bash
# The program's --help, a command's message and a usage error in the user's
# language: for each environment of the table, the first line of each. The
# machine need not have the locales: a named locale that is not installed
# still gives its language. Where localedef and the locale sources exist, the
# table runs again with en_US.UTF-8 and it_IT.UTF-8 compiled into a private
# LOCPATH, where setlocale succeeds and gettext alone chooses.
set -uo pipefail
program=$1
runtime=$(mktemp -d)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
failures=0

en_help='Usage: loftwing [--toggle | --pin | --unpin | --unpin-all | --list [--json] |'
it_help='Uso: loftwing [--toggle | --pin | --unpin | --unpin-all | --list [--json] |'
en_toggle='loftwing: no loftwing runs on display :987 to take --toggle; start loftwing first'
it_toggle='loftwing: nessun loftwing è in esecuzione sul display :987 per accettare --toggle; avvia prima loftwing'
en_usage='loftwing: unknown argument "--bogus"'
it_usage='loftwing: argomento sconosciuto «--bogus»'

# environment (space-separated NAME=value) | language expected
cases=(
  "LANG=en_US.UTF-8|en"
  "LANG=it_IT.UTF-8|it"
  "LANG=C|it"
  "|it"
  "LANG=de_DE.UTF-8|it"
  "LANG=C.UTF-8 LANGUAGE=en|en"
  "LANG=C LANGUAGE=en|it"
  "LC_ALL=en_US.UTF-8 LANG=it_IT.UTF-8|en"
  "LC_MESSAGES=it_IT.UTF-8 LANG=en_US.UTF-8|it"
  "LANG=it_IT.UTF-8 LANGUAGE=en:it|en"
  "LANG=en_US.UTF-8 LANGUAGE=de:it|it"
)

check() {  # label got want
  if [ "$2" != "$3" ]; then
    echo "program-language: $1: got \"$2\", want \"$3\"" >&2
    failures=$((failures + 1))
  fi
}

run_table() {  # extra environment
  local extra=$1 entry environment language help toggle usage
  for entry in "${cases[@]}"; do
    environment=${entry%|*}
    language=${entry##*|}
    local -a env_args=(PATH="$PATH" $extra $environment)
    help=$(env -i "${env_args[@]}" "$program" --help | head -n 1)
    toggle=$(env -i "${env_args[@]}" DISPLAY=:987 XDG_RUNTIME_DIR="$runtime" "$program" --toggle 2>&1 >/dev/null | head -n 1)
    usage=$(env -i "${env_args[@]}" "$program" --bogus 2>&1 >/dev/null | head -n 1)
    local want_help=${language}_help want_toggle=${language}_toggle want_usage=${language}_usage
    check "[$extra $environment] --help" "$help" "${!want_help}"
    check "[$extra $environment] --toggle" "$toggle" "${!want_toggle}"
    check "[$extra $environment] --bogus" "$usage" "${!want_usage}"
  done
}

run_table ""
if command -v localedef >/dev/null && [ -f /usr/share/i18n/locales/en_US ] && [ -f /usr/share/i18n/locales/it_IT ]; then
  mkdir -p "$runtime/locales"
  localedef -i en_US -f UTF-8 "$runtime/locales/en_US.UTF-8" 2>/dev/null
  localedef -i it_IT -f UTF-8 "$runtime/locales/it_IT.UTF-8" 2>/dev/null
  if [ -d "$runtime/locales/en_US.UTF-8" ] && [ -d "$runtime/locales/it_IT.UTF-8" ]; then
    run_table "LOCPATH=$runtime/locales"
  else
    echo "program-language: localedef made no locales; the table ran without installed locales only"
  fi
else
  echo "program-language: no locale sources; the table ran without installed locales only"
fi
[ "$failures" -eq 0 ] || exit 1
echo "program-language: ok"
