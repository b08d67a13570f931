#!/usr/bin/env bash
# Installs what is missing, builds, and runs the player on the bundled sample world.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j "$(nproc)"
if [ -x "$BUILD_DIR/vivov-player" ]; then
  exec "$BUILD_DIR/vivov-player" "$@"
fi
echo "Build finished. The player (vivov-player) is not built yet: the engine's core libraries and"
echo "their tests are all that exist so far. Run ./test.sh to exercise them."
