#!/usr/bin/env bash
# Writes a reference frame again (after a deliberate change of its look), running the player headless
# as its test does:
#   sample   frame 3 of the sample app as data/reference/sample-start.png (the default);
#   sprites  frame 1 of the sprite frame app (data/sprite-frame-app.json, written into the build by
#            the data writer) as data/reference/sprite-frame.png.
# Usage: scripts/update-reference-snapshot.sh [BUILD_DIR] [sample|sprites]   (default: build sample)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
WHICH=${2:-sample}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
case "$WHICH" in
  sample)
    "$BUILD_DIR/vivov-player" --headless --frames 4 --screen 128x96 --snapshot "3:$root/frame.png" --user-root "$root/user" >/dev/null 2>&1
    target=data/reference/sample-start.png ;;
  sprites)
    "$BUILD_DIR/vivov-player" --headless --frames 3 --screen 128x96@1 --app "$BUILD_DIR/sprite-frame-app" \
      --snapshot "1:$root/frame.png" --user-root "$root/user" >/dev/null 2>&1
    target=data/reference/sprite-frame.png ;;
  *)
    echo "usage: $0 [BUILD_DIR] [sample|sprites]" >&2
    exit 2 ;;
esac
cp "$root/frame.png" "$target"
echo "$target written"
