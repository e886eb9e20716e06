/*
 * Checks conversion to a target size in MB end to end. Outputs of busy clips land within 3% of the
 * target, and the statistics folders of the two passes in the temp directory are emptied and
 * removed. Quitting during the first pass removes them too, and a target too small to make sense
 * fails its task with a message naming the least size. BusyClip makes noisy fixtures so every bit
 * of the target is used, TargetEntry turns the shared Entry into an h.264 target-size entry, and
 * PassFolders lists this process's folders that are still present.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "jobs/ConversionRun.h"
#include "jobs/RatePlan.h"
#include "jobs/RunTesting.h"
#include "support/TestSupport.h"

namespace {

// A busy picture (noise on a moving pattern) with sound, so that every bit of a target is used.
QString BusyClip(int seconds) {
    const QString length = QString::number(seconds);
    return testsupport::Fixture(
        QString("target-%1s.mkv").arg(seconds),
        {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=" + length + ",noise=alls=25:allf=t",
         "-f", "lavfi", "-i", "anoisesrc=color=pink:amplitude=0.2:duration=" + length, "-c:v", "libx264",
         "-preset", "ultrafast", "-qp", "10", "-c:a", "pcm_s16le"});
}

TFileOption TargetEntry(const QString& source, const QString& output, int seconds, int targetMB) {
    // seconds × 1 000 000 gives the microsecond duration Entry takes; 25 s becomes 25 000 000.
    TFileOption e = Entry(source, output, seconds * 1'000'000LL);
    e.VideoCodec = "h.264";
    e.SourceResolution = e.Resolution = "320x240";
    e.AudioBitRate = 128;
    e.VideoRateMode = kRateByTargetSize;
    e.TargetSizeMB = targetMB;
    return e;
}

TBuilderSettings Settings() {
    TBuilderSettings s;
    // Runs use the data/ship folder of the source tree as the executable folder.
    s.ExeDir = testsupport::SourceDir() + "/data/ship/";
    return s;
}

// The pass folders of this process that are still there.
QStringList PassFolders() {
    // Folders are matched by this process's id, so folders left by other processes in the shared
    // temp folder do not count.
    return QDir(QDir::tempPath())
        .entryList({QString("zorbin-passes-%1-*").arg(::getpid())}, QDir::Dirs | QDir::NoDotAndDotDot);
}

TEST(TargetSize, OutputsLandWithinThreePercentAndLeaveNoStatistics) {
    testsupport::TempDir dir(true);
    for (int seconds : {25, 40, 60}) {
        const QString source = BusyClip(seconds);
        ASSERT_FALSE(source.isEmpty());
        for (int target : {5, 20}) {
            SCOPED_TRACE(QString("%1 s to %2 MB").arg(seconds).arg(target).toStdString());
            TFileOption e = TargetEntry(source, dir.File(QString("t%1-%2.mp4").arg(seconds).arg(target)),
                                        seconds, target);
            TRunList list = {{&e, true, {}}};
            TFFEncoder encoder;
            {
                // The run lives in its own scope: while it exists, the pass folders must already
                // be empty, and once it is destroyed they must be gone.
                TConversionRun run(encoder, Settings(), 2);
                run.Start(list);
                ASSERT_TRUE(WaitForEnd(run, 600000));
                ASSERT_EQ(run.ResultText(), kResultCompleted);
                EXPECT_EQ(run.CountersText(), "Total tasks: 1, Completed: 1, Failed: 0, Remaining: 0");
                ASSERT_EQ(run.Rows().size(), 1u) << "both passes on the output's row";
                const double size = QFileInfo(run.TaskList().back().OutputFile).size();
                const double wanted = target * static_cast<double>(kBytesPerMB);
                // A margin of 3% of the target either way, 0.6 MB at 20 MB.
                EXPECT_NEAR(size, wanted, wanted * 0.03) << size / kBytesPerMB << " MB";
                std::printf("%d s to %d MB: %.3f MB\n", seconds, target, size / kBytesPerMB);
                for (const QString& folder : PassFolders())
                    EXPECT_TRUE(QDir(QDir::temp().filePath(folder)).isEmpty())
                        << "statistics left in " << folder.toStdString();
            }
            EXPECT_TRUE(PassFolders().isEmpty());
        }
    }
}

TEST(TargetSize, QuittingDuringTheFirstPassRemovesItsStatistics) {
    const QString source = BusyClip(60);
    testsupport::TempDir dir(true);
    TFileOption e = TargetEntry(source, dir.File("quit.mp4"), 60, 20);
    TRunList list = {{&e, true, {}}};
    TFFEncoder encoder;
    TConversionRun run(encoder, Settings(), 1);
    bool started = false;
    // The first progress with a position above zero shows the first pass is under way, the point
    // when its statistics exist.
    run.OnTaskProgress = [&](int, const TProgressInfo& info) {
        started = started || info.CurrentDuration > 0;
    };
    run.Start(list);
    QDeadlineTimer deadline(120000);
    while (!started && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(started);
    ASSERT_FALSE(PassFolders().isEmpty());
    // Quit is expected to remove the statistics at once, with no event pass, and to leave no
    // output file.
    run.Quit();
    EXPECT_TRUE(PassFolders().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.File("quit.mp4")));
}

// A 0 MB target fails with a message naming 1 MB as the least size, while a 1 MB entry of the same
// clip converts. Only one OnTaskFailed call comes, and no output is left for the refused entry.
TEST(TargetSize, TooSmallATargetIsRefusedNamingTheLeastSize) {
    const QString source = BusyClip(25);
    testsupport::TempDir dir(true);
    TFileOption e = TargetEntry(source, dir.File("small.mp4"), 25, 0);
    e.TargetSizeMB = 0;
    TFileOption fits = TargetEntry(source, dir.File("fits.mp4"), 25, 1);
    TRunList list = {{&e, true, {}}, {&fits, true, {}}};
    TFFEncoder encoder;
    TConversionRun run(encoder, Settings(), 1);
    QStringList failures;
    run.OnTaskFailed = [&](int, const QString& message) { failures << message; };
    run.Start(list);
    ASSERT_TRUE(WaitForEnd(run, 300000));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.front().contains("smallest size that makes sense is 1 MB"))
        << failures.front().toStdString();
    EXPECT_EQ(run.Rows()[0].State, kStateFailed);
    EXPECT_EQ(run.Rows()[1].State, kStateFinished);
    EXPECT_FALSE(QFileInfo::exists(dir.File("small.mp4")));
}

}  // namespace
