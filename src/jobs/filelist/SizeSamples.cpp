/*
 * Feeds the file list's size column from two kinds of background work, each run one at a time. A
 * plan (EntryOutputSize on a worker thread) says whether an entry's size is known, refused or must
 * be sampled; a sample encodes short pieces of the entry with TPartConversion and stretches their
 * bytes with StretchPieces. Plans are cached in planned_ by PlanKey and samples in known_ by Key.
 * Repaints, through the callbacks installed on the model, queue new work; model changes and
 * SetHeld prune the sample queue and cancel work no longer wanted.
 */
#include "jobs/filelist/SizeSamples.h"

#include <QSet>
#include <QTimer>
#include <algorithm>

#include "base/HalvLog.h"
#include "engine/core/OffThreadWork.h"
#include "jobs/PartConversion.h"
#include "jobs/RunList.h"
#include "jobs/filelist/FileListModel.h"
#include "jobs/filelist/PieceFrames.h"

namespace {

// As the column counts: KiB, shown in K, M or G.
QString SizeText(int64_t bytes) {
    // Example: 5000000 bytes are 4882.8 K, above 1024, so "≈ 4.8 M"; 300000 bytes give "≈ 293 K".
    const double k = static_cast<double>(bytes) / 1024;
    if (k > 1048576) return QString::asprintf("\u2248 %.1f G", k / 1048576);
    if (k > 1024) return QString::asprintf("\u2248 %.1f M", k / 1024);
    return QString::asprintf("\u2248 %lld K", static_cast<long long>(k + 0.5));
}

// As the column shows its numbers.
QString PlainSizeText(int64_t bytes) {
    // Rounds to whole KiB before choosing the unit, whereas SizeText rounds only in the K case.
    const int64_t k = (bytes + 512) / 1024;
    if (k > 1048576) return QString::asprintf("%.1f G", static_cast<double>(k) / 1048576);
    if (k > 1024) return QString::asprintf("%.1f M", static_cast<double>(k) / 1024);
    return QString::asprintf("%lld K", static_cast<long long>(k));
}

// Entries whose size the plan decides; a merge and an entry of unknown length keep the numbers.
bool Planned(const TFileOption& e) { return !e.IsMerge && e.Duration > 0; }

}  // namespace

