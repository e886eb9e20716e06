#!/usr/bin/env python3
"""Copying benchmark: `zorbin-cli convert` with a "copy streams" format against `ffmpeg -c copy`
and against a plain copy of the file; and a join of three parts without re-encoding against
`ffmpeg -f concat -c copy`. The commands run in turn (A B A B ...); the figures are medians of
wall and CPU time and the ratio of each pair. --print only prints the commands, for timing them with
another tool."""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time

# A 200 MB H.264/AAC Matroska file: 100 s at a constant 16 Mbit/s.
BIG_SECONDS = 100
BIG_RATE = "16M"
PART_SECONDS = 60
MP4_COPY_FORMAT = "2001"


def make(path, args):
    if os.path.exists(path) and os.path.getsize(path) > 0:
        return
    tmp = path + ".part" + os.path.splitext(path)[1]
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y"] + args + [tmp], check=True)
    os.replace(tmp, path)


def fixtures(work):
    os.makedirs(work, exist_ok=True)
    big = os.path.join(work, "remux-200mb.mkv")
    make(big, ["-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-f", "lavfi", "-i",
               "sine=frequency=440:sample_rate=48000", "-t", str(BIG_SECONDS), "-c:v", "libx264",
               "-preset", "ultrafast", "-b:v", BIG_RATE, "-minrate", BIG_RATE, "-maxrate", BIG_RATE,
               "-bufsize", "8M", "-x264-params", "nal-hrd=cbr", "-c:a", "aac", "-b:a", "128k"])
    parts = []
    for n in range(3):
        part = os.path.join(work, "part%d.mkv" % (n + 1))
        make(part, ["-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-f", "lavfi", "-i",
                    "sine=frequency=%d:sample_rate=48000" % (440 + 110 * n), "-t", str(PART_SECONDS),
                    "-c:v", "libx264", "-preset", "ultrafast", "-b:v", "4M", "-pix_fmt", "yuv420p",
                    "-c:a", "aac", "-b:a", "128k"])
        parts.append(part)
    listing = os.path.join(work, "parts.txt")
    with open(listing, "w") as fh:
        fh.writelines("file '%s'\n" % p for p in parts)
    return big, parts, listing


def commands(cli, work, big, parts, listing):
    out = os.path.join(work, "out")
    home = os.path.join(work, "home")
    ffmpeg = ["ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error", "-y"]
    zorbin = [cli, "convert", "--format", MP4_COPY_FORMAT, "--output", out, "--home", home, "--overwrite"]
    return [
        ("remux MKV -> MP4", zorbin + [big], ffmpeg + ["-i", big, "-c", "copy", os.path.join(out, "ff-remux.mp4")]),
        ("remux vs file copy", zorbin + [big], ["cp", big, os.path.join(out, "plain-copy.mkv")]),
        ("join 3 x 1 min", zorbin + ["--merge"] + parts,
         ffmpeg + ["-f", "concat", "-safe", "0", "-i", listing, "-c", "copy", os.path.join(out, "ff-join.mp4")]),
    ]


def timed(cmd):
    """Wall and CPU (user + system) seconds of one run of cmd."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode not in (0,):
        sys.stderr.write("failed (%d): %s\n%s\n" % (done.returncode, " ".join(cmd), done.stderr[-2000:].decode()))
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return elapsed, cpu


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--cli", default=os.path.join(root, "build", "bin", "zorbin-cli"))
    ap.add_argument("--work", default=os.path.join(root, "build", "bench-copy"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--print", action="store_true", help="only print the commands")
    args = ap.parse_args()
    args.work = os.path.abspath(args.work)
    big, parts, listing = fixtures(args.work)
    os.makedirs(os.path.join(args.work, "out"), exist_ok=True)
    for name, a, b in commands(args.cli, args.work, big, parts, listing):
        if args.print:
            print("%s\n  A: %s\n  B: %s" % (name, " ".join(a), " ".join(b)))
            continue
        timed(a), timed(b)  # warm the page cache
        pairs = [(timed(a), timed(b)) for _ in range(args.runs)]
        for what, i in (("wall", 0), ("cpu", 1)):
            ta = statistics.median(p[0][i] for p in pairs)
            tb = statistics.median(p[1][i] for p in pairs)
            ratio = statistics.median(p[0][i] / max(p[1][i], 1e-6) for p in pairs)
            print("%-20s %-4s zorbin %.3f s   other %.3f s   ratio %.2f" % (name, what, ta, tb, ratio))
    shutil.rmtree(os.path.join(args.work, "out"), ignore_errors=True)


if __name__ == "__main__":
    main()
