#!/usr/bin/env bash
# Transcoding benchmark: engine and command line vs the ffmpeg program. Builds zorbin-task and
# zorbin-cli into the given build folder (default: build) and runs bench/transcode/run.py; extra
# arguments go to run.py.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake --build "$build" --target zorbin-task zorbin-cli -j2 >/dev/null
exec python3 "$here/run.py" --task "$build/bin/zorbin-task" --cli "$build/bin/zorbin-cli" --work "$build/bench-transcode" "$@"