TSizeSamples::TSizeSamples(TFileListModel& list, QObject* parent) : QObject(parent), list_(list) {
    list_.SetSampledSize(
        [this](const TFileOption& entry) { return Planned(entry) ? Text(entry) : QString(); });
    list_.SetSizeTip([this](const TFileOption& entry) { return Tip(entry); });
    // The flag folds a burst of model signals into one pass on the next event-loop turn.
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

TSizeSamples::~TSizeSamples() {
    list_.SetSampledSize(nullptr);
    list_.SetSizeTip(nullptr);
    planning_.reset();
}

bool TSizeSamples::Needed(const TFileOption& e) {
    if (e.IsMerge || e.Duration <= 0) return false;
    // Only an encoded stream with a quality rate needs sampling; disabled or copied streams and
    // fixed rates are left to the numbers.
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
    // Every field that can change the sampled bytes goes in, so equal entries share one sample;
    // the 0x1f separator keeps neighbouring fields from running together.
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

// Adds the target size, the audio-only flag and the program's four plan switches, the switches
// joined without separators in fixed order.
QString TSizeSamples::PlanKey(const TFileOption& e, const TBuilderSettings& settings) {
    return Key(e) + QChar(0x1f) + QString::number(e.TargetSizeMB) + QChar(0x1f) +
           QString::number(int(e.IsAudioOnly)) + QChar(0x1f) +
           QString::number(int(settings.Plan.CopyWhenPossible)) +
           QString::number(int(settings.Plan.NotLarger)) +
           QString::number(int(settings.Plan.NotLargerInQualityMode)) +
           QString::number(int(settings.Plan.SkipBrokenSubtitles));
}

QString TSizeSamples::Text(const TFileOption& entry) {
    const QString key = PlanKey(entry, TBuilderSettings::FromProgram());
    const auto plan = planned_.constFind(key);
    if (plan == planned_.constEnd()) {
        AskPlan(key, entry);
        // Until the plan is read a quality waits for its samples (asked for at once, given up
        // when the plan needs none), a rate shows the numbers.
        return Needed(entry) ? SampledText(entry) : QString();
    }
    // A refusal wins over any byte count; Tip shows its text.
    if (!plan->Refusal.empty()) return QString::fromUtf8(kNoSizeText);
    if (plan->Sampled) return SampledText(entry);
    if (plan->Bytes) return PlainSizeText(*plan->Bytes);
    // A plan with neither a sample nor bytes, which includes a plan whose computation threw,
    // leaves the column to the numbers.
    return QString();
}

QString TSizeSamples::Tip(const TFileOption& entry) const {
    if (!Planned(entry)) return QString();
    const auto plan = planned_.constFind(PlanKey(entry, TBuilderSettings::FromProgram()));
    return plan == planned_.constEnd() ? QString() : QString::fromStdString(plan->Refusal);
}

void TSizeSamples::AskPlan(const QString& key, const TFileOption& entry) {
    const auto asked = [&key](const auto& item) { return item.first == key; };
    // A key already waiting is not queued twice; one planned meanwhile is skipped when it reaches
    // the front.
    if (std::any_of(planQueue_.begin(), planQueue_.end(), asked)) return;
    planQueue_.emplace_back(key, entry);
    // Not from inside a paint: the work starts from the event loop.
    QTimer::singleShot(0, this, &TSizeSamples::StartNextPlan);
}

void TSizeSamples::StartNextPlan() {
    // The extra timers that AskPlan starts end here while a plan is running; the next one is
    // started from PlanRead.
    if (planning_ || planQueue_.empty()) return;
    auto [key, entry] = std::move(planQueue_.front());
    planQueue_.pop_front();
    if (planned_.contains(key)) return StartNextPlan();
    // Shared so the worker can write it and the completion read it afterwards.
    auto result = std::make_shared<TPlanSize>();
    TBuilderSettings settings = TBuilderSettings::FromProgram();
    planning_ = std::make_unique<TOffThreadWork>(
        [result, entry, settings](const std::atomic<bool>&) {
            try {
                *result = EntryOutputSize(entry, settings);
            } catch (const std::exception&) {
                *result = TPlanSize{};  // the column's numbers then
            }
        },
        [this, result, key, entry] {
            // Not deleted from inside its own report, which holds this very function.
            planning_.release()->deleteLater();
            PlanRead(key, entry, *result);
        });
}

void TSizeSamples::PlanRead(const QString& key, const TFileOption& entry, const TPlanSize& size) {
    planned_.insert(key, size);
    // A plan that leaves the size to samples queues one at once instead of waiting for the next
    // repaint; the returned text is not needed.
    if (size.Sampled && !known_.contains(Key(entry))) SampledText(entry);
    // The new plan may make a queued or running sample unwanted, so that is pruned before the
    // column is redrawn.
    DropUnwanted();
    list_.SizeColumnChanged();
    StartNextPlan();
}

QString TSizeSamples::SampledText(const TFileOption& entry) {
    const QString key = Key(entry);
    const auto found = known_.constFind(key);
    // A stored -1 (failed sample) shows the numbers and is not retried for that key.
    if (found != known_.constEnd())
        return *found >= 0 ? SizeText(*found) : TFileListModel::EstimatedSizeText(entry);
    // The running key counts as asked, so a repaint during a sample does not queue it again.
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
    // A successful sample is preferred over the plan's bytes; a failed one falls through to the
    // plan.
    if (found != known_.constEnd() && *found >= 0) return *found;
    const auto plan = planned_.constFind(PlanKey(entry, TBuilderSettings::FromProgram()));
    if (plan != planned_.constEnd() && plan->Bytes) return plan->Bytes;
    return std::nullopt;
}

void TSizeSamples::SetHeld(bool held) {
    if (held == held_) return;
    held_ = held;
    // Holding cancels the running sample but keeps the queue; StartNext starts nothing until the
    // hold ends.
    if (held_ && running_) {
        // Done again once the batch is over.
        running_.reset();
        // With the key cleared, a late report from the cancelled conversion is ignored by Done.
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
    // Wanted keys come from the run list's top nodes and their direct children only.
    const TRunList nodes = RunListFrom(list_);
    const TBuilderSettings settings = TBuilderSettings::FromProgram();
    const auto take = [this, &wanted, &settings](const TFileOption* e) {
        if (!e || !Needed(*e)) return;
        // Samples go only where the plan left a quality to them.
        const auto plan = planned_.constFind(PlanKey(*e, settings));
        // An entry whose plan is not read yet is kept, as that plan may still ask for a sample.
        if (plan == planned_.constEnd() || plan->Sampled) wanted.insert(Key(*e));
    };
    for (const TRunNode& node : nodes) {
        take(node.Entry);
        for (const TRunNode& child : node.Children) take(child.Entry);
    }
    // A running sample no longer wanted is cancelled; the plan queue is not pruned here.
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
    // A key sampled while it waited in the queue is skipped.
    if (known_.contains(key)) return StartNext();
    // sampled is the summed length of the pieces SampleParts lays over the entry's duration;
    // StretchPieces scales it to whole.
    const std::vector<TPart> parts = SampleParts(entry.Duration, kPieces, kPieceUs);
    int64_t sampled = 0;
    for (const TPart& part : parts) sampled += part.Length;
    const int64_t whole = entry.Duration;
    runningKey_ = key;
    // The pieces come from inside the entry's own stretch.
    const int64_t offset = entry.ClipStart > 0 ? entry.ClipStart : 0;
    std::vector<TPart> placed = parts;
    for (TPart& part : placed) part.Start += offset;
    // The key is captured so Done can tell a report of a cancelled or replaced conversion from the
    // current one.
    running_ = std::make_unique<TPartConversion>(
        entry, placed, TBuilderSettings::FromProgram(), tpIdle,
        [this, key, sampled, whole](const TPartConversion::TResult& result) {
            Done(key, result, sampled, whole);
        });
}

void TSizeSamples::Done(const QString& key, const TPartConversion::TResult& result, int64_t sampledUs,
                        int64_t wholeUs) {
    if (key != runningKey_) return;
    // -1 marks a failed sample; it is stored too, so the entry shows the numbers and is not
    // sampled again until its key changes.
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
    // The conversion, with its piece files, goes only after the pieces were read above.
    running_.reset();
    runningKey_.clear();
    known_.insert(key, bytes);
    // The redraw lets every entry sharing this key show the new text, then the next queued sample
    // starts.
    list_.SizeColumnChanged();
    StartNext();
}
