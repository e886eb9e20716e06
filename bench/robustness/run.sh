#!/usr/bin/env bash
# Robustness loop: converts generated real-world-like and damaged files with zorbin-cli and checks
# sources, output folders and outputs. Arguments go to run.py (--quick for a short subset).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
ulimit -c 0
exec python3 "$here/run.py" --cli "$build/bin/zorbin-cli" "$@"
