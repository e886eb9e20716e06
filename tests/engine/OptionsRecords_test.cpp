// Applying input and output records: which of the record fields, codec defaults, option lines,
// presets and targets wins, and the extra streams of held-back codec lines.

#include <QFile>

#include "JobTestSupport.h"

using jobtest::ErrorOf;
using jobtest::NewJob;
using jobtest::Utf8;

namespace {

// Each test starts from a job whose input, the PAL clip, is already opened, and writes its outputs
// into a temporary folder.
class OutputRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        job_ = NewJob();
        TInputOptions input;
        job_->ApplyInputOptions(input, Utf8(clip_));
        ASSERT_TRUE(job_->OpenInput(Utf8(clip_))) << job_->LastError();
        EXPECT_EQ(input.FileName, Utf8(clip_));  // an empty FileName receives the file opened
    }

    // What the encoder's SetOutputFile does with a record: empty text when it succeeds.
    std::string SetOutput(TOutputOptions& options, const QString& name) {
        // The record is applied, the output opened and its extra streams added, stopping at the
        // first failure; OpenOutput reports failure by a negative result, so its text comes from
        // LastError rather than ErrorOf.
        const std::string error = ErrorOf([&] { job_->ApplyOutputOptions(options, Utf8(dir_.File(name))); });
        if (!error.empty()) return error;
        if (job_->OpenOutput(Utf8(dir_.File(name)), options.Join) < 0) return job_->LastError();
        return ErrorOf([&] { job_->ApplyExtraStreams(options); });
    }

    // Encoder names of one output's video streams in stream order; at() throws when that output
    // does not exist.
    std::vector<std::string> VideoEncoders(int output = 0) const {
        std::vector<std::string> names;
        for (const auto& stream : job_->State().OutputFiles.at(output)->Streams)
            if (stream->Type == AVMEDIA_TYPE_VIDEO) names.push_back(jobtest::EncoderName(*stream));
        return names;
    }

    QString clip_ = jobtest::PalClip();
    testsupport::TempDir dir_;
    std::unique_ptr<TFFmpeg> job_;
};

// The codec field beats the vcodec line, so h263 is never used.
TEST_F(OutputRecordTest, RecordCodecWinsOverOptionLine) {
    TOutputOptions options;
    options.VideoCodec = "mpeg4";
    options.ExtOptions = "vcodec=h263";
    ASSERT_EQ(SetOutput(options, "out.avi"), "");
    EXPECT_EQ(VideoEncoders(), std::vector<std::string>{"mpeg4"});
}

TEST_F(OutputRecordTest, HeldBackCodecLinesFeedExtraStreamsInOrder) {
    TOutputOptions options;
    options.ExtOptions = "vcodec=mpeg4\r\nvcodec=mjpeg\r\nnewvideo\r\nnewvideo";
    ASSERT_EQ(SetOutput(options, "out.mkv"), "");
    // The main stream takes mpeg4 and each newvideo line adds a stream: the first also gets mpeg4,
    // the second mjpeg.
    EXPECT_EQ(VideoEncoders(), (std::vector<std::string>{"mpeg4", "mpeg4", "mjpeg"}));
}

// Lines before newvideo or newaudio also configure the extra stream, while the record's FrameSize
// only reaches the main video stream.
TEST_F(OutputRecordTest, ExtraStreamsTakeTheirOwnSizeFilterAndAudioCodec) {
    TOutputOptions options;
    options.VideoCodec = "mpeg4";
    options.FrameSize = "320x240";
    options.ExtOptions =
        "s=64x48<CRLF>vf=hflip<CRLF>ACodec=pcm_s16le<CRLF>acodec=mp2<CRLF>newvideo<CRLF>newaudio";
    ASSERT_EQ(SetOutput(options, "out.mkv"), "");
    const auto& streams = job_->State().OutputFiles[0]->Streams;
    ASSERT_EQ(streams.size(), 4u);
    EXPECT_EQ(streams[0]->EncoderContext->width, 320);  // the record's size wins for the main stream
    EXPECT_EQ(streams[0]->Filters, "hflip");
    EXPECT_EQ(jobtest::EncoderName(*streams[1]), "pcm_s16le");
    EXPECT_EQ(streams[2]->EncoderContext->width, 64);  // the pending line for the extra stream
    EXPECT_EQ(streams[2]->Filters, "hflip");
    // Both audio streams use pcm_s16le; the later acodec=mp2 line shows up in neither.
    EXPECT_EQ(jobtest::EncoderName(*streams[3]), "pcm_s16le");
}

