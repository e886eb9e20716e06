#!/usr/bin/env python3
"""Robustness loop: converts a varied set of real-world-like files, and several hundred damaged and
hostile files derived from them, with zorbin-cli to MP4 (H.264) and to MP3, and checks what each run
did to the source, to the output folder and to the output. Everything is generated with the ffmpeg
program into a temporary folder; the damage is seeded, so every run sees the same inputs."""

import argparse
import csv
import hashlib
import os
import random
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

FFMPEG = ["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-threads", "1"]
TARGETS = {"mp4": ("1001", ".mp4", {"video", "audio"}), "mp3": ("1301", ".mp3", {"audio"})}
INCOMPLETE_NAME = re.compile(r"incomplete|partial|unfinished|\.part\b", re.I)
# Worst first: a case's outcome is the first that applies.
OUTCOMES = [
    ("source_changed", "source changed or source folder written", True),
    ("crash", "crash (signal/abort)", True),
    ("hang", "hang (timeout)", True),
    ("bad_output_exit0", "exit 0 with a bad output", True),
    ("bad_leftover", "failed, left bad/zero-byte/temp files", True),
    ("failed", "failed on a readable source (reason given)", False),
    ("refused", "refused an unreadable source (reason given)", False),
    ("ok", "converted + verified", False),
]


def lavfi(video=None, audio=None, seconds=3.0):
    """Input arguments for a test picture and/or tone of the given length."""
    args = []
    if video:
        w, h, rate = video
        args += ["-f", "lavfi", "-i", "testsrc2=size=%dx%d:rate=%s:duration=%s" % (w, h, rate, seconds)]
    if audio:
        rate, layout = audio
        args += ["-f", "lavfi", "-i",
                 "sine=frequency=440:sample_rate=%d:duration=%s,aformat=channel_layouts=%s" % (rate, seconds,
                                                                                              layout)]
    return args


