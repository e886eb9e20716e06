// Every format of the shipped catalogue converts: each one's defaults, through the command-line
// converter, checked with ffprobe.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cmath>
#include <deque>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/rational.h>
}

#include "jobs/CodecMap.h"
#include "jobs/OutputSize.h"
#include "profiles/FileOption.h"
#include "profiles/FormatDatabase.h"
#include "support/TestSupport.h"

namespace {

// These must match the lavfi settings in AudioVideoFixture; the size and rate checks in
// CheckOutput and CheckCopyOutput depend on them.
constexpr double kFixtureSeconds = 0.6;
constexpr int kSourceWidth = 320, kSourceHeight = 240;
constexpr double kSourceRate = 25.0;

QString AudioVideoFixture() {
    // Mono 44100 Hz PCM sound with MPEG-4 pictures, so copying formats can be checked against
    // known stream values.
    return testsupport::Fixture("jobs_every_format_av.mkv",
                                {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=0.6", "-f",
                                 "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=0.6", "-ac",
                                 "1", "-c:v", "mpeg4", "-q:v", "3", "-c:a", "pcm_s16le", "-shortest"});
}

QString AudioFixture() {
    // A stereo 48000 Hz sound-only source, used only for formats in group 2.
    return testsupport::Fixture(
        "jobs_every_format_audio.wav",
        {"-f", "lavfi", "-i", "sine=frequency=660:sample_rate=48000:duration=0.6", "-ac", "2"});
}

// The demuxer ffprobe names for a container, by extension.
QString ExpectedContainer(const QString& ext) {
    static const QHash<QString, QString> table = {
        {".mp4", "mp4"},     {".m4v", "mp4"},      {".mov", "mov"},      {".3gp", "3gp"},   {".3g2", "3g2"},
        {".m4a", "m4a"},     {".mkv", "matroska"}, {".mka", "matroska"}, {".webm", "webm"}, {".avi", "avi"},
        {".wmv", "asf"},     {".wma", "asf"},      {".mpg", "mpeg"},     {".vob", "mpeg"},  {".dv", "dv"},
        {".rm", "rm"},       {".ogv", "ogg"},      {".ogg", "ogg"},      {".opus", "ogg"},  {".flv", "flv"},
        {".m2ts", "mpegts"}, {".mp3", "mp3"},      {".aac", "aac"},      {".ac3", "ac3"},   {".wav", "wav"},
        {".flac", "flac"},   {".mp2", "mp3"},
    };
    // The lookup lowercases the extension. An extension missing from the table gives an empty
    // string, which makes the container check fail.
    return table.value(ext.toLower());
}

// The codec name ffprobe reports for what the engine encoder writes.
QString ProbedCodecName(const std::string& encoder) {
    // Maps the encoder to its codec id's name through the linked libavcodec, for example libx264
    // to h264. A name libavcodec does not know is returned unchanged.
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
    return codec ? QString::fromLatin1(avcodec_get_name(codec->id)) : QString::fromStdString(encoder);
}

double RateValue(const QString& text) {
    const QStringList parts = text.split('/');
    // "25/1" gives 25 and "30000/1001" gives about 29.97; text without a slash, or with a zero
    // denominator, is read as a plain number.
    if (parts.size() == 2 && parts[1].toDouble() != 0) return parts[0].toDouble() / parts[1].toDouble();
    return text.toDouble();
}

struct TJob {
    TFormatInfo Format;
    QString Input;
    // Set only for the sound-only jobs, so no picture stream is expected in their output.
    bool AudioOnlyInput = false;
    QString OutDir;
};

struct TFinished {
    TJob Job;
    // Stays -1 when the process crashed instead of exiting normally.
    int ExitCode = -1;
    QString Output;
};

// Runs the converter for every job, two processes at a time.
std::vector<TFinished> RunAll(const std::vector<TJob>& jobs, const QString& home) {
    const QString cli = testsupport::DataDir() + "/zorbin-cli";
    // At most two processes run at once. finished is filled in the order runs end, not in job
    // order.
    std::deque<TJob> waiting(jobs.begin(), jobs.end());
    struct TRunning {
        TJob Job;
        std::unique_ptr<QProcess> Process;
    };
    std::vector<TRunning> running;
    std::vector<TFinished> finished;
    int homeNumber = 0;
    while (!waiting.empty() || !running.empty()) {
        while (running.size() < 2 && !waiting.empty()) {
            TRunning r{waiting.front(), std::make_unique<QProcess>()};
            waiting.pop_front();
            r.Process->setProcessChannelMode(QProcess::MergedChannels);
            // Each process keeps its settings apart, as two users would.
            const QString ownHome = home + QString::number(homeNumber++ % 2);
            r.Process->start(
                cli, {"convert", r.Job.Input, "--format", QString::number(r.Job.Format.ID), "--output",
                      r.Job.OutDir, "--home", ownHome, "--jobs", "2", "--overwrite"});
            running.push_back(std::move(r));
        }
        for (auto it = running.begin(); it != running.end();) {
            // waitForFinished(20) waits only briefly, so polling one process barely delays the
            // other. NotRunning also covers a process that failed to start.
            if (it->Process->state() == QProcess::NotRunning || it->Process->waitForFinished(20)) {
                finished.push_back(
                    {it->Job,
                     it->Process->exitStatus() == QProcess::NormalExit ? it->Process->exitCode() : -1,
                     QString::fromUtf8(it->Process->readAll())});
                it = running.erase(it);
            } else {
                ++it;
            }
        }
    }
    return finished;
}

// What ffprobe says about a file, in one call: the container and the first stream of each kind.
struct TProbe {
    QStringList Containers;
    double Duration = 0;
    QJsonObject Video, Audio;
};

TProbe Probe(const QString& file) {
    // A single ffprobe call with JSON output. ffprobe gives sample_rate and duration as strings,
    // so they are read with toString() before converting.
    const QString json =
        testsupport::RunProgram("ffprobe", {"-v", "error", "-show_entries",
                                            "format=format_name,duration:stream=codec_type,codec_name,codec_"
                                            "tag_string,width,height,r_frame_rate,sample_rate,"
                                            "channels",
                                            "-of", "json", file});
    const QJsonObject root = QJsonDocument::fromJson(json.toUtf8()).object();
    TProbe p;
    // format_name can list several comma-separated names, for example for MP4-family files, so it
    // is split and checked with contains.
    p.Containers = root["format"].toObject()["format_name"].toString().split(',');
    p.Duration = root["format"].toObject()["duration"].toString().toDouble();
    for (const QJsonValue& v : root["streams"].toArray()) {
        const QJsonObject s = v.toObject();
        // Only the first stream of each kind is kept. A missing kind stays an empty object, whose
        // fields read as empty or 0.
        if (s["codec_type"] == "video" && p.Video.isEmpty()) p.Video = s;
        if (s["codec_type"] == "audio" && p.Audio.isEmpty()) p.Audio = s;
    }
    return p;
}

// A format that copies: the source's MPEG-4 picture and PCM sound go as they are, where the
// container holds them (MP4 holds no PCM: refused, nothing written).
void CheckCopyOutput(const TFinished& f, const QString& file) {
    // Copying PCM into MP4 is refused: exit 1, the codec named, and no file written.
    if (f.Job.Format.Format == ".mp4") {
        EXPECT_EQ(f.ExitCode, 1);
        EXPECT_TRUE(f.Output.contains("PCM_S16LE")) << f.Output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(file));
        return;
    }
    ASSERT_EQ(f.ExitCode, 0) << f.Output.toStdString();
    const TProbe probe = Probe(file);
    EXPECT_TRUE(probe.Containers.contains(ExpectedContainer(f.Job.Format.Format)));
    EXPECT_NEAR(probe.Duration, kFixtureSeconds, 0.3);
    EXPECT_EQ(probe.Video["codec_name"].toString(), "mpeg4");
    EXPECT_EQ(probe.Video["width"].toInt(), kSourceWidth);
    EXPECT_EQ(probe.Audio["codec_name"].toString(), "pcm_s16le");
    EXPECT_EQ(probe.Audio["sample_rate"].toString().toInt(), 44100);
    EXPECT_EQ(probe.Audio["channels"].toInt(), 1);
}

