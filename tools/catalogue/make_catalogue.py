#!/usr/bin/env python3
"""Writes the shipped format catalogue: data/ship/Format.dat, data/ship/Group.dat and the icon
label table data/icons/icons.txt that the build turns into skin/Format/*.png.

The catalogue is written tab-indented with Skip="0" and empty elements as <X/>, the forms the
program's XML writer produces, so that saving Skip flags changes nothing but the toggled values.
Run from anywhere: python3 tools/catalogue/make_catalogue.py
"""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# ---------------------------------------------------------------------------------------------
# Groups: (FormatType, order, Name, icon, label, colour)
GROUPS = [
    (0, 1, "General Video", "group_video", "VIDEO", "#2d6cdf"),
    (0, 3, "HD Video", "group_hd", "HD", "#7b3fd0"),
    (0, 4, "Web Video", "group_web", "WEB", "#d0453f"),
    (0, 2, "Audio", "group_audio", "AUDIO", "#1f9d6b"),
    (1, 7, "Apple", "group_apple", "APPLE", "#5c6670"),
    (1, 8, "Android", "group_android", "DROID", "#3d9b35"),
    (1, 9, "Game Consoles", "group_console", "GAME", "#243a8f"),
    (1, 10, "Portable Players", "group_player", "PLAYER", "#c97a12"),
    (1, 11, "TV and DVD", "group_tv", "TV/DVD", "#8f2450"),
    (1, 12, "Mobile Phones", "group_phone", "PHONE", "#127a8f"),
    (2, 5, "Recent", "group_recent", "RECENT", "#6e6e6e"),
    (2, 6, "User Defined", "group_user", "MY", "#a08a18"),
    (0, 13, "No Re-encoding", "group_copy", "COPY", "#4a5a6a"),
]
GROUP_TYPE = {g[1]: g[0] for g in GROUPS}
GROUP_COLOUR = {g[1]: g[5] for g in GROUPS}

# ---------------------------------------------------------------------------------------------
# Shared choice lists.
def kbps(*v): return ",".join("%d kbps" % x for x in v)
def hz(*v): return ",".join("%d Hz" % x for x in v)
def fps(*v): return ",".join(("%s fps" % x) for x in v)

KEEP = "Keep original"
MONO_STEREO = "1 Channel Mono,2 Channels Stereo"
STEREO = "2 Channels Stereo"
SURROUND = "1 Channel Mono,2 Channels Stereo,6 Channels 5.1 Surround"

RES_SD = ",".join([KEEP, "320x240", "480x272", "640x360", "640x480", "720x480", "720x576", "854x480",
                   "1280x720", "1920x1080"])
RES_HD = ",".join([KEEP, "1280x720", "1920x1080", "2560x1440", "3840x2160"])
RES_MPEG1 = "352x240,352x288,640x480,720x480,720x576"
RES_MPEG2 = ",".join(["352x288", "352x576", "480x576", "640x480", "720x480", "720x576", "1280x720",
                      "1920x1080"])
FPS_ANY = ",".join([KEEP, fps("15", "20", "23.976", "24", "25", "29.97", "30", "50", "59.94", "60")])
FPS_MPEG = fps("23.976", "24", "25", "29.97", "30")
FPS_MPEG2 = fps("23.976", "24", "25", "29.97", "30", "50", "59.94", "60")
VBR_SD = ",".join([KEEP, kbps(256, 384, 512, 768, 1000, 1200, 1500, 2000, 2500, 3000, 4000, 5000)])
VBR_HD = ",".join([KEEP, kbps(1500, 2000, 2500, 3000, 4000, 5000, 6000, 8000, 10000, 12000, 16000, 20000,
                               30000)])
VBR_MPEG = kbps(800, 1150, 1500, 2000, 3000, 4000, 5000, 6000, 8000)

ABR_AAC = kbps(64, 96, 112, 128, 160, 192, 224, 256, 320)
ABR_MP3 = kbps(32, 48, 64, 96, 112, 128, 160, 192, 224, 256, 320)
ABR_MP2 = kbps(64, 96, 112, 128, 160, 192, 224, 256, 320, 384)
ABR_AC3 = kbps(96, 128, 160, 192, 224, 256, 320, 384, 448, 640)
ABR_WMA = kbps(48, 64, 96, 128, 160, 192)
ABR_VORBIS = kbps(64, 96, 112, 128, 160, 192, 224, 256, 320)
ABR_OPUS = kbps(32, 48, 64, 96, 128, 160, 192, 256)
ABR_PCM = kbps(1411, 1536)
ABR_LOSSLESS = kbps(700, 900, 1000)

R_441_48 = hz(32000, 44100, 48000)
R_48 = hz(48000)
R_AAC = hz(22050, 32000, 44100, 48000)
R_FLV = hz(11025, 22050, 44100)
R_ANY = hz(8000, 11025, 16000, 22050, 32000, 44100, 48000)

FORMATS = []


