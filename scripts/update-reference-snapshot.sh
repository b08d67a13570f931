#!/usr/bin/env bash
# Writes the reference frame of the sample again (after a deliberate change of its look): runs the
# player headless as the reference test does and stores frame 3 as data/reference/sample-start.png.
# Usage: scripts/update-reference-snapshot.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
"$BUILD_DIR/vivov-player" --headless --frames 4 --screen 128x96 --snapshot "3:$root/frame.png" --user-root "$root/user" >/dev/null 2>&1
cp "$root/frame.png" data/reference/sample-start.png
echo "data/reference/sample-start.png written"