# name (bytes allowed), ffmpeg arguments after the common ones, output muxer arguments, flags.
# "pipe": written through a pipe so the container has no duration; "nodur": duration is not checked.
def source_recipes():
    s = 2.0
    h264 = ["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"]
    aac = ["-c:a", "aac", "-b:a", "96k"]
    return [
        ("phone portrait 360x640.mp4", lavfi((360, 640, 30), (44100, "stereo"), s) + h264 + aac, {}),
        ("phone 720x1280 Überall.mp4", lavfi((720, 1280, 30), (48000, "stereo"), s) + h264 + aac, {}),
        ("clip 426x240.mp4", lavfi((426, 240, 25), (44100, "mono"), s) + h264 + aac, {}),
        ("theora 214x160.ogv", lavfi((214, 160, 25), (44100, "stereo"), s)
         + ["-c:v", "libtheora", "-q:v", "5", "-c:a", "libvorbis"], {}),
        ("mpeg2 720x405.mpg", lavfi((720, 405, 25), (48000, "stereo"), s)
         + ["-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpeg"], {}),
        ("mpeg2 720x405.ts", lavfi((720, 405, 25), (48000, "stereo"), s)
         + ["-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpegts"], {}),
        ("old 84x33.wmv", lavfi((84, 33, 15), (22050, "mono"), s) + ["-c:v", "msmpeg4", "-c:a", "wmav2"], {}),
        ("old 84x33.asf", lavfi((84, 33, 15), (22050, "mono"), s)
         + ["-c:v", "msmpeg4v2", "-c:a", "wmav1", "-f", "asf"], {}),
        ("camera mpeg4 mp3.avi", lavfi((320, 240, 25), (44100, "stereo"), s)
         + ["-c:v", "mpeg4", "-c:a", "libmp3lame"], {}),
        ("web flash.flv", lavfi((320, 180, 25), (44100, "stereo"), s) + ["-c:v", "flv1", "-c:a", "libmp3lame"],
         {}),
        ("screen pcm.mov", lavfi((640, 360, 30), (48000, "stereo"), s) + h264 + ["-c:a", "pcm_s16le"], {}),
        ("film with subs.mkv", lavfi((480, 270, 24), (48000, "stereo"), s)
         + ["-i", "@SUBS@", "-map", "0:v", "-map", "1:a", "-map", "2:s"] + h264
         + ["-c:a", "libvorbis", "-c:s", "srt"], {}),
        ("browser vp8 live.webm", lavfi((320, 240, 30), (48000, "stereo"), s)
         + ["-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "300k", "-c:a", "libopus",
            "-f", "webm"], {"pipe": True}),
        ("screen vp9 live.webm", lavfi((640, 360, 30), (48000, "stereo"), s)
         + ["-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "300k", "-c:a", "libopus",
            "-f", "webm"], {"pipe": True}),
        ("raw stream.h264", lavfi((320, 240, 25), None, s) + h264 + ["-f", "h264"], {}),
        ("voice note.wav", lavfi(None, (16000, "mono"), s) + ["-c:a", "pcm_s16le"], {}),
        ("song.mp3", lavfi(None, (44100, "stereo"), s) + ["-c:a", "libmp3lame", "-b:a", "128k"], {}),
        ("lossless.flac", lavfi(None, (48000, "stereo"), s) + ["-c:a", "flac"], {}),
        ("podcast.m4a", lavfi(None, (44100, "stereo"), s) + ["-c:a", "aac"], {}),
        ("still.png", ["-f", "lavfi", "-i", "testsrc2=size=200x150", "-frames:v", "1"], {}),
        ("timestamp gap.mkv", lavfi((64, 48, 10), None, 2.0)
         + ["-vf", "setpts=PTS+if(gte(N\\,10)\\,1000000/TB\\,0)", "-fps_mode", "passthrough"] + h264,
         {"nodur": True}),
        ("odd 101x77.mkv", lavfi((101, 77, 25), (44100, "stereo"), s)
         + ["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv444p", "-c:a", "libvorbis"], {}),
        ("odd 1x1.avi", lavfi((2, 2, 25), (8000, "mono"), s)
         + ["-vf", "scale=1:1", "-c:v", "rawvideo", "-pix_fmt", "gray", "-c:a", "pcm_u8"], {}),
        ("tall 16x1000.mp4", lavfi((16, 1000, 25), (44100, "stereo"), s) + h264 + aac, {}),
        ("Ünïcødé 日本語 файл.mkv", lavfi((320, 240, 25), (44100, "stereo"), s)
         + h264 + ["-c:a", "libvorbis"], {}),
        (b"latin1 caf\xe9 \xe0 la cr\xe8me.avi", lavfi((320, 240, 25), (44100, "stereo"), s)
         + ["-c:v", "mpeg4", "-c:a", "libmp3lame"], {}),
    ]


QUICK_SOURCES = {"phone portrait 360x640.mp4", "mpeg2 720x405.ts", "browser vp8 live.webm", "song.mp3",
                 "still.png", "timestamp gap.mkv", "old 84x33.wmv"}


def fsname(name):
    return name if isinstance(name, bytes) else name.encode()


def shown(path):
    return os.fsdecode(path).encode("utf-8", "backslashreplace").decode()


def make_sources(folder, quick):
    """Generates the undamaged set; returns [(path bytes, flags)]."""
    subs = os.path.join(folder, "subs.srt")
    with open(subs, "w") as f:
        f.write("1\n00:00:00,500 --> 00:00:02,000\nHello, world\n\n2\n00:00:02,000 --> 00:00:02,900\nÇa va?\n")
    made = []
    for name, args, flags in source_recipes():
        if quick and name not in QUICK_SOURCES:
            continue
        path = os.path.join(os.fsencode(folder), fsname(name))
        args = [subs if a == "@SUBS@" else a for a in args]
        if flags.get("pipe"):
            with open(path, "wb") as out:
                subprocess.run(FFMPEG + args + ["pipe:1"], stdout=out, check=True)
        else:
            subprocess.run(FFMPEG + args + [os.fsdecode(path)], check=True)
        made.append((path, flags))
    os.remove(subs)
    return made


