#!/usr/bin/env bash
# The README's example commands, as a newcomer types them: each must stand in the README word for
# word, and do there what the README says, in a fresh folder beside the sample text.
#   tests/readme_test.sh SOURCE-DIR SLOVOMER-REPORT
set -uo pipefail
src=$1
readme=$src/README.md
tmp=$(mktemp -d "${TMPDIR:-/tmp}/slovomer-readme.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export PATH="$(dirname "$2"):$PATH" LC_ALL=C.UTF-8 SAMPLE=$src/samples/test.txt SRC=$src REPORT=$2

failed=0 passed=0
# try DESCRIPTION SETUP COMMAND CHECK: in a fresh folder holding the sample test.txt, SETUP makes
# what the README takes as given, COMMAND runs as the README writes it, and CHECK, with the
# command's output in $OUT, tells whether it did what the README says.
try() {
  local description=$1 setup=$2 command=$3 check=$4
  local problems=()
  # The README breaks long lines: a command counts as given when its words stand there in order.
  tr -s ' \n' '  ' <"$readme" | grep -qF -- "$command" || problems+=("not in the README as written")
  local work=$tmp/work
  rm -rf "$work" && mkdir "$work" && cp "$SAMPLE" "$work/"
  (cd "$work" && bash -c "$setup" && bash -c "$command" >"$tmp/out" 2>"$tmp/err") ||
    problems+=("failed: $(<"$tmp/err")")
  (cd "$work" && OUT=$tmp/out bash -c "$check") || problems+=("did not do what the README says")
  tell "$description" "$command" "${problems[@]}"
}
# tell DESCRIPTION COMMAND [PROBLEM]...: counts the case as passed when it has no problem.
tell() {
  local description=$1 command=$2
  shift 2
  if [[ $# -eq 0 ]]; then
    echo "ok   $description"
    passed=$((passed + 1))
  else
    echo "FAIL $description: $*"
    echo "     $command"
    failed=$((failed + 1))
  fi
}

try "iconv turns a UTF-8 text into one the program reads" \
  'iconv -f CP1251 -t UTF-8 test.txt > text-utf8.txt && rm test.txt' \
  'iconv -f UTF-8 -t CP1251 text-utf8.txt > test.txt' \
  'cmp -s test.txt "$SAMPLE"'
try "a symbolic link with a UTF-8 name reaches a file named in Windows-1251" \
  'cp test.txt "$(printf %s отчёт.txt | iconv -f UTF-8 -t CP1251)"' \
  'ln -s "$(printf %s отчёт.txt | iconv -f UTF-8 -t CP1251)" отчёт.txt' \
  'cmp -s отчёт.txt "$SAMPLE"'
try "slovomer-report -n 3 word writes the report panel's four lines" \
  ':' \
  'slovomer-report -n 3 word test.txt' \
  '[[ $(wc -l <"$OUT") -eq 4 ]] && slovomer-report -n 3 -j word test.txt | grep -q "\"file\""'
try "find -print0 into --files0-from=- reports on every text below a folder" \
  'mkdir -p a/b && cp test.txt a/one.txt && cp test.txt a/b/two.txt' \
  "find . -name '*.txt' -print0 | slovomer-report -aj word --files0-from=-" \
  'lines=$(wc -l <"$SAMPLE"); [[ $(grep -c "\"file\": \"./a/b/two.txt\"" "$OUT") -ge $lines &&
     $(grep -c "\"file\": \"./test.txt\"" "$OUT") -ge $lines ]]'

# From the source folder, after scripts/run.sh: the program where that build puts it, which is
# where CMake puts it in every build folder, and the manual pages as they stand in the source.
try "scripts/run.sh's slovomer-report answers from the source folder" \
  'mkdir -p build/run/report samples && mv test.txt samples/ &&
   [[ $(realpath "$REPORT") == */report/slovomer-report ]] &&
   ln -s "$(realpath "$REPORT")" build/run/report/slovomer-report' \
  'build/run/report/slovomer-report -n 3 word samples/test.txt' \
  '[[ $(sed -n 3p "$OUT") == "в строке № 3 - всего слов  "* ]]'
for page in man/slovomer.1 man/slovomer-report.1 man/ru/slovomer.1; do
  name=$(basename "$page" .1)
  heading=NAME
  [[ $page == man/ru/* ]] && heading=НАЗВАНИЕ
  try "man -l $page opens the page from the source folder" \
    'cp -r "$SRC/man" .' \
    "man -l $page" \
    "[[ \$(head -n 1 \"\$OUT\") == ${name^^}'(1) '* ]] && grep -qx '$heading' \"\$OUT\" &&
     tail -n 1 \"\$OUT\" | grep -q '^slovomer [0-9]'"
done

# The README's build by hand, which scripts/test.sh runs word for word: both must give it alike.
build='cmake --preset dev && cmake --build --preset dev && ctest --preset dev'
problems=()
grep -qxF -- "$build" "$readme" && grep -qF -- "$build ||" "$src/scripts/test.sh" ||
  problems+=("the README and scripts/test.sh do not give it alike")
tell "the build by hand stands in the README as scripts/test.sh runs it" "$build" "${problems[@]}"

echo "readme: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
