#!/usr/bin/env bash
# Measures what a fresh clone costs to build and test: for each revision given (default HEAD), a
# clean clone into a temporary folder, the same configure as ./test.sh, a build with the compiler
# cache off, then the whole test suite. Prints wall and CPU time of the build and of the tests, the
# build's split (library, test and other compile steps, links) and its ten slowest steps.
#
#   scripts/build-cost.sh [-j JOBS] [--keep] [REV ...]
#
# Several revisions are measured one after the other on the same machine, so their figures can be
# compared side by side (an idle machine gives the steadiest figures).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
jobs=$(nproc)
keep=0
revs=()
while [ $# -gt 0 ]; do
  case "$1" in
    -j) jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) revs+=("$1"); shift ;;
  esac
done
[ ${#revs[@]} -gt 0 ] || revs=(HEAD)
./scripts/install-deps.sh

# CPU seconds (user + system) of finished children, read from /proc before and after a step.
cpu_of_children() { awk '{ printf "%.1f", ($16 + $17) / 100 }' /proc/$$/stat; }

summary=()
for rev in "${revs[@]}"; do
  sha=$(git rev-parse --short "$rev")
  dir=$(mktemp -d "${TMPDIR:-/tmp}/vivov-build-cost.XXXXXX")
  git clone -q --no-checkout "$repo" "$dir/src"
  git -C "$dir/src" checkout -q "$sha"
  echo "== $rev ($sha) in $dir/src, -j$jobs, compiler cache off"
  export CCACHE_DISABLE=1
  start=$(date +%s.%N); c0=$(cpu_of_children)
  cmake -S "$dir/src" -B "$dir/src/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVIVOV_DEBUG_FLAGS=-g1 -DVIVOV_CTEST_PER_CASE=OFF -DCMAKE_CXX_COMPILER_LAUNCHER= -DCMAKE_C_COMPILER_LAUNCHER= >/dev/null
  cmake --build "$dir/src/build" -j "$jobs" >"$dir/build.log" 2>&1 || { tail -30 "$dir/build.log"; exit 1; }
  mid=$(date +%s.%N); c1=$(cpu_of_children)
  ctest --test-dir "$dir/src/build" -j "$jobs" >"$dir/test.log" 2>&1 || { tail -30 "$dir/test.log"; exit 1; }
  end=$(date +%s.%N); c2=$(cpu_of_children)
  unset CCACHE_DISABLE
  tests=$(grep -Eo 'tests passed, [0-9]+ tests failed out of [0-9]+' "$dir/test.log" | tail -1)
  sub() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a - b }'; }
  build_wall=$(sub "$mid" "$start"); test_wall=$(sub "$end" "$mid")
  build_cpu=$(sub "$c1" "$c0"); test_cpu=$(sub "$c2" "$c1")
  printf 'build: %.0f s wall, %.0f s CPU; tests: %.0f s wall, %.0f s CPU (%s)\n' \
    "$build_wall" "$build_cpu" "$test_wall" "$test_cpu" "$tests"
  python3 - "$dir/src/build/.ninja_log" <<'PY'
import sys, collections
steps = []
for line in open(sys.argv[1]):
    if line.startswith('#'):
        continue
    start, end, _, out, _ = line.rstrip('\n').split('\t')
    steps.append((int(end) - int(start), out))
kinds = collections.Counter()
for ms, out in steps:
    if out.endswith('.gch'):
        kind = 'precompiled headers'
    elif out.endswith('.o'):
        kind = 'test compile' if ('_tests.dir' in out or '/tests/' in out or 'test_' in out) else \
               'benchmark compile' if '/bench/' in out else 'library compile'
    elif out.endswith('.a'):
        kind = 'archive'
    else:
        kind = 'link and other'
    kinds[kind] += ms
total = sum(kinds.values()) or 1
print(f'{len(steps)} steps, {total / 1000:.0f} step-seconds:', ', '.join(
    f'{k} {v / 1000:.0f} s ({100 * v / total:.0f}%)' for k, v in kinds.most_common()))
print('ten slowest steps:')
for ms, out in sorted(steps, reverse=True)[:10]:
    print(f'  {ms / 1000:6.1f} s  {out}')
PY
  summary+=("$(printf '%-12s build %5.0f s wall %6.0f s CPU | tests %4.0f s wall %5.0f s CPU' \
    "$sha" "$build_wall" "$build_cpu" "$test_wall" "$test_cpu")")
  if [ "$keep" = 1 ]; then echo "kept $dir"; else rm -rf "$dir"; fi
done
echo "== summary (-j$jobs)"
printf '%s\n' "${summary[@]}"
