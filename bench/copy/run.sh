#!/usr/bin/env bash
# Copying benchmark: zorbin-cli remuxing and joining without re-encoding, against the ffmpeg
# program doing the same and against a plain file copy. Builds zorbin-cli into the given build
# folder (default: build) and runs bench/copy/run.py; extra arguments go to run.py.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake --build "$build" --target zorbin-cli zorbin_data -j2 >/dev/null
exec python3 "$here/run.py" --cli "$build/bin/zorbin-cli" --work "$build/bench-copy" "$@"
