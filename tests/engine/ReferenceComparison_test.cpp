// Side by side with the ffmpeg program: the same settings on the same input must give outputs
// whose ffprobe summaries agree.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMap>
#include <QStringList>

#include "engine/TranscodeTestSupport.h"
#include "support/TestSupport.h"

using namespace transcodetest;

namespace {

// Describes one comparison: a name used as the test name, the output extension, the engine's
// options, and the matching ffmpeg arguments, which are placed between the input and the output
// path.
struct ReferenceCase {
    const char* Name;
    const char* Extension;
    Options EngineOptions;
    QStringList FfmpegArgs;
};

// One line per stream ("codec_type=...|codec_name=...|...") and the container's name.
struct Summary {
    QString Format;
    double Duration = 0;
    QStringList Streams;
    QList<double> StreamDurations;
};

// Runs ffprobe once in compact mode. In that mode each line starts with its section name, followed
// by key=value fields separated by '|'. The format line gives the container name (after the
// 12-character "format_name=") and the duration. Every other line is treated as a stream, whose
// duration field moves to StreamDurations so that the remaining fields, packet counts included,
// can be compared exactly.
Summary Summarise(const QString& file) {
    Summary s;
    // One ffprobe run per file: the machine running the suite is shared.
    const QString text = testsupport::RunProgram(
        "ffprobe", {"-v", "error", "-count_packets", "-show_entries",
                    "format=format_name,duration:stream=codec_type,codec_name,profile,width,height,pix_fmt,"
                    "sample_aspect_ratio,r_frame_rate,sample_rate,channels,channel_layout,sample_fmt,"
                    "nb_read_packets,duration",
                    "-of", "compact=nokey=0", file});
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        QStringList fields = line.split('|');
        // takeFirst removes the section name, so only key=value fields remain in the list.
        const QString section = fields.takeFirst();
        if (section == "format") {
            for (const QString& field : fields) {
                if (field.startsWith("format_name=")) s.Format = field.mid(12);
                if (field.startsWith("duration=")) s.Duration = field.mid(9).toDouble();
            }
            continue;
        }
        QStringList kept;
        for (const QString& field : fields) {
            if (field.startsWith("duration=")) {
                s.StreamDurations << field.mid(9).toDouble();
                continue;
            }
            kept << field;
        }
        s.Streams << kept.join('|');
    }
    return s;
}

class ReferenceComparison : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceComparison, EngineMatchesTheFfmpegProgram) {
    const ReferenceCase& c = GetParam();
    // An empty fixture path fails the test before any job or ffmpeg run starts.
    const QString input = AvFixture();
    ASSERT_FALSE(input.isEmpty());
    testsupport::TempDir dir;
    const QString ours = dir.File(QString("engine.%1").arg(c.Extension));
    const QString theirs = dir.File(QString("ffmpeg.%1").arg(c.Extension));

    // The engine runs first; if it does not finish, the ffmpeg run never starts.
    const JobResult r = RunJob(input, ours, c.EngineOptions);
    ASSERT_TRUE(r.Finished) << c.Name << ": " << r.Failure;

    int code = -1;
    // The case's arguments go after "-i input", so ffmpeg applies them to the output; "-y" lets it
    // write over an existing file.
    QStringList args{"-v", "error", "-y", "-i", input};
    args << c.FfmpegArgs << theirs;
    testsupport::RunProgram("ffmpeg", args, &code);
    ASSERT_EQ(code, 0) << "ffmpeg " << args.join(' ').toStdString();

    const Summary a = Summarise(ours);
    const Summary b = Summarise(theirs);
    // Requiring a non-empty reference summary rules out a match where both probes returned
    // nothing.
    ASSERT_FALSE(b.Streams.isEmpty());
    ASSERT_FALSE(b.Format.isEmpty());
    EXPECT_EQ(a.Format, b.Format);
    EXPECT_EQ(a.Streams, b.Streams) << "engine:\n"
                                    << a.Streams.join('\n').toStdString() << "\nffmpeg:\n"
                                    << b.Streams.join('\n').toStdString();
    // Durations must agree within 45 ms for the file and for each stream. The stream counts must
    // match before the pairwise loop.
    EXPECT_NEAR(a.Duration, b.Duration, 0.045);
    ASSERT_EQ(a.StreamDurations.size(), b.StreamDurations.size());
    for (int i = 0; i < a.StreamDurations.size(); ++i)
        EXPECT_NEAR(a.StreamDurations[i], b.StreamDurations[i], 0.045);
    // Same encoder settings give files of about the same size.
    const double sizeA = QFileInfo(ours).size(), sizeB = QFileInfo(theirs).size();
    // For example, 1.05 MB against 1.00 MB gives a ratio of 1.05, inside the 10% band.
    EXPECT_NEAR(sizeA / sizeB, 1.0, 0.1) << sizeA << " vs " << sizeB;
}