def fmt(id, group, ext, name, desc, *, venc=None, vlist=None, res=None, rlist=RES_SD, fr=None, flist=FPS_ANY,
        vbr=None, vbrlist=VBR_SD, aenc, alist, rate, rates, ch=2, chs=MONO_STEREO, abr, abrs, enabled=None,
        norm=0, label=None, sub=None):
    if enabled is None:
        enabled = GROUP_TYPE[group] == 0
    FORMATS.append(dict(
        ID=id, GroupID=group, FormatType=GROUP_TYPE[group], Format=ext, ICON="fmt_%d" % id, Enabled=enabled,
        Name=name, description=desc,
        VideoEncoderList=(vlist or venc) if venc else "", ResolutionList=rlist if venc else "",
        FrameRateList=flist if venc else "", VideoBitRateList=vbrlist if venc else "",
        AudioEncoderlist=alist, SampleRateList=rates, ChannelList=chs, AudioBitRateList=abrs,
        Interpolation=1 if venc else 0, ResizeStyle=0,
        VideoEncoder=venc or "", Resolution=res or "" if venc else "", VideoBitrate=vbr if venc else 0,
        FrameRate=fr or "" if venc else "", AudioEncoder=aenc, Channel=ch, SampleRate=rate, AudioBitrate=abr,
        Norm=norm, label=label or ext[1:].upper(), sub=sub if sub is not None else (venc or aenc).upper()))


# Audio for the common containers.
MP4_AUDIO = dict(aenc="aac", alist="aac,mp3,ac3", rate=44100, rates=R_441_48, abr=128,
                 abrs=kbps(64, 96, 128, 160, 192, 224, 256, 320))
MKV_AUDIO = dict(aenc="aac", alist="aac,ac3,mp3,Vorbis,flac", rate=48000, rates=R_441_48, abr=192,
                 abrs=kbps(96, 128, 160, 192, 224, 256, 320))
MODERN_AUDIO = dict(aenc="Opus", alist="Opus,aac,ac3", rate=48000, rates=R_48, abr=128,
                    abrs=kbps(64, 96, 128, 160, 192, 256, 320))
AVI_AUDIO = dict(aenc="mp3", alist="mp3,ac3,mp2,pcm", rate=44100, rates=R_441_48, abr=128,
                 abrs=kbps(64, 96, 128, 160, 192, 224, 256, 320))
WMV_AUDIO = dict(aenc="wma8", alist="wma8,wma7,mp3", rate=44100, rates=hz(22050, 32000, 44100, 48000),
                 abr=128, abrs=ABR_WMA)
MPEG_AUDIO = dict(aenc="mp2", alist="mp2,mp3,ac3", rate=44100, rates=R_441_48, abr=224, abrs=ABR_MP2)
FLV_AUDIO = dict(aenc="mp3", alist="mp3,aac", rate=44100, rates=R_FLV, abr=128, abrs=kbps(32, 64, 96, 128, 160, 192))
WEBM_AUDIO_VORBIS = dict(aenc="Vorbis", alist="Vorbis,Opus", rate=48000, rates=R_48, abr=128, abrs=ABR_OPUS)
WEBM_AUDIO_OPUS = dict(aenc="Opus", alist="Opus,Vorbis", rate=48000, rates=R_48, abr=128, abrs=ABR_OPUS)
DEVICE_AAC = dict(aenc="aac", alist="aac", rate=44100, rates=hz(44100, 48000), abr=128, abrs=kbps(96, 128, 160, 192))

# --- General video (group 1) ----------------------------------------------------------------
fmt(1001, 1, ".mp4", "MP4 (H.264)", "MPEG-4 video with H.264 and AAC: plays almost everywhere.",
    venc="h.264", vlist="h.264,MPEG-4,h.265", res=KEEP, fr=KEEP, vbr=2000, **MP4_AUDIO)
fmt(1002, 1, ".mp4", "MP4 (MPEG-4)", "MPEG-4 Part 2 video in an MP4 file, for older players.",
    venc="MPEG-4", vlist="MPEG-4,h.264", res=KEEP, fr=KEEP, vbr=1500, **MP4_AUDIO)
fmt(1003, 1, ".mkv", "MKV (H.264)", "Matroska video with H.264: flexible container for computers and TVs.",
    venc="h.264", vlist="h.264,h.265,MPEG-4,AV1", res=KEEP, fr=KEEP, vbr=2500, **MKV_AUDIO)
fmt(1004, 1, ".avi", "AVI (Xvid)", "AVI with Xvid-compatible MPEG-4 video and MP3 audio.",
    venc="Xvid", vlist="Xvid,Divx,MPEG-4", res="640x480", fr="25", vbr=1200, **AVI_AUDIO, sub="XVID")
fmt(1005, 1, ".avi", "AVI (DivX)", "AVI with DivX-compatible MPEG-4 video for DVD players with DivX support.",
    venc="Divx", vlist="Divx,Xvid,MPEG-4", res="640x480", fr="25", vbr=1200, **AVI_AUDIO, sub="DIVX")
fmt(1006, 1, ".avi", "AVI (MPEG-4)", "AVI with standard MPEG-4 Part 2 video.",
    venc="MPEG-4", vlist="MPEG-4,Xvid,Divx,msmpegv3,msmpegv2", res=KEEP, fr=KEEP, vbr=1500, **AVI_AUDIO)
fmt(1007, 1, ".avi", "AVI (H.264)", "AVI with H.264 video, smaller files at the same quality.",
    venc="h.264", vlist="h.264,MPEG-4", res=KEEP, fr=KEEP, vbr=1500, **AVI_AUDIO)
fmt(1008, 1, ".avi", "AVI (MS MPEG-4 v3)", "AVI with Microsoft MPEG-4 version 3 video for old Windows players.",
    venc="msmpegv3", vlist="msmpegv3,msmpegv2", res="640x480", fr="25", vbr=1200, **AVI_AUDIO, sub="MSMPEG4")
fmt(1009, 1, ".wmv", "WMV (WMV7)", "Windows Media Video 7 with Windows Media Audio.",
    venc="WMV1", vlist="WMV1,WMV2", res="640x480", fr="25", vbr=1200, **WMV_AUDIO, sub="WMV7")
