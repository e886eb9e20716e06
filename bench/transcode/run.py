#!/usr/bin/env python3
"""Transcoding benchmark: the Zorbin engine (through tools/zorbin-task) against the ffmpeg
program on the same machine, same inputs and same settings; and the whole `zorbin-cli convert`
against the ffmpeg program doing the same work. Runs alternate between the two; the figures are
medians of wall time, CPU time and peak resident memory (the child's maxrss)."""

import argparse
import os
import statistics
import subprocess
import sys
import time


def run_measured(cmd):
    """Runs cmd; returns (wall seconds, peak RSS in MiB, exit code, CPU seconds)."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if proc.returncode != 0:
        sys.stderr.write("command failed: %s\n%s\n" % (" ".join(cmd), err[-2000:]))
    return wall, usage.ru_maxrss / 1024.0, proc.returncode, usage.ru_utime + usage.ru_stime


def run_batch(cmds, at_once):
    """Runs the commands with at most at_once alive; returns (wall seconds, largest peak RSS MiB, worst code,
    CPU seconds)."""
    start = time.perf_counter()
    pending, alive, peak, worst, cpu = list(cmds), {}, 0.0, 0, 0.0
    while pending or alive:
        while pending and len(alive) < at_once:
            proc = subprocess.Popen(pending.pop(0), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            alive[proc.pid] = proc
        pid, status, usage = os.wait4(-1, 0)
        if pid in alive:
            del alive[pid]
            peak = max(peak, usage.ru_maxrss / 1024.0)
            worst = worst or os.waitstatus_to_exitcode(status)
            cpu += usage.ru_utime + usage.ru_stime
    return time.perf_counter() - start, peak, worst, cpu


def make_fixture(path, args, duration):
    if os.path.exists(path) and os.path.getsize(path) > 0:
        return
    tmp = path + ".part" + os.path.splitext(path)[1]
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y"] + args + ["-t", str(duration), tmp],
                   check=True)
    os.replace(tmp, path)


def engine_cmd(task, inputs, output, lines, extra=()):
    cmd = [task, "-q", "--loglevel", "error", "-o", output]
    for i in inputs:
        cmd += ["-i", i]
    for line in lines:
        cmd += ["-x", line]
    return cmd + list(extra)


def ffmpeg_cmd(inputs, output, args, threads_first=()):
    cmd = ["ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error", "-y"] + list(threads_first)
    for i in inputs:
        cmd += ["-i", i]
    return cmd + list(args) + [output]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--task", default=os.path.join(root, "build", "bin", "zorbin-task"),
                    help="path of the built zorbin-task program")
    ap.add_argument("--cli", default=os.path.join(root, "build", "bin", "zorbin-cli"),
                    help="path of the built zorbin-cli program")
    ap.add_argument("--work", default=os.path.join(root, "build", "bench-transcode"),
                    help="folder for inputs and outputs")
    ap.add_argument("--runs", type=int, default=3, help="runs per program and case")
    ap.add_argument("--duration", type=int, default=30, help="seconds of the video inputs")
    ap.add_argument("--only", default="", help="comma-separated case names")
    opts = ap.parse_args()
    os.makedirs(opts.work, exist_ok=True)
    w = lambda name: os.path.join(opts.work, name)
    d = opts.duration

    make_fixture(w("in720.mp4"), ["-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30",
                                  "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                                  "-c:v", "libx264", "-preset", "veryfast", "-b:v", "4M", "-pix_fmt", "yuv420p",
                                  "-c:a", "aac", "-b:a", "128k", "-ac", "2"], d)
    make_fixture(w("in1080.mp4"), ["-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30",
                                   "-f", "lavfi", "-i", "sine=frequency=330:sample_rate=48000",
                                   "-c:v", "libx264", "-preset", "veryfast", "-b:v", "8M", "-pix_fmt", "yuv420p",
                                   "-c:a", "aac", "-b:a", "160k", "-ac", "2"], d)
    make_fixture(w("in720-20s.mp4"), ["-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30",
                                      "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                                      "-c:v", "libx264", "-preset", "veryfast", "-b:v", "4M", "-pix_fmt", "yuv420p",
                                      "-c:a", "aac", "-b:a", "128k", "-ac", "2"], 20)
    make_fixture(w("in.wav"), ["-f", "lavfi", "-i", "sine=frequency=523:sample_rate=44100", "-ac", "2",
                               "-c:a", "pcm_s16le"], 120)

    # name, inputs, output suffix, engine option lines, equivalent ffmpeg arguments
    cases = [
        ("720p-h264-mp4", ["in720.mp4"], ".mp4",
         ["vcodec=libx264", "s=640x480", "b=768000", "acodec=aac", "ab=128000"],
         ["-c:v", "libx264", "-s", "640x480", "-b:v", "768k", "-c:a", "aac", "-b:a", "128k"]),
        ("1080p-mpeg4-avi", ["in1080.mp4"], ".avi",
         ["vcodec=mpeg4", "b=8000000", "acodec=libmp3lame", "ab=192000"],
         ["-c:v", "mpeg4", "-b:v", "8M", "-c:a", "libmp3lame", "-b:a", "192k"]),
        ("wav-mp3", ["in.wav"], ".mp3",
         ["acodec=libmp3lame", "ab=192000"],
         ["-c:a", "libmp3lame", "-b:a", "192k"]),
    ]
    only = set(filter(None, opts.only.split(",")))
    rows = []
    for name, inputs, suffix, lines, args in cases:
        if only and name not in only:
            continue
        ins = [w(i) for i in inputs]
        eng, ref = [], []
        for r in range(opts.runs):
            # alternate which program goes first, so neither always gets the warmer cache
            order = [("engine", eng), ("ffmpeg", ref)] if r % 2 == 0 else [("ffmpeg", ref), ("engine", eng)]
            for who, bucket in order:
                out = w("out-%s-%s%s" % (name, who, suffix))
                if os.path.exists(out):
                    os.remove(out)
                cmd = engine_cmd(opts.task, ins, out, lines) if who == "engine" else ffmpeg_cmd(ins, out, args)
                wall, rss, code, cpu = run_measured(cmd)
                if code != 0:
                    return 1
                bucket.append((wall, rss, os.path.getsize(out), cpu))
        rows.append((name, eng, ref))

    if not only or "cli-720p-mp4" in only:
        # The product's own path: the whole command (start-up, probing, the catalogue, the task)
        # for "MP4 (MPEG-4)" at 1200 kbit/s, 640x480 and MP3 at 128 kbit/s, against ffmpeg doing
        # the same work (the 16:9 picture in a 640x480 frame, 44.1 kHz sound).
        home, outdir = w("cli-home"), w("cli-out")
        os.makedirs(home, exist_ok=True)
        os.makedirs(outdir, exist_ok=True)
        src = w("in720-20s.mp4")
        cli = [opts.cli, "convert", src, "--format", "1002", "--home", home, "--output", outdir, "--overwrite",
               "--size", "640x480", "--vbitrate", "1200", "--acodec", "mp3", "--abitrate", "128"]
        # Two yardsticks: ffmpeg scaling then padding (the cheapest way to that picture), and ffmpeg
        # running the very chain the product's builder writes (crop, pad at full size, then scale).
        common = ["-c:v", "mpeg4", "-b:v", "1200k", "-c:a", "libmp3lame", "-b:a", "128k", "-ar", "44100"]
        chains = [("cli-720p-mp4", "scale=640:360,pad=640:480:0:60"),
                  ("cli-720p same chain", "crop=1280:720:0:0,pad=1280:960:0:120,scale=640:480")]
        for name, chain in chains:
            ref_args = ["-vf", chain] + common
            eng, ref = [], []
            for r in range(opts.runs):
                order = [("engine", eng), ("ffmpeg", ref)] if r % 2 == 0 else [("ffmpeg", ref), ("engine", eng)]
                for who, bucket in order:
                    out = os.path.join(outdir, "in720-20s.mp4") if who == "engine" else w("out-cli-ffmpeg.mp4")
                    if os.path.exists(out):
                        os.remove(out)
                    cmd = cli if who == "engine" else ffmpeg_cmd([src], out, ref_args)
                    wall, rss, code, cpu = run_measured(cmd)
                    if code != 0:
                        return 1
                    bucket.append((wall, rss, os.path.getsize(out), cpu))
            rows.append((name, eng, ref))

    if not only or "batch" in only:
        # Four single-threaded tasks: one after the other, then two at once.
        ins = [w("in720.mp4")]
        lines = ["threads=1", "vcodec=mpeg4", "s=640x480", "b=1500000", "acodec=libmp3lame", "ab=128000"]
        seq, par = [], []
        for r in range(opts.runs):
            for parallel, bucket in ((0, seq), (2, par)) if r % 2 == 0 else ((2, par), (0, seq)):
                out = w("out-batch-%d.avi" % parallel)
                # threads=1 before the input as well, so that the decoders are single-threaded too
                cmd = engine_cmd(opts.task, ins, out, lines,
                                 ["--ix", "threads=1", "--copies", "4", "--parallel", str(parallel)])
                wall, rss, code, cpu = run_measured(cmd)
                if code != 0:
                    return 1
                bucket.append((wall, rss, 0, cpu))
        rows.append(("batch4 engine (1 | 2 at once)", seq, par))

        # The same batch as four ffmpeg processes, for reference.
        args = ["-threads", "1", "-c:v", "mpeg4", "-s", "640x480", "-b:v", "1500k", "-c:a", "libmp3lame",
                "-b:a", "128k"]
        cmds = [ffmpeg_cmd(ins, w("out-batch-ffmpeg-%d.avi" % k), args, ["-threads", "1"]) for k in range(4)]
        fseq, fpar = [], []
        for r in range(opts.runs):
            for at_once, bucket in ((1, fseq), (2, fpar)) if r % 2 == 0 else ((2, fpar), (1, fseq)):
                wall, rss, code, cpu = run_batch(cmds, at_once)
                if code != 0:
                    sys.stderr.write("ffmpeg batch failed\n")
                    return 1
                bucket.append((wall, rss, 0, cpu))
        rows.append(("batch4 ffmpeg (1 | 2 at once)", fseq, fpar))

    med = lambda xs, i: statistics.median(x[i] for x in xs)
    print("load average at the end: %.2f %.2f %.2f" % os.getloadavg())
    print("%-18s %8s %8s %6s %8s %8s %6s %8s %8s %6s %6s" % (
        "engine vs ffmpeg", "eng s", "ff s", "ratio", "eng cpu", "ff cpu", "ratio", "eng MiB", "ff MiB", "ratio",
        "size"))
    for name, a, b in rows:
        if name.startswith("batch4"):
            continue
        wa, wb, ma, mb, ca, cb = med(a, 0), med(b, 0), med(a, 1), med(b, 1), med(a, 3), med(b, 3)
        sizes = "equal" if a[-1][2] == b[-1][2] else "%d|%d" % (a[-1][2], b[-1][2])
        print("%-18s %8.2f %8.2f %6.3f %8.2f %8.2f %6.3f %8.1f %8.1f %6.3f %6s" % (
            name, wa, wb, wa / wb, ca, cb, ca / cb, ma, mb, ma / mb, sizes))
    batch = [r for r in rows if r[0].startswith("batch4")]
    if batch:
        print()
        print("%-18s %8s %8s %6s %8s %8s %8s %8s" % ("batch 4 x 1 thread", "1 at a", "2 at a", "2/1",
                                                    "1: cpu", "2: cpu", "1: MiB", "2: MiB"))
        for name, a, b in batch:
            wa, wb, ma, mb, ca, cb = med(a, 0), med(b, 0), med(a, 1), med(b, 1), med(a, 3), med(b, 3)
            print("%-18s %8.2f %8.2f %6.3f %8.2f %8.2f %8.1f %8.1f" % (
                name.split(" (")[0], wa, wb, wb / wa, ca, cb, ma, mb))
    return 0


if __name__ == "__main__":
    sys.exit(main())
