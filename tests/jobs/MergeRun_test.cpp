/*
 * Merge groups are joined through TConversionRun. Small clips are first made with ffmpeg's lavfi
 * sources and wrapped in TFileOption entries. Each group is one TRunList node whose children are
 * its members. The tests check two things: how tasks are set up (one task, the summed length,
 * members that are missing) and the real output, which is probed for its length and streams or
 * sampled as grey levels at chosen pixels. RunMerge builds a group from its members and runs it to
 * the end, and GreyAt pulls out a single frame with ffmpeg to read one pixel.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImage>
#include <vector>

#include "engine/filters/NativeEqualizer.h"
#include "jobs/ConversionRun.h"
#include "jobs/RunTesting.h"
#include "jobs/filelist/FileListModel.h"
#include "profiles/ProfileState.h"
#include "support/TestSupport.h"

namespace {

// Returns the path of a small generated clip of the given length in seconds.
QString Clip(const QString& name, const char* duration) { return testsupport::SmallClip(name, duration); }

// The current settings of these tests: a small MP4.
void ApplySmallMp4(TFileOption& e) {
    // Settings applied to every added entry and to each merge group; the resolution is fixed at
    // 160x120 so the picture checks in GreyAt can use fixed pixel positions.
    e.FormatID = 1002;
    e.FileExt = ".mp4";
    e.FormatName = "MP4 (MPEG-4)";
    e.VideoCodec = "MPEG-4";
    e.AudioCodec = "aac";
    e.Resolution = "160x120";
    e.FrameRate = "Keep original";
    e.VideoBitRate = 300;
    e.AudioBitRate = 64;
    e.SampleRate = 44100;
    e.Channels = 2;
}

// An already probed 160x120, 25 fps source; the duration is in microseconds.
TFileOption Source(const QString& file, int64_t duration) {
    TFileOption e;
    e.Reset(true);
    e.FileName = file;
    e.SourceResolution = "160x120";
    e.SourceFrameRate = "25.000000";
    e.Duration = duration;
    return e;
}

// 1.5 s of picture without sound, and 2 s of sound without picture.
QString MuteClip() {
    // Made once and reused by name; it has a video stream only.
    return testsupport::Fixture(
        "jobs_merge_mute_1.5s.mkv",
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1.5", "-c:v", "mpeg4"});
}
QString SoundOnly() {
    return testsupport::Fixture("jobs_merge_sound_2s.wav",
                                {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2"});
}
// 1 s whose left half is white and right half black, with sound.
QString Halves() {
    return testsupport::Fixture(
        "jobs_merge_halves_1s.mkv",
        {"-f", "lavfi", "-i",
         "color=c=white:size=160x120:rate=25:duration=1,drawbox=x=80:y=0:w=80:h=120:c=black:t=fill", "-f",
         "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "mpeg4", "-q:v", "2",
         "-c:a", "mp2", "-shortest"});
}

// A sound-only source is marked by a 0x0 picture and IsAudioOnly.
TFileOption SoundSource(const QString& file, int64_t duration) {
    TFileOption e = Source(file, duration);
    e.SourceResolution = "0x0";
    e.IsAudioOnly = true;
    return e;
}

// Joins members into out (a small MP4) in one run; true when the run said it completed.
bool RunMerge(std::vector<TFileOption>& members, const QString& out) {
    // The group starts as a copy of the first member so it keeps that member's source fields; the
    // current settings then replace its output format.
    TFileOption group = members.front();
    ApplySmallMp4(group);
    group.IsMerge = true;
    // Crop and brightness are cleared on the group because the copied first member may carry its
    // own edits, as the cropped member does in MembersKeepTheirOwnEdits.
    group.CropEnabled = false;
    group.Brightness = 0;
    group.OutputFileName = out;
    // The group's length is the sum of its members, e.g. 1'000'000 + 1'500'000 = 2.5 s.
    group.Duration = 0;
    for (const TFileOption& m : members) group.Duration += m.Duration;
    // The group node is marked true and each member node false. The members are pointed to, not
    // copied, so the vector must not grow while the run uses it.
    TRunNode node{&group, true, {}};
    for (TFileOption& m : members) node.Children.push_back({&m, false, {}});
    TRunList nodes = {node};
    TFFEncoder encoder;
    // The output folder is out's directory with a trailing slash.
    TConversionRun run(encoder, TBuilderSettings{false, QFileInfo(out).path() + "/"}, 0);
    run.Start(nodes);
    // False when WaitForEnd gives up or the run ends with any result other than completed.
    return WaitForEnd(run) && run.ResultText() == kResultCompleted;
}

// The grey level of the picture at second t, at x, y.
int GreyAt(const QString& file, double t, int x, int y, const testsupport::TempDir& dir) {
    // The frame file name includes t, so samples taken at different times do not overwrite each
    // other.
    const QString frame = dir.File(QStringLiteral("frame_%1.pgm").arg(t));
    testsupport::RunProgram("ffmpeg", {"-v", "error", "-y", "-ss", QString::number(t), "-i", file,
                                       "-frames:v", "1", "-pix_fmt", "gray", "-f", "image2", frame});
    const QImage image(frame);
    // -1 when ffmpeg left no readable image.
    return image.isNull() ? -1 : qGray(image.pixel(x, y));
}

TEST(MergeRun, TwoFiles_OneTaskWithTheSumOfDurations) {
    const QString a = Clip("jobs_merge_a_1s.mkv", "1");
    const QString b = Clip("jobs_merge_b_1.5s.mkv", "1.5");
    testsupport::TempDir out(true);
    TProfileState profiles;
    TFileListModel list(profiles);
    // These settings are applied to each entry as it is added.
    list.SetApplyOptions(ApplySmallMp4);
    list.SetOutputPath(out.Path());
    // The entries claim a minute and a minute and a half; the set-up takes the list's durations.
    const QModelIndex first = list.AddEntry(Source(a, 60'000'000));
    const QModelIndex second = list.AddEntry(Source(b, 90'000'000));
    list.ClearSelection();
    list.Select(first);
    list.Select(second);
    const QModelIndex group = list.MakeMergeGroup(out.Path());
    ASSERT_TRUE(group.isValid());
    // Making the group unchecks its members, so RunListFrom yields only the group and one task.
    EXPECT_FALSE(list.IsChecked(first));
    EXPECT_FALSE(list.IsChecked(second));

    TRunList nodes = RunListFrom(list);
    TFFEncoder encoder;
    TConversionRun run(encoder, TBuilderSettings{false, out.Path()}, 0);
    run.SetupTasks(nodes);
    EXPECT_EQ(encoder.TasksCount(), 1);
    ASSERT_EQ(run.Rows().size(), 1u);
    // The row takes the group's output name, Merge_1.mp4.
    EXPECT_EQ(run.Rows()[0].Caption, "Merge_1.mp4");
    EXPECT_EQ(run.Rows()[0].Duration, "00:02:30");
    EXPECT_EQ(run.Rows()[0].State, kStateReady);
    ASSERT_EQ(run.TaskList().size(), 1u);
    EXPECT_EQ(run.TaskList()[0].Duration, 150'000'000);
}

TEST(MergeRun, MissingFirstMember_TheOthersAreJoined) {
    const QString b = Clip("jobs_merge_b_1.5s.mkv", "1.5");
    testsupport::TempDir out;
    // The group and its first member name a file that does not exist; only the second member can
    // be read.
    TFileOption group = Source(out.File("gone.mkv"), 2'500'000);
    ApplySmallMp4(group);
    group.IsMerge = true;
    group.OutputFileName = out.File("Merge_1.mp4");
    TFileOption gone = Source(out.File("gone.mkv"), 1'000'000);
    TFileOption there = Source(b, 1'500'000);
    TRunList nodes = {{&group, true, {{&gone, false, {}}, {&there, false, {}}}}};
    TFFEncoder encoder;
    TConversionRun run(encoder, TBuilderSettings{false, out.Path()}, 0);
    run.SetupTasks(nodes);
    EXPECT_EQ(encoder.TasksCount(), 1);
    // The missing member is skipped and the group still becomes one ready task.
    EXPECT_EQ(run.Rows()[0].State, kStateReady);

    // No member at all: one failed row, counted as failed.
    TFileOption gone2 = gone;
    // A copy of gone is used so that both members are missing while the same group is reused.
    TRunList none = {{&group, true, {{&gone, false, {}}, {&gone2, false, {}}}}};
    TFFEncoder encoder2;
    TConversionRun run2(encoder2, TBuilderSettings{false, out.Path()}, 0);
    run2.SetupTasks(none);
    EXPECT_EQ(encoder2.TasksCount(), 0);
    ASSERT_EQ(run2.Rows().size(), 1u);
    EXPECT_EQ(run2.Rows()[0].State, kStateFailed);
    // The failed group still has one entry, so it counts as one failed item.
    EXPECT_EQ(run2.EntryList().size(), 1u);
}

TEST(MergeRun, TwoFiles_JoinedOutputLastsBoth) {
    const QString a = Clip("jobs_merge_a_1s.mkv", "1");
    const QString b = Clip("jobs_merge_b_1.5s.mkv", "1.5");
    testsupport::TempDir out;
    TFileOption group = Source(a, 2'500'000);
    ApplySmallMp4(group);
    group.IsMerge = true;
    group.OutputFileName = out.File("Merge_1.mp4");
    TFileOption m1 = Source(a, 1'000'000);
    TFileOption m2 = Source(b, 1'500'000);
    TRunList nodes = {{&group, true, {{&m1, false, {}}, {&m2, false, {}}}}};
    TFFEncoder encoder;
    TConversionRun run(encoder, TBuilderSettings{false, out.Path()}, 0);
    run.Start(nodes);
    ASSERT_TRUE(WaitForEnd(run));
    EXPECT_EQ(run.ResultText(), kResultCompleted);
    // The output lasts 1 + 1.5 = 2.5 s, give or take 0.1 s, and has two streams: picture and
    // sound.
    EXPECT_NEAR(testsupport::ProbeValue(out.File("Merge_1.mp4"), "format=duration").toDouble(), 2.5, 0.1);
    EXPECT_EQ(testsupport::ProbeValue(out.File("Merge_1.mp4"), "format=nb_streams"), "2");
}

TEST(MergeRun, PartsWithoutPictureOrSound_KeepWhatEachHas) {
    const QString normal = Clip("jobs_merge_a_1s.mkv", "1");
    struct Case {
        const char* Name;
        std::vector<TFileOption> Members;
    };
    std::vector<Case> cases = {
        {"mute part between",
         {Source(normal, 1'000'000), Source(MuteClip(), 1'500'000), Source(normal, 1'000'000)}},
        {"sound-only part last", {Source(normal, 1'000'000), SoundSource(SoundOnly(), 2'000'000)}},
        {"sound-only part first", {SoundSource(SoundOnly(), 2'000'000), Source(normal, 1'000'000)}},
        {"mute part first", {Source(MuteClip(), 1'500'000), Source(normal, 1'000'000)}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::TempDir dir;
        const QString out = dir.File("Merge_1.mp4");
        double sum = 0;
        // Member durations are in microseconds; the sum is in seconds, as ffprobe reports.
        for (const TFileOption& m : c.Members) sum += m.Duration / 1e6;
        ASSERT_TRUE(RunMerge(c.Members, out));
        // A member without picture or sound still takes its full length in the output; a gap in
        // either stream would pull that stream's duration below the sum.
        EXPECT_NEAR(testsupport::ProbeValue(out, "format=duration").toDouble(), sum, 0.15);
        // Both kinds, each as long as the whole.
        EXPECT_NEAR(testsupport::ProbeValue(out, "stream=duration", "v:0").toDouble(), sum, 0.2);
        EXPECT_NEAR(testsupport::ProbeValue(out, "stream=duration", "a:0").toDouble(), sum, 0.2);
    }
}

TEST(MergeRun, MembersKeepTheirOwnEdits) {
    // The engine's own brightness filter, as every program registers it at start.
    RegisterNativeEq();
    // Left half white, right half black, three times: cropped to its left half (so bordered to
    // the output's aspect), brightened, and as it is.
    TFileOption cropped = Source(Halves(), 1'000'000);
    cropped.CropEnabled = true;
    // The crop keeps the left 80x120, all white, inside a 160x120 output. Kept at its aspect, it
    // becomes an 80 px column between borders, roughly x 40 to 120, so x 20 is border and x 110 is
    // white.
    cropped.CropRect = TRect{0, 0, 80, 120};
    TFileOption brightened = Source(Halves(), 1'000'000);
    // Brightness 60 lifts the black right half to a mid grey, checked at 1.5 s as above 60 and
    // below 200.
    brightened.Brightness = 60;
    TFileOption plain = Source(Halves(), 1'000'000);
    std::vector<TFileOption> members = {cropped, brightened, plain};
    testsupport::TempDir dir;
    const QString out = dir.File("Merge_1.mp4");
    ASSERT_TRUE(RunMerge(members, out));

    // At x 20 the cropped part has its border, the others white; at x 110 the cropped part is
    // white, the brightened one grey, the plain one black.
    EXPECT_LT(GreyAt(out, 0.5, 20, 60, dir), 40);
    EXPECT_GT(GreyAt(out, 0.5, 110, 60, dir), 200);
    EXPECT_GT(GreyAt(out, 1.5, 20, 60, dir), 200);
    const int lifted = GreyAt(out, 1.5, 110, 60, dir);
    EXPECT_GT(lifted, 60);
    EXPECT_LT(lifted, 200);
    EXPECT_GT(GreyAt(out, 2.5, 20, 60, dir), 200);
    EXPECT_LT(GreyAt(out, 2.5, 110, 60, dir), 40);
}

}  // namespace