fmt(1010, 1, ".wmv", "WMV (WMV8)", "Windows Media Video 8 with Windows Media Audio.",
    venc="WMV2", vlist="WMV2,WMV1", res="640x480", fr="25", vbr=1200, **WMV_AUDIO, sub="WMV8")
fmt(1011, 1, ".mov", "MOV (H.264)", "QuickTime movie with H.264 video and AAC audio.",
    venc="h.264", vlist="h.264,MPEG-4,MJPEG", res=KEEP, fr=KEEP, vbr=2500,
    aenc="aac", alist="aac,ALAC,pcm", rate=48000, rates=hz(44100, 48000), abr=160,
    abrs=kbps(96, 128, 160, 192, 256, 320))
fmt(1012, 1, ".mpg", "MPEG-1", "MPEG-1 video with MPEG audio layer 2, for very old players.",
    venc="MPEG-1", rlist=RES_MPEG1, res="352x288", flist=FPS_MPEG, fr="25", vbrlist=VBR_MPEG, vbr=1150,
    **MPEG_AUDIO, sub="MPEG-1")
fmt(1013, 1, ".mpg", "MPEG-2", "MPEG-2 video, the format of DVD and digital TV.",
    venc="MPEG-2", rlist=RES_MPEG2, res="720x576", flist=FPS_MPEG2, fr="25", vbrlist=VBR_MPEG, vbr=5000,
    **MPEG_AUDIO, sub="MPEG-2")
fmt(1014, 1, ".vob", "VOB (DVD Video)", "DVD video object: MPEG-2 at DVD size for PAL or NTSC players.",
    venc="MPEG-2 PAL", vlist="MPEG-2 PAL,MPEG-2 NTSC", rlist="720x576,720x480", res="720x576",
    flist=fps("25", "29.97"), fr="25", vbrlist=kbps(4000, 5000, 6000, 8000), vbr=6000,
    aenc="ac3", alist="ac3,mp2", rate=48000, rates=R_48, chs=MONO_STEREO, abr=448, abrs=kbps(192, 224, 256, 384, 448),
    norm=1, label="VOB", sub="DVD")
fmt(1015, 1, ".dv", "DV (PAL/NTSC)", "Digital Video for camcorders and editing programs.",
    venc="dvvideo PAL", vlist="dvvideo PAL,dvvideo NTSC", rlist="720x576,720x480", res="720x576",
    flist=fps("25", "29.97"), fr="25", vbrlist=kbps(25000), vbr=25000,
    aenc="pcm", alist="pcm", rate=48000, rates=R_48, chs=STEREO, abr=1536, abrs=kbps(1536),
    norm=1, label="DV", sub="PAL/NTSC")
fmt(1016, 1, ".rm", "RM (RealVideo)", "RealMedia with RealVideo 2 for old RealPlayer versions.",
    venc="RealVideo", rlist="176x144,320x240,352x288,640x480", res="320x240", fr="25",
    flist=fps("15", "20", "24", "25", "29.97", "30"), vbrlist=kbps(256, 384, 512, 768, 1000), vbr=512,
    aenc="ac3", alist="ac3", rate=44100, rates=R_441_48, abr=128, abrs=kbps(96, 128, 160, 192), sub="REAL")
fmt(1017, 1, ".avi", "MJPEG (AVI)", "Motion JPEG in AVI: every frame a picture, easy to edit.",
    venc="MJPEG", res="640x480", fr="25", vbrlist=kbps(4000, 6000, 8000, 10000, 15000, 20000), vbr=8000,
    aenc="pcm", alist="pcm,mp3", rate=44100, rates=R_441_48, abr=1411, abrs=kbps(128, 192, 1411),
    label="MJPEG", sub="AVI")
fmt(1018, 1, ".mkv", "MKV (AV1)", "Matroska with AV1 video and Opus audio: the most efficient open format.",
    venc="AV1", vlist="AV1,vp9,h.265", rlist=RES_HD, res="1280x720", fr=KEEP, vbrlist=VBR_HD, vbr=2000, **MODERN_AUDIO)
fmt(1019, 1, ".m4v", "M4V (H.264)", "MPEG-4 video with the .m4v extension used by iTunes.",
    venc="h.264", res="1280x720", fr=KEEP, vbr=2500, **DEVICE_AAC)
fmt(1020, 1, ".ogv", "OGV (Theora)", "Ogg video with Theora and Vorbis, fully open formats.",
    venc="Theora", res=KEEP, fr=KEEP, vbr=1500,
    aenc="Vorbis", alist="Vorbis", rate=44100, rates=R_441_48, abr=128, abrs=ABR_VORBIS)

# --- HD video (group 3) ---------------------------------------------------------------------
fmt(1101, 3, ".mp4", "MP4 HD 720p (H.264)", "High definition 1280x720 H.264 video.",
    venc="h.264", vlist="h.264,h.265", rlist=RES_HD, res="1280x720", fr=KEEP, vbrlist=VBR_HD, vbr=4000,
    **MP4_AUDIO, label="720p", sub="MP4")
fmt(1102, 3, ".mp4", "MP4 HD 1080p (H.264)", "Full HD 1920x1080 H.264 video.",
    venc="h.264", vlist="h.264,h.265", rlist=RES_HD, res="1920x1080", fr=KEEP, vbrlist=VBR_HD, vbr=8000,
    **MP4_AUDIO, label="1080p", sub="MP4")
fmt(1103, 3, ".mp4", "MP4 4K Ultra HD (H.264)", "Ultra HD 3840x2160 H.264 video.",
    venc="h.264", vlist="h.264,h.265", rlist=RES_HD, res="3840x2160", fr=KEEP, vbrlist=VBR_HD, vbr=20000,
    **MP4_AUDIO, label="4K", sub="MP4")
