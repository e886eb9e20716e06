#!/usr/bin/env python3
"""Watch-folder benchmark: 100 files dropped into a folder that `zorbin-cli watch` watches, the
watcher stopped (Ctrl+C) and started again when half of them have been dropped. Each file must be
converted exactly once: none missed, none converted twice (a second conversion shows as a second,
numbered output of the same source). Prints the counts and the time from the first drop to the
last output.

    bench/watch/run.py [--build build] [--files 100] [--work DIR]
"""

import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

FORMAT = "1002"  # MP4


def make_clip(folder):
    clip = os.path.join(folder, "clip.mkv")
    if not os.path.exists(clip):
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=320x240:rate=25:duration=1", "-f", "lavfi", "-i", "sine=duration=1",
                        "-c:v", "mpeg4", "-c:a", "mp2", "-shortest", clip], check=True)
    return clip


def start(cli, src, out, home, log):
    return subprocess.Popen([cli, "watch", src, "--format", FORMAT, "--output", out, "--home", home],
                            stdout=log, stderr=subprocess.STDOUT)


def stop(proc):
    proc.send_signal(signal.SIGINT)
    try:
        return proc.wait(timeout=120)
    except subprocess.TimeoutExpired:
        proc.kill()
        return -1


def outputs(out):
    return sorted(f for f in os.listdir(out) if f.endswith(".mp4") and not f.startswith("."))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", default="build")
    p.add_argument("--files", type=int, default=100)
    p.add_argument("--work", default=None)
    p.add_argument("--timeout", type=float, default=900)
    a = p.parse_args()
    cli = os.path.abspath(os.path.join(a.build, "bin", "zorbin-cli"))
    work = a.work or tempfile.mkdtemp(prefix="zorbin-watch-bench-")
    src, out, home = (os.path.join(work, n) for n in ("in", "out", "home"))
    for d in (src, out, home):
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
    clip = make_clip(work)
    log = open(os.path.join(work, "watch.log"), "w")

    watcher = start(cli, src, out, home, log)
    time.sleep(1.0)
    first = time.monotonic()
    restart_at = a.files // 2
    for i in range(a.files):
        if i == restart_at:
            code = stop(watcher)
            print(f"restart after {i} drops ({len(outputs(out))} outputs so far, watcher ended with {code})")
            watcher = start(cli, src, out, home, log)
        name = f"drop-{i:03d}.mkv"
        # As a download does: written under a partial name, renamed once whole.
        shutil.copyfile(clip, os.path.join(src, name + ".part"))
        os.replace(os.path.join(src, name + ".part"), os.path.join(src, name))
        time.sleep(0.05)
    dropped = time.monotonic()

    deadline = time.monotonic() + a.timeout
    last = None
    while time.monotonic() < deadline:
        done = outputs(out)
        if len(done) >= a.files:
            last = time.monotonic()
            break
        time.sleep(0.25)
    time.sleep(3)  # room for a second conversion of any file
    stop(watcher)
    log.close()

    done = outputs(out)
    per_source = {}
    for f in done:
        stem = re.match(r"(drop-\d{3})", f)
        if stem:
            per_source.setdefault(stem.group(1), []).append(f)
    missed = [f"drop-{i:03d}" for i in range(a.files) if f"drop-{i:03d}" not in per_source]
    twice = {k: v for k, v in per_source.items() if len(v) > 1}
    ledger = json.load(open(os.path.join(out, ".zorbin-watch.json")))["Files"]
    converted = sum(1 for e in ledger if e.get("Converted"))
    left = [f for f in os.listdir(out) if f.startswith(".") and f != ".zorbin-watch.json"]
    print(f"files dropped {a.files} in {dropped - first:.1f} s; outputs {len(done)}; converted once "
          f"{len(per_source) - len(twice)}; missed {len(missed)}; converted twice {len(twice)}; "
          f"ledger entries {len(ledger)} ({converted} converted); leftovers {len(left)}")
    if last:
        print(f"first drop to last output: {last - first:.1f} s")
    else:
        print("not every file was converted before the time-out")
    if missed:
        print("missed:", " ".join(missed))
    if twice:
        print("twice:", json.dumps(twice))
    if left:
        print("leftovers:", " ".join(left))
    return 0 if not missed and not twice and last else 1


if __name__ == "__main__":
    sys.exit(main())
