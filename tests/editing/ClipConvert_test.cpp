// Segments of a variable-frame-rate recording: cut where typed, sound and picture in step.
#include <QProcess>

#include "ClipTesting.h"
#include "jobs/ParamBuilder.h"

using namespace cliptest;

namespace {

// Times (s) of the pictures brighter than mid-grey, from ffprobe.
QList<double> FlashTimes(const QString& file) {
    const QString csv = testsupport::RunProgram(
        "ffprobe", {"-v", "error", "-f", "lavfi", "movie=" + file + ",signalstats", "-show_entries",
                    "frame=pts_time:frame_tags=lavfi.signalstats.YAVG", "-of", "csv=p=0"});
    QList<double> times;
    double last = -1;
    for (const QString& line : csv.split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(',');
        if (parts.size() < 2) continue;
        const double t = parts[0].toDouble();
        if (parts[1].toDouble() > 100 && t - last > 0.5) times << t;
        if (parts[1].toDouble() > 100) last = t;
    }
    return times;
}

// Onsets (s) of the beeps, from the decoded samples and the audio stream's start.
QList<double> BeepTimes(const QString& file) {
    const double start = ProbeSeconds(file, "stream=start_time", "a:0");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", file, "-map", "0:a:0", "-ac", "1", "-ar", "44100", "-f",
                            "s16le", "-"});
    ffmpeg.waitForFinished(60000);
    const QByteArray pcm = ffmpeg.readAllStandardOutput();
    const auto* samples = reinterpret_cast<const int16_t*>(pcm.constData());
    QList<double> times;
    int64_t last = -44100;
    for (int64_t i = 0; i < pcm.size() / 2; ++i) {
        if (std::abs(samples[i]) < 3000) continue;
        if (i - last > 4410) times << start + i / 44100.0;
        last = i;
    }
    return times;
}

TEST(ClipBuilder, SegmentAtTheSourceRate_KeepsEachPicturesTime) {
    TFileOption e;
    e.Reset(true);
    e.FileName = "/media/phone.mp4";
    e.OutputFileName = "/out/phone.mp4";
    e.VideoCodec = "h.264";
    e.FrameRate = kKeepOriginal;
    e.Duration = 4 * S;
    TOutputOptions out;
    SetEncodeParam(e, out, TBuilderSettings{});
    EXPECT_EQ(out.VideoSync, -1) << "a whole file keeps the engine's choice";

    e.ClipStart = 3 * S;
    const struct {
        const char* Codec;
        const char* Rate;
        int32_t Sync;
    } cases[] = {{"h.264", "Keep original", kVideoSyncOwnTimes},
                 {"MPEG-4", "Keep original", kVideoSyncOwnTimes},
                 {"h.264", "25", -1},               // a rate of its own is a fixed rate
                 {"MPEG-2", "Keep original", -1}};  // disc codecs need their fixed rate
    for (const auto& c : cases) {
        e.VideoCodec = c.Codec;
        e.FrameRate = c.Rate;
        SetEncodeParam(e, out, TBuilderSettings{});
        EXPECT_EQ(out.VideoSync, c.Sync) << c.Codec << " " << c.Rate;
    }
    const TInputOptions in = MakeInputOptions(e);
    EXPECT_EQ(in.StartTime, 3 * S);
    EXPECT_EQ(in.Duration, 4 * S);
}

TEST_F(ClipWindowTest, VariableFrameRateCut_SoundAndPictureInStepAtBothEnds) {
    const QString file = VariableRateClip();
    const QModelIndex entry = AddFile(file, 10 * S);
    ASSERT_TRUE(OpenWindow(entry));
    // 3 s to 7 s, typed: the end first, then the start.
    ClickCell(0, TClipRows::ColEnd);
    TypeTime("000007");
    QTest::keyClick(frm->ItemEdit, Qt::Key_Return);
    ClickCell(0, TClipRows::ColStart);
    TypeTime("000003");
    QTest::keyClick(frm->ItemEdit, Qt::Key_Return);
    ASSERT_EQ(Segment(0).ClipStart, 3 * S);
    ASSERT_EQ(Segment(0).Duration, 4 * S);
    Click(frm->btnok);
    AfterClose();

    const QStringList outputs = ConvertChecked();
    ASSERT_EQ(outputs.size(), 1);
    const QString cut = outputs[0];
    // Both streams start at the cut and end four seconds later.
    const double videoStart = ProbeSeconds(cut, "stream=start_time", "v:0");
    const double audioStart = ProbeSeconds(cut, "stream=start_time", "a:0");
    const double videoEnd = videoStart + ProbeSeconds(cut, "stream=duration", "v:0");
    const double audioEnd = audioStart + ProbeSeconds(cut, "stream=duration", "a:0");
    EXPECT_NEAR(videoStart, audioStart, 0.04);
    EXPECT_NEAR(videoEnd, audioEnd, 0.04);
    EXPECT_NEAR(audioEnd - audioStart, 4.0, 0.04);

    // The flash and the beep of 3.4 s and of 6.6 s: at 0.4 s and 3.6 s of the cut, together.
    const QList<double> flashes = FlashTimes(cut);
    const QList<double> beeps = BeepTimes(cut);
    ASSERT_EQ(flashes.size(), 2) << "flashes";
    ASSERT_EQ(beeps.size(), 2) << "beeps";
    const double marks[] = {0.4, 3.6};
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(beeps[i], marks[i], 0.04) << "beep " << i;
        EXPECT_NEAR(flashes[i], marks[i], 0.04) << "flash " << i;
        // Closer than an output frame: a picture shown a frame early would be a fault.
        EXPECT_NEAR(flashes[i], beeps[i], 0.02) << "flash and beep " << i;
    }
}

}  // namespace