// Each Name becomes the generated test name, so names must stay unique and use only letters,
// digits and underscores, as gtest requires. Where the engine has its own option, the ffmpeg side
// is given a filter instead: "deinterlace" against yadif, and "async" against aresample with
// async=1000 and first_pts=0.
INSTANTIATE_TEST_SUITE_P(
    OptionSets, ReferenceComparison,
    ::testing::Values(
        ReferenceCase{"h264_aac_mp4",
                      "mp4",
                      {{"vcodec", "libx264"}, {"preset", "ultrafast"}, {"acodec", "aac"}, {"ab", "96000"}},
                      {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-b:a", "96k"}},
        ReferenceCase{"mpeg4_mp3_avi",
                      "avi",
                      {{"vcodec", "mpeg4"}, {"b", "300000"}, {"acodec", "libmp3lame"}, {"ab", "128000"}},
                      {"-c:v", "mpeg4", "-b:v", "300k", "-c:a", "libmp3lame", "-b:a", "128k"}},
        ReferenceCase{"mpeg1_vcd", "mpg", {{"target", "pal-vcd"}}, {"-target", "pal-vcd"}},
        // The engine's DVD target assumes 16:9 when no aspect was given.
        ReferenceCase{"mpeg2_dvd", "mpg", {{"target", "pal-dvd"}}, {"-target", "pal-dvd", "-aspect", "16:9"}},
        // "good" rather than "realtime": a realtime encoder drops pictures when the machine is busy,
        // so its size follows the load, not the options.
        ReferenceCase{
            "vp8_vorbis_webm",
            "webm",
            {{"vcodec", "libvpx"},
             {"b", "200000"},
             {"deadline", "good"},
             {"cpu-used", "5"},
             {"acodec", "libvorbis"}},
            {"-c:v", "libvpx", "-b:v", "200k", "-deadline", "good", "-cpu-used", "5", "-c:a", "libvorbis"}},
        ReferenceCase{"wmv2_wma_asf",
                      "wmv",
                      {{"vcodec", "wmv2"}, {"acodec", "wmav2"}},
                      {"-c:v", "wmv2", "-c:a", "wmav2"}},
        ReferenceCase{"flv_mp3",
                      "flv",
                      {{"vcodec", "flv"}, {"acodec", "libmp3lame"}, {"ar", "22050"}},
                      {"-c:v", "flv", "-c:a", "libmp3lame", "-ar", "22050"}},
        ReferenceCase{"mjpeg_pcm_avi",
                      "avi",
                      {{"vcodec", "mjpeg"}, {"acodec", "pcm_s16le"}},
                      {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}},
        ReferenceCase{"scaled_rate_mpeg4",
                      "mp4",
                      {{"vcodec", "mpeg4"}, {"s", "96x72"}, {"r", "15"}, {"acodec", "aac"}, {"ac", "1"}},
                      {"-c:v", "mpeg4", "-s", "96x72", "-r", "15", "-c:a", "aac", "-ac", "1"}},
        ReferenceCase{"mp3_audio",
                      "mp3",
                      {{"acodec", "libmp3lame"}, {"ab", "64000"}, {"vn", "1"}},
                      {"-c:a", "libmp3lame", "-b:a", "64k"}},
        ReferenceCase{"aac_m4a", "m4a", {{"acodec", "aac"}, {"vn", "1"}}, {"-c:a", "aac", "-vn"}},
        ReferenceCase{
            "ac3_audio", "ac3", {{"acodec", "ac3"}, {"ar", "48000"}}, {"-c:a", "ac3", "-ar", "48000"}},
        ReferenceCase{"flac_audio", "flac", {{"acodec", "flac"}}, {"-c:a", "flac"}},
        ReferenceCase{"pcm_wav_mono",
                      "wav",
                      {{"acodec", "pcm_s16le"}, {"ar", "22050"}, {"ac", "1"}},
                      {"-c:a", "pcm_s16le", "-ar", "22050", "-ac", "1"}},
        ReferenceCase{"deinterlace_mpeg2",
                      "mpg",
                      {{"vcodec", "mpeg2video"}, {"deinterlace", "1"}, {"an", "1"}},
                      {"-c:v", "mpeg2video", "-vf", "yadif", "-an"}},
        ReferenceCase{"async_resample",
                      "mka",
                      {{"acodec", "libvorbis"}, {"ar", "32000"}, {"async", "1000"}},
                      {"-c:a", "libvorbis", "-ar", "32000", "-af", "aresample=async=1000:first_pts=0"}},
        ReferenceCase{"stream_copy_mkv",
                      "mkv",
                      {{"vcodec", "copy"}, {"acodec", "copy"}},
                      {"-c:v", "copy", "-c:a", "copy"}},
        ReferenceCase{"copy_with_bitstream_filter",
                      "h264",
                      {{"vcodec", "copy"}, {"vbsf", "h264_mp4toannexb"}, {"an", "1"}},
                      {"-c:v", "copy", "-bsf:v", "h264_mp4toannexb", "-an"}},
        ReferenceCase{"stream_copy_cut",
                      "mov",
                      {{"vcodec", "copy"}, {"acodec", "copy"}, {"t", "1"}},
                      {"-c:v", "copy", "-c:a", "copy", "-t", "1"}}),
    [](const ::testing::TestParamInfo<ReferenceCase>& info) { return std::string(info.param.Name); });

}  // namespace