TEST_F(OutputRecordTest, FieldsOverrideLinesAndCopyStreams) {
    TOutputOptions options;
    // ACodec=copy is matched regardless of case and makes the audio a stream copy even with the
    // record's 22050 set.
    options.ExtOptions = "ACodec=copy\nvn\nar=8000";
    options.AudioSampleRate = 22050;
    ASSERT_EQ(SetOutput(options, "out.mkv"), "");
    const auto& streams = job_->State().OutputFiles[0]->Streams;
    ASSERT_EQ(streams.size(), 1u);  // "vn" removed the video stream
    EXPECT_TRUE(streams[0]->StreamCopy);

    TOutputOptions encoded;
    encoded.AudioCodec = "mp2";
    // vn=0 counts as off, so the video stays and the output has two streams.
    encoded.ExtOptions = "ar=8000\nvn=0";
    encoded.AudioSampleRate = 22050;
    ASSERT_EQ(SetOutput(encoded, "out2.mkv"), "");
    const auto& second = job_->State().OutputFiles[1]->Streams;
    ASSERT_EQ(second.size(), 2u);
    // The sample rate field, 22050, wins over the ar=8000 line.
    EXPECT_EQ(second[1]->EncoderContext->sample_rate, 22050);
}

TEST_F(OutputRecordTest, MetadataFieldsReachTheMuxer) {
    TOutputOptions options;
    options.Metadata.Title = "Title";
    options.Metadata.Author = "Author";
    options.Metadata.Year = 2011;
    options.Metadata.Track = 3;
    options.Metadata.Timestamp = 25569.5;  // 1970-01-01 12:00 local time
    ASSERT_EQ(SetOutput(options, "out.mkv"), "");
    const AVDictionary* metadata = job_->State().OutputFiles[0]->Context->metadata;
    EXPECT_EQ(jobtest::DictValue(metadata, "title"), "Title");
    EXPECT_EQ(jobtest::DictValue(metadata, "author"), "Author");
    EXPECT_EQ(jobtest::DictValue(metadata, "year"), "2011");
    EXPECT_EQ(jobtest::DictValue(metadata, "track"), "3");
    const QDateTime noonLocal(QDate(1970, 1, 1), QTime(12, 0));
    const QDateTime stored = QDateTime::fromString(
        QString::fromStdString(jobtest::DictValue(metadata, "creation_time")), Qt::ISODateWithMs);
    // Compared as seconds since the epoch, so the stored text only has to parse as ISO 8601 with
    // milliseconds and name the same instant as local noon.
    EXPECT_EQ(stored.toSecsSinceEpoch(), noonLocal.toSecsSinceEpoch());
}

TEST_F(OutputRecordTest, PresetFileSelectsCodecAndSetsOptions) {
    const QString preset = dir_.File("x.ffpreset");
    QFile file(preset);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A comment line, a blank line and a name padded with blanks in mixed case all still parse;
    // the two other lines become options of the chosen encoder.
    file.write("# comment\r\n\r\n  VCodec=libx264  \r\npreset=veryfast\r\ncrf=30\r\n");
    file.close();
    TOutputOptions options;
    options.PresetFile = Utf8(preset);
    ASSERT_EQ(SetOutput(options, "out.mp4"), "");
    const TOutputStream& video = jobtest::OutputStream(*job_, 0, 0);
    EXPECT_EQ(jobtest::EncoderName(video), "libx264");
    EXPECT_EQ(jobtest::DictValue(video.EncoderOptions.get(), "preset"), "veryfast");
    EXPECT_EQ(jobtest::DictValue(video.EncoderOptions.get(), "crf"), "30");
}

// Each preset shipped in the data folder, whatever its file extension, must apply through fpre
// without error to a job with an opened input.
TEST_F(OutputRecordTest, ShippedPresetFilesApply) {
    for (const char* name : {"lib-base.dll", "lib-base-u.dll", "lib-base-v.dll"}) {
        const QString preset = testsupport::DataDir() + "/LibAV/" + name;
        ASSERT_TRUE(QFile::exists(preset)) << "the data folder lacks " << preset.toStdString();
        EXPECT_EQ(ErrorOf([&] { job_->SetOption("fpre", Utf8(preset)); }), "") << name;
    }
}

// The first line is valid; the error quotes the second line whole, behind the file name.
TEST_F(OutputRecordTest, PresetFileErrorsNameFileAndLine) {
    const QString bad = dir_.File("bad.ffpreset");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("crf=20\nno equals here\n");
    file.close();
    EXPECT_EQ(ErrorOf([&] { job_->SetOption("vpre", Utf8(bad)); }),
              Utf8(bad) + ": Invalid syntax: \"no equals here\"");

    const QString unknown = dir_.File("unknown.ffpreset");
    QFile second(unknown);
    ASSERT_TRUE(second.open(QIODevice::WriteOnly));
    second.write("bogus=1\n");
    second.close();
    // An unknown name gives two lines joined by CRLF: the unrecognized-option line, then the file
    // name with the raw line and how it was split.
    EXPECT_EQ(ErrorOf([&] { job_->SetOption("apre", Utf8(unknown)); }),
              "Unrecognized option \"bogus\"\r\n" + Utf8(unknown) +
                  ": Invalid option or argument: \"bogus=1\", parsed as \"bogus\" = \"1\"");
}