def make_specials(folder):
    """Inputs that are not media files at all."""
    base = os.fsencode(folder)
    empty = os.path.join(base, b"empty file.mp4")
    open(empty, "wb").close()
    fifo = os.path.join(base, b"named pipe.mp4")
    os.mkfifo(fifo)
    directory = os.path.join(base, b"a folder.mp4")
    os.mkdir(directory)
    text = os.path.join(base, b"notes.mp4")
    with open(text, "wb") as f:
        f.write(b"this is not a video\n" * 50)
    return [(empty, "empty"), (fifo, "fifo"), (directory, "directory"), (text, "text")]


def damaged_variants(path, data, rng, others, quick):
    """Deterministic damage recipes for one source: [(tag, bytes)]."""
    n = len(data)
    out = []
    fractions = [0.5] if quick else [0.01, 0.1, 0.5, 0.9, 0.999]
    for frac in fractions:
        cut = max(1, int(n * frac))
        out.append(("trunc@%d" % cut, data[:cut]))
    if not quick:
        for cut in (16, 1024):
            if cut < n:
                out.append(("trunc@%d" % cut, data[:cut]))

    def flipped(lo, hi, count):
        b = bytearray(data)
        for _ in range(count):
            i = rng.randrange(lo, max(lo + 1, hi))
            b[i] ^= rng.randrange(1, 256)
        return bytes(b)

    head = min(n, 1024)
    rounds = 1 if quick else 2
    for r in range(rounds):
        if not quick:
            out.append(("flip-head-%d" % r, flipped(0, head, 1 + r * 4)))
        out.append(("flip-body-%d" % r, flipped(head, n, 8 + r * 40)))
    for r in range(1):
        length = rng.randrange(256, 8192)
        start = rng.randrange(0, max(1, n - length))
        b = bytearray(data)
        b[start:start + length] = bytes(min(length, n - start))
        out.append(("zero@%d+%d" % (start, length), bytes(b)))
    if not quick:
        out.append(("append-garbage", data + rng.randbytes(4096)))
        out.append(("prepend-garbage", rng.randbytes(512) + data))
        other = others[rng.randrange(len(others))]
        if other != path:
            with open(other, "rb") as f:
                od = f.read()
            k = min(4096, n // 4, len(od) // 4)
            out.append(("swap-head-from-%s" % os.path.splitext(os.fsdecode(other))[1].lstrip("."),
                        od[:k] + data[k:]))
    return out


def make_damaged(folder, sources, seed, quick):
    base = os.fsencode(folder)
    paths = [p for p, _ in sources]
    made = []
    for index, path in enumerate(paths):
        with open(path, "rb") as f:
            data = f.read()
        rng = random.Random(b"%d/%s" % (seed, os.path.basename(path)))
        stem, ext = os.path.splitext(os.path.basename(path))
        for tag, blob in damaged_variants(path, data, rng, paths, quick):
            target = os.path.join(base, b"%s [%s]%s" % (stem, tag.encode(), ext))
            with open(target, "wb") as f:
                f.write(blob)
            made.append((target, shown(os.path.basename(path)), tag))
    return made


def sha256(path):
    if not stat.S_ISREG(os.stat(path).st_mode):
        return "-"
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()


def readable(path, timeout=60, frames_of=None):
    """What ffmpeg can decode from a file: {'video': seconds, 'audio': seconds} for the first stream of
    each kind that yields anything; frames_of, a dict, receives the decoded picture count."""
    found = {}
    try:
        if not stat.S_ISREG(os.stat(path).st_mode):
            return found
    except OSError:
        return found
    for kind, sel in (("video", "0:v:0"), ("audio", "0:a:0")):
        cmd = ["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "quiet", "-threads", "1", "-i",
               os.fsdecode(path), "-map", sel,
                            "-f", "null", "-progress", "pipe:1", "-"]
        try:
            res = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout)
        except subprocess.TimeoutExpired:
            continue
        frames, seconds = 0, 0.0
        for line in res.stdout.decode(errors="replace").splitlines():
            if line.startswith("out_time_us=") and line[12:].lstrip("-").isdigit():
                seconds = max(0.0, int(line[12:]) / 1e6)
            elif line.startswith("frame=") and line[6:].isdigit():
                frames = int(line[6:])
        if (kind == "video" and frames > 0) or (kind == "audio" and seconds > 0):
            found[kind] = seconds
            if kind == "video" and frames_of is not None:
                frames_of["video"] = frames
    return found


