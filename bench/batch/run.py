#!/usr/bin/env python3
"""Batch benchmark: a mixed batch (different codecs, picture sizes and lengths, sound-only files
too) converted to "MP4 (H.264)" by `zorbin-cli convert` with its default scheduling, against the
ffmpeg program with the same encoder settings, one file after another and two at once, and
HandBrakeCLI when it is installed. Rounds alternate the tools; the figures are medians of wall
time, CPU time (children included) and the largest peak resident memory. The picture quality of
each tool's outputs is compared with ffmpeg's (PSNR against the sources)."""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

# The builder's H.264 settings for MP4 (the LibAV preset files) and the format's sound.
FFMPEG_ARGS = ["-c:v", "libx264", "-preset", "fast", "-bf", "2", "-refs", "3", "-coder", "0", "-b:v", "2000k",
               "-c:a", "aac", "-b:a", "128k", "-ar", "44100", "-ac", "2"]

# name, ffmpeg arguments making it, seconds
INPUTS = [
    ("a-720p-h264.mp4", ["-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30", "-f", "lavfi", "-i",
                         "sine=frequency=440:sample_rate=48000", "-c:v", "libx264", "-preset", "veryfast",
                         "-pix_fmt", "yuv420p", "-c:a", "aac"], 12),
    ("b-1080p-h264.mkv", ["-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-f", "lavfi", "-i",
                          "sine=frequency=330:sample_rate=48000", "-c:v", "libx264", "-preset", "veryfast",
                          "-pix_fmt", "yuv420p", "-c:a", "aac"], 6),
    ("c-480p-mpeg4.avi", ["-f", "lavfi", "-i", "testsrc2=size=854x480:rate=25", "-f", "lavfi", "-i",
                          "sine=frequency=550:sample_rate=44100", "-c:v", "mpeg4", "-q:v", "3", "-c:a",
                          "libmp3lame"], 15),
    ("d-360p-vp9.webm", ["-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30", "-f", "lavfi", "-i",
                         "sine=frequency=660:sample_rate=48000", "-c:v", "libvpx-vp9", "-deadline", "realtime",
                         "-cpu-used", "8", "-b:v", "800k", "-c:a", "libopus"], 8),
    ("e-576p-mpeg2.mpg", ["-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25", "-f", "lavfi", "-i",
                          "sine=frequency=770:sample_rate=48000", "-c:v", "mpeg2video", "-b:v", "5M", "-c:a",
                          "mp2"], 5),
    ("f-240p-long.mkv", ["-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i",
                         "sine=frequency=880:sample_rate=44100", "-c:v", "mpeg4", "-c:a", "mp2"], 25),
    ("g-sound.wav", ["-f", "lavfi", "-i", "sine=frequency=523:sample_rate=44100", "-ac", "2"], 40),
    ("h-sound.mp3", ["-f", "lavfi", "-i", "sine=frequency=392:sample_rate=44100", "-ac", "2", "-c:a",
                     "libmp3lame"], 40),
]


def make_inputs(folder):
    paths = []
    for name, args, seconds in INPUTS:
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            tmp = os.path.join(folder, "tmp-" + name)
            subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y"] + args + ["-t", str(seconds), tmp],
                           check=True)
            os.replace(tmp, path)
        paths.append(path)
    return paths


