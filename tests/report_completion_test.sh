#!/usr/bin/env bash
# The bash completion of slovomer-report offers its commands, options and their values, and files.
#   tests/report_completion_test.sh COMPLETION-FILE
set -euo pipefail
# shellcheck source=/dev/null
source "$1"
# Outside of a completion the shell has no completion options to set.
compopt() { :; }
cd "$(mktemp -d)"
trap 'rm -rf "$PWD"' EXIT
touch a.txt b.txt

failed=0
# expect WORDS... -- COMPLETIONS...: completes the last of WORDS, and checks what is offered.
expect() {
  local words=() want=()
  while [[ $1 != -- ]]; do words+=("$1"); shift; done
  shift
  want=("$@")
  COMP_WORDS=(slovomer-report "${words[@]}")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _slovomer_report
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' ')
  if [[ $got != "${want[*]}" ]]; then
    echo "FAIL slovomer-report ${words[*]}: '$got' instead of '${want[*]}'"
    failed=1
  fi
}

expect "" -- line sentence text word
expect w -- word
expect -n 3 s -- sentence
expect --js -- --json
expect --li -- --line=
expect --files0 -- --files0-from=
expect --from=u -- --from=utf-8
expect -f "" -- cp1251 utf-8
expect -n "" --
expect word a -- a.txt
expect -aj word a.txt "" -- a.txt b.txt
expect --files0-from b -- b.txt
exit "$failed"
