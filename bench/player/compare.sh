#!/bin/sh
# Plays 1080p and 720p H.264/AAC files with the player and with ffplay under the same virtual
# X server, silent audio driver and window size, and prints CPU use side by side.
#   bench/player/compare.sh BUILD_DIR [SECONDS]
set -e
build=$(cd "$1" && pwd)
seconds=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy
for size in 1920x1080 1280x720; do
    ffmpeg -v error -f lavfi -i "testsrc2=size=$size:rate=25:duration=$((seconds + 5))" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$((seconds + 5))" -ac 2 \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k "$work/$size.mp4"
done
for size in 1920x1080 1280x720; do
    echo "== $size, window 960x540, $seconds s of playback"
    # /usr/bin/time inside the X server's session measures the player process alone.
    echo "-- zorbin player"
    xvfb-run -a -s "-screen 0 1280x800x24" /usr/bin/time -f "process CPU: user %U s, system %S s, elapsed %e s" \
        "$build/bin/bench_player" play "$work/$size.mp4" "$seconds" 960x540
    echo "-- ffplay"
    # Its last status line tells the final A-V difference and the pictures it dropped (fd).
    xvfb-run -a -s "-screen 0 1280x800x24" /usr/bin/time -f "process CPU: user %U s, system %S s, elapsed %e s" \
        ffplay -hide_banner -autoexit -t "$seconds" -x 960 -y 540 "$work/$size.mp4" 2>&1 |
        tr '\r' '\n' | grep -E "A-V|process CPU" | tail -2
done