fmt(1104, 3, ".mp4", "MP4 HEVC 1080p (H.265)", "Full HD H.265/HEVC video: about half the size of H.264.",
    venc="h.265", vlist="h.265,h.264", rlist=RES_HD, res="1920x1080", fr=KEEP, vbrlist=VBR_HD, vbr=4000,
    **MP4_AUDIO, label="HEVC", sub="MP4")
fmt(1105, 3, ".mkv", "MKV HEVC 1080p (H.265)", "Full HD H.265/HEVC video in Matroska.",
    venc="h.265", vlist="h.265,h.264,AV1", rlist=RES_HD, res="1920x1080", fr=KEEP, vbrlist=VBR_HD, vbr=4000,
    **MKV_AUDIO, label="HEVC", sub="MKV")
fmt(1106, 3, ".mkv", "MKV HD 1080p (H.264)", "Full HD H.264 video in Matroska.",
    venc="h.264", vlist="h.264,h.265", rlist=RES_HD, res="1920x1080", fr=KEEP, vbrlist=VBR_HD, vbr=8000,
    **MKV_AUDIO, label="1080p", sub="MKV")
fmt(1107, 3, ".mp4", "MP4 AV1 1080p", "Full HD AV1 video in MP4 for modern browsers and TVs.",
    venc="AV1", vlist="AV1,h.265,h.264", rlist=RES_HD, res="1920x1080", fr=KEEP, vbrlist=VBR_HD, vbr=3000,
    **MP4_AUDIO, label="AV1", sub="MP4")
fmt(1108, 3, ".mov", "MOV HD 1080p (H.264)", "Full HD QuickTime movie.",
    venc="h.264", vlist="h.264,MJPEG", rlist=RES_HD, res="1920x1080", fr=KEEP, vbrlist=VBR_HD, vbr=8000,
    aenc="aac", alist="aac,ALAC,pcm", rate=48000, rates=hz(44100, 48000), abr=192, abrs=kbps(128, 160, 192, 256, 320),
    label="1080p", sub="MOV")
fmt(1109, 3, ".wmv", "WMV HD 720p", "High definition Windows Media Video.",
    venc="WMV2", vlist="WMV2,WMV1", rlist=RES_HD, res="1280x720", fr=KEEP, vbrlist=VBR_HD, vbr=4000,
    **WMV_AUDIO, label="720p", sub="WMV")
fmt(1110, 3, ".avi", "AVI HD 720p (Xvid)", "High definition Xvid-compatible AVI.",
    venc="Xvid", vlist="Xvid,MPEG-4,h.264", rlist=RES_HD, res="1280x720", fr=KEEP, vbrlist=VBR_HD, vbr=4000,
    **AVI_AUDIO, label="720p", sub="AVI")

# --- Web video (group 4) --------------------------------------------------------------------
fmt(1201, 4, ".mp4", "YouTube (H.264 1080p)", "Settings YouTube recommends for 1080p uploads.",
    venc="h.264", vlist="h.264", rlist=RES_HD, res="1920x1080", fr=KEEP, vbrlist=VBR_HD, vbr=8000,
    aenc="aac", alist="aac", rate=48000, rates=hz(44100, 48000), abr=192, abrs=kbps(128, 192, 256, 320),
    label="YT", sub="1080p")
fmt(1202, 4, ".mp4", "Vimeo (H.264 1080p)", "Full HD upload for Vimeo.",
    venc="h.264", vlist="h.264", rlist=RES_HD, res="1920x1080", fr=KEEP, vbrlist=VBR_HD, vbr=10000,
    aenc="aac", alist="aac", rate=48000, rates=hz(44100, 48000), abr=320, abrs=kbps(128, 192, 256, 320),
    label="VIMEO", sub="1080p")
fmt(1203, 4, ".mp4", "Facebook (H.264 720p)", "720p H.264 video for Facebook and other social sites.",
    venc="h.264", vlist="h.264", rlist=RES_HD, res="1280x720", fr=KEEP, vbrlist=VBR_HD, vbr=4000,
    aenc="aac", alist="aac", rate=44100, rates=hz(44100, 48000), abr=128, abrs=kbps(96, 128, 192),
    label="SOCIAL", sub="720p")
fmt(1204, 4, ".mp4", "Instagram (1080x1080)", "Square 1080x1080 H.264 video for Instagram posts.",
    venc="h.264", vlist="h.264", rlist="1080x1080,1080x1350,1080x1920", res="1080x1080", fr="30",
    flist=fps("25", "30"), vbrlist=kbps(3500, 5000, 8000), vbr=5000,
    aenc="aac", alist="aac", rate=44100, rates=hz(44100, 48000), abr=128, abrs=kbps(128, 192),
    enabled=False, label="INSTA", sub="1:1")
fmt(1205, 4, ".webm", "WebM (VP8)", "WebM with VP8 and Vorbis for HTML5 pages.",
    venc="vp8", vlist="vp8,vp9", res="640x360", fr=KEEP, vbr=1000, **WEBM_AUDIO_VORBIS)
fmt(1206, 4, ".webm", "WebM (VP9)", "WebM with VP9 and Opus: modern open web video.",
    venc="vp9", vlist="vp9,vp8,AV1", rlist=RES_HD, res="1280x720", fr=KEEP, vbrlist=VBR_HD, vbr=2000,
    **WEBM_AUDIO_OPUS)