def run_cli(cli, source, outdir, home, fmt, timeout):
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_RUNTIME_DIR=home, QT_QPA_PLATFORM="offscreen", SDL_AUDIODRIVER="dummy", LC_ALL="C.UTF-8")
    cmd = [os.fsencode(cli), b"convert", source, b"--format", fmt.encode(), b"--output", os.fsencode(outdir),
           b"--home", os.fsencode(home), b"--jobs", b"1"]
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env,
                            start_new_session=True, preexec_fn=no_core)
    hung = False
    try:
        out, _ = proc.communicate(timeout=timeout)
    except KeyboardInterrupt:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        raise
    except subprocess.TimeoutExpired:
        hung = True
        os.killpg(proc.pid, signal.SIGTERM)
        try:
            out, _ = proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            out, _ = proc.communicate()
    return proc.returncode, hung, time.monotonic() - start, out.decode(errors="replace")


def no_core():
    import resource
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    os.nice(5)


def reason_of(log):
    lines = [l.strip() for l in log.splitlines() if l.strip() and "QStandardPaths" not in l]
    keys = [l for l in lines if l.startswith("zorbin-cli:") or "Failed (" in l]
    keys = keys or [l for l in lines if re.search(r"fail|error|refus|cannot|can't|not |invalid|abort|corrupt", l,
                                                  re.I)]
    return (keys[-1] if keys else (lines[-1] if lines else ""))[:200]


def probe_kinds(path):
    res = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0",
                          os.fsdecode(path)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    return {l.strip() for l in res.stdout.decode().splitlines() if l.strip()}


def check_output(outdir, ext, rc, expected, damaged, nodur, source_frames):
    """Looks at the output folder; returns (problems of the result, leftover problems, output name)."""
    files = sorted(os.listdir(os.fsencode(outdir)))
    sizes = {f: os.path.getsize(os.path.join(os.fsencode(outdir), f)) for f in files}
    leftovers, problems, result = [], [], None
    for f in files:
        if sizes[f] == 0:
            leftovers.append("zero-byte %s" % shown(f))
    finals = [f for f in files if os.fsdecode(f).lower().endswith(ext) and not INCOMPLETE_NAME.search(os.fsdecode(f))]
    if rc == 0:
        if len(finals) != 1:
            problems.append("%d output files named *%s" % (len(finals), ext))
        others = [f for f in files if f not in finals]
        leftovers += ["extra file %s" % shown(f) for f in others]
        if finals:
            result = finals[0]
            path = os.path.join(os.fsencode(outdir), result)
            kinds = probe_kinds(path) & {"video", "audio"}
            frames = {}
            got = readable(path, frames_of=frames)
            want = set(expected)
            if not want:
                problems.append("nothing readable to convert, yet exit 0 (%d bytes)" % sizes[result])
            missing = want - kinds
            if missing:
                problems.append("streams %s missing" % "/".join(sorted(missing)))
            undecodable = (want & kinds) - set(got)
            if undecodable:
                problems.append("%s not decodable" % "/".join(sorted(undecodable)))
            if want and not nodur and got:
                src = max(expected.values())
                dst = max(got.values())
                tol = max(1.0, 0.10 * src) if damaged else max(0.5, 0.05 * src)
                if abs(dst - src) > tol:
                    problems.append("duration %.2fs, readable source %.2fs" % (dst, src))
            if nodur and frames.get("video", 0) > 10 * source_frames + 100:
                problems.append("%d pictures from %d: the timestamp gap was filled" %
                                (frames["video"], source_frames))
    else:
        for f in finals:
            path = os.path.join(os.fsencode(outdir), f)
            if sizes[f] > 0:
                leftovers.append("failed run left %s (%d bytes) under a final name" % (shown(f), sizes[f]))
        for f in files:
            if f not in finals and sizes[f] > 0 and not INCOMPLETE_NAME.search(os.fsdecode(f)):
                leftovers.append("failed run left %s" % shown(f))
    return problems, leftovers, result


