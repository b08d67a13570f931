#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
# Line tables only (-g1) in every target: the libraries compile about a fifth faster than with full
# debug information (test and benchmark programs have -g1 by default anyway).
# Each test program runs its cases in one process (long programs in shards): starting a process per
# case cost several times the tests themselves. Pick cases with --gtest_filter, or configure with
# -DVIVOV_CTEST_PER_CASE=ON for one CTest entry per case.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIVOV_DEBUG_FLAGS=-g1 -DVIVOV_CTEST_PER_CASE=OFF
cmake --build "$BUILD_DIR" -j "$JOBS"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" "$@"