fmt(1207, 4, ".webm", "WebM (AV1)", "WebM with AV1 and Opus for the newest browsers.",
    venc="AV1", vlist="AV1,vp9", rlist=RES_HD, res="1280x720", fr=KEEP, vbrlist=VBR_HD, vbr=1500,
    **WEBM_AUDIO_OPUS)
fmt(1208, 4, ".flv", "FLV (Flash Video)", "Flash video with the Sorenson codec for old web players.",
    venc="flv", vlist="flv,h.264", res="480x360", rlist="320x240,400x300,480x360,640x480,854x480",
    fr="25", vbr=768, **FLV_AUDIO, label="FLV", sub="SORENSON")
fmt(1209, 4, ".flv", "FLV (H.264)", "Flash video with H.264 for streaming servers.",
    venc="h.264", vlist="h.264,flv", res="854x480", rlist=RES_SD, fr=KEEP, vbr=1200,
    aenc="aac", alist="aac,mp3", rate=44100, rates=R_FLV, abr=128, abrs=kbps(64, 96, 128, 160))
fmt(1210, 4, ".ogv", "Ogg Theora (Web)", "Theora video in Ogg for HTML5 players.",
    venc="Theora", res="640x360", fr=KEEP, vbr=1000,
    aenc="Vorbis", alist="Vorbis", rate=44100, rates=R_441_48, abr=128, abrs=ABR_VORBIS, label="OGV", sub="WEB")

# --- Audio (group 2) ------------------------------------------------------------------------
fmt(1301, 2, ".mp3", "MP3", "MPEG audio layer 3, the most common audio file.",
    aenc="mp3", alist="mp3", rate=44100, rates=hz(8000, 11025, 16000, 22050, 32000, 44100, 48000), abr=192,
    abrs=ABR_MP3, sub="AUDIO")
fmt(1302, 2, ".aac", "AAC", "Advanced Audio Coding in a raw ADTS stream.",
    aenc="aac", alist="aac", rate=44100, rates=R_ANY, abr=160, abrs=ABR_AAC, chs=SURROUND, sub="AUDIO")
fmt(1303, 2, ".m4a", "M4A (AAC)", "AAC audio in an MPEG-4 file, as used by iTunes and phones.",
    aenc="aac", alist="aac,ALAC", rate=44100, rates=hz(22050, 32000, 44100, 48000), abr=192,
    abrs=ABR_AAC, chs=SURROUND, sub="AAC")
fmt(1304, 2, ".m4a", "M4A (ALAC)", "Apple Lossless audio: exact copy of the sound, smaller than WAV.",
    aenc="ALAC", alist="ALAC,aac", rate=44100, rates=hz(44100, 48000), abr=900, abrs=ABR_LOSSLESS, sub="ALAC")
fmt(1305, 2, ".ac3", "AC3", "Dolby Digital audio for home cinema.",
    aenc="ac3", alist="ac3", rate=48000, rates=R_441_48, chs=SURROUND, abr=448, abrs=ABR_AC3, sub="DOLBY")
fmt(1306, 2, ".wav", "WAV", "Uncompressed PCM audio.",
    aenc="pcm", alist="pcm", rate=44100, rates=R_ANY, abr=1411, abrs=ABR_PCM, chs=SURROUND, sub="PCM")
fmt(1307, 2, ".flac", "FLAC", "Free Lossless Audio Codec.",
    aenc="flac", alist="flac", rate=44100, rates=hz(22050, 32000, 44100, 48000, 88200, 96000), abr=900,
    abrs=ABR_LOSSLESS, chs=SURROUND, sub="LOSSLESS")
fmt(1308, 2, ".ogg", "OGG (Vorbis)", "Ogg Vorbis audio, open and compact.",
    aenc="Vorbis", alist="Vorbis", rate=44100, rates=R_ANY, abr=160, abrs=ABR_VORBIS, chs=SURROUND, sub="VORBIS")
fmt(1309, 2, ".opus", "Opus", "Opus audio: the best quality at low bit rates.",
    aenc="Opus", alist="Opus", rate=48000, rates=hz(8000, 12000, 16000, 24000, 48000), abr=128,
    abrs=ABR_OPUS, chs=SURROUND, sub="AUDIO")
fmt(1310, 2, ".wma", "WMA", "Windows Media Audio.",
    aenc="wma8", alist="wma8,wma7", rate=44100, rates=hz(22050, 32000, 44100, 48000), abr=128, abrs=ABR_WMA,
    sub="AUDIO")
fmt(1311, 2, ".mp2", "MP2", "MPEG audio layer 2, used by radio and video CDs.",
    aenc="mp2", alist="mp2", rate=44100, rates=hz(22050, 32000, 44100, 48000), abr=192, abrs=ABR_MP2, sub="AUDIO")
fmt(1312, 2, ".mka", "MKA (Matroska Audio)", "Audio in a Matroska file.",
    aenc="Opus", alist="Opus,Vorbis,flac,aac", rate=48000, rates=R_48, abr=160, abrs=ABR_OPUS, chs=SURROUND,
    sub="AUDIO")

# --- Apple (group 7) ------------------------------------------------------------------------
# Current devices play the source's own frame rate; old ones get a fixed rate they are known to play.
def device(id, group, name, desc, ext=".mp4", venc="h.264", vlist=None, res="1280x720", rlist=None, fr=KEEP,
           flist=KEEP + "," + fps("24", "25", "29.97", "30"), vbr=2500, vbrlist=None, audio=DEVICE_AAC, label=None,
           sub=None):
    rlist = rlist or ",".join(dict.fromkeys([res, "640x480", "1280x720", "1920x1080"]))
    vbrlist = vbrlist or kbps(*sorted({vbr, 768, 1500, 2500, 4000, 6000}))
    fmt(id, group, ext, name, desc, venc=venc, vlist=vlist, res=res, rlist=rlist, fr=fr, flist=flist, vbr=vbr,
        vbrlist=vbrlist, **audio, label=label, sub=sub if sub is not None else res)


