#!/usr/bin/env bash
# The README's recipe for a corpus shared among hosts, run as it stands through GNU parallel on a
# few thousand files, in pieces on two hosts: every file's JSON comes back whole, once, in the
# list's order, and names its file. The two hosts are two logins to this machine through a
# stand-in for ssh, which hands each command to a shell here as sshd would.
#   tests/parallel_test.sh SOURCE-DIR SLOVOMER-REPORT
set -uo pipefail
src=$1 report=$(realpath "$2")
tmp=$(mktemp -d "${TMPDIR:-/tmp}/slovomer-parallel.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export LC_ALL=C.UTF-8 HOME=$tmp  # parallel keeps its own files under the home folder

failed=0
fail() {
  echo "FAIL $*"
  failed=1
}

recipe=$(grep -m 1 -x "find . -name '\*.txt' -print0 | parallel .*" "$src/README.md")
[[ -n $recipe ]] || { echo "FAIL the README gives no recipe for GNU parallel"; exit 1; }
# Both manual pages give the same, broken in two lines.
for page in "$src"/man/slovomer-report.1 "$src"/man/*/slovomer-report.1; do
  text=$(MANWIDTH=200 man -l "$page" 2>/dev/null | sed 's/ \\$//' | tr -s ' \n' '  ')
  [[ $text == *"$recipe"* ]] || fail "${page#"$src/"} does not give the README's recipe: $recipe"
done

mkdir -p "$tmp/bin" "$tmp/corpus"
real_parallel=$(command -v parallel) || { echo "FAIL no GNU parallel: scripts/deps.sh --test"; exit 1; }
cat >"$tmp/bin/ssh" <<'EOF'
#!/usr/bin/env bash
# ssh [OPTION]... HOST [--] COMMAND...: runs COMMAND here in the home folder, as the shell of a
# login to HOST would.
while [[ $1 == -* ]]; do case $1 in -[oplciFJSWw]) shift 2 ;; *) shift ;; esac; done
export LOGIN_HOST=$1
shift
[[ ${1-} == -- ]] && shift
# sshd gives a login its shell in SHELL, which parallel's worker runs each command with.
SHELL=$(getent passwd "$(id -un)" | cut -d: -f7)
export SHELL=${SHELL:-/bin/sh}
cd && exec bash -c "$*"
EOF
# The hosts' slovomer-report notes the host it runs on.
printf '#!/bin/sh\necho "$LOGIN_HOST" >>"%s/logins"\nexec "%s" "$@"\n' "$tmp" "$report" \
  >"$tmp/bin/slovomer-report"
printf '#!/bin/sh\nexec "%s" --ssh "%s" "$@"\n' "$real_parallel" "$tmp/bin/ssh" >"$tmp/bin/parallel"
chmod +x "$tmp/bin/ssh" "$tmp/bin/slovomer-report" "$tmp/bin/parallel"
export PATH="$tmp/bin:$PATH"

# Files of one to four lines, the count first in each name; among them names with a blank, a
# quotation mark and a line break, which a list of names ended by NUL carries whole.
cd "$tmp/corpus" || exit 1
word=$(printf 'Слово' | iconv -f UTF-8 -t CP1251) more=$(printf 'и ещё слова' | iconv -f UTF-8 -t CP1251)
for ((i = 0; i < 2500; i++)); do
  lines=$((i % 4 + 1)) folder=d$((i % 7))
  name="$folder/${lines}_$i.txt"
  ((i % 250 == 3)) && name="$folder/${lines}_\"a b\"
$i.txt"
  mkdir -p "$folder"
  for ((k = 1; k <= lines; k++)); do printf '%s %d of %d %s.\r\n' "$word" "$k" "$i" "$more"; done >"$name"
done

bash -c "$recipe" >"$tmp/out" 2>"$tmp/err" || fail "the recipe failed"
[[ ! -s $tmp/err ]] && echo "ok   the recipe ran, with no message" ||
  fail "messages: $(head -n 3 "$tmp/err")"
# The same list answered by one program, which keeps the list's order.
find . -name '*.txt' -print0 | "$report" -aj word --files0-from=- >"$tmp/alone"
if cmp -s "$tmp/out" "$tmp/alone"; then
  echo "ok   the pieces' output is one program's, byte for byte: $(wc -l <"$tmp/out") reports"
else
  fail "the pieces' output differs from one program's: $(diff "$tmp/alone" "$tmp/out" | head -n 5)"
fi
# Each line is a JSON object of its own; each file has one report for each of its lines, lines
# 1 to its count, and every file of the list is named.
problems=$(jq -R -s -r --rawfile list <(find . -name '*.txt' -print0) '
  (split("\n")[:-1] | map(fromjson? // {broken: .})) as $reports
  | ($list | split("\u0000")[:-1]) as $files
  | ($reports[] | select(.broken) | "not one JSON object: \(.broken)"),
    ($reports | group_by(.file)[] | select(
        (.[0].file | split("/")[-1] | split("_")[0] | tonumber) as $n | map(.line) != [range(1; $n + 1)])
      | "\(.[0].file): lines \(map(.line))"),
    (($files - ($reports | map(.file) | unique))[] | "no report names \(.)"),
    ((($reports | map(.file) | unique) - $files)[] | "a report names a file not listed: \(.)")
' "$tmp/out" 2>&1)
[[ -z $problems ]] && echo "ok   every file's reports came whole, once, naming their file" ||
  fail "$(head -5 <<<"$problems")"
hosts=$(sort -u "$tmp/logins" 2>/dev/null | paste -sd ' ')
[[ $hosts == "host1 host2" ]] && echo "ok   both hosts answered pieces" ||
  fail "pieces ran on '${hosts}', not on host1 and host2"
exit "$failed"
