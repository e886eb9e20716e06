#!/usr/bin/env bash
# Set up, build (Release) and start Zorbin. Without a display it runs under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh
exe=build/bin/zorbin
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a "$exe" "$@"
fi
exec "$exe" "$@"