device(1401, 7, "iPhone", "H.264 video for iPhone.", res="1920x1080", vbr=6000, label="IPHONE")
device(1402, 7, "iPad", "H.264 video for iPad.", res="1920x1080", vbr=6000, label="IPAD")
device(1403, 7, "iPod touch", "H.264 video for iPod touch.", res="1280x720", vbr=2500, label="IPOD")
device(1404, 7, "iPod classic / nano", "MPEG-4 video for iPod classic and nano.", venc="MPEG-4",
       vlist="MPEG-4,h.264", fr="30", flist=fps("24", "25", "29.97", "30"), res="640x480", rlist="320x240,640x480", vbr=1500, vbrlist=kbps(768, 1000, 1500, 2500),
       label="IPOD", sub="CLASSIC")
device(1405, 7, "Apple TV", "Full HD H.264 video for Apple TV.", ext=".m4v", res="1920x1080", vbr=8000,
       audio=dict(aenc="aac", alist="aac,ac3", rate=48000, rates=R_48, abr=192, abrs=kbps(128, 192, 256, 384)),
       label="ATV")

# --- Android (group 8) ----------------------------------------------------------------------
device(1501, 8, "Android Phone (720p)", "H.264 video for Android phones.", res="1280x720", vbr=2500, label="DROID")
device(1502, 8, "Android Phone (1080p)", "Full HD H.264 video for Android phones.", res="1920x1080", vbr=5000,
       label="DROID")
device(1503, 8, "Android Tablet", "H.264 video for Android tablets.", res="1920x1080", vbr=5000, label="TABLET")
device(1504, 8, "Samsung Galaxy", "H.264 video for Samsung Galaxy phones and tablets.", res="1920x1080",
       vbr=6000, label="GALAXY")
device(1505, 8, "Android (HEVC 1080p)", "H.265 video for newer Android devices: smaller files.", venc="h.265",
       vlist="h.265,h.264", res="1920x1080", vbr=3000, label="HEVC", sub="ANDROID")

# --- Game consoles (group 9) ----------------------------------------------------------------
device(1601, 9, "PSP", "H.264 video for PlayStation Portable.", res="480x272", rlist="320x240,480x272",
       fr="29.97", flist=fps("25", "29.97"), vbr=768, vbrlist=kbps(384, 512, 768, 1000),
       audio=dict(aenc="aac", alist="aac", rate=48000, rates=hz(44100, 48000), abr=128, abrs=kbps(96, 128, 160)),
       label="PSP")
device(1602, 9, "PS Vita", "H.264 video for PlayStation Vita.", res="960x544", rlist="480x272,960x544",
       vbr=2500, label="VITA")
device(1603, 9, "PlayStation 3", "H.264 video for PlayStation 3.", res="1280x720", vbr=5000, label="PS3")
device(1604, 9, "PlayStation 4 / 5", "Full HD H.264 video for PlayStation 4 and 5.", res="1920x1080",
       vbr=8000, label="PS4/5")
device(1605, 9, "Xbox 360", "Windows Media Video for Xbox 360.", ext=".wmv", venc="WMV2", vlist="WMV2,WMV1",
       fr="30", flist=fps("24", "25", "29.97", "30"), res="1280x720", vbr=4000, audio=WMV_AUDIO, label="X360")
device(1606, 9, "Xbox One / Series", "Full HD H.264 video for Xbox One and Series consoles.", res="1920x1080",
       vbr=8000, label="XBOX")
device(1607, 9, "Nintendo Switch", "720p H.264 video for Nintendo Switch.", res="1280x720", vbr=3000,
       label="SWITCH")
device(1608, 9, "Nintendo Wii", "Motion JPEG AVI for the Wii photo channel.", ext=".avi", venc="MJPEG",
       fr="30", flist=fps("25", "30"), res="640x480", rlist="320x240,640x480", vbr=6000, vbrlist=kbps(3000, 4000, 6000),
       audio=dict(aenc="pcm", alist="pcm", rate=44100, rates=hz(44100), abr=1411, abrs=kbps(1411)), label="WII")

# --- Portable players (group 10) ------------------------------------------------------------
device(1701, 10, "Zune", "Windows Media Video for Microsoft Zune.", ext=".wmv", venc="WMV2", vlist="WMV2,WMV1",
       fr="30", flist=fps("24", "25", "29.97", "30"), res="320x240", rlist="320x240,640x480", vbr=768, audio=WMV_AUDIO, label="ZUNE")
device(1702, 10, "Sony Walkman", "MPEG-4 video for Sony Walkman players.", venc="MPEG-4", vlist="MPEG-4,h.264",
       fr="30", flist=fps("24", "25", "29.97", "30"), res="320x240", rlist="320x240,480x272,640x480", vbr=768, label="WALKMAN")
device(1703, 10, "MP4 Player", "Small MPEG-4 video for pocket MP4 players.", venc="MPEG-4", vlist="MPEG-4,h.264",
       res="320x240", rlist="160x128,220x176,320x240", fr="25", flist=fps("24", "25", "29.97", "30"), vbr=512, vbrlist=kbps(256, 384, 512, 768),
       label="MP4", sub="PLAYER")
device(1704, 10, "AVI Player (Xvid)", "Xvid AVI for portable players and car screens.", ext=".avi", venc="Xvid",
       vlist="Xvid,Divx", res="320x240", rlist="320x240,480x272,640x480", fr="25", flist=fps("24", "25", "29.97", "30"), vbr=768, audio=AVI_AUDIO,
       label="AVI", sub="PLAYER")