// The record sets only the target line, so the muxer, codecs, sizes, rates and muxer options
// checked below all come from pal-dvd.
TEST_F(OutputRecordTest, TargetPalDvd) {
    TOutputOptions options;
    options.ExtOptions = "target=pal-dvd";
    ASSERT_EQ(SetOutput(options, "out.mpg"), "");
    const TOutputFile& output = *job_->State().OutputFiles[0];
    EXPECT_STREQ(output.Context->oformat->name, "dvd");
    const TOutputStream& video = *output.Streams[0];
    EXPECT_EQ(jobtest::EncoderName(video), "mpeg2video");
    EXPECT_EQ(video.EncoderContext->width, 720);
    EXPECT_EQ(video.EncoderContext->height, 576);
    EXPECT_EQ(av_cmp_q(video.FrameRate, AVRational{25, 1}), 0);
    EXPECT_EQ(video.EncoderContext->pix_fmt, AV_PIX_FMT_YUV420P);
    EXPECT_NEAR(video.Aspect, 16.0 / 9, 1e-9);
    EXPECT_EQ(jobtest::DictValue(video.EncoderOptions.get(), "g"), "15");
    EXPECT_EQ(jobtest::DictValue(video.EncoderOptions.get(), "b"), "6000000");
    EXPECT_EQ(jobtest::DictValue(video.EncoderOptions.get(), "maxrate"), "9000000");
    const TOutputStream& audio = *output.Streams[1];
    EXPECT_EQ(jobtest::EncoderName(audio), "ac3");
    EXPECT_EQ(audio.EncoderContext->sample_rate, 48000);
    EXPECT_EQ(jobtest::DictValue(audio.EncoderOptions.get(), "b"), "448000");
    EXPECT_EQ(jobtest::DictValue(audio.EncoderOptions.get(), "maxrate"), "");  // rate control is video's
    EXPECT_EQ(jobtest::DictValue(output.MuxerOptions.get(), "muxrate"), "10080000");
    EXPECT_EQ(jobtest::DictValue(output.MuxerOptions.get(), "packetsize"), "2048");
}

TEST_F(OutputRecordTest, TargetFieldKeepsTargetBitratesAndUsesDefaultNorm) {
    TOutputOptions options;
    options.Target = 1;  // vcd, norm auto: the 25 fps input decides PAL
    options.TargetDefaultNorm = 2;
    options.VideoBitrate = 300000;
    options.AudioBitrate = 64000;
    ASSERT_EQ(SetOutput(options, "out.mpg"), "");
    const TOutputFile& output = *job_->State().OutputFiles[0];
    EXPECT_STREQ(output.Context->oformat->name, "vcd");
    EXPECT_EQ(output.Streams[0]->EncoderContext->height, 288);
    // The record's 300000 and 64000 lose to the VCD rates 1150000 and 224000.
    EXPECT_EQ(jobtest::DictValue(output.Streams[0]->EncoderOptions.get(), "b"), "1150000");
    EXPECT_EQ(jobtest::DictValue(output.Streams[1]->EncoderOptions.get(), "b"), "224000");
    EXPECT_EQ(output.Streams[1]->EncoderContext->ch_layout.nb_channels, 2);
    EXPECT_EQ(jobtest::DictValue(output.MuxerOptions.get(), "preload"), "440000");
}

// The NTSC clip makes dvd pick NTSC: 480 lines, 30000/1001 and a g of 18.
TEST(OutputRecordNorm, TargetDvdFollowsAnNtscInput) {
    const QString clip = jobtest::NtscClip();
    testsupport::TempDir dir;
    auto job = NewJob();
    ASSERT_TRUE(job->OpenInput(Utf8(clip))) << job->LastError();
    job->SetOption("target", "dvd");
    // OpenOutput returns the new output's index, 0 for the first.
    ASSERT_EQ(job->OpenOutput(Utf8(dir.File("out.vob")), false), 0) << job->LastError();
    const TOutputStream& video = jobtest::OutputStream(*job, 0, 0);
    EXPECT_EQ(video.EncoderContext->height, 480);
    EXPECT_EQ(av_cmp_q(video.FrameRate, AVRational{30000, 1001}), 0);
    EXPECT_EQ(jobtest::DictValue(video.EncoderOptions.get(), "g"), "18");
}