void CheckOutput(const TFinished& f) {
    const TFormatInfo& format = f.Job.Format;
    SCOPED_TRACE(QString("format %1 %2 from %3")
                     .arg(format.ID)
                     .arg(format.Name, QFileInfo(f.Job.Input).fileName())
                     .toStdString());
    if (format.VideoEncoder == kCopyEncoderChoice)
        return CheckCopyOutput(f, f.Job.OutDir + QFileInfo(f.Job.Input).completeBaseName() + format.Format);
    ASSERT_EQ(f.ExitCode, 0) << f.Output.toStdString();
    const QString file = f.Job.OutDir + QFileInfo(f.Job.Input).completeBaseName() + format.Format;
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString() << "\n" << f.Output.toStdString();

    const TProbe probe = Probe(file);
    EXPECT_TRUE(probe.Containers.contains(ExpectedContainer(format.Format)))
        << probe.Containers.join(',').toStdString();
    EXPECT_NEAR(probe.Duration, kFixtureSeconds, 0.3);

    // Formats in group 2, and every job from the sound-only source, must produce no picture
    // stream.
    const bool audioGroup = format.GroupID == 2;
    if (audioGroup || f.Job.AudioOnlyInput) {
        EXPECT_TRUE(probe.Video.isEmpty()) << probe.Video["codec_name"].toString().toStdString();
    } else {
        int target = 0, norm = 0;
        // target and norm are filled by MapVideoCodec but not checked here.
        const std::string encoder = MapVideoCodec(format.VideoEncoder.toStdString(), target, norm);
        EXPECT_EQ(probe.Video["codec_name"].toString(), ProbedCodecName(encoder));
        int w = kSourceWidth, h = kSourceHeight;
        if (format.Resolution != "Keep original") ParseResolution(format.Resolution, w, h);
        // A device's box only limits the picture: the small source keeps its own size.
        if (format.SizeIsLimit) FitDeviceBox(kSourceWidth, kSourceHeight, w, h, w, h);
        EXPECT_EQ(probe.Video["width"].toInt(), w);
        EXPECT_EQ(probe.Video["height"].toInt(), h);
        // "Keep original" means the source's 25 pictures per second.
        const double rate = format.FrameRate == "Keep original" ? kSourceRate : format.FrameRate.toDouble();
        EXPECT_NEAR(RateValue(probe.Video["r_frame_rate"].toString()), rate, 0.05);
        // Apple players need HEVC tagged hvc1 in their containers.
        if (encoder == "libx265" && probe.Containers.contains("mp4")) {
            EXPECT_EQ(probe.Video["codec_tag_string"].toString(), "hvc1");
        }
    }
    const std::string audioEncoder = MapAudioCodec(format.AudioEncoder.toStdString());
    EXPECT_EQ(probe.Audio["codec_name"].toString(), ProbedCodecName(audioEncoder));
    // The format's default sample rate and channel count apply to every job, including those whose
    // source differs, such as the 44100 Hz mono one.
    EXPECT_EQ(probe.Audio["sample_rate"].toString().toInt(), format.SampleRate);
    EXPECT_EQ(probe.Audio["channels"].toInt(), format.Channel);
}