device(1705, 10, "Kindle Fire", "H.264 video for Kindle Fire tablets.", res="1280x800",
       rlist="1024x600,1280x800,1920x1200", vbr=2500, label="KINDLE")

# --- TV and DVD (group 11) ------------------------------------------------------------------
fmt(1801, 11, ".mpg", "DVD Player (MPEG-2)", "MPEG-2 program stream at DVD size for PAL or NTSC TVs.",
    venc="MPEG-2 PAL", vlist="MPEG-2 PAL,MPEG-2 NTSC", rlist="720x576,720x480", res="720x576",
    flist=fps("25", "29.97"), fr="25", vbrlist=kbps(4000, 5000, 6000, 8000), vbr=6000,
    aenc="ac3", alist="ac3,mp2", rate=48000, rates=R_48, abr=448, abrs=kbps(192, 224, 256, 384, 448), norm=1,
    label="DVD", sub="MPEG-2")
fmt(1802, 11, ".mpg", "Video CD (MPEG-1)", "MPEG-1 at Video CD size for old VCD players.",
    venc="MPEG-1", rlist="352x288,352x240", res="352x288", flist=fps("25", "29.97"), fr="25",
    vbrlist=kbps(1150), vbr=1150, aenc="mp2", alist="mp2", rate=44100, rates=hz(44100), abr=224,
    abrs=kbps(224), label="VCD", sub="MPEG-1")
fmt(1803, 11, ".m2ts", "Blu-ray / AVCHD (M2TS)", "H.264 in an MPEG transport stream for Blu-ray players and camcorders.",
    venc="h.264", vlist="h.264,MPEG-2", rlist="1280x720,1440x1080,1920x1080", res="1920x1080", fr="25",
    flist=fps("23.976", "24", "25", "29.97", "50", "59.94"), vbrlist=kbps(8000, 12000, 16000, 20000, 25000),
    vbr=16000, aenc="ac3", alist="ac3,aac", rate=48000, rates=R_48, chs=SURROUND, abr=384,
    abrs=kbps(192, 256, 384, 448, 640), enabled=False, label="M2TS", sub="BLU-RAY")
device(1804, 11, "Smart TV (H.264 1080p)", "Full HD Matroska for smart TVs and media boxes.", ext=".mkv",
       res="1920x1080", vbr=8000, audio=dict(aenc="ac3", alist="ac3,aac", rate=48000, rates=R_48, abr=384,
                                             chs=SURROUND, abrs=kbps(192, 256, 384, 448, 640)),
       label="TV", sub="1080p")
device(1805, 11, "Smart TV (HEVC 4K)", "Ultra HD H.265 Matroska for 4K televisions.", ext=".mkv", venc="h.265",
       vlist="h.265,h.264", res="3840x2160", rlist="1920x1080,3840x2160", vbr=16000,
       vbrlist=kbps(8000, 12000, 16000, 20000, 30000),
       audio=dict(aenc="ac3", alist="ac3,aac", rate=48000, rates=R_48, abr=448, chs=SURROUND,
                  abrs=kbps(192, 256, 384, 448, 640)),
       label="TV", sub="4K")
device(1806, 11, "Chromecast / Fire TV", "H.264 MP4 for streaming sticks.", res="1920x1080", vbr=6000,
       label="CAST")

# --- Mobile phones (group 12) ---------------------------------------------------------------
PHONE_AAC = dict(aenc="aac", alist="aac", rate=22050, rates=hz(8000, 16000, 22050, 44100), ch=1, abr=32,
                 abrs=kbps(24, 32, 48, 64, 96, 128))
fmt(1901, 12, ".3gp", "3GP (H.263)", "3GPP video with H.263 for older mobile phones.",
    venc="h.263", res="176x144", rlist="128x96,176x144,352x288", fr="15", flist=fps("10", "12", "15", "20", "25"),
    vbr=128, vbrlist=kbps(64, 96, 128, 192, 256, 384), **PHONE_AAC, enabled=False, label="3GP", sub="H.263")
fmt(1902, 12, ".3gp", "3GP (MPEG-4)", "3GPP video with MPEG-4 for mobile phones.",
    venc="MPEG-4", vlist="MPEG-4,h.264", res="320x240", rlist="176x144,320x240,352x288", fr="15",
    flist=fps("10", "12", "15", "20", "25", "30"), vbr=256, vbrlist=kbps(128, 192, 256, 384, 512),
    **PHONE_AAC, enabled=False, label="3GP", sub="MPEG-4")
fmt(1903, 12, ".3g2", "3G2 (H.263)", "3GPP2 video for CDMA phones.",
    venc="h.263", res="176x144", rlist="128x96,176x144", fr="15", flist=fps("10", "12", "15"), vbr=128,
    vbrlist=kbps(64, 96, 128, 192), **PHONE_AAC, enabled=False, label="3G2", sub="H.263")
device(1904, 12, "BlackBerry", "MPEG-4 video for BlackBerry phones.", venc="MPEG-4", vlist="MPEG-4,h.264",
       res="480x360", rlist="320x240,480x360,640x480", fr="25", flist=fps("24", "25", "29.97", "30"), vbr=768, label="BB")
device(1905, 12, "Windows Phone", "Windows Media Video for Windows Phone.", ext=".wmv", venc="WMV2",
       vlist="WMV2,WMV1", res="800x480", rlist="480x320,800x480", fr="25", flist=fps("24", "25", "29.97", "30"), vbr=1500, audio=WMV_AUDIO, label="WP")
