/*
 * Keeps the last picture as packed 8-bit YUV planes and draws both edit previews from them: the
 * whole frame scaled into the input picture, and the cropped, adjusted, flipped frame fitted into
 * the output area with optional subtitles. TakePicture saves planes and draws both; RenderOutput
 * redraws only the output from the same planes. Every public call takes lock_ and drawing happens
 * while it is held.
 */
#include "editing/edit/EditPreview.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "engine/filters/NativeFilterMath.h"
#include "profiles/FileOption.h"

const QColor TEditPreview::BarColor(0x10, 0x10, 0x10);

namespace {

// Planar 8-bit YUV with three planes: what the preview can copy plane by plane.
bool PlanarYuv8(const AVPixFmtDescriptor* d) {
    return d && d->nb_components == 3 && !(d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) &&
           (d->flags & AV_PIX_FMT_FLAG_PLANAR) && d->comp[0].depth == 8 && d->comp[1].plane == 1 &&
           d->comp[2].plane == 2;
}

// Drops row padding: rows are read linesize bytes apart and stored width bytes apart.
void CopyPlane(std::vector<uint8_t>& to, const uint8_t* from, int linesize, int width, int height) {
    to.resize(static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row)
        std::memcpy(to.data() + static_cast<size_t>(row) * width,
                    from + static_cast<ptrdiff_t>(row) * linesize, width);
}

}  // namespace

// Both pictures start black at the box size; output_ separates from input_ when first drawn on.
TEditPreview::TEditPreview(QSize box) : box_(box) {
    input_ = QImage(box, QImage::Format_RGB32);
    input_.fill(Qt::black);
    output_ = input_;
}

void TEditPreview::SetSettings(const TPreviewSettings& settings) {
    std::lock_guard<std::mutex> guard(lock_);
    settings_ = settings;
}

TPreviewSettings TEditPreview::Settings() const {
    std::lock_guard<std::mutex> guard(lock_);
    return settings_;
}

void TEditPreview::SetSubtitles(std::unique_ptr<TPreviewSubtitles> subtitles) {
    std::lock_guard<std::mutex> guard(lock_);
    subtitles_ = std::move(subtitles);
}

bool TEditPreview::TakePicture(const AVFrame& picture, int64_t pts) {
    const auto* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
    const int w = picture.width, h = picture.height;
    if (!PlanarYuv8(d) || w < 1 || h < 1 || !picture.data[0] || !picture.data[1] || !picture.data[2])
        return false;
    // Prepared before lock_ is taken, since Settings() locks the same non-recursive mutex.
    if (subtitles_) subtitles_->Prepare(Settings().OutputArea.ToQRect().size());
    // Chroma planes are rounded up for odd sizes; the line sizes are the picture's own.
    const int cw = AV_CEIL_RSHIFT(w, d->log2_chroma_w), ch = AV_CEIL_RSHIFT(h, d->log2_chroma_h);
    std::lock_guard<std::mutex> guard(lock_);
    saved_.Width = w;
    saved_.Height = h;
    saved_.ChromaWidth = cw;
    saved_.ChromaHeight = ch;
    saved_.Format = picture.format;
    saved_.Pts = pts;
    CopyPlane(saved_.Y, picture.data[0], picture.linesize[0], w, h);
    CopyPlane(saved_.U, picture.data[1], picture.linesize[1], cw, ch);
    CopyPlane(saved_.V, picture.data[2], picture.linesize[2], cw, ch);

    saved_.ShiftW = d->log2_chroma_w;
    saved_.ShiftH = d->log2_chroma_h;

    QImage bitmap;
    const QRect inputRect = settings_.InputPicture.ToQRect();
    // The whole frame is scaled to InputPicture's size; on failure the planes stay saved for
    // RenderOutput.
    if (inputRect.isEmpty() || !Scale(saved_, QRect(0, 0, w, h), inputRect.size(), inputScaler_, bitmap))
        return false;
    input_.fill(Qt::black);
    {
        QPainter painter(&input_);
        painter.drawImage(inputRect.topLeft(), bitmap);
    }
    return RenderLocked();
}

bool TEditPreview::RenderOutput() {
    std::lock_guard<std::mutex> guard(lock_);
    return !saved_.Y.empty() && RenderLocked();
}

QRect TEditPreview::CropOf(const TPlanes& planes, const TPreviewSettings& s) const {
    const QRect whole(0, 0, planes.Width, planes.Height);
    // The player's pictures may be a pixel smaller than the source the rectangle was set on.
    const QRect crop = s.CropEnabled ? s.CropRect.ToQRect().intersected(whole) : whole;
    return crop.isEmpty() ? whole : crop;
}