def one_case(args, case, target, work, index):
    fmt, ext, kinds = TARGETS[target]
    source = case["path"]
    outdir = os.path.join(work, "out", "%04d-%s" % (index, target))
    home = os.path.join(work, "home", "%04d-%s" % (index, target))
    os.makedirs(outdir)
    os.makedirs(home, mode=0o700)
    folder = os.path.dirname(source)
    before_listing = sorted(os.listdir(folder))
    before_hash = sha256(source) if os.path.lexists(source) else "-"
    before_mtime = os.lstat(source).st_mtime_ns
    rc, hung, seconds, log = run_cli(args.cli, source, outdir, home, fmt, case.get("timeout", args.timeout))
    after_hash = sha256(source) if os.path.lexists(source) else "missing"
    changed = []
    if after_hash != before_hash:
        changed.append("source hash changed" if after_hash != "missing" else "source deleted")
    elif os.lstat(source).st_mtime_ns != before_mtime:
        changed.append("source mtime changed")
    after_listing = sorted(os.listdir(folder))
    if after_listing != before_listing:
        added = set(after_listing) - set(before_listing)
        gone = set(before_listing) - set(after_listing)
        changed.append("source folder changed: +%s -%s" % ([shown(a) for a in added], [shown(g) for g in gone]))
        for a in added:  # keep the next cases' view clean
            p = os.path.join(folder, a)
            shutil.rmtree(p) if os.path.isdir(p) and not os.path.islink(p) else os.remove(p)
    expected = {k: v for k, v in case["readable"].items() if k in kinds}
    problems, leftovers, result = ([], [], None)
    if not hung:
        problems, leftovers, result = check_output(outdir, ext, rc, expected, case["damaged"], case["nodur"],
                                                   case["frames"].get("video", 0))
    crashed = rc is not None and (rc < 0 or rc in (134, 136, 139)) and not hung
    if changed:
        outcome = "source_changed"
    elif crashed:
        outcome = "crash"
    elif hung:
        outcome = "hang"
    elif rc == 0 and problems:
        outcome = "bad_output_exit0"
    elif leftovers:
        outcome = "bad_leftover"
    elif rc == 0:
        outcome = "ok"
    elif expected:
        outcome = "failed"
    else:
        outcome = "refused"
    logname = os.path.join(work, "logs", "%04d-%s.log" % (index, target))
    with open(logname, "w") as f:
        f.write(log)
    if outcome not in ("ok",) and os.path.isdir(os.path.join(home, "Log")):
        for name in sorted(os.listdir(os.path.join(home, "Log"))):
            with open(os.path.join(home, "Log", name), errors="replace") as src, open(logname, "a") as dst:
                dst.write("\n--- engine log %s ---\n" % name)
                dst.write(src.read()[-6000:])
    if outcome == "ok" and not args.keep:
        shutil.rmtree(outdir)
        shutil.rmtree(home)
    sig = -rc if rc is not None and rc < 0 else (rc - 128 if rc and rc > 128 else "")
    return {
        "case": index, "target": target, "outcome": outcome, "source": shown(source),
        "origin": case["origin"], "damage": case["damage"], "exit": rc, "signal": sig,
        "seconds": "%.1f" % seconds, "readable": " ".join("%s=%.2f" % kv for kv in sorted(case["readable"].items())),
        "problems": "; ".join(changed + problems + leftovers), "reason": reason_of(log),
        "log": os.path.relpath(logname, work),
    }


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cli", default=os.path.join(here, "..", "..", "build", "bin", "zorbin-cli"))
    parser.add_argument("--quick", action="store_true", help="a small subset (about two minutes)")
    parser.add_argument("--work", help="working folder (default: a new temporary folder, kept)")
    parser.add_argument("--csv", help="CSV file (default: WORK/results.csv)")
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds per conversion")
    parser.add_argument("--seed", type=int, default=11)
    parser.add_argument("--only", help="run only cases whose source name contains this text")
    parser.add_argument("--targets", default="mp4,mp3")
    parser.add_argument("--keep", action="store_true", help="keep the folders of verified runs too")
    args = parser.parse_args()
    args.cli = os.path.abspath(args.cli)
    if not os.access(args.cli, os.X_OK):
        sys.exit("no zorbin-cli at %s (build first: scripts/build.sh)" % args.cli)
    work = args.work or tempfile.mkdtemp(prefix="zorbin-robustness-")
    for sub in ("src", "bad", "out", "home", "logs"):
        if os.path.exists(os.path.join(work, sub)):
            shutil.rmtree(os.path.join(work, sub))
        os.makedirs(os.path.join(work, sub))
    print("work folder: %s" % work, flush=True)

    t0 = time.monotonic()
    sources = make_sources(os.path.join(work, "src"), args.quick)
    specials = make_specials(os.path.join(work, "bad"))
    damaged = make_damaged(os.path.join(work, "bad"), sources, args.seed, args.quick)
    cases = []
    for path, flags in sources:
        cases.append({"path": path, "origin": shown(os.path.basename(path)), "damage": "", "damaged": False,
                      "nodur": bool(flags.get("nodur"))})
    for path, kind in specials:
        cases.append({"path": path, "origin": kind, "damage": kind, "damaged": True, "nodur": False,
                      "timeout": min(args.timeout, 15.0)})
    for path, origin, tag in damaged:
        nodur = origin == "timestamp gap.mkv"
        cases.append({"path": path, "origin": origin, "damage": tag, "damaged": True, "nodur": nodur})
    if args.only:
        cases = [c for c in cases if args.only in c["origin"] or args.only in shown(c["path"])]
    for c in cases:
        c["frames"] = {}
        c["readable"] = readable(c["path"], frames_of=c["frames"])
    print("%d inputs (%d undamaged) generated in %.0fs" % (len(cases), len(sources), time.monotonic() - t0),
          flush=True)

    rows = []
    targets = [t for t in args.targets.split(",") if t]
    total = len(cases) * len(targets)
    csv_path = args.csv or os.path.join(work, "results.csv")
    # Rows are written as they come, and Ctrl+C still prints the summary of the runs done.
    with open(csv_path, "w", newline="", errors="backslashreplace") as f:
        writer = None
        try:
            for i, case in enumerate(cases):
                for target in targets:
                    row = one_case(args, case, target, work, i)
                    rows.append(row)
                    if writer is None:
                        writer = csv.DictWriter(f, fieldnames=list(row.keys()))
                        writer.writeheader()
                    writer.writerow(row)
                    f.flush()
                    mark = "" if row["outcome"] in ("ok", "refused", "failed") else "  <-- " + row["problems"][:120]
                    print("[%d/%d] %-16s %-4s %s%s" % (len(rows), total, row["outcome"], target, row["source"][:70],
                                                       mark), flush=True)
        except KeyboardInterrupt:
            print("\ninterrupted after %d of %d runs" % (len(rows), total))

    print("\n%-46s %6s %6s %6s" % ("outcome", "mp4", "mp3", "all"))
    for key, label, _ in OUTCOMES:
        counts = [sum(1 for r in rows if r["outcome"] == key and r["target"] == t) for t in ("mp4", "mp3")]
        print("%-46s %6d %6d %6d" % (label, counts[0], counts[1], sum(counts)))
    undamaged = [r for r in rows if not r["damage"]]
    print("undamaged sources: %d runs, %d converted + verified, %d refused (nothing of the kind to convert)" %
          (len(undamaged), sum(1 for r in undamaged if r["outcome"] == "ok"),
           sum(1 for r in undamaged if r["outcome"] == "refused")))
    print("%d runs in %.0fs; CSV: %s" % (len(rows), time.monotonic() - t0, csv_path))
    # An undamaged readable source that does not convert is a fault too.
    faults = [r for r in rows if any(r["outcome"] == k for k, _, bad in OUTCOMES if bad)
              or (r["outcome"] == "failed" and not r["damage"])]
    if faults:
        print("\nfaults:")
        for r in faults:
            print("  %s %s [%s] %s | %s | %s" % (r["target"], r["origin"], r["damage"] or "undamaged",
                                                  r["outcome"], (r["problems"] or r["reason"])[:200], r["log"]))
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