TEST(OutputRecordNorm, TargetWithoutVideoInputUsesDefaultNorm) {
    const QString wav = jobtest::MonoWav();
    testsupport::TempDir dir;
    auto job = NewJob();
    ASSERT_TRUE(job->OpenInput(Utf8(wav))) << job->LastError();
    TOutputOptions options;
    options.Target = 2;  // svcd
    options.TargetDefaultNorm = 1;
    // Only ApplyOutputOptions and OpenOutput run here, without the extra-stream step of SetOutput.
    job->ApplyOutputOptions(options, Utf8(dir.File("out.mpg")));
    ASSERT_EQ(job->OpenOutput(Utf8(dir.File("out.mpg")), false), 0) << job->LastError();
    const auto& streams = job->State().OutputFiles[0]->Streams;
    ASSERT_EQ(streams.size(), 1u);  // the input has no video
    EXPECT_EQ(jobtest::EncoderName(*streams[0]), "mp2");
    EXPECT_EQ(streams[0]->EncoderContext->sample_rate, 44100);
}

TEST_F(OutputRecordTest, HookSwitchesBelongToTheirOutputOnly) {
    TOutputOptions options;
    options.HookBitsPixel = 12;
    // The refused record adds no output: the next call's out.avi becomes output 0.
    EXPECT_EQ(SetOutput(options, "bad.avi"), "Invalid BitsPixel 12");
    options.HookBitsPixel = 32;
    options.VideoOutputHook = true;
    options.AudioHook = true;
    ASSERT_EQ(SetOutput(options, "out.avi"), "");
    // A second output opened without a record, at index 1, shows that the hook switches stayed
    // with the first and that 24 bits per pixel is the default.
    ASSERT_EQ(job_->OpenOutput(Utf8(dir_.File("plain.avi")), false), 1) << job_->LastError();
    const TOutputOptions& hooked = job_->State().OutputFiles[0]->Options;
    EXPECT_TRUE(hooked.VideoOutputHook);
    EXPECT_TRUE(hooked.AudioHook);
    EXPECT_EQ(hooked.HookBitsPixel, 32);
    const TOutputOptions& plain = job_->State().OutputFiles[1]->Options;
    EXPECT_FALSE(plain.VideoOutputHook);
    EXPECT_EQ(plain.HookBitsPixel, 24);
}

// Times are in microseconds: 1000000 is one second of recording from 0.5 s, and the length alone
// becomes the job's total duration.
TEST_F(OutputRecordTest, DurationBecomesTotalDuration) {
    TOutputOptions options;
    options.Duration = 1000000;
    options.StartTime = 500000;
    ASSERT_EQ(SetOutput(options, "out.avi"), "");
    EXPECT_EQ(job_->State().TotalDuration, 1000000);
    EXPECT_EQ(job_->State().OutputFiles[0]->RecordingTime, 1000000);
    EXPECT_EQ(job_->State().OutputFiles[0]->StartTime, 500000);
}

TEST(InputRecord, FieldsOverrideLinesAndCodecLinesChooseDecoders) {
    const QString clip = jobtest::PalClip();
    auto job = NewJob();
    TInputOptions options;
    // "vf" and "newvideo" mean nothing for an input and are skipped.
    options.ExtOptions = "ss=0.2\nACODEC=aac\nvf=ignored\nnewvideo";
    options.StartTime = 1000000;
    job->ApplyInputOptions(options, Utf8(clip));
    ASSERT_TRUE(job->OpenInput(Utf8(clip))) << job->LastError();
    // StartTime, 1 s in microseconds, beats the ss=0.2 line.
    EXPECT_EQ(job->State().InputFiles[0]->StartTime, 1000000);
    const auto& streams = job->State().InputStreams;
    ASSERT_EQ(streams.size(), 2u);
    // ACODEC, matched regardless of case, picks the aac decoder for the audio stream, index 1.
    EXPECT_STREQ(streams[1]->Decoder->name, "aac");
}

// A negative length (an unknown duration passed on as -1 s) would give an empty output.
TEST(OutputRecord, NegativeDurationIsRefused) {
    // The message shows the microsecond value in seconds: -1000000 becomes -1.000000.
    auto job = jobtest::NewJob();
    TOutputOptions record;
    record.Duration = -1000000;
    EXPECT_EQ(jobtest::ErrorOf([&] { job->ApplyOutputOptions(record, "out.mp4"); }),
              "Invalid duration specification for t: -1.000000 (a recording time must be positive)");
}

}  // namespace
