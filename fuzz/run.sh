#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each of them on its seed corpus.
#   fuzz/run.sh --short   each target for a short, bounded time: a regression check for CI
#   fuzz/run.sh --long    each target for 10 million inputs
# Names of targets after the mode (line_split, longest_word_narrow, ...) run only those.
# All targets run side by side. Exits non-zero when any target crashes, reports a sanitizer
# error or finds the program and its reference disagreeing; the input that did it is kept in
# build/fuzz/findings/<target>/.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build="$src/build/fuzz"

case "${1:-}" in
  --short) limit=(-max_total_time="${FUZZ_SECONDS:-20}") ;;
  --long) limit=(-runs="${FUZZ_RUNS:-10000000}") ;;
  *) echo "usage: $0 --short | --long [target...]" >&2; exit 2 ;;
esac
shift

cxx=${CXX_FUZZ:-clang++-14}
cmake -S "$src/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build"

# target, the longest input it is given, its corpus
targets=(
  "line_split 4096 line_split"
  "line_split_narrow 4096 line_split"
  "line_split_sse2 4096 line_split"
  "str_to_int 64 str_to_int"
  "longest_word 4096 longest_word"
  "longest_word_narrow 4096 longest_word"
  "longest_sentence 4096 longest_sentence"
  "longest_sentence_narrow 4096 longest_sentence"
  "panel_text 1024 panel_text"
)
if [[ $# -gt 0 ]]; then
  chosen=()
  for entry in "${targets[@]}"; do
    for name in "$@"; do [[ "${entry%% *}" == "$name" ]] && chosen+=("$entry"); done
  done
  [[ ${#chosen[@]} -eq $# ]] || { echo "unknown target among: $*" >&2; exit 2; }
  targets=("${chosen[@]}")
fi

declare -A pids
for entry in "${targets[@]}"; do
  read -r name max_len corpus <<<"$entry"
  # New inputs go to a working corpus in the build folder; the committed seeds stay as they are.
  work="$build/corpus/$name"
  findings="$build/findings/$name"
  mkdir -p "$work" "$findings"
  options=(-max_len="$max_len" -artifact_prefix="$findings/" -print_final_stats=1)
  [[ -f "$src/fuzz/$corpus.dict" ]] && options+=(-dict="$src/fuzz/$corpus.dict")
  "$build/fuzz_$name" "${limit[@]}" "${options[@]}" "$work" "$src/fuzz/corpus/$corpus" \
    >"$build/$name.log" 2>&1 &
  pids[$name]=$!
done

status=0
printf '%-28s %12s %9s  %s\n' target runs seconds result
for entry in "${targets[@]}"; do
  read -r name _ _ <<<"$entry"
  if wait "${pids[$name]}"; then result=ok; else result="FAILED (see $build/$name.log)"; status=1; fi
  runs=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1/p' "$build/$name.log")
  seconds=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\2/p' "$build/$name.log")
  printf '%-28s %12s %9s  %s\n' "$name" "${runs:--}" "${seconds:--}" "$result"
done
if [[ $status -ne 0 ]]; then
  for entry in "${targets[@]}"; do
    read -r name _ _ <<<"$entry"
    grep -q -E '^(MISMATCH|==[0-9]+==ERROR|SUMMARY)' "$build/$name.log" && {
      echo "== $name"; grep -A8 -E '^(MISMATCH|==[0-9]+==ERROR)' "$build/$name.log" | head -40; }
  done
fi
exit $status
