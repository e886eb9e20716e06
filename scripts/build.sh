#!/usr/bin/env bash
# Configures (once) and builds the tree in build/. Used by run.sh and test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${ZORBIN_BUILD_DIR:-build}
BUILD_TYPE=${ZORBIN_BUILD_TYPE:-Release}
launcher=()
# Path-independent cache keys, so a fresh clone in another folder reuses earlier compilations.
export CCACHE_BASEDIR="$PWD"
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" "${launcher[@]}" "$@" >/dev/null
fi
cmake --build "$BUILD_DIR" -j"$(nproc)"
