#!/usr/bin/env bash
# Builds the project under the sanitizers, each in a folder of its own, and runs the tests:
#
#   scripts/sanitize.sh [asan|tsan|all] [ctest arguments...]     (default: all)
#
#   asan  the whole suite with AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/).
#   tsan  ThreadSanitizer over the libraries that do not host the garbage collector (build-tsan/):
#         the collector stops threads with signals and scans their stacks and registers, which the
#         thread sanitizer cannot follow, so every program linking the managed runtime would report
#         races that are the collector's own work. The core (threads, locks, lock-free containers,
#         memory), the job system, files, the object model, serialization and loading are covered.
#
# Options, and why:
#   -fno-sanitize-recover=all   any undefined-behaviour report fails the test that caused it...
#   -fsanitize-recover=vptr,pointer-overflow  ...except these two, which stay on and fail a test too
#                               (halt_on_error=1) unless scripts/ubsan.supp names the place (the JSON
#                               library's header, a Debian package, offsets a null stack pointer).
#                               Recoverable so that a survey run (UBSAN_HALT=0) lists every report
#                               of a program instead of its first. Each entry in scripts/ubsan.supp
#                               is a known fault, never a place to add new ones.
#   -fno-sanitize=function      internal calls are bound by name and called through a pointer of
#                               the script side's declared signature, whose value types (vectors,
#                               quaternions, handles) are the script API's own structs, layout-equal
#                               to the engine's; the call is ABI-identical but a different C++ type,
#                               which this check (clang only) reports at every binding.
#   allocator_may_return_null=1 (ASan, TSan) the memory manager's out-of-memory paths are tested with requests
#                               beyond what the sanitizer's allocator serves; they must get null back
#                               as from the system's allocator, not a sanitizer abort.
#   detect_leaks=0              the collector frees managed objects (and what they own) when it
#                               finds them unreachable, after the test's end; the leak checker would
#                               report every object still waiting for a collection. Leak checking
#                               is kept on in the TSan run's libraries through their own tests.
#   detect_stack_use_after_return=0  the collector scans thread stacks for roots; fake stacks would
#                               hide those roots from it.
#   strict_string_checks, check_initialization_order: on.
#   halt_on_error=1 (ASan, UBSan, TSan): the first report stops the program, so ctest shows it.
#
# Each test program runs its cases in one process (as ./test.sh does): a sanitized process is slow
# to start, and one per case would spend most of the run starting them.
# Sanitizer builds are heavy: JOBS (default 4) limits the build's parallel jobs and TEST_JOBS
# (default JOBS) the tests'. CC/CXX default to clang (installed by scripts/install-deps.sh).
# Not part of CI's default run; run it before resolving anything that touches loading, threads or
# outside bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --sanitizers

WHAT=${1:-all}
[ $# -gt 0 ] && shift
JOBS=${JOBS:-4}
TEST_JOBS=${TEST_JOBS:-$JOBS}
export CC=${CC:-clang} CXX=${CXX:-clang++}

COMMON_FLAGS="-g1 -fno-omit-frame-pointer"

run_asan() {
  local dir=${ASAN_BUILD_DIR:-build-asan}
  local flags="$COMMON_FLAGS -fsanitize=address,undefined -fno-sanitize=function -fno-sanitize-recover=all -fsanitize-recover=vptr,pointer-overflow"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIVOV_DEBUG_FLAGS=-g1 \
    -DVIVOV_BUILD_BENCH=OFF -DVIVOV_CTEST_PER_CASE=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
  # The build itself runs sanitized programs (the data writer makes the sample app), so it gets the
  # same options as the tests.
  export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=0:detect_stack_use_after_return=0:strict_string_checks=1:check_initialization_order=1:halt_on_error=1:abort_on_error=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=${UBSAN_HALT:-1}:suppressions=$PWD/scripts/ubsan.supp
  cmake --build "$dir" -j "$JOBS"
  ctest --test-dir "$dir" --output-on-failure -j "$TEST_JOBS" "$@"
}

# The test programs of the libraries that do not link the managed runtime.
TSAN_TESTS=(core_allocator_tests core_logging_tests core_utilities_tests core_threads_tests core_modules_tests
  jobs_tests file_tests baseclasses_tests transform_tests serialization_tests preloadmanager_tests
  time_tests application_tests host_tests game_serializer_tests gfxdevice_threaded_tests director_tests)

run_tsan() {
  local dir=${TSAN_BUILD_DIR:-build-tsan}
  local flags="$COMMON_FLAGS -fsanitize=thread"
  # The lock-free containers' double-width compare-and-swap is inline assembly, which the sanitizer
  # cannot see; under it they use the compiler's builtin, which needs the instruction enabled.
  if [ "$(uname -m)" = x86_64 ]; then flags="$flags -mcx16"; fi
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIVOV_DEBUG_FLAGS=-g1 \
    -DVIVOV_BUILD_BENCH=OFF -DVIVOV_CTEST_PER_CASE=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
  local targets=() help
  # Read the target list once: "grep -q" on the live pipe stops reading early, and under pipefail the
  # writer's broken pipe made present programs look absent (they were silently skipped).
  help=$(cmake --build "$dir" --target help)
  for t in "${TSAN_TESTS[@]}"; do
    if grep -q "^$t:" <<<"$help"; then targets+=("$t"); fi
  done
  cmake --build "$dir" -j "$JOBS" --target "${targets[@]}"
  # Each program runs whole (ctest cannot select its cases by program).
  local failed=0
  for t in "${targets[@]}"; do
    local exe
    exe=$(find "$dir" -type f -name "$t" -perm -u+x | head -n1)
    echo "== $t"
    if ! TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:allocator_may_return_null=1 "$exe" --gtest_brief=1; then failed=1; fi
  done
  return $failed
}

case "$WHAT" in
  asan) run_asan "$@" ;;
  tsan) run_tsan "$@" ;;
  all) run_asan "$@"; run_tsan ;;
  *) echo "usage: $0 [asan|tsan|all] [ctest arguments...]" >&2; exit 2 ;;
esac