def run_batch(cmds, at_once):
    """Runs the commands, at most at_once alive; returns (wall s, CPU s, largest peak MiB)."""
    start = time.perf_counter()
    pending, alive, peak, cpu = list(cmds), {}, 0.0, 0.0
    while pending or alive:
        while pending and len(alive) < at_once:
            proc = subprocess.Popen(pending.pop(0), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            alive[proc.pid] = proc
        pid, status, usage = os.wait4(-1, 0)
        if pid in alive:
            del alive[pid]
            if os.waitstatus_to_exitcode(status) != 0:
                sys.exit("failed: %s" % " ".join(cmds[0]))
            peak = max(peak, usage.ru_maxrss / 1024.0)
            cpu += usage.ru_utime + usage.ru_stime
    return time.perf_counter() - start, cpu, peak


def out_name(folder, src):
    return os.path.join(folder, os.path.splitext(os.path.basename(src))[0] + ".mp4")


def psnr(output, source):
    out = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-i", output, "-i", source, "-lavfi",
                          "[0:v][1:v]scale2ref[a][b];[a][b]psnr", "-f", "null", "-"],
                         capture_output=True, text=True).stderr
    m = re.search(r"average:([0-9.]+|inf)", out)
    return float(m.group(1)) if m and m.group(1) != "inf" else None


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--cli", default=os.path.join(root, "build", "bin", "zorbin-cli"))
    ap.add_argument("--work", default=os.path.join(root, "build", "bench-batch"))
    ap.add_argument("--rounds", type=int, default=3)
    opts = ap.parse_args()
    os.makedirs(opts.work, exist_ok=True)
    w = lambda *p: os.path.join(opts.work, *p)
    inputs = make_inputs(opts.work)
    tools = {}

    def zorbin():
        out = w("out-zorbin")
        return [[opts.cli, "convert"] + inputs + ["--format", "1001", "--output", out, "--overwrite",
                                                   "--home", w("home")]], 1, out

    def ffmpeg(at_once):
        out = w("out-ffmpeg-%d" % at_once)
        os.makedirs(out, exist_ok=True)
        return [["ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error", "-y", "-i", src] + FFMPEG_ARGS
                + [out_name(out, src)] for src in inputs], at_once, out

    tools["zorbin-cli, default scheduling"] = zorbin
    tools["ffmpeg, one file after another"] = lambda: ffmpeg(1)
    tools["ffmpeg, two files at once"] = lambda: ffmpeg(2)
    if shutil.which("HandBrakeCLI"):
        def handbrake():
            out = w("out-handbrake")
            os.makedirs(out, exist_ok=True)
            # HandBrake takes no sound-only file ("No title found"): those go through ffmpeg, one by one.
            return [["HandBrakeCLI", "-i", src, "-o", out_name(out, src), "-e", "x264", "--encoder-preset", "fast",
                     "-b", "2000", "-E", "av_aac", "-B", "128", "-R", "44.1"] if "sound" not in src else
                    ["ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error", "-y", "-i", src] + FFMPEG_ARGS
                    + [out_name(out, src)] for src in inputs], 1, out
        tools["HandBrakeCLI queue"] = handbrake
        print("HandBrakeCLI queue: the sound-only files, which HandBrake refuses, are converted by ffmpeg in it.")
    else:
        print("HandBrakeCLI is not installed (Debian: handbrake-cli): left out.")

    results = {name: [] for name in tools}
    names = list(tools)
    for r in range(opts.rounds):
        order = names if r % 2 == 0 else list(reversed(names))
        for name in order:
            cmds, at_once, _ = tools[name]()
            results[name].append(run_batch(cmds, at_once))
    best_peer = min(statistics.median(x[0] for x in results[n]) for n in names if not n.startswith("zorbin"))
    print("%-34s %8s %8s %9s %12s" % ("tool", "wall s", "CPU s", "peak MiB", "wall / best"))
    for name in names:
        wall = statistics.median(x[0] for x in results[name])
        print("%-34s %8.1f %8.1f %9.0f %12.2f" % (name, wall, statistics.median(x[1] for x in results[name]),
                                                 max(x[2] for x in results[name]), wall / best_peer))
    # Quality: each video output against its source, Zorbin against ffmpeg.
    for src in inputs:
        z, f = out_name(w("out-zorbin"), src), out_name(w("out-ffmpeg-1"), src)
        if not os.path.exists(z) or "sound" in src:
            continue
        pz, pf = psnr(z, src), psnr(f, src)
        if pz is not None and pf is not None:
            print("PSNR %-20s zorbin %6.2f dB  ffmpeg %6.2f dB  difference %+.2f" % (
                os.path.basename(src), pz, pf, pz - pf))


if __name__ == "__main__":
    main()
