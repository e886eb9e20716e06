#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "jobs/PartConversion.h"
#include "jobs/PlanSize.h"
#include "profiles/FileOption.h"

class TFileListModel;
class TOffThreadWork;

// The size column's estimate, read off each entry's output plan (off the window thread, as it
// reads the source's streams): copied streams at their source's rate, encoded ones at their
// planned rate, a refused entry without a size. Until the plan is known the column shows the
// entry's own numbers.
//
// The output size of entries converted at a quality, which no number predicts: a few short
// pieces of the file are encoded with the entry's settings (at idle priority, one entry at a
// time, off the window thread) and their size is stretched to the entry's length, less the key
// frame each piece starts with that the whole file has only once a key-frame interval. Answers are
// kept per source and settings, so a change of settings asks again and a change back is known at
// once; work for an entry that no longer has those settings is given up. The list asks through
// Text; an answer repaints its size column. Main thread only.
class TSizeSamples : public QObject {
    Q_OBJECT
public:
    static constexpr int kPieces = 3;
    static constexpr int64_t kPieceUs = 2'000'000;
    // Shown until the size is known.
    static constexpr const char* kPendingText = "\u2026";
    // Shown for an entry whose output is not made (its plan refuses it).
    static constexpr const char* kNoSizeText = "\u2014";

    // list must outlive this object; installs itself as the list's size estimate.
    explicit TSizeSamples(TFileListModel& list, QObject* parent = nullptr);
    ~TSizeSamples() override;

    // Whether entry's size needs samples (a quality decides it) rather than arithmetic.
    static bool Needed(const TFileOption& entry);
    // What the entry's size depends on: source, stretch and output settings.
    static QString Key(const TFileOption& entry);

    // The column's text: "≈ 12.3 M" once sampled, kPendingText before (and the samples are asked
    // for); "3.8 M" read off the plan; kNoSizeText for a refused entry; empty while the plan of a
    // rate is read (the column's numbers then).
    QString Text(const TFileOption& entry);
    // Why the entry has no size (its plan's refusal); empty otherwise.
    QString Tip(const TFileOption& entry) const;
    // Bytes, once known.
    std::optional<int64_t> Estimate(const TFileOption& entry) const;

    // While held (a batch converts) nothing is sampled; what ran is given up and done afterwards.
    void SetHeld(bool held);
    bool Busy() const { return static_cast<bool>(running_); }

private:
    // What the plan depends on besides the sampled settings: a target size, the program's copy
    // and cap settings.
    static QString PlanKey(const TFileOption& entry, const TBuilderSettings& settings);
    QString SampledText(const TFileOption& entry);
    void AskPlan(const QString& key, const TFileOption& entry);
    void StartNextPlan();
    void PlanRead(const QString& key, const TFileOption& entry, const TPlanSize& size);
    void StartNext();
    // Gives up queued and running work for settings no entry of the list has any more.
    void DropUnwanted();
    void Done(const QString& key, const TPartConversion::TResult& result, int64_t sampledUs, int64_t wholeUs);

    TFileListModel& list_;
    QHash<QString, int64_t> known_;  // key -> bytes; failed samples are kept as -1
    std::deque<std::pair<QString, TFileOption>> queue_;
    std::unique_ptr<TPartConversion> running_;
    QString runningKey_;
    QHash<QString, TPlanSize> planned_;
    std::deque<std::pair<QString, TFileOption>> planQueue_;
    std::unique_ptr<TOffThreadWork> planning_;
    bool held_ = false;
    bool scheduled_ = false;  // a look at the list is due (changes come in bursts)
};
