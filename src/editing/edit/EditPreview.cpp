#include "editing/edit/EditPreview.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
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

void CopyPlane(std::vector<uint8_t>& to, const uint8_t* from, int linesize, int width, int height) {
    to.resize(static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row)
        std::memcpy(to.data() + static_cast<size_t>(row) * width,
                    from + static_cast<ptrdiff_t>(row) * linesize, width);
}

QRect ToQRect(const TRect& r) { return r.ToQRect(); }

}  // namespace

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

bool TEditPreview::TakePicture(const AVFrame& picture) {
    const auto* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
    const int w = picture.width, h = picture.height;
    if (!PlanarYuv8(d) || w < 1 || h < 1 || !picture.data[0] || !picture.data[1] || !picture.data[2])
        return false;
    // Chroma planes are rounded up for odd sizes; the line sizes are the picture's own.
    const int cw = AV_CEIL_RSHIFT(w, d->log2_chroma_w), ch = AV_CEIL_RSHIFT(h, d->log2_chroma_h);
    std::lock_guard<std::mutex> guard(lock_);
    saved_.Width = w;
    saved_.Height = h;
    saved_.ChromaWidth = cw;
    saved_.ChromaHeight = ch;
    saved_.Format = picture.format;
    CopyPlane(saved_.Y, picture.data[0], picture.linesize[0], w, h);
    CopyPlane(saved_.U, picture.data[1], picture.linesize[1], cw, ch);
    CopyPlane(saved_.V, picture.data[2], picture.linesize[2], cw, ch);

    QImage bitmap;
    if (!ToBitmap(saved_, bitmap)) return false;
    input_.fill(Qt::black);
    {
        QPainter painter(&input_);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(ToQRect(settings_.InputPicture), bitmap);
    }
    return RenderLocked();
}

bool TEditPreview::RenderOutput() {
    std::lock_guard<std::mutex> guard(lock_);
    return !saved_.Y.empty() && RenderLocked();
}

bool TEditPreview::RenderLocked() {
    const TPreviewSettings s = settings_;
    // From the saved picture every time: an effect applied twice would show twice.
    work_ = saved_;
    if (s.Brightness || s.Contrast)
        EqualizeLuma(work_.Y.data(), work_.Width, work_.Width, work_.Height, s.Brightness, s.Contrast);
    if (s.Saturation)
        RotateChroma(work_.U.data(), work_.V.data(), work_.ChromaWidth, work_.ChromaWidth, work_.ChromaHeight,
                     0, s.Saturation);
    QImage bitmap;
    if (!ToBitmap(work_, bitmap)) return false;
    DrawOutput(bitmap, s);
    return true;
}

bool TEditPreview::ToBitmap(TPlanes& planes, QImage& out) {
    uint8_t* data[4] = {planes.Y.data(), planes.U.data(), planes.V.data(), nullptr};
    const int linesize[4] = {planes.Width, planes.ChromaWidth, planes.ChromaWidth, 0};
    if (!converter_.PictureToBitmap(data, linesize, static_cast<AVPixelFormat>(planes.Format), true,
                                    planes.Height, planes.Width))
        return false;
    out = converter_.Bitmap().copy();
    return true;
}

void TEditPreview::DrawOutput(const QImage& source, const TPreviewSettings& s) {
    QRect crop = source.rect();
    if (s.CropEnabled) crop = ToQRect(s.CropRect).intersected(source.rect());
    if (crop.isEmpty()) crop = source.rect();
    const TRect dest = FitRect(crop.width(), crop.height(), s.OutputArea);
    QImage cut = source.copy(crop);
    if (s.FlipHorizontal || s.FlipVertical) cut = cut.mirrored(s.FlipHorizontal, s.FlipVertical);
    output_.fill(Qt::black);
    QPainter painter(&output_);
    painter.fillRect(ToQRect(s.OutputArea), BarColor);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(ToQRect(dest), cut);
    ++renders_;
}

QImage TEditPreview::InputImage() const {
    std::lock_guard<std::mutex> guard(lock_);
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
