#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests use. Does nothing when all are present.
set -euo pipefail

PACKAGES=(
  # toolchain
  cmake ninja-build g++ ccache pkg-config lld
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries the code links
  libgc-dev rapidjson-dev libxxhash-dev zlib1g-dev libstb-dev liblz4-dev liblzma-dev
  libglu1-mesa-dev libsdl2-dev
  # audio: Ogg Vorbis decoding (and encoding of the test fixtures)
  libvorbis-dev libogg-dev
  # video: the WebM container parser and the VP8 codec
  libwebm-dev libvpx-dev
  # 2D physics
  libbox2d-dev
  # text: FreeType draws the dynamic fonts' glyphs; DejaVu Sans is the sample's font
  libfreetype-dev fonts-dejavu-core
  # the desktop player's test runs its window on a virtual display
  xvfb xauth
  # OpenGL ES device: EGL and GLES headers and loaders, Mesa's EGL and software rasteriser (llvmpipe)
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  # frame snapshots and the expected images of the device tests; image file codecs
  libpng-dev libjpeg-dev libtinyexr-dev
)
# scripts/sanitize.sh and the fuzz targets (-DVIVOV_BUILD_FUZZ=ON) build with clang and its sanitizer
# and libFuzzer runtimes: "scripts/install-deps.sh --sanitizers" adds them.
if [ "${1:-}" = "--sanitizers" ]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
