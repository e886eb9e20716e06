// Parts of an entry converted on their own: the preview's ten seconds, and the pieces whose size
// tells the output size of a quality.
#include "jobs/filelist/SizeSamples.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileInfo>

#include "FileListTesting.h"
#include "common/AppPaths.h"
#include "jobs/ConversionRun.h"
#include "jobs/PartConversion.h"
#include "jobs/RatePlan.h"
#include "jobs/RunTesting.h"
#include "jobs/filelist/PieceFrames.h"
#include "support/TestSupport.h"

namespace {

// Microseconds per second; every time handed to the part and sample functions is in microseconds.
constexpr int64_t kS = 1'000'000;

// PreviewPart keeps ten seconds inside the range. A position before the start moves to the start.
// A position within ten seconds of the end, or past it, starts at the end less ten: 55 s or 70 s
// in 0–60 s give 50 s. A range under ten seconds is taken whole, and an end of 0 counts as
// unknown, so the part runs from the position.
TEST(PartConversion, PreviewPartTakesTenSecondsInsideTheRange) {
    const struct {
        const char* Name;
        int64_t Position, RangeStart, RangeEnd;
        TPart Expected;
    } cases[] = {
        {"from the position", 2 * kS, 0, 60 * kS, {2 * kS, 10 * kS}},
        {"before a segment: its start", 1 * kS, 20 * kS, 40 * kS, {20 * kS, 10 * kS}},
        {"near the end: the last ten", 55 * kS, 0, 60 * kS, {50 * kS, 10 * kS}},
        {"past the end: the last ten", 70 * kS, 0, 60 * kS, {50 * kS, 10 * kS}},
        {"a short range: all of it", 3 * kS, 2 * kS, 6 * kS, {2 * kS, 4 * kS}},
        {"unknown end", 5 * kS, 0, 0, {5 * kS, 10 * kS}},
    };
    for (const auto& c : cases) {
        const TPart part = PreviewPart(c.Position, c.RangeStart, c.RangeEnd);
        EXPECT_EQ(part.Start, c.Expected.Start) << c.Name;
        EXPECT_EQ(part.Length, c.Expected.Length) << c.Name;
    }
}

// With 60 s and three 2 s pieces, the expected starts 9, 29 and 49 s are the centres of the 20 s
// thirds (10, 30, 50 s) less half a piece. A 5 s file, shorter than the 6 s three pieces need,
// gives one piece of the whole file. An unknown length of -1 gives none.
TEST(PartConversion, SamplePartsSpreadOverTheFile) {
    const std::vector<TPart> spread = SampleParts(60 * kS, 3, 2 * kS);
    ASSERT_EQ(spread.size(), 3u);
    EXPECT_EQ(spread[0].Start, 9 * kS);
    EXPECT_EQ(spread[1].Start, 29 * kS);
    EXPECT_EQ(spread[2].Start, 49 * kS);
    for (const TPart& part : spread) EXPECT_EQ(part.Length, 2 * kS);
    const std::vector<TPart> whole = SampleParts(5 * kS, 3, 2 * kS);
    ASSERT_EQ(whole.size(), 1u) << "a short file is sampled whole";
    EXPECT_EQ(whole[0].Start, 0);
    EXPECT_EQ(whole[0].Length, 5 * kS);
    EXPECT_TRUE(SampleParts(-1, 3, 2 * kS).empty());
}

// A part of an entry sized by target is converted by bit rate, at the rate the whole 600 s file
// gets for 100 MB, not the rate ten seconds alone would get. For scale at 1 MB: 128 kbit/s of
// sound alone over 600 s is 76.8 Mbit, 9.6 MB, and PartEntry refuses with a message naming a size
// in MB.
TEST(PartConversion, ATargetSizeKeepsTheWholeFilesBitRate) {
    TFileOption entry = FileListFixture::Source("/media/a.mkv", 600);
    entry.FileExt = ".mp4";
    entry.AudioBitRate = 128;
    entry.VideoRateMode = kRateByTargetSize;
    entry.TargetSizeMB = 100;
    QString refusal;
    // The part runs from 60 s for 10 s into the given file; refusal stays empty when the entry can
    // be converted.
    const TFileOption part = PartEntry(entry, {60 * kS, 10 * kS}, "/work/p.mp4", &refusal);
    EXPECT_TRUE(refusal.isEmpty());
    EXPECT_EQ(part.VideoRateMode, kRateByBitRate);
    EXPECT_EQ(part.VideoBitRate, TargetVideoKbit(100, 600 * kS, 128, ".mp4"));
    EXPECT_EQ(part.ClipStart, 60 * kS);
    EXPECT_EQ(part.Duration, 10 * kS);
    EXPECT_EQ(part.OutputFileName, "/work/p.mp4");

    entry.TargetSizeMB = 1;
    PartEntry(entry, {0, 10 * kS}, "/work/p.mp4", &refusal);
    EXPECT_TRUE(refusal.contains("MB")) << refusal.toStdString() << ": refused as the whole file is";
}

TEST(SizeSamples, StretchedPiecesCountTheWholesKeyFramesOnly) {
    // Three 2 s pieces of 100 000 bytes each, 40 000 of them the key frame, for a 40 s file.
    const TPieceFrames lone{1, 40'000, 0, 25};
    // Trace of the first case: 300 000 bytes less three 40 000-byte key frames leaves 180 000.
    // Stretched by 40 s over the 6 s sampled, that is 1 200 000. The whole's 4 key frames add 160
    // 000, for 1 360 000 in all, where stretching everything would give 2 000 000.
    const struct {
        const char* Name;
        std::vector<TPieceFrames> Pieces;
        int64_t Whole;
        int64_t Expected;
    } cases[] = {
        // Key frames every 250 pictures (10 s): 4 in the whole, not the 20 a plain stretch makes.
        {"one key frame a piece", {lone, lone, lone}, 40 * kS, 180'000 * 40 / 6 + 4 * 40'000},
        // Every second: the pieces hold two each, the whole 40; the stretch is nearly right.
        {"key frames seen every second",
         {{2, 40'000, kS, 25}, {2, 40'000, kS, 25}, {2, 40'000, kS, 25}},
         40 * kS,
         (300'000 - 0) * 40 / 6},
        {"the whole file sampled", {{1, 40'000, 0, 25}}, 2 * kS, 100'000},
        {"no picture: plain stretch", {}, 40 * kS, 300'000 * 40 / 6},
    };
    for (const auto& c : cases) {
        // A sound-only sample is still three pieces.
        const int64_t count = c.Pieces.empty() ? 3 : static_cast<int64_t>(c.Pieces.size());
        // Each piece is 100 000 bytes over 2 s, so the sampled bytes and time grow with the piece
        // count. EXPECT_NEAR allows 1% of the expected size.
        const int64_t got = StretchPieces(100'000 * count, 2 * kS * count, c.Whole, c.Pieces);
        EXPECT_NEAR(static_cast<double>(got), static_cast<double>(c.Expected), 0.01 * c.Expected) << c.Name;
    }
}

// Two 2 s x264 pieces at 25 fps are made with -g 25 and -g 250, scene cuts off, so key frames fall
// only on the interval. The first holds two key frames 1 s apart. The second holds only the
// opening one, for which the gap reads 0.
TEST(SizeSamples, PieceFramesAreReadFromTheEncodedPieces) {
    const auto piece = [](const char* name, const char* keyInterval) {
        return testsupport::Fixture(
            name, {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-c:v", "libx264", "-g",
                   keyInterval, "-sc_threshold", "0", "-pix_fmt", "yuv420p"});
    };
    const struct {
        const char* Name;
        QString File;
        int Keys;
        int64_t GapUs;
    } cases[] = {
        {"a key frame a second", piece("piece-keys-1s.mp4", "25"), 2, kS},
        {"the encoder's own interval", piece("piece-keys-10s.mp4", "250"), 1, 0},
    };
    for (const auto& c : cases) {
        const std::optional<TPieceFrames> frames = ReadPieceFrames(c.File);
        ASSERT_TRUE(frames) << c.Name;
        EXPECT_EQ(frames->Keys, c.Keys) << c.Name;
        EXPECT_EQ(frames->LongestKeyGapUs, c.GapUs) << c.Name;
        EXPECT_GT(frames->KeyBytes, 0) << c.Name;
        EXPECT_DOUBLE_EQ(frames->FrameRate, 25) << c.Name;
    }
    const QString sound =
        testsupport::Fixture("piece-sound.m4a", {"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "aac"});
    // A file without a picture, or no file at all, gives no frames.
    EXPECT_FALSE(ReadPieceFrames(sound)) << "no picture";
    EXPECT_FALSE(ReadPieceFrames(sound + ".missing"));
}

// 40 s of a moving picture with sound. The sound is noise, as busy as real sound: a pure tone is
// so easy that the AAC encoder takes some 15 s to settle well below its bit rate, which no short
// piece shows.
QString MovingClip() {
    // Fixture is given the file name and the ffmpeg arguments; -shortest ends the output with the
    // shorter of the two inputs.
    return testsupport::Fixture(
        "size-samples-40s-noise.mkv",
        {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=40", "-f", "lavfi", "-i",
         "anoisesrc=color=pink:amplitude=0.2:sample_rate=44100:duration=40", "-c:v", "mpeg4", "-q:v", "2",
         "-c:a", "aac", "-shortest"});
}

// Two rows of the same 40 s clip, at qualities 40 and 80, first show the pending text and then an
// estimate marked with ≈. Each estimate is then checked against a real conversion of its row.
TEST(SizeSamples, AQualitysEstimateIsNearTheOutputAndGrowsWithTheQuality) {
    AppPaths::Instance().SetExeDir(testsupport::DataDir());
    FileListFixture f;
    const QString clip = MovingClip();
    const int qualities[] = {40, 80};
    for (int quality : qualities) {
        const QModelIndex row = f.Add(clip, 40);
        f.List.Entry(row).VideoRateMode = kRateByQuality;
        f.List.Entry(row).VideoQuality = quality;
        f.List.EntryChanged(row);
    }
    TSizeSamples samples(f.List);
    std::vector<int64_t> estimates;
    for (int row = 0; row < 2; ++row) {
        const QModelIndex size = f.List.index(row, TFileListModel::ColOutputSize);
        EXPECT_EQ(f.List.data(size).toString(), QString::fromUtf8(TSizeSamples::kPendingText));
    }
    // Sampling runs while events are processed, so the test pumps the event loop for up to 300 s
    // until both rows have an estimate.
    QDeadlineTimer deadline(300000);
    const auto known = [&] {
        return samples.Estimate(f.List.Entry(f.Top(0))) && samples.Estimate(f.List.Entry(f.Top(1)));
    };
    while (!known() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(known());
    testsupport::TempDir out(true);
    for (int row = 0; row < 2; ++row) {
        TFileOption entry = f.List.Entry(f.Top(row));
        const int64_t estimate = *samples.Estimate(entry);
        estimates.push_back(estimate);
        EXPECT_TRUE(
            f.List.data(f.List.index(row, TFileListModel::ColOutputSize)).toString().startsWith("\u2248 "));
        entry.OutputFileName = out.File(QStringLiteral("q%1.mp4").arg(qualities[row]));
        TRunList list = {{&entry, true, {}}};
        TFFEncoder encoder;
        TConversionRun run(encoder, TBuilderSettings::FromProgram(), 1);
        run.Start(list);
        ASSERT_TRUE(WaitForEnd(run, 300000));
        ASSERT_EQ(run.ResultText(), kResultCompleted);
        const double real = QFileInfo(entry.OutputFileName).size();
        // Kept in the test report, for the record of how close the estimate comes.
        RecordProperty(QStringLiteral("estimate_to_output_q%1").arg(qualities[row]).toStdString(),
                       QString::number(estimate / real, 'f', 3).toStdString());
        // The estimate may miss the real output size by a tenth either way.
        EXPECT_NEAR(estimate / real, 1.0, 0.10)
            << "quality " << qualities[row] << ": " << estimate << " for " << real << " bytes";
    }
    EXPECT_GT(estimates[1], estimates[0]) << "a higher quality, a larger file";
    EXPECT_FALSE(samples.Busy());

    // Another quality asks again; the entry's old answer stays for a change back.
    f.List.Entry(f.Top(0)).VideoQuality = 60;
    f.List.EntryChanged(f.Top(0));
    EXPECT_EQ(f.List.data(f.List.index(0, TFileListModel::ColOutputSize)).toString(),
              QString::fromUtf8(TSizeSamples::kPendingText));
    // Switching back to 40 before the quality 60 sample ends gives that sampling up after one
    // event pass and brings back the kept estimate unchanged.
    f.List.Entry(f.Top(0)).VideoQuality = 40;
    f.List.EntryChanged(f.Top(0));
    QCoreApplication::processEvents();
    EXPECT_FALSE(samples.Busy()) << "the sampling of quality 60 was given up";
    EXPECT_EQ(*samples.Estimate(f.List.Entry(f.Top(0))), estimates[0]);
}

// An entry by bit rate needs no samples, and its column shows the size EstimatedSizeText gives.
// While held, a switch to quality starts no sampling, even when the column is read. Once released,
// sampling begins within ten short event passes.
TEST(SizeSamples, HeldWhileABatchConvertsAndBitRatesNeedNoSamples) {
    AppPaths::Instance().SetExeDir(testsupport::DataDir());
    FileListFixture f;
    const QModelIndex byRate = f.Add(MovingClip(), 40);
    TSizeSamples samples(f.List);
    EXPECT_FALSE(TSizeSamples::Needed(f.List.Entry(byRate)));
    EXPECT_EQ(f.List.data(f.List.index(0, TFileListModel::ColOutputSize)).toString(),
              TFileListModel::EstimatedSizeText(f.List.Entry(byRate)));

    samples.SetHeld(true);
    f.List.Entry(byRate).VideoRateMode = kRateByQuality;
    f.List.EntryChanged(byRate);
    // The cell is read so that an estimate is asked for while the sampler is held.
    f.List.data(f.List.index(0, TFileListModel::ColOutputSize));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(samples.Busy()) << "nothing sampled during a batch";
    samples.SetHeld(false);
    for (int i = 0; i < 10 && !samples.Busy(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(samples.Busy()) << "sampled once the batch is over";
}

// The column reads the output plan: a refused copy has no size and says why; a sound at a quality
// whose encoder maps it to a rate is counted, not sampled.
TEST(SizeSamples, ThePlanDecidesTheColumnWithoutSamples) {
    AppPaths::Instance().SetExeDir(testsupport::DataDir());
    const QString sound = testsupport::Fixture(
        "size-samples-10s.wav", {"-f", "lavfi", "-i", "anoisesrc=color=pink:amplitude=0.2:duration=10", "-ac",
                                 "2", "-ar", "44100", "-c:a", "pcm_s16le"});
    FileListFixture f;
    // Each sound entry is a 10 s stereo 44.1 kHz WAV converted to AAC with the video off;
    // EntryChanged after the edits lets the list refresh the row.
    const auto soundEntry = [&f, &sound](const char* ext) {
        const QModelIndex row = f.Add(sound, 10);
        TFileOption& e = f.List.Entry(row);
        e.FileExt = ext;
        e.DisableVideo = e.IsAudioOnly = true;
        e.AudioCodec = "aac";
        e.Channels = 2;
        e.SampleRate = 44100;
        f.List.EntryChanged(row);
        return row;
    };
    // Copying the audio into .mp4 is refused by the plan, while the .m4a entry at quality 50 is
    // counted from the rate its encoder maps it to.
    const QModelIndex copied = soundEntry(".mp4");
    f.List.Entry(copied).CopyAudio = true;
    f.List.EntryChanged(copied);
    const QModelIndex quality = soundEntry(".m4a");
    f.List.Entry(quality).AudioRateMode = kRateByQuality;
    f.List.Entry(quality).AudioQuality = 50;
    f.List.EntryChanged(quality);

    TSizeSamples samples(f.List);
    const auto text = [&f](int row, int role = Qt::DisplayRole) {
        return f.List.data(f.List.index(row, TFileListModel::ColOutputSize), role).toString();
    };
    const QString none = QString::fromUtf8(TSizeSamples::kNoSizeText);
    const QString pending = QString::fromUtf8(TSizeSamples::kPendingText);
    // Waits up to 30 s for row 0 to show the no-size text and for row 1 to leave pending.
    QDeadlineTimer deadline(30000);
    while ((text(0) != none || text(1) == pending) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(text(0), none);
    EXPECT_FALSE(text(0, Qt::ToolTipRole).isEmpty()) << "the refusal is the cell's tooltip";
    EXPECT_TRUE(text(1, Qt::ToolTipRole).isEmpty());
    // aac maps quality 50 to 64 kbit/s a channel: 10 s of two channels, 160 000 bytes.
    EXPECT_EQ(text(1), QStringLiteral("156 K"));
    EXPECT_FALSE(samples.Busy()) << "no samples for a rate the plan knows";
    ASSERT_TRUE(samples.Estimate(f.List.Entry(quality)));
    // The estimate is the exact byte count; the cell's 156 K is 160 000 / 1024 = 156.25 shown as a
    // whole number.
    EXPECT_EQ(*samples.Estimate(f.List.Entry(quality)), 160'000);
}

}  // namespace
