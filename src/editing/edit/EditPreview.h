#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "editing/edit/PreviewSubtitles.h"
#include "engine/core/FFPtr.h"
#include "engine/core/ScalerPicture.h"
#include "profiles/TRect.h"

struct AVFrame;

// What the output preview shows, copied as a whole under the preview's lock.
struct TPreviewSettings {
    TRect InputPicture;  // the source frame fitted into the preview box
    TRect OutputArea;    // the output frame fitted into the preview box
    bool CropEnabled = false;
    TRect CropRect;  // source pixels
    int Brightness = 0;
    int Contrast = 0;
    int Saturation = 0;
    bool FlipHorizontal = false;
    bool FlipVertical = false;
    bool operator==(const TPreviewSettings&) const = default;
};

// The edit window's two preview pictures, drawn off the GUI thread: the player's frame hook
// hands each picture in, the render worker re-renders the output from the saved planes when a
// setting changes while paused. Effects always start from the saved planes, so they never
// accumulate. Every member is guarded by lock_; the images are handed out as copies.
class TEditPreview {
public:
    // box: size of both preview pictures (preview pixels).
    explicit TEditPreview(QSize box);

    void SetSettings(const TPreviewSettings& settings);
    TPreviewSettings Settings() const;

    // Draws the entry's burned subtitle over the output area from now on (set before pictures
    // come in).
    void SetSubtitles(std::unique_ptr<TPreviewSubtitles> subtitles);

    // Saves the planes of a picture (planar 8-bit YUV of any subsampling; its own sizes and line
    // sizes) shown at pts (µs) and draws both previews. Other formats are ignored. False when
    // nothing was drawn.
    bool TakePicture(const AVFrame& picture, int64_t pts = 0);
    // Draws the output preview again from the saved planes; false without a saved picture.
    bool RenderOutput();

    QImage InputImage() const;
    QImage OutputImage() const;
    bool HasPicture() const;
    // Count of finished output renders, for whoever waits for one.
    uint64_t RenderCount() const;

    // The colour of the letterbox bars inside the output area (BGR number 1052688).
    static const QColor BarColor;

private:
    struct TPlanes {
        int Width = 0, Height = 0;              // luma
        int ChromaWidth = 0, ChromaHeight = 0;  // of the two chroma planes
        int ShiftW = 1, ShiftH = 1;             // chroma subsampling (log2)
        int Format = -1;                        // AVPixelFormat
        std::vector<uint8_t> Y, U, V;           // packed rows
        int64_t Pts = 0;                        // µs
    };
    bool RenderLocked();
    // The part crop of planes scaled to size into out (32-bit); crop is widened to whole chroma
    // samples.
    bool Scale(const TPlanes& planes, QRect crop, QSize size, ff::SwsContextPtr& context, QImage& out);
    QRect CropOf(const TPlanes& planes, const TPreviewSettings& s) const;

    mutable std::mutex lock_;  // guards everything below
    QSize box_;
    TPreviewSettings settings_;
    TPlanes saved_;
    TPlanes work_;
    ff::SwsContextPtr inputScaler_;
    ff::SwsContextPtr outputScaler_;
    TScalerPicture scaled_;  // the scaler writes past row ends: never straight into a QImage
    QImage input_;
    QImage output_;
    uint64_t renders_ = 0;
    // Set before the first picture, then only used: its own lock guards its graph.
    std::unique_ptr<TPreviewSubtitles> subtitles_;
};
