#!/usr/bin/env python3
"""Developer check: converts a one-second test clip with every catalogue format's defaults through
the ffmpeg program, using the same codec mapping and option choices the program's parameter builder
makes, and reports formats that fail. Run after editing the catalogue:
    python3 tools/catalogue/check_with_ffmpeg.py [build-dir/bin]
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
VIDEO = {"msmpegv2": "msmpeg4v2", "msmpegv3": "msmpeg4", "wmv1": "wmv1", "wmv2": "wmv2", "h.264": "libx264",
         "xvid": "mpeg4", "divx": "mpeg4", "vp8": "libvpx", "dvvideo": "dvvideo", "mpeg-1": "mpeg1video",
         "mpeg-2": "mpeg2video", "realvideo": "rv20", "mpeg-4": "mpeg4", "flv": "flv", "mjpeg": "mjpeg",
         "h.263": "h263", "h.265": "libx265", "vp9": "libvpx-vp9", "av1": "libsvtav1", "theora": "libtheora"}
AUDIO = {"mp3": "libmp3lame", "flac": "flac", "ac3": "ac3", "wma7": "wmav1", "wma8": "wmav2", "pcm": "pcm_s16le",
         "mp2": "mp2", "vorbis": "libvorbis", "aac": "aac", "amr_nb": "libopencore_amrnb", "opus": "libopus",
         "alac": "alac"}


def preset_args(path):
    args = []
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        name, value = line.split("=", 1)
        args += ["-" + name, value]
    return args


def command(f, src, out, libav):
    enc = f.find("EncParam")
    get = lambda n: (enc.findtext(n) or "")
    args = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", src, "-t", "1"]
    ext = f.get("Format")
    name = f.findtext("Name")
    vname = get("VideoEncoder")
    audio_only = f.get("GroupID") == "2" or not (vname or get("Resolution") or get("FrameRate"))
    target = None
    if ext.lower() == ".webm":
        args += ["-f", "webm"]
    elif name == "PSP":
        args += ["-f", "psp"]
    if audio_only:
        args += ["-vn"]
    else:
        for norm in ("PAL", "NTSC"):
            if norm in vname:
                target = ("dv" if "dvvideo" in vname else "dvd")
                args += ["-target", norm.lower() + "-" + target]
                vname = "dvvideo" if "dvvideo" in vname else "MPEG-2"
                break
        vcodec = VIDEO[vname.lower()]
        args += ["-c:v", vcodec]
        res = get("Resolution")
        if res and res != "Keep original":
            args += ["-vf", "scale=" + res.replace("x", ":", 1)]
        fr = get("FrameRate")
        if fr and fr != "Keep original":
            if vcodec in ("mpeg1video", "mpeg2video") and float(fr) < 20:
                fr = "20"
            args += ["-r", fr]
        if target is None and int(get("VideoBitrate")) > 0:
            args += ["-b:v", get("VideoBitrate") + "k"]
        if vcodec == "libx264":
            args += preset_args(os.path.join(libav, "lib-base.dll"))
            args += preset_args(os.path.join(libav, "lib-base-u.dll" if ext.lower() == ".mp4" else "lib-base-v.dll"))
            args += ["-coder", "0", "-threads", "0"]
        if vname.lower() == "divx":
            args += ["-vtag", "DX50", "-strict", "unofficial"]
        if vname.lower() == "xvid":
            args += ["-vtag", "xvid", "-strict", "unofficial"]
    args += ["-c:a", AUDIO[get("AudioEncoder").lower()], "-ac", get("Channel"), "-ar", get("SampleRate")]
    if target is None:
        args += ["-b:a", get("AudioBitrate") + "k"]
    return args + ["-sn", out]


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data", "ship")
    libav = os.path.join(data, "LibAV")
    root = ET.parse(os.path.join(data, "Format.dat")).getroot()
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "src.mkv")
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=320x240:rate=25:duration=1", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "ffv1", "-c:a", "pcm_s16le",
                        "-shortest", src], check=True)
        for f in root:
            out = os.path.join(tmp, "out_%s%s" % (f.get("ID"), f.get("Format")))
            cmd = command(f, src, out, libav)
            r = subprocess.run(cmd, capture_output=True, text=True)
            ok = r.returncode == 0 and os.path.exists(out) and os.path.getsize(out) > 0
            print("%s %s %-28s %s" % ("ok  " if ok else "FAIL", f.get("ID"), f.findtext("Name"),
                                       "" if ok else " ".join(cmd[6:]) + "\n     " + r.stderr.strip()[-400:]))
            failures += not ok
    print("%d failures" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
