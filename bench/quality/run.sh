#!/usr/bin/env bash
# Quality mode against bit-rate mode: time and size of `zorbin-cli convert` on the same files with
# the format's bit rate and with --quality. Builds zorbin-cli into the given build folder (default:
# build) and runs bench/quality/run.py; extra arguments go to run.py.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake --build "$build" --target zorbin-cli zorbin_data -j2 >/dev/null
exec python3 "$here/run.py" --cli "$build/bin/zorbin-cli" --work "$build/bench-quality" "$@"
