#!/usr/bin/env python3
"""Quality mode against bit-rate mode: `zorbin-cli convert` of the same files to MP4 (H.264) at the
format's bit rate and at a quality, runs alternating; prints the median wall and CPU time and the
output size of each, per file. The files are a calm picture (little changes, as a talking head)
and a busy one (motion and grain everywhere, as sport)."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

FIXTURES = {
    "calm": ["-f", "lavfi", "-i", "smptehdbars=size=1280x720:rate=25,noise=alls=2:allf=t"],
    "busy": ["-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25,noise=alls=14:allf=t"],
}


def make_fixture(path, args, seconds):
    if os.path.exists(path) and os.path.getsize(path) > 0:
        return
    tmp = path + ".part.mkv"
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y"] + args +
                   ["-t", str(seconds), "-c:v", "libx264", "-qp", "0", "-preset", "ultrafast", tmp], check=True)
    os.replace(tmp, path)


def convert(cli, home, source, out, extra):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    cmd = [cli, "convert", source, "--home", home, "--format", "1001", "--output", out, "--jobs", "1"] + extra
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: %s\n%s" % (" ".join(cmd), err[-2000:]))
    size = sum(os.path.getsize(os.path.join(out, f)) for f in os.listdir(out))
    return wall, usage.ru_utime + usage.ru_stime, size


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cli", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--seconds", type=int, default=10)
    p.add_argument("--quality", type=int, default=62)
    a = p.parse_args()
    os.makedirs(a.work, exist_ok=True)
    home = os.path.join(a.work, "home")
    modes = {"bit rate": [], "quality %d" % a.quality: ["--quality", str(a.quality)]}
    print("%-6s %-11s %9s %9s %10s" % ("file", "mode", "wall s", "cpu s", "size KiB"))
    for name, args in FIXTURES.items():
        source = os.path.join(a.work, "%s-%ds.mkv" % (name, a.seconds))
        make_fixture(source, args, a.seconds)
        figures = {mode: [] for mode in modes}
        for _ in range(a.runs):
            for mode, extra in modes.items():
                figures[mode].append(convert(a.cli, home, source, os.path.join(a.work, "out"), extra))
        for mode, runs in figures.items():
            print("%-6s %-11s %9.2f %9.2f %10d" % (name, mode, statistics.median(r[0] for r in runs),
                                                 statistics.median(r[1] for r in runs), runs[-1][2] // 1024))


if __name__ == "__main__":
    main()
