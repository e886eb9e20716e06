/*
 * Resets the per-entry option records to their defaults and provides geometry helpers for them:
 * fitting a picture into a box, mapping a rectangle between frame sizes and reading a "WxH" text,
 * plus the shared black thumbnail.
 */
#include "profiles/FileOption.h"

#include "common/Rounding.h"

void TZorbinInputOptions::ResetInput() {
    FileName.clear();
    InputFormat.clear();
    StartTime = kNoTime;
}

void TZorbinOutPutOptions::ResetOutput(bool newThumbnail) {
    FormatID = -1;
    FileExt.clear();
    FormatName.clear();
    OutputFileName.clear();
    SourceResolution.clear();
    SourceRotation = 0;
    Resolution.clear();
    SizeLimit.clear();
    Title.clear();
    AudioCodec.clear();
    VideoCodec.clear();
    FrameRate.clear();
    SourceFrameRate.clear();
    IsAudioOnly = false;
    CropEnabled = false;
    FlipVertical = false;
    FlipHorizontal = false;
    IsPSP = false;
    IsMerge = false;
    AudioTracks.clear();
    SubtitleMode = 0;
    SubtitleTrack.clear();
    SubtitleFile.clear();
    SourceAudioTracks = -1;
    SourceSubtitleTracks = -1;
    DisableAudio = false;
    DisableVideo = false;
    KeepOriginalBitRate = false;
    KeepOriginalResolution = false;
    WaterMarkKind = -1;
    WaterMark.PictureTransparency = 0;
    WaterMark.TextTransparency = 0;
    AspectIndex = 0;
    Brightness = 0;
    Contrast = 0;
    Saturation = 0;
    Deinterlace = -1;
    Channels = -1;
    SampleRate = -1;
    AudioBitRate = -1;
    VideoBitRate = -1;
    SourceVideoBitRate = -1;
    ClipStart = kNoTime;
    Duration = kNoTime;
    CopyVideo = false;
    CopyAudio = false;
    VideoRateMode = kRateByBitRate;
    VideoQuality = kDefaultQuality;
    TargetSizeMB = 0;
    TwoPass = false;
    AudioRateMode = kRateByBitRate;
    AudioQuality = kDefaultQuality;
    // Without newThumbnail the entry keeps the picture it has.
    if (newThumbnail) Thumbnail = NewThumbnail();
}

void TFileOption::Reset(bool newThumbnail) {
    ResetInput();
    ResetOutput(newThumbnail);
}

QImage NewThumbnail() {
    // One black picture for every entry until a picture is drawn into it (QImage copies its pixels
    // on the first write): thousands of queued files do not each hold 12 KB of black.
    static const QImage black = [] {
        QImage image(kThumbnailWidth, kThumbnailHeight, QImage::Format_RGB32);
        image.fill(Qt::black);
        return image;
    }();
    return black;
}

TRect FitRect(int w, int h, const TRect& box) {
    TRect result = box;
    // Non-positive sizes return the box unchanged.
    if (w <= 0 || h <= 0 || box.Width() <= 0 || box.Height() <= 0) return result;
    const double a = static_cast<double>(w) / box.Width();
    const double b = static_cast<double>(h) / box.Height();
    // Example: 1920x1080 into a 360x240 box gives a = 5.33 and b = 4.5, so the width fills the box
    // and the height shrinks to 1080 / 5.33 = 202.5; the margin (240 - 202.5) / 2 = 18.75 rounds
    // to 19, taken from top and bottom.
    if (a >= b) {
        const int margin = static_cast<int>(RoundHalfEven((box.Height() - h / a) / 2));
        result.Top += margin;
        result.Bottom -= margin;
    } else {
        const int margin = static_cast<int>(RoundHalfEven((box.Width() - w / b) / 2));
        result.Left += margin;
        result.Right -= margin;
    }
    return result;
}

TRect ScaleRect(const TRect& r, int fromW, int fromH, int toW, int toH) {
    if (fromW <= 0 || fromH <= 0 || toW <= 0 || toH <= 0) return r;
    auto scale = [](int v, int to, int from) {
        return static_cast<int>(RoundHalfEven(static_cast<double>(v) * to / from));
    };
    TRect out;
    out.Left = scale(r.Left, toW, fromW);
    out.Top = scale(r.Top, toH, fromH);
    // Right and bottom come from the scaled size, not the scaled edge, so the size is rounded
    // once: left 10 and width 101 going from 200 to 100 pixels gives left 5 and width 50 (50.5 to
    // even), where scaling the right edge 111 would give 56 and width 51.
    out.Right = out.Left + scale(r.Width(), toW, fromW);
    out.Bottom = out.Top + scale(r.Height(), toH, fromH);
    return out;
}

bool ParseResolution(const QString& text, int& width, int& height) {
    width = height = 0;
    const qsizetype x = text.indexOf('x');
    // x is -1 without an 'x' and 0 when the text starts with one, and both fail. Only a lowercase
    // 'x' at its first position splits, so "640x480x2" fails on its second part.
    if (x <= 0) return false;
    bool okW = false, okH = false;
    const int w = text.left(x).trimmed().toInt(&okW);
    const int h = text.mid(x + 1).trimmed().toInt(&okH);
    if (!okW || !okH || w <= 0 || h <= 0) return false;
    width = w;
    height = h;
    return true;
}
