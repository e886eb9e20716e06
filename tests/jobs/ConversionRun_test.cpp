/*
 * Tests how a conversion run turns a tree of list entries into encoder tasks and output rows.
 * Outputs that cannot be written fail during setup, and later entries still get their tasks.
 * Failure reasons name the file and give a plain cause. The end-of-batch notice waits while a quit
 * question is open. Each test builds a TRunList of TFileOption pointers and hands it to a
 * TConversionRun over a TFFEncoder. It then reads Rows, the counters text and the callbacks, and
 * WaitForEnd blocks until the batch is over.
 */
#include "jobs/ConversionRun.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <limits>

#include "jobs/RunTesting.h"
#include "support/TestSupport.h"

namespace {

TEST(ConversionRun, RefusedOutput_TheLaterItemsStillGetTasks) {
    const QString clip = SmallClip();
    testsupport::TempDir out;
    // The trailing folder is never created, so every output placed under it is refused when the
    // tasks are set up.
    const QString nowhere = out.Path() + "no folder/";
    TFileOption file = Entry(clip, nowhere + "f.mp4");
    TFileOption s1 = Entry(clip, out.File("s1.mp4"));
    TFileOption s2 = Entry(clip, nowhere + "s2.mp4");
    TFileOption s3 = Entry(clip, out.File("s3.mp4"));
    TFileOption group = Entry(clip, nowhere + "Merge_1.mp4");
    group.IsMerge = true;
    TFileOption m1 = Entry(clip, out.File("m1.mp4"));
    TFileOption m2 = Entry(clip, out.File("m2.mp4"));
    TFileOption later = Entry(clip, out.File("later.mp4"));
    // Rows come from the parent f, each of its three checked segment children, the merge group as
    // a single row (its unchecked members m1 and m2 get none) and later. That makes six rows; the
    // three under the missing folder fail, leaving three encoder tasks.
    TRunList list = {{&file, true, {{&s1, true, {}}, {&s2, true, {}}, {&s3, true, {}}}},
                     {&group, true, {{&m1, false, {}}, {&m2, false, {}}}},
                     {&later, true, {}}};

    TFFEncoder encoder;
    TConversionRun run(encoder, TBuilderSettings{false, out.Path()}, 0);
    QStringList counters;
    // Records each counters change, so the first text can be checked from before any encoding has
    // finished.
    run.OnCountersChanged = [&] { counters << run.CountersText(); };
    run.Start(list);
    EXPECT_EQ(encoder.TasksCount(), 3);
    const char* expected[][2] = {{"f.mp4", "Failed"}, {"s1.mp4", "Ready"},       {"s2.mp4", "Failed"},
                                 {"s3.mp4", "Ready"}, {"Merge_1.mp4", "Failed"}, {"later.mp4", "Ready"}};
    ASSERT_EQ(run.Rows().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(run.Rows()[i].Caption, expected[i][0]) << i;
        EXPECT_EQ(run.Rows()[i].State, expected[i][1]) << i;
    }
    // The first emission already counts the three refused rows as failed: 6 total, 3 failed, 3
    // remaining.
    EXPECT_EQ(counters.first(), "Total tasks: 6, Completed: 0, Failed: 3, Remaining: 3");
    // Row 2 is s2, whose reason names only the file and its folder problem.
    EXPECT_TRUE(run.Rows()[2].Reason.startsWith("Could not write \"s2.mp4\""));
    EXPECT_TRUE(run.Rows()[2].Reason.endsWith(": the folder does not exist."))
        << run.Rows()[2].Reason.toStdString();

    ASSERT_TRUE(WaitForEnd(run));
    EXPECT_EQ(run.CountersText(), "Total tasks: 6, Completed: 3, Failed: 3, Remaining: 0");
    for (const char* name : {"s1.mp4", "s3.mp4", "later.mp4"})
        EXPECT_EQ(testsupport::ProbeValue(out.File(name), "stream=codec_name", "v:0"), "mpeg4") << name;
    // The run as a whole reports failure even though three outputs were written, because three
    // rows failed.
    EXPECT_EQ(run.ResultText(), kResultFailed);
}

TEST(ConversionRun, DurationText_UnknownIsZero) {
    // Every negative length prints as zero time, down to the smallest int64_t, where negating or
    // dividing could otherwise go wrong.
    for (int64_t unknown : {int64_t{-1}, int64_t{-1'500'000}, std::numeric_limits<int64_t>::min()})
        EXPECT_EQ(TConversionRun::DurationText(unknown), "00:00:00") << unknown;
}

TEST(ConversionRun, FailureReasons_NameTheFileAndWhy) {
    testsupport::TempDir dir(true);
    const QString text = dir.File("notes.mkv");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("just some words, not a film");
    }
    struct Case {
        QString Reason, Expected;
    } cases[] = {
        {TConversionRun::ReadFailureReason(dir.File("gone.mkv"),
                                           dir.File("gone.mkv") + ": No such file or directory"),
         "Could not read \"gone.mkv\": the file does not exist any more."},
        {TConversionRun::ReadFailureReason(text, text + ": Invalid data found when processing input"),
         "Could not read \"notes.mkv\": it is not a media file that can be converted (invalid data found "
         "when processing input)."},
        {TConversionRun::WriteFailureReason(dir.File("none/a.mp4"), "whatever"),
         "Could not write \"a.mp4\": the folder does not exist."},
        {TConversionRun::RunFailureReason(text, "Error while decoding stream #0:0."),
         "Converting \"notes.mkv\" stopped with an error: error while decoding stream #0:0."},
    };
    for (const Case& c : cases) EXPECT_EQ(c.Reason.toStdString(), c.Expected.toStdString());
}

