#include "jobs/filelist/SizeSamples.h"

#include <QSet>
#include <QTimer>
#include <algorithm>

#include "base/HalvLog.h"
#include "jobs/PartConversion.h"
#include "jobs/RunList.h"
#include "jobs/filelist/FileListModel.h"
#include "jobs/filelist/PieceFrames.h"

namespace {

// As the column counts: KiB, shown in K, M or G.
QString SizeText(int64_t bytes) {
    const double k = static_cast<double>(bytes) / 1024;
    if (k > 1048576) return QString::asprintf("\u2248 %.1f G", k / 1048576);
    if (k > 1024) return QString::asprintf("\u2248 %.1f M", k / 1024);
    return QString::asprintf("\u2248 %lld K", static_cast<long long>(k + 0.5));
}

}  // namespace

TSizeSamples::TSizeSamples(TFileListModel& list, QObject* parent) : QObject(parent), list_(list) {
    list_.SetSampledSize(
        [this](const TFileOption& entry) { return Needed(entry) ? Text(entry) : QString(); });
    const auto look = [this] {
        if (scheduled_) return;
        scheduled_ = true;
        QTimer::singleShot(0, this, [this] {
            scheduled_ = false;
            DropUnwanted();
            StartNext();
        });
    };
    connect(&list_, &QAbstractItemModel::dataChanged, this, look);
    connect(&list_, &QAbstractItemModel::rowsRemoved, this, look);
    connect(&list_, &QAbstractItemModel::modelReset, this, look);
}

TSizeSamples::~TSizeSamples() { list_.SetSampledSize(nullptr); }

bool TSizeSamples::Needed(const TFileOption& e) {
    if (e.IsMerge || e.Duration <= 0) return false;
    const bool video = !e.DisableVideo && !e.CopyVideo && e.VideoRateMode == kRateByQuality;
    const bool audio = !e.DisableAudio && !e.CopyAudio && e.AudioRateMode == kRateByQuality;
    return video || audio;
}

QString TSizeSamples::Key(const TFileOption& e) {
    QStringList parts;
    const auto add = [&parts](const auto& value) {
        if constexpr (std::is_convertible_v<decltype(value), QString>)
            parts << value;
        else
            parts << QString::number(value);
    };
    add(e.FileName);
    add(e.InputFormat);
    add(e.ClipStart);
    add(e.Duration);
    add(e.FileExt);
    add(e.VideoCodec);
    add(e.Resolution);
    add(e.SizeLimit);
    add(int(e.KeepOriginalResolution));
    add(e.FrameRate);
    add(int(e.DisableVideo));
    add(int(e.CopyVideo));
    add(e.VideoRateMode);
    add(e.VideoQuality);
    add(e.VideoBitRate);
    add(e.AudioCodec);
    add(int(e.DisableAudio));
    add(int(e.CopyAudio));
    add(e.AudioRateMode);
    add(e.AudioQuality);
    add(e.AudioBitRate);
    add(e.Channels);
    add(e.SampleRate);
    add(e.AudioTracks);
    add(e.SubtitleMode);
    add(e.SubtitleTrack);
    add(e.SubtitleFile);
    add(int(e.CropEnabled));
    for (int side : {e.CropRect.Left, e.CropRect.Top, e.CropRect.Right, e.CropRect.Bottom}) add(side);
    add(e.AspectIndex);
    add(e.Deinterlace);
    add(e.Brightness);
    add(e.Contrast);
    add(e.Saturation);
    add(int(e.FlipHorizontal));
    add(int(e.FlipVertical));
    add(e.WaterMarkKind);
    return parts.join(QChar(0x1f));
}

QString TSizeSamples::Text(const TFileOption& entry) {
    const QString key = Key(entry);
    const auto found = known_.constFind(key);
    if (found != known_.constEnd())
        return *found >= 0 ? SizeText(*found) : TFileListModel::EstimatedSizeText(entry);
    const bool asked =
        key == runningKey_ ||
        std::any_of(queue_.begin(), queue_.end(), [&key](const auto& item) { return item.first == key; });
    if (!asked) {
        queue_.emplace_back(key, entry);
        // Not from inside a paint: the work starts from the event loop.
        QTimer::singleShot(0, this, &TSizeSamples::StartNext);
    }
    return QString::fromUtf8(kPendingText);
}

std::optional<int64_t> TSizeSamples::Estimate(const TFileOption& entry) const {
    const auto found = known_.constFind(Key(entry));
    if (found == known_.constEnd() || *found < 0) return std::nullopt;
    return *found;
}

void TSizeSamples::SetHeld(bool held) {
    if (held == held_) return;
    held_ = held;
    if (held_ && running_) {
        // Done again once the batch is over.
        running_.reset();
        runningKey_.clear();
    }
    if (!held_) {
        DropUnwanted();
        StartNext();
        // Entries asked for before the hold are shown again, which asks once more.
        list_.SizeColumnChanged();
    }
}

void TSizeSamples::DropUnwanted() {
    QSet<QString> wanted;
    const TRunList nodes = RunListFrom(list_);
    const auto take = [&wanted](const TFileOption* e) {
        if (e && Needed(*e)) wanted.insert(Key(*e));
    };
    for (const TRunNode& node : nodes) {
        take(node.Entry);
        for (const TRunNode& child : node.Children) take(child.Entry);
    }
    if (running_ && !wanted.contains(runningKey_)) {
        running_.reset();
        runningKey_.clear();
    }
    std::erase_if(queue_, [&wanted](const auto& item) { return !wanted.contains(item.first); });
}

void TSizeSamples::StartNext() {
    if (held_ || running_ || queue_.empty()) return;
    auto [key, entry] = std::move(queue_.front());
    queue_.pop_front();
    if (known_.contains(key)) return StartNext();
    const std::vector<TPart> parts = SampleParts(entry.Duration, kPieces, kPieceUs);
    int64_t sampled = 0;
    for (const TPart& part : parts) sampled += part.Length;
    const int64_t whole = entry.Duration;
    runningKey_ = key;
    // The pieces come from inside the entry's own stretch.
    const int64_t offset = entry.ClipStart > 0 ? entry.ClipStart : 0;
    std::vector<TPart> placed = parts;
    for (TPart& part : placed) part.Start += offset;
    running_ = std::make_unique<TPartConversion>(
        entry, placed, TBuilderSettings::FromProgram(), tpIdle,
        [this, key, sampled, whole](const TPartConversion::TResult& result) {
            Done(key, result, sampled, whole);
        });
}

void TSizeSamples::Done(const QString& key, const TPartConversion::TResult& result, int64_t sampledUs,
                        int64_t wholeUs) {
    if (key != runningKey_) return;
    int64_t bytes = -1;
    if (result.Ok && sampledUs > 0) {
        // Read while the pieces still exist: they go with the conversion.
        std::vector<TPieceFrames> pieces;
        for (const QString& file : result.Files) {
            const std::optional<TPieceFrames> frames = ReadPieceFrames(file);
            if (!frames) {
                pieces.clear();  // no picture to correct for: sound only, or unreadable
                break;
            }
            pieces.push_back(*frames);
        }
        bytes = StretchPieces(result.Bytes, sampledUs, wholeUs, pieces);
    } else {
        LogInfo(
            QStringLiteral("The size of a quality could not be sampled; the column shows the bit rates'"));
    }
    running_.reset();
    runningKey_.clear();
    known_.insert(key, bytes);
    list_.SizeColumnChanged();
    StartNext();
}
