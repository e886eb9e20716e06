#include "profiles/ApplyOptions.h"

#include <algorithm>

#include "common/Rounding.h"
#include "profiles/WaterMarkRenderer.h"

namespace {

int Round(double value) { return static_cast<int>(RoundHalfEven(value)); }

// Maps a preview rectangle from the old picture's frame to the new one, linearly per axis.
TRect MapPreviewRect(const TRect& r, const TRect& from, const TRect& to) {
    const double sx = static_cast<double>(to.Width()) / from.Width();
    const double sy = static_cast<double>(to.Height()) / from.Height();
    return {Round((r.Left - from.Left) * sx) + to.Left, Round((r.Top - from.Top) * sy) + to.Top,
            Round((r.Right - from.Left) * sx) + to.Left, Round((r.Bottom - from.Top) * sy) + to.Top};
}

void ScaleFont(TWaterMarkFont& font, int w1, int w2) {
    QFont& f = font.Font;
    // A size that rounds to nothing would make the font unusable; one point is the least we keep.
    if (f.pointSize() > 0) {
        f.setPointSize(std::max(1, Round(static_cast<double>(f.pointSize()) * w2 / w1)));
    } else if (f.pixelSize() > 0) {
        f.setPixelSize(std::max(1, Round(static_cast<double>(f.pixelSize()) * w2 / w1)));
    }
}

}  // namespace

void RescaleWaterMark(TZorbinOutPutOptions& entry, const QString& oldSize, const QString& newSize,
                      IWaterMarkRenderer* renderer) {
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    if (!ParseResolution(oldSize, w1, h1) || !ParseResolution(newSize, w2, h2)) return;
    if (w1 == w2 && h1 == h2) return;
    TWaterMark& mark = entry.WaterMark;
    const bool hasPicture = !mark.PictureFile.isEmpty();
    const bool hasText = !mark.Text.isEmpty();
    if (!hasPicture && !hasText) return;

    const TRect box{0, 0, kPreviewBoxWidth, kPreviewBoxHeight};
    const TRect oldFrame = FitRect(w1, h1, box);
    const TRect newFrame = FitRect(w2, h2, box);
    if (oldFrame.Width() > 0 && oldFrame.Height() > 0) {
        if (hasPicture) mark.PicturePreviewRect = MapPreviewRect(mark.PicturePreviewRect, oldFrame, newFrame);
        if (hasText) mark.TextPreviewRect = MapPreviewRect(mark.TextPreviewRect, oldFrame, newFrame);
    }
    if (hasText && mark.Font) ScaleFont(*mark.Font, w1, w2);

    if (entry.WaterMarkKind <= 0) return;
    const TRect r = mark.Rect;
    TRect scaled;
    scaled.Left = Round(static_cast<double>(w2) * r.Left / w1);
    scaled.Top = Round(static_cast<double>(h2) * r.Top / h1);
    scaled.Right = scaled.Left + Round(static_cast<double>(w2) * (r.Right - r.Left) / w1);
    scaled.Bottom = scaled.Top + Round(static_cast<double>(h2) * (r.Bottom - r.Top) / h1);
    mark.Rect = scaled;
    if (!renderer) return;
    // The old image no longer fits the rectangle; an image that could not be made is dropped.
    if (mark.Kind == 1)
        mark.PictureImage =
            renderer->RenderPicture(mark.PictureFile, mark.Rect, 100 - mark.PictureTransparency);
    else
        mark.TextImage = renderer->RenderText(mark.Text, mark.Font, mark.Rect, 100 - mark.TextTransparency);
}

void ApplyOptions(const TZorbinOutPutOptions& current, TFileOption& entry, IWaterMarkRenderer* renderer) {
    entry.FormatID = current.FormatID;
    entry.FileExt = current.FileExt;
    entry.IsPSP = current.FormatName == QLatin1String("PSP");
    entry.FormatName = current.FormatName;
    entry.VideoCodec = current.VideoCodec;
    entry.SizeLimit = current.SizeLimit;
    if (!current.DisableVideo) {
        if (current.Resolution != kKeepOriginal) {
            if (!entry.Resolution.isEmpty() && entry.Resolution != current.Resolution)
                RescaleWaterMark(entry, entry.Resolution, current.Resolution, renderer);
            entry.Resolution = current.Resolution;
            entry.KeepOriginalResolution = false;
        } else {
            if (!entry.Resolution.isEmpty() && entry.Resolution != entry.SourceResolution)
                RescaleWaterMark(entry, entry.Resolution, entry.SourceResolution, renderer);
            entry.Resolution = entry.SourceResolution;
            entry.KeepOriginalResolution = true;
        }
    }
    entry.FrameRate = current.FrameRate;
    if (current.VideoBitRate == -1) {
        entry.VideoBitRate = entry.SourceVideoBitRate;
        entry.KeepOriginalBitRate = true;
    } else {
        entry.VideoBitRate = current.VideoBitRate;
        entry.KeepOriginalBitRate = false;
    }
    entry.DisableVideo = current.DisableVideo;
    if (entry.DisableVideo) entry.Resolution = entry.SourceResolution;
    entry.AudioCodec = current.AudioCodec;
    entry.Channels = current.Channels;
    entry.SampleRate = current.SampleRate;
    entry.AudioBitRate = current.AudioBitRate;
}