TEST(ConversionRun, MissingInput_RowTellsWhichFileAndWhy) {
    testsupport::TempDir out;
    TFileOption gone = Entry(out.File("gone.mkv"), out.File("a.mp4"));
    TRunList list = {{&gone, true, {}}};
    TFFEncoder encoder;
    TConversionRun run(encoder, TBuilderSettings{false, out.Path()}, 0);
    QStringList logged;
    run.OnTaskFailed = [&](int, const QString& message) { logged << message; };
    // SetupTasks alone, without Start, fills the rows and reports the failure.
    run.SetupTasks(list);
    ASSERT_EQ(run.Rows().size(), 1u);
    EXPECT_TRUE(run.Rows()[0].Reason.startsWith("Could not read \"gone.mkv\""));
    EXPECT_TRUE(run.Rows()[0].Reason.endsWith("the file does not exist any more."));
    ASSERT_EQ(logged.size(), 1);
    // The row gets the plain reason, while the failure callback still gets the engine's own
    // wording.
    EXPECT_TRUE(logged[0].startsWith("File open Error: "));  // the log keeps the engine's words
}

TEST(ConversionRun, EndOfBatch_HeldWhileTheQuitQuestionIsOpen) {
    testsupport::TempDir out;
    TFileOption gone = Entry(out.File("gone.mkv"), out.File("a.mp4"));
    TRunList list = {{&gone, true, {}}};
    TFFEncoder encoder;
    TConversionRun run(encoder, TBuilderSettings{false, out.Path()}, 0);
    int finished = 0;
    run.OnBatchFinished = [&](int) { ++finished; };
    // With a quit question open, a batch end is held back; CancelQuit releases it and Quit drops
    // it.
    run.BeginQuit();
    run.Start(list);  // no task: the end is posted at once
    // Several passes give the posted end a chance to be delivered, so the zero count shows it is
    // really held.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(run.BatchFinished());
    run.CancelQuit();
    ASSERT_TRUE(WaitForEnd(run, 5000));
    EXPECT_EQ(finished, 1);

    // Answered with OK: the held end is dropped.
    TFFEncoder encoder2;
    TConversionRun run2(encoder2, TBuilderSettings{false, out.Path()}, 0);
    run2.OnBatchFinished = [&](int) { ++finished; };
    run2.BeginQuit();
    run2.Start(list);
    QCoreApplication::processEvents();
    // Quit is called after the end was already posted, so the count staying at 1 shows the held
    // end is discarded.
    run2.Quit();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(run2.BatchFinished());
}

}  // namespace
