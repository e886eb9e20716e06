#include "editing/edit/PreviewSubtitles.h"

#include <QThreadPool>
#include <cstring>
#include <exception>
#include <mutex>

extern "C" {
#include <libavutil/frame.h>
}

#include "base/HalvLog.h"
#include "engine/core/FFPtr.h"
#include "engine/pipeline/VideoFilterGraph.h"
#include "jobs/OutputPlanTracks.h"
#include "jobs/SourceStreams.h"
#include "jobs/SubtitlePictures.h"

namespace {

// QImage::Format_RGB32 in memory order.
constexpr AVPixelFormat kPictureFormat = AV_PIX_FMT_BGRA;
// A step forward longer than this (µs) is a seek: cheaper to start at it than to read up to it.
constexpr int64_t kPictureJumpUs = 5'000'000;

void CopyRows(uint8_t* to, int toStride, const uint8_t* from, int fromStride, int rowBytes, int rows) {
    for (int row = 0; row < rows; ++row)
        std::memcpy(to + static_cast<ptrdiff_t>(row) * toStride,
                    from + static_cast<ptrdiff_t>(row) * fromStride, rowBytes);
}

std::unique_ptr<pipeline::VideoFilterGraph> MakeGraph(const std::string& filter, QSize size) {
    pipeline::VideoGraphParams params;
    params.InWidth = params.OutWidth = size.width();
    params.InHeight = params.OutHeight = size.height();
    params.InFormat = params.OutFormat = kPictureFormat;
    params.InSar = {1, 1};
    params.Filters = filter;
    try {
        return std::make_unique<pipeline::VideoFilterGraph>(params);
    } catch (const std::exception& e) {
        // The preview goes on without the subtitle; the conversion reports its own failure.
        LogError(
            QStringLiteral("The preview cannot draw the subtitles: %1").arg(QString::fromUtf8(e.what())));
        return nullptr;
    }
}

// What the pool thread found out about the entry's burned subtitle.
struct TBurn {
    std::string Filter;
    QString PicturesFile;
    std::unique_ptr<TSubtitlePictureFiles> Pictures;
    int64_t Shift = 0;
};

// A picture subtitle is rendered into the work folder, as a conversion does, and laid over the
// picture by the same filter; its pictures are timed from the source's start.
TBurn DescribeBurn(const TFileOption& entry) {
    const TSourceStreams streams = DescribeSourceStreams(entry.FileName);
    TBurn burn;
    burn.Filter = BurnFilterOf(entry, streams);
    const int stream = burn.Filter.empty() ? BurnPictureStreamOf(entry, streams) : -1;
    if (stream < 0) return burn;
    auto pictures = std::make_unique<TSubtitlePictureFiles>();
    const QString file = pictures->Make(entry.FileName, stream, 0);
    if (file.isEmpty()) {
        LogError(QStringLiteral("The preview cannot draw the subtitles: %1").arg(pictures->LastError()));
        return burn;
    }
    burn.Filter = SubtitleOverlayFilter(file, std::string());
    burn.PicturesFile = file;
    burn.Pictures = std::move(pictures);
    burn.Shift = streams.StartUs;
    return burn;
}

}  // namespace

struct TPreviewSubtitles::TState {
    std::mutex Lock;  // guards everything below
    bool Described = false;
    bool Building = false;
    bool Failed = false;
    std::string Filter;
    // The rendered picture subtitle the filter reads; its work folder goes with the preview.
    std::unique_ptr<TSubtitlePictureFiles> Pictures;
    QString PicturesFile;
    int64_t Shift = 0;  // µs taken off the pictures' times before the filter
    QSize Size;         // of Graph
    std::unique_ptr<pipeline::VideoFilterGraph> Graph;
    int64_t LastPts = INT64_MIN;  // of the last picture the graph took
    std::function<void()> OnReady;
};

TPreviewSubtitles::TPreviewSubtitles(const TFileOption& entry)
    : entry_(entry), state_(std::make_shared<TState>()) {}

TPreviewSubtitles::~TPreviewSubtitles() {
    std::lock_guard<std::mutex> guard(state_->Lock);
    state_->OnReady = nullptr;
}

