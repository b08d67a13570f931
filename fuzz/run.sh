#!/usr/bin/env bash
# Runs libFuzzer targets, each on a copy of its committed corpus, a few at a time:
#
#   fuzz/run.sh [-t SECONDS] [-j PARALLEL] [-b BUILD_DIR] [-o OUT_DIR] [Target ...]
#
# Targets are named without the "fuzz_" prefix (VertexDataFuzz); none named runs every fuzz_*
# program of BUILD_DIR/fuzz (default build-fuzz, made with -DVIVOV_BUILD_FUZZ=ON and clang). Each
# target's corpus folder is its name without "Fuzz" in snake case (VertexDataFuzz: vertex_data).
# OUT_DIR (default /tmp/vivov-fuzz) gets per target the corpus copy the run grows, its log and any
# crash, leak, timeout or out-of-memory input; the summary lists executions, seconds and result.
#
# Options, and why:
#   UBSAN_OPTIONS suppressions=scripts/ubsan.supp  the same known reports the sanitized suite
#                               suppresses (the JSON library's header), so only new ones stop a run.
#   UBSAN_OPTIONS halt_on_error=1  an undefined-behaviour report stops the run and keeps its input
#                               (the targets are built with recoverable checks, which would only
#                               print the report and go on).
#   ASAN_OPTIONS detect_leaks=0 the managed runtime keeps process-long metadata and the collector
#                               frees objects after the input's end; leak reports would be its own.
#   -rss_limit_mb=2048          an input that makes a reader allocate past this counts as a fault
#                               (libFuzzer also refuses single allocations above it).
set -uo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=300 PARALLEL=3 BUILD=build-fuzz OUT=/tmp/vivov-fuzz
while getopts "t:j:b:o:" opt; do
  case $opt in
    t) SECONDS_EACH=$OPTARG ;;
    j) PARALLEL=$OPTARG ;;
    b) BUILD=$OPTARG ;;
    o) OUT=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$BUILD"/fuzz/fuzz_*; do targets+=("$(basename "$exe" | sed 's/^fuzz_//')"); done
fi
mkdir -p "$OUT"
export UBSAN_OPTIONS="suppressions=$PWD/scripts/ubsan.supp:print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="detect_leaks=0"

corpus_name() { sed -e 's/Fuzz$//' -e 's/\([a-z0-9]\)\([A-Z]\)/\1_\2/g' <<<"$1" | tr 'A-Z' 'a-z'; }

run_one() {
  local t=$1 dir="$OUT/$1"
  rm -rf "$dir" && mkdir -p "$dir/corpus" "$dir/artifacts"
  local seeds="fuzz/corpus/$(corpus_name "$t")"
  if [ -d "$seeds" ]; then cp "$seeds"/* "$dir/corpus/"; else echo "$t: no corpus folder $seeds; starting without seeds" >&2; fi
  local start=$SECONDS
  "$BUILD/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/" "$dir/corpus" >"$dir/log" 2>&1
  echo $? >"$dir/rc"
  echo $((SECONDS - start)) >"$dir/seconds"
}

for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$PARALLEL" ]; do wait -n; done
  echo "$(date -u +%H:%M:%S) start $t"
  run_one "$t" &
done
wait

status=0
printf '%-24s %12s %8s  %s\n' target executions seconds result
for t in "${targets[@]}"; do
  dir="$OUT/$t"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n1)
  secs=$(cat "$dir/seconds")
  crashes=$(ls "$dir/artifacts" 2>/dev/null | wc -l)
  reports=$(grep -c "runtime error\|Sanitizer:" "$dir/log")
  if [ "$(cat "$dir/rc")" = 0 ] && [ "$crashes" = 0 ] && [ "$reports" = 0 ]; then result=clean; else result="FAULT (rc $(cat "$dir/rc"), $reports reports, $crashes inputs in $dir/artifacts)"; status=1; fi
  printf '%-24s %12s %8s  %s\n' "$t" "${runs:-?}" "${secs:-?}" "$result"
done
exit $status
