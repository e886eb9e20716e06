#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/EventRecords.h"
#include "jobs/ParamBuilder.h"
#include "jobs/RunList.h"

class TConversionRun;
class TFFEncoder;
class TOffThreadWork;

// A stretch of an entry's source, µs.
struct TPart {
    int64_t Start = 0;
    int64_t Length = 0;
};

// The ten seconds a "Preview 10 s" converts from position: inside [rangeStart, rangeEnd) (rangeEnd
// 0 or less: the end is not known), moved back so that a position near the end still gives ten
// seconds when the range has them.
inline constexpr int64_t kPreviewLengthUs = 10'000'000;
TPart PreviewPart(int64_t position, int64_t rangeStart, int64_t rangeEnd);

// The pieces a size estimate encodes: count pieces of pieceUs spread evenly over [0, duration),
// or the whole file when it is shorter than the pieces together. Empty for an unknown length.
std::vector<TPart> SampleParts(int64_t durationUs, int count, int64_t pieceUs);

// The entry that converts part of entry into output with entry's settings: the same encoders,
// picture and rate, so a target size keeps the bit rate the whole file gets. Empty with the
// reason in refusal when the whole conversion would be refused for its size.
TFileOption PartEntry(const TFileOption& entry, const TPart& part, const QString& output, QString* refusal);

// Converts parts of one entry with its settings through the same run as a batch, into a private
// work folder of its own, off the window thread. The folder and everything in it go with this
// object, also when it is destroyed while it works. Main thread only.
class TPartConversion : public QObject {
    Q_OBJECT
public:
    struct TResult {
        bool Ok = false;
        QString Reason;     // why it failed, in the user's words
        QStringList Files;  // one output per part, in order
        int64_t Bytes = 0;  // the outputs together
    };
    // Work folders are "<prefix><pid>-XXXXXX" in the temporary folder, so that a later start
    // removes what a killed process left (see TOutputLeftovers).
    static constexpr const char* kFolderPrefix = "zorbin-parts-";

    // Starts at once. settings are the builder's (the program's for a window); priority is the
    // encoder threads'. done runs on this thread once, unless this object goes first; it may
    // delete this object.
    TPartConversion(const TFileOption& entry, const std::vector<TPart>& parts,
                    const TBuilderSettings& settings, TThreadPriority priority,
                    std::function<void(const TResult&)> done, QObject* parent = nullptr);
    // Stops what still runs and removes the work folder.
    ~TPartConversion() override;

    QString Folder() const { return folder_ ? folder_->path() : QString(); }
    // 0 ... 100 of the parts' time encoded.
    int Percent() const { return percent_; }
    std::function<void(int percent)> OnProgress;

private:
    void Opened();
    void Finish(TResult result);
    void Ended();

    std::function<void(const TResult&)> done_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::vector<TFileOption> entries_;  // the parts; the run borrows them
    TRunList nodes_;
    std::unique_ptr<TFFEncoder> encoder_;
    std::unique_ptr<TConversionRun> run_;  // after the encoder: detaches from it first
    std::unique_ptr<TOffThreadWork> opening_;
    bool started_ = false;
    bool finished_ = false;
    int percent_ = 0;
};
