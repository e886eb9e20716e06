#include <gtest/gtest.h>

#include <QFileInfo>
#include <cmath>

#include "jobs/ConversionRun.h"
#include "jobs/QualityTable.h"
#include "jobs/RunTesting.h"
#include "support/TestSupport.h"

namespace {

// Lossless sources, so that our conversion and the ffmpeg program's start from the same pictures.
QString MovingPicture() {
    return testsupport::Fixture("quality-picture.mkv",
                                {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3", "-pix_fmt",
                                 "yuv420p", "-c:v", "ffv1"});
}

QString NoisySound() {
    return testsupport::Fixture(
        "quality-sound.mka",
        {"-f", "lavfi", "-i", "anoisesrc=duration=3:color=pink:amplitude=0.3:sample_rate=48000", "-ac", "2",
         "-c:a", "pcm_s16le"});
}

TBuilderSettings Settings() {
    TBuilderSettings s;
    s.ExeDir = testsupport::SourceDir() + "/data/ship/";  // the H.264 preset files, as shipped
    return s;
}

// Converts entry alone and returns the output's size in bytes; -1 when the run failed.
qint64 Convert(TFileOption& entry, const TBuilderSettings& settings) {
    TRunList list = {{&entry, true, {}}};
    TFFEncoder encoder;
    TConversionRun run(encoder, settings, 1);
    run.Start(list);
    if (!WaitForEnd(run, 300000) || run.ResultText() != kResultCompleted || run.TaskList().empty()) return -1;
    return QFileInfo(run.TaskList().front().OutputFile).size();
}

struct TEncoderCase {
    const char* Codec;  // as the catalogue names it
    bool Video;
    const char* Encoder;  // engine name, for the table
    // The ffmpeg program's arguments that give the same encoder settings as our builder, before
    // the CRF; empty when the size is not compared.
    QStringList SameSettings;
};

TFileOption QualityEntry(const TEncoderCase& c, const QString& output, int quality) {
    TFileOption e = Entry(c.Video ? MovingPicture() : NoisySound(), output, 3'000'000);
    e.VideoRateMode = kRateByQuality;
    e.VideoQuality = quality;
    e.AudioRateMode = kRateByQuality;
    e.AudioQuality = quality;
    if (c.Video) {
        e.VideoCodec = c.Codec;
        e.SourceResolution = e.Resolution = "320x240";
        e.DisableAudio = true;
    } else {
        e.AudioCodec = c.Codec;
        e.DisableVideo = true;
        e.SampleRate = 48000;
    }
    return e;
}

// The output shrinks as the quality falls, for every kind of quality control; for the CRF
// encoders our file is the one the ffmpeg program makes at the CRF the table gives.
TEST(QualityEncode, SizeFallsWithQualityAndMatchesTheProgramAtTheSameCrf) {
    const TEncoderCase cases[] = {
        {"h.264",
         true,
         "libx264",
         {"-c:v", "libx264", "-preset", "fast", "-bf", "3", "-refs", "3", "-coder", "0"}},
        {"h.265", true, "libx265", {"-c:v", "libx265", "-preset", "faster"}},
        {"vp9", true, "libvpx-vp9", {"-c:v", "libvpx-vp9", "-cpu-used", "5", "-row-mt", "1", "-b:v", "0"}},
        {"AV1", true, "libsvtav1", {}},
        {"MPEG-4", true, "mpeg4", {}},
        {"mp3", false, "libmp3lame", {}},
        {"Vorbis", false, "libvorbis", {}},
        {"Opus", false, "libopus", {}},
    };
    testsupport::TempDir dir(true);
    for (const TEncoderCase& c : cases) {
        SCOPED_TRACE(c.Codec);
        ASSERT_NE(FindQualityRow(c.Encoder), nullptr);
        qint64 previous = -1;
        for (int quality : {80, 50, 20}) {
            SCOPED_TRACE(quality);
            const QString output =
                dir.File(QString("%1-%2.%3").arg(c.Encoder).arg(quality).arg(c.Video ? "mkv" : "mka"));
            TFileOption entry = QualityEntry(c, output, quality);
            const qint64 size = Convert(entry, Settings());
            ASSERT_GT(size, 0);
            if (previous > 0) {
                EXPECT_LT(size, previous);
            }
            previous = size;
            if (c.SameSettings.isEmpty()) continue;
            const QString crf =
                QString::fromStdString(QualityValueText(QualityValue(*FindQualityRow(c.Encoder), quality)));
            const QString reference = dir.File(QString("ffmpeg-%1-%2.mkv").arg(c.Encoder).arg(quality));
            int exitCode = -1;
            testsupport::RunProgram("ffmpeg",
                                    QStringList{"-nostdin", "-y", "-i", MovingPicture(), "-an"} +
                                        c.SameSettings + QStringList{"-crf", crf, reference},
                                    &exitCode);
            ASSERT_EQ(exitCode, 0);
            const qint64 expected = QFileInfo(reference).size();
            EXPECT_LE(std::abs(size - expected), expected / 50) << size << " against " << expected;
        }
    }
}

}  // namespace