TEST(CliFormats, EveryCatalogueFormat_ConvertsWithItsDefaults) {
    const QString av = AudioVideoFixture();
    const QString audio = AudioFixture();
    ASSERT_FALSE(av.isEmpty());
    ASSERT_FALSE(audio.isEmpty());
    TFormatList catalogue;
    QString error;
    ASSERT_TRUE(LoadFormatList(testsupport::DataDir() + "/Format.dat", catalogue, &error))
        << error.toStdString();
    ASSERT_GE(catalogue.size(), 87u);

    testsupport::TempDir dir(true);
    std::vector<TJob> jobs;
    for (const TFormatInfo& f : catalogue) {
        // One folder per format number, so formats that share an extension cannot overwrite each
        // other's output.
        const QString out = dir.Path() + QString::number(f.ID) + "/";
        QDir().mkpath(out);
        jobs.push_back({f, av, false, out});
        // Group 2 formats run twice into the same folder; the two sources' base names differ, so
        // both outputs survive.
        if (f.GroupID == 2) jobs.push_back({f, audio, true, out});
    }
    QElapsedTimer clock;
    clock.start();
    const std::vector<TFinished> finished = RunAll(jobs, dir.Path() + "home");
    std::printf("%zu conversions in %.1f s\n", finished.size(), clock.elapsed() / 1000.0);
    // Every queued job must come back, whatever its exit code, before each one is checked.
    ASSERT_EQ(finished.size(), jobs.size());
    for (const TFinished& f : finished) CheckOutput(f);
}

}  // namespace