void TPreviewSubtitles::SetOnReady(std::function<void()> onReady) {
    std::lock_guard<std::mutex> guard(state_->Lock);
    state_->OnReady = std::move(onReady);
}

bool TPreviewSubtitles::Prepare(QSize size) {
    std::lock_guard<std::mutex> guard(state_->Lock);
    if (state_->Failed || size.isEmpty() || (state_->Described && state_->Filter.empty())) return false;
    if (state_->Graph && state_->Size == size) return true;
    if (state_->Building) return false;  // another size is taken on a picture after that one
    state_->Building = true;
    QThreadPool::globalInstance()->start([state = state_, entry = entry_, size] {
        std::string filter;
        {
            std::lock_guard<std::mutex> guard(state->Lock);
            filter = state->Filter;
            if (state->Described && filter.empty()) {
                state->Building = false;
                return;
            }
        }
        TBurn burn;
        if (filter.empty()) {
            burn = DescribeBurn(entry);
            filter = burn.Filter;
        }
        std::unique_ptr<pipeline::VideoFilterGraph> graph =
            filter.empty() ? nullptr : MakeGraph(filter, size);
        std::lock_guard<std::mutex> guard(state->Lock);
        if (!state->Described) {
            state->Pictures = std::move(burn.Pictures);
            state->PicturesFile = burn.PicturesFile;
            state->Shift = burn.Shift;
        }
        state->Described = true;
        state->Filter = filter;
        state->LastPts = INT64_MIN;
        state->Building = false;
        state->Failed = !filter.empty() && !graph;
        state->Size = size;
        state->Graph = std::move(graph);
        if (state->Graph && state->OnReady) state->OnReady();
    });
    return false;
}

bool TPreviewSubtitles::Draw(QImage& picture, int64_t pts) {
    // Never wait here: the caller holds the lock the window paints under.
    std::unique_lock<std::mutex> guard(state_->Lock, std::try_to_lock);
    if (!guard.owns_lock() || !state_->Graph || picture.size() != state_->Size ||
        picture.format() != QImage::Format_RGB32)
        return false;
    const QSize size = state_->Size;
    ff::FramePtr in = ff::MakeFrame(), out = ff::MakeFrame();
    if (!in || !out) return false;
    in->format = kPictureFormat;
    in->width = size.width();
    in->height = size.height();
    in->sample_aspect_ratio = {1, 1};
    in->pts = pts - state_->Shift;
    // The laid-over pictures are read forwards only: an earlier or repeated time, or a jump,
    // starts again from the picture shown then rather than reading every cue before it.
    if (state_->Pictures && (state_->LastPts == INT64_MIN || in->pts <= state_->LastPts ||
                             in->pts - state_->LastPts > kPictureJumpUs)) {
        state_->Graph = MakeGraph(SubtitleOverlayFilter(state_->PicturesFile, std::string(), in->pts), size);
        state_->LastPts = INT64_MIN;
        if (!state_->Graph) {
            state_->Failed = true;
            return false;
        }
    }
    if (av_frame_get_buffer(in.get(), 0) < 0) return false;
    const int rowBytes = size.width() * 4;
    CopyRows(in->data[0], in->linesize[0], picture.constBits(), static_cast<int>(picture.bytesPerLine()),
             rowBytes, size.height());
    try {
        state_->LastPts = in->pts;
        state_->Graph->Push(in.get());
        if (state_->Graph->Pull(out.get()) < 0 || out->width != size.width() ||
            out->height != size.height() || out->format != kPictureFormat)
            return false;
    } catch (const std::exception& e) {
        LogError(
            QStringLiteral("The preview cannot draw the subtitles: %1").arg(QString::fromUtf8(e.what())));
        state_->Graph.reset();
        state_->Failed = true;
        return false;
    }
    CopyRows(picture.bits(), static_cast<int>(picture.bytesPerLine()), out->data[0], out->linesize[0],
             rowBytes, size.height());
    return true;
}

std::string TPreviewSubtitles::Filter() const {
    std::lock_guard<std::mutex> guard(state_->Lock);
    return state_->Filter;
}
