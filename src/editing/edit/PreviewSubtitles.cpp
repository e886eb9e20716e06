#include "editing/edit/PreviewSubtitles.h"

#include <cstring>
#include <exception>

extern "C" {
#include <libavutil/frame.h>
}

#include "base/HalvLog.h"
#include "engine/core/FFPtr.h"
#include "engine/pipeline/VideoFilterGraph.h"
#include "jobs/OutputPlanTracks.h"
#include "jobs/SourceStreams.h"

namespace {

// QImage::Format_RGB32 in memory order.
constexpr AVPixelFormat kPictureFormat = AV_PIX_FMT_BGRA;

void CopyRows(uint8_t* to, int toStride, const uint8_t* from, int fromStride, int rowBytes, int rows) {
    for (int row = 0; row < rows; ++row)
        std::memcpy(to + static_cast<ptrdiff_t>(row) * toStride,
                    from + static_cast<ptrdiff_t>(row) * fromStride, rowBytes);
}

}  // namespace

TPreviewSubtitles::TPreviewSubtitles(const TFileOption& entry) : entry_(entry) {}

TPreviewSubtitles::~TPreviewSubtitles() = default;

bool TPreviewSubtitles::Prepare(QSize size) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!described_) {
        described_ = true;
        filter_ = BurnFilterOf(entry_, DescribeSourceStreams(entry_.FileName));
    }
    if (filter_.empty() || size.isEmpty()) return false;
    if (graph_ && size == size_) return true;
    graph_.reset();
    size_ = size;
    pipeline::VideoGraphParams params;
    params.InWidth = params.OutWidth = size.width();
    params.InHeight = params.OutHeight = size.height();
    params.InFormat = params.OutFormat = kPictureFormat;
    params.InSar = {1, 1};
    params.Filters = filter_;
    try {
        graph_ = std::make_unique<pipeline::VideoFilterGraph>(params);
    } catch (const std::exception& e) {
        // The preview goes on without the subtitle; the conversion reports its own failure.
        LogError(
            QStringLiteral("The preview cannot draw the subtitles: %1").arg(QString::fromUtf8(e.what())));
        filter_.clear();
        return false;
    }
    return true;
}

bool TPreviewSubtitles::Draw(QImage& picture, int64_t pts) {
    // Never wait here for a graph being built: the caller holds the preview's lock.
    std::unique_lock<std::mutex> guard(lock_, std::try_to_lock);
    if (!guard.owns_lock() || !graph_ || picture.size() != size_ || picture.format() != QImage::Format_RGB32)
        return false;
    ff::FramePtr in = ff::MakeFrame(), out = ff::MakeFrame();
    if (!in || !out) return false;
    in->format = kPictureFormat;
    in->width = size_.width();
    in->height = size_.height();
    in->sample_aspect_ratio = {1, 1};
    in->pts = pts;
    if (av_frame_get_buffer(in.get(), 0) < 0) return false;
    const int rowBytes = size_.width() * 4;
    CopyRows(in->data[0], in->linesize[0], picture.constBits(), static_cast<int>(picture.bytesPerLine()),
             rowBytes, size_.height());
    try {
        graph_->Push(in.get());
        if (graph_->Pull(out.get()) < 0 || out->width != size_.width() || out->height != size_.height() ||
            out->format != kPictureFormat)
            return false;
    } catch (const std::exception& e) {
        LogError(
            QStringLiteral("The preview cannot draw the subtitles: %1").arg(QString::fromUtf8(e.what())));
        graph_.reset();
        filter_.clear();
        return false;
    }
    CopyRows(picture.bits(), static_cast<int>(picture.bytesPerLine()), out->data[0], out->linesize[0],
             rowBytes, size_.height());
    return true;
}

std::string TPreviewSubtitles::Filter() const {
    std::lock_guard<std::mutex> guard(lock_);
    return filter_;
}