// Runs with lock_ held.
bool TEditPreview::RenderLocked() {
    const TPreviewSettings s = settings_;
    const QRect crop = CropOf(saved_, s);
    // From the saved picture every time: an effect applied twice would show twice.
    work_ = saved_;
    // The crop in chroma samples: with 4:2:0, x 3 and width 10 give cx 1 and cw ceil(13/2) - 1 =
    // 6.
    const int cx = crop.x() >> work_.ShiftW, cy = crop.y() >> work_.ShiftH;
    const int cw = AV_CEIL_RSHIFT(crop.x() + crop.width(), work_.ShiftW) - cx;
    const int ch = AV_CEIL_RSHIFT(crop.y() + crop.height(), work_.ShiftH) - cy;
    // Only the crop's luma rows are touched; zero values skip the pass.
    if (s.Brightness || s.Contrast)
        EqualizeLuma(work_.Y.data() + crop.y() * work_.Width + crop.x(), work_.Width, crop.width(),
                     crop.height(), s.Brightness, s.Contrast);
    if (s.Saturation) {
        const size_t at = static_cast<size_t>(cy) * work_.ChromaWidth + cx;
        RotateChroma(work_.U.data() + at, work_.V.data() + at, work_.ChromaWidth, cw, ch, 0, s.Saturation);
    }
    // The crop keeps its shape inside the output area, which is filled with BarColor around it;
    // the rest of the box is black.
    const QRect dest = FitRect(crop.width(), crop.height(), s.OutputArea).ToQRect();
    QImage bitmap;
    if (dest.isEmpty() || !Scale(work_, crop, dest.size(), outputScaler_, bitmap)) return false;
    if (s.FlipHorizontal || s.FlipVertical) bitmap = bitmap.mirrored(s.FlipHorizontal, s.FlipVertical);
    output_.fill(Qt::black);
    QPainter painter(&output_);
    painter.fillRect(s.OutputArea.ToQRect(), BarColor);
    painter.drawImage(dest.topLeft(), bitmap);
    if (subtitles_) {
        // Drawn on the whole output frame, as the conversion draws it after scaling.
        QImage area = output_.copy(s.OutputArea.ToQRect());
        if (subtitles_->Draw(area, saved_.Pts)) painter.drawImage(s.OutputArea.Left, s.OutputArea.Top, area);
    }
    // Only finished renders count; each failure returns before this.
    ++renders_;
    return true;
}

bool TEditPreview::Scale(const TPlanes& planes, QRect crop, QSize size, ff::SwsContextPtr& context,
                         QImage& out) {
    // Whole chroma samples: the crop's corner moves to the sample that holds it.
    const int alignX = (1 << planes.ShiftW) - 1, alignY = (1 << planes.ShiftH) - 1;
    // With 4:2:0 a left edge of 3 becomes 2; setLeft keeps the right edge, so the crop grows one
    // pixel.
    crop.setLeft(crop.left() & ~alignX);
    crop.setTop(crop.top() & ~alignY);
    const size_t chroma = static_cast<size_t>(crop.top() >> planes.ShiftH) * planes.ChromaWidth +
                          (crop.left() >> planes.ShiftW);
    const uint8_t* const data[4] = {
        planes.Y.data() + static_cast<size_t>(crop.top()) * planes.Width + crop.left(),
        planes.U.data() + chroma, planes.V.data() + chroma, nullptr};
    const int linesize[4] = {planes.Width, planes.ChromaWidth, planes.ChromaWidth, 0};
    // The cached context is reused while sizes and format stay the same; release hands it to the
    // call, which frees or returns it.
    context.reset(sws_getCachedContext(context.release(), crop.width(), crop.height(),
                                       static_cast<AVPixelFormat>(planes.Format), size.width(), size.height(),
                                       AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!context || !scaled_.Allocate(AV_PIX_FMT_BGRA, size.width(), size.height())) return false;
    sws_scale(context.get(), data, linesize, 0, crop.height(), scaled_.Data, scaled_.Linesize);
    out = QImage(size, QImage::Format_RGB32);
    uint8_t* const to[4] = {out.bits(), nullptr, nullptr, nullptr};
    const int toLinesize[4] = {static_cast<int>(out.bytesPerLine()), 0, 0, 0};
    scaled_.CopyTo(to, toLinesize);
    return true;
}

QImage TEditPreview::InputImage() const {
    std::lock_guard<std::mutex> guard(lock_);
    // A deep copy, so the caller never shares pixels with the next render.
    return input_.copy();
}

QImage TEditPreview::OutputImage() const {
    std::lock_guard<std::mutex> guard(lock_);
    return output_.copy();
}

bool TEditPreview::HasPicture() const {
    std::lock_guard<std::mutex> guard(lock_);
    return !saved_.Y.empty();
}

uint64_t TEditPreview::RenderCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return renders_;
}