device(1906, 12, "Nokia (MP4)", "H.264 MP4 for Nokia and other feature phones.", res="640x360",
       rlist="320x240,640x360", fr="25", flist=fps("24", "25", "29.97", "30"), vbr=768, vbrlist=kbps(384, 512, 768, 1000), label="NOKIA")


# --- No re-encoding (group 13) ---------------------------------------------------------------
# The streams go into the new container as they are; the encoders listed after the copy choice
# are used for a stream when it is chosen instead.
COPY = "Copy (no re-encoding)"
fmt(2001, 13, ".mp4", "MP4 (copy streams)",
    "Puts the video and audio into an MP4 file without re-encoding: takes seconds and keeps the quality.",
    venc=COPY, vlist=COPY + ",h.264,MPEG-4,h.265", res=KEEP, fr=KEEP, vbr=-1,
    aenc=COPY, alist=COPY + ",aac,mp3,ac3", rate=44100, rates=R_441_48, abr=128,
    abrs=kbps(64, 96, 128, 160, 192, 224, 256, 320), label="MP4", sub="COPY")
fmt(2002, 13, ".mkv", "MKV (copy streams)",
    "Puts the video and audio into a Matroska file without re-encoding; holds nearly every codec.",
    venc=COPY, vlist=COPY + ",h.264,h.265,MPEG-4,AV1", res=KEEP, fr=KEEP, vbr=-1,
    aenc=COPY, alist=COPY + ",aac,ac3,mp3,Vorbis,flac", rate=48000, rates=R_441_48, abr=192,
    abrs=kbps(96, 128, 160, 192, 224, 256, 320), label="MKV", sub="COPY")
fmt(2003, 13, ".mov", "MOV (copy streams)",
    "Puts the video and audio into a QuickTime file without re-encoding: for Apple software and editors.",
    venc=COPY, vlist=COPY + ",h.264,MPEG-4,h.265", res=KEEP, fr=KEEP, vbr=-1,
    aenc=COPY, alist=COPY + ",aac,pcm,ALAC", rate=48000, rates=R_441_48, abr=192,
    abrs=kbps(96, 128, 160, 192, 224, 256, 320), label="MOV", sub="COPY")


# ---------------------------------------------------------------------------------------------
def esc_text(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def esc_attr(s):
    return esc_text(s).replace('"', "&quot;")


def element(name, text, indent):
    text = str(text)
    if text == "":
        return "%s<%s/>\n" % (indent, name)
    return "%s<%s>%s</%s>\n" % (indent, name, esc_text(text), name)


def write_formats(path):
    out = ['<?xml version="1.0"?>\n', "<product>\n"]
    for f in FORMATS:
        out.append('\t<FormatInfo ID="%d" Skip="0" FormatType="%d" Format="%s" ICON="%s" GroupID="%d" Enabled="%s">\n'
                   % (f["ID"], f["FormatType"], esc_attr(f["Format"]), esc_attr(f["ICON"]), f["GroupID"],
                      "True" if f["Enabled"] else "False"))
        for name in ["Name", "description", "VideoEncoderList", "ResolutionList", "FrameRateList",
                     "VideoBitRateList", "AudioEncoderlist", "SampleRateList", "ChannelList", "AudioBitRateList"]:
            out.append(element(name, f[name], "\t\t"))
        out.append("\t\t<EncParam>\n")
        for name in ["Interpolation", "ResizeStyle", "VideoEncoder", "Resolution", "VideoBitrate", "FrameRate",
                     "AudioEncoder", "Channel", "SampleRate", "AudioBitrate", "Norm"]:
            out.append(element(name, f[name], "\t\t\t"))
        out.append("\t\t</EncParam>\n")
        out.append("\t</FormatInfo>\n")
    out.append("</product>\n")
    with open(path, "w", encoding="utf-8", newline="\n") as fh:
        fh.write("".join(out))


def write_groups(path):
    out = ['<?xml version="1.0"?>\n', "<groups>\n"]
    for t, order, name, icon, _, _ in GROUPS:
        out.append('\t<Group ForamtType="%d" order="%d" Name="%s" ICO="%s" />\n' % (t, order, esc_attr(name), icon))
    out.append("</groups>\n")
    with open(path, "w", encoding="utf-8", newline="\n") as fh:
        fh.write("".join(out))


def write_icons(path):
    # name|kind|colour|label|subtitle   kind: video, audio, device, group
    lines = ["# Icon labels for skin/Format, written by tools/catalogue/make_catalogue.py"]
    for t, order, name, icon, label, colour in GROUPS:
        lines.append("%s|group|%s|%s|" % (icon, colour, label))
    for f in FORMATS:
        kind = "audio" if f["GroupID"] == 2 else ("device" if f["FormatType"] == 1 else "video")
        lines.append("%s|%s|%s|%s|%s" % (f["ICON"], kind, GROUP_COLOUR[f["GroupID"]], f["label"], f["sub"]))
    with open(path, "w", encoding="utf-8", newline="\n") as fh:
        fh.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    ids = [f["ID"] for f in FORMATS]
    assert len(ids) == len(set(ids)), "duplicate IDs"
    os.makedirs(os.path.join(ROOT, "data", "icons"), exist_ok=True)
    write_formats(os.path.join(ROOT, "data", "ship", "Format.dat"))
    write_groups(os.path.join(ROOT, "data", "ship", "Group.dat"))
    write_icons(os.path.join(ROOT, "data", "icons", "icons.txt"))
    print("%d formats in %d groups" % (len(FORMATS), len(GROUPS)))
