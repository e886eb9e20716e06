/*
 * Tests stream copying end to end. Clips are made with ffmpeg's lavfi sources and converted
 * through TConversionRun with CopyVideo or CopyAudio set. Results are checked by comparing the
 * size and hash of every packet before and after. Beyond plain remuxing, the tests cover cutting
 * at the key frame before a clip start and joining parts that copy only when they match. They also
 * cover the CopyWhenPossible setting, refusals that fail one entry without writing a file, the
 * options SetEncodeParam hands the engine, and the ContainerHolds table of which muxer accepts
 * which codec.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "jobs/ContainerCodecs.h"
#include "jobs/ConversionRun.h"
#include "jobs/KeyFrames.h"
#include "jobs/OutputPlan.h"
#include "jobs/OutputPlanTracks.h"
#include "jobs/RunTesting.h"
#include "support/TestSupport.h"
#include "support/TrackFixtures.h"

namespace {

// 2 s of H.264 (a key frame every 0.5 s) with AAC sound, in MKV and in MP4.
QString H264Clip(const QString& ext) {
    // "-g 12" at 25 frames a second puts a key frame every 12 frames, 0.48 s, so a 2 s clip has
    // several cut points.
    return testsupport::Fixture(
        "copy_h264_aac_2s." + ext,
        {"-f",       "lavfi",   "-i",       "testsrc=size=320x240:rate=25:duration=2",
         "-f",       "lavfi",   "-i",       "sine=frequency=440:sample_rate=44100:duration=2",
         "-c:v",     "libx264", "-preset",  "ultrafast",
         "-g",       "12",      "-pix_fmt", "yuv420p",
         "-c:a",     "aac",     "-b:a",     "64k",
         "-shortest"});
}

QString Vp9Clip() {
    // A VP9 stream in WebM, used where a container such as FLV cannot take it.
    return testsupport::Fixture("copy_vp9_1s.webm",
                                {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v",
                                 "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "200k"});
}

QString PcmClip() {
    // Raw 16-bit PCM in WAV, which MP4 refuses and which has no picture for key-frame lookups.
    return testsupport::Fixture("copy_pcm_1s.wav",
                                {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "pcm_s16le"});
}

QString CoverArtClip() {
    // A one-frame PNG is attached to an MP3 as cover art, so the file's video stream is a still
    // picture and not a film.
    const QString cover = testsupport::Fixture(
        "copy_cover.png", {"-f", "lavfi", "-i", "testsrc=size=64x64:duration=1", "-frames:v", "1"});
    return testsupport::Fixture(
        "copy_cover_1s.mp3",
        {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-i", cover, "-map", "0", "-map", "1", "-c:a",
         "libmp3lame", "-c:v", "png", "-disposition:v", "attached_pic", "-id3v2_version", "3"});
}

// An entry that copies both streams, with the length the probe gives it.
TFileOption CopyEntry(const QString& source, const QString& output, const char* ext) {
    // The length comes from probing the source, so copy tests get the real duration and not a
    // guessed one.
    TFileOption e = Entry(source, output, DescribeSourceStreams(source).DurationUs);
    e.FileExt = ext;
    e.Resolution = "320x240";
    e.SourceResolution = "320x240";
    e.CopyVideo = true;
    e.CopyAudio = true;
    return e;
}

// The packets of one stream as framemd5 lists them: size and hash, in order (the times differ
// between containers by their time bases only).
QStringList Packets(const QString& file, const char* stream) {
    int code = -1;
    // "-c copy" with framemd5 hashes the packets as stored, without decoding, so equal lists mean
    // the bits were copied unchanged.
    const QString text = testsupport::RunProgram(
        "ffmpeg",
        {"-v", "error", "-i", file, "-map", QString("0:") + stream, "-c", "copy", "-f", "framemd5", "-"},
        &code);
    EXPECT_EQ(code, 0) << file.toStdString();
    QStringList packets;
    for (const QString& line : text.split('\n')) {
        // Header lines start with '#'. Data lines are stream, dts, pts, duration, size and hash,
        // so fields 4 and 5 give size:hash.
        if (line.startsWith('#') || line.trimmed().isEmpty()) continue;
        const QStringList fields = line.split(',');
        if (fields.size() >= 6) packets << fields[4].trimmed() + ":" + fields[5].trimmed();
    }
    return packets;
}

// Empty when both lists are equal, else where they first differ.
std::string Difference(const QStringList& got, const QStringList& wanted) {
    // Compares up to the shorter list first, so a mismatch inside the common part is reported
    // before a difference in count. For example: "packet 3: 512:ab.. instead of 498:cd..".
    for (qsizetype i = 0; i < std::min(got.size(), wanted.size()); ++i)
        if (got[i] != wanted[i])
            return QString("packet %1: %2 instead of %3").arg(i).arg(got[i], wanted[i]).toStdString();
    if (got.size() != wanted.size())
        return QString("%1 packets instead of %2").arg(got.size()).arg(wanted.size()).toStdString();
    return std::string();
}

TEST(CopyStreams, Remux_KeepsEveryPacketOfPictureAndSound) {
    struct Case {
        const char* From;
        const char* To;
    } cases[] = {{"mkv", ".mp4"}, {"mp4", ".mkv"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.From) + " -> " + c.To);
        // The same clip in MKV and MP4 gives one remux in each direction.
        const QString source = H264Clip(c.From);
        ASSERT_FALSE(source.isEmpty());
        testsupport::TempDir out(true);
        TFileOption e = CopyEntry(source, out.File(QString("remux") + c.To), c.To);
        TRunList list = {{&e, true, {}}};
        TFFEncoder encoder;
        TConversionRun run(encoder, TBuilderSettings{false, out.Path()}, 1);
        QStringList failures;
        run.OnTaskFailed = [&](int, const QString& m) { failures << m; };
        run.Start(list);
        ASSERT_TRUE(WaitForEnd(run));
        ASSERT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
        // A missing failure message is not enough on its own; the row must also reach the finished
        // state.
        ASSERT_EQ(run.Rows()[0].State, kStateFinished);
        const QString output = out.File(QString("remux") + c.To);
        for (const char* stream : {"v:0", "a:0"}) {
            SCOPED_TRACE(stream);
            const QStringList before = Packets(source, stream);
            // A 2 s clip at 25 frames a second has about 50 picture packets, so more than 10 shows
            // the lists are not trivially short.
            EXPECT_GT(before.size(), 10);
            EXPECT_EQ(Difference(Packets(output, stream), before), "");
        }
    }
}

// A 10 s H.264/AAC clip with a key frame every 2 s and no reordered pictures: packet n is the
// picture at n / 25 s.
QString KeyFrameEvery2s() {
    // "-g 50" with "-keyint_min 50" and "-sc_threshold 0" forces a key frame every 50 frames,
    // exactly every 2 s at 25 frames a second, with no extra key frames at scene changes.
    return testsupport::Fixture("copy_h264_gop2s_10s.mkv",
                                {"-f",
                                 "lavfi",
                                 "-i",
                                 "testsrc=size=320x240:rate=25:duration=10",
                                 "-f",
                                 "lavfi",
                                 "-i",
                                 "sine=frequency=440:sample_rate=48000:duration=10",
                                 "-c:v",
                                 "libx264",
                                 "-preset",
                                 "ultrafast",
                                 "-g",
                                 "50",
                                 "-keyint_min",
                                 "50",
                                 "-sc_threshold",
                                 "0",
                                 "-pix_fmt",
                                 "yuv420p",
                                 "-c:a",
                                 "aac",
                                 "-shortest"});
}

TEST(CopyStreams, Segment_StartsAtTheKeyFrameBeforeItAndKeepsTheSoundInStep) {
    const QString source = KeyFrameEvery2s();
    ASSERT_FALSE(source.isEmpty());
    testsupport::TempDir out(true);
    TFileOption e = CopyEntry(source, out.File("segment.mp4"), ".mp4");
    // The clip asks for 3 s to 7 s. A copy can only start on a key frame, so it starts at 2 s,
    // packet 50, and runs 5 s, which is 125 packets.
    e.ClipStart = 3'000'000;
    e.Duration = 4'000'000;
    TRunList list = {{&e, true, {}}};
    TFFEncoder encoder;
    TConversionRun run(encoder, TBuilderSettings{false, out.Path()}, 1);
    QStringList failures;
    run.OnTaskFailed = [&](int, const QString& m) { failures << m; };
    run.Start(list);
    ASSERT_TRUE(WaitForEnd(run));
    ASSERT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
    const QString output = out.File("segment.mp4");
    const QStringList before = Packets(source, "v:0");
    const QStringList after = Packets(output, "v:0");
    // 50 packets before the cut plus the 125 checked after it need more than 175 in the source.
    ASSERT_GT(before.size(), 175);
    ASSERT_FALSE(after.isEmpty());
    EXPECT_EQ(after.front(), before[50]) << "the first picture is the key frame at 2 s";
    EXPECT_EQ(Difference(after.mid(0, 125), before.mid(50, 125)), "");
    EXPECT_NEAR(testsupport::ProbeValue(output, "format=duration").toDouble(), 5.0, 0.15);
    const double video = testsupport::ProbeValue(output, "stream=start_time", "v:0").toDouble();
    const double audio = testsupport::ProbeValue(output, "stream=start_time", "a:0").toDouble();
    // 0.04 s is one picture at 25 frames a second, so the sound is cut to the same start within a
    // frame.
    EXPECT_NEAR(audio, video, 0.04);
}

// One part of a join: H.264 and AAC with the settings every part shares.
QString Part(const char* name, const char* seconds, const char* size = "320x240") {
    // Every part uses the same codecs, pixel format and sample rate; only the picture size can be
    // changed, to make a part that does not fit.
    return testsupport::Fixture(
        QString("copy_part_%1.mkv").arg(name),
        {"-f", "lavfi", "-i", QString("testsrc=size=%1:rate=25:duration=%2").arg(size, seconds), "-f",
         "lavfi", "-i", QString("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds), "-c:v",
         "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k",
         "-shortest"});
}

TEST(CopyStreams, Join_CopiesPartsThatFitAndEncodesPartsThatDoNot) {
    struct Case {
        const char* Name;
        QStringList Parts;
        bool Copied;
    } cases[] = {
        {"equal parts", {Part("a", "1"), Part("b", "1.5"), Part("c", "2")}, true},
        {"another size", {Part("a", "1"), Part("small", "1.5", "160x120"), Part("c", "2")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::TempDir out(true);
        std::vector<TFileOption> members;
        for (const QString& part : c.Parts) {
            ASSERT_FALSE(part.isEmpty());
            // The members' own outputs are never written; the check on the folder's files confirms
            // only joined.mp4 appears.
            members.push_back(Entry(part, out.File("unused.mp4"), 0));
        }
        TFileOption group = CopyEntry(c.Parts.front(), out.File("joined.mp4"), ".mp4");
        group.IsMerge = true;
        group.Duration = 0;  // the sum of the parts' lengths, as the list gives it
        // 1 s + 1.5 s + 2 s gives the 4.5 s the output is checked against.
        for (const QString& part : c.Parts) group.Duration += DescribeSourceStreams(part).DurationUs;
        TRunNode node{&group, true, {}};
        for (TFileOption& m : members) node.Children.push_back({&m, false, {}});
        TRunList list = {node};
        TFFEncoder encoder;
        TConversionRun run(encoder, TBuilderSettings{false, out.Path()}, 1);
        run.Start(list);
        ASSERT_TRUE(WaitForEnd(run));
        ASSERT_EQ(run.ResultText(), kResultCompleted);
        const QString output = out.File("joined.mp4");
        EXPECT_EQ(QDir(out.Path()).entryList(QDir::Files), QStringList{"joined.mp4"});
        EXPECT_NEAR(testsupport::ProbeValue(output, "format=duration").toDouble(), 4.5, 0.15);
        QStringList parts;
        for (const QString& part : c.Parts) parts += Packets(part, "v:0");
        if (c.Copied) {
            // When the parts match, the output's picture packets are exactly the parts' packets
            // joined in order.
            EXPECT_EQ(Difference(Packets(output, "v:0"), parts), "") << "every picture copied, in order";
        } else {
            // One 160x120 part makes the join be encoded, at the group's 320x240 size taken from
            // the first part.
            EXPECT_NE(Packets(output, "v:0"), parts);
            EXPECT_EQ(testsupport::ProbeValue(output, "stream=width", "v:0"), "320");
        }
    }
}

TEST(CopyStreams, CopyWhenPossible_CopiesWhatFitsTheFormatAsItIs) {
    // The source already has the codecs the entry asks for, at a lower bit rate than the entry's
    // 2000 and 128. Copying in the "fits" case therefore does not depend on the requested bit
    // rates matching.
    const QString source = testsupport::Fixture(
        "copy_h264_720p_1s.mp4",
        {"-f",       "lavfi",     "-i",       "testsrc=size=1280x720:rate=25:duration=1",
         "-f",       "lavfi",     "-i",       "sine=frequency=440:sample_rate=44100:duration=1",
         "-ac",      "2",         "-c:v",     "libx264",
         "-preset",  "ultrafast", "-b:v",     "600k",
         "-pix_fmt", "yuv420p",   "-c:a",     "aac",
         "-b:a",     "96k",       "-shortest"});
    ASSERT_FALSE(source.isEmpty());
    struct Case {
        const char* Name;
        bool Crop;
        bool Setting;
        const char* Row;    // what the row says
        bool Video, Audio;  // copied
        bool Burn = false;  // subtitles burned in from a file beside it
    } cases[] = {
        {"fits", false, true, "copied", true, true},
        {"cropped", true, true, "audio copied", false, true},
        {"setting off", false, false, "", false, false},
        {"burned subtitles", false, true, "audio copied", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::TempDir out(true);
        TFileOption e = Entry(source, out.File("auto.mp4"), 1'000'000);
        e.VideoCodec = "h.264";
        e.SourceResolution = e.Resolution = "1280x720";
        e.KeepOriginalResolution = true;
        e.VideoBitRate = 2000;
        e.AudioBitRate = 128;
        e.CropEnabled = c.Crop;
        e.CropRect = TRect{0, 0, 640, 360};
        if (c.Burn) {
            e.SubtitleMode = smBurn;
            e.SubtitleFile = out.File("words.srt");
            // One subtitle line shown from 0.1 s to 0.9 s, inside the 1 s clip.
            testsupport::WriteFile(e.SubtitleFile, "1\n00:00:00,100 --> 00:00:00,900\nWords\n");
        }
        TRunList list = {{&e, true, {}}};
        TFFEncoder encoder;
        TBuilderSettings settings{false, out.Path()};
        settings.Plan.CopyWhenPossible = c.Setting;
        TConversionRun run(encoder, settings, 1);
        run.Start(list);
        ASSERT_TRUE(WaitForEnd(run));
        ASSERT_EQ(run.ResultText(), kResultCompleted);
        EXPECT_EQ(run.Rows()[0].Copied, c.Row);
        // Equal packet lists mean the stream was copied; any encode changes them.
        EXPECT_EQ(Packets(out.File("auto.mp4"), "v:0") == Packets(source, "v:0"), c.Video);
        EXPECT_EQ(Packets(out.File("auto.mp4"), "a:0") == Packets(source, "a:0"), c.Audio);
    }
}

TEST(CopyStreams, KeyFrames_AtOrBeforeTheStartAndTheRowsWords) {
    const QString source = KeyFrameEvery2s();
    const struct {
        int64_t Start, Key;
    } cases[] = {{3'000'000, 2'000'000}, {4'100'000, 4'000'000}, {500'000, 0}, {9'900'000, 8'000'000}};
    // Times count from the file's start, which the sound's priming puts 21 ms before the picture's.
    for (const auto& c : cases) EXPECT_NEAR(KeyFrameAtOrBefore(source, c.Start), c.Key, 30000) << c.Start;
    // -1 means no key frame was found, both for a file without video and for a file that does not
    // exist.
    EXPECT_EQ(KeyFrameAtOrBefore(PcmClip(), 500'000), -1) << "no picture";
    EXPECT_EQ(KeyFrameAtOrBefore("/nowhere/at all.mkv", 500'000), -1);
    EXPECT_EQ(KeyFrameStartText(4'960'000), "starts 00:00:04.96 (key frame)");
    // 3,723,450,000 µs is 3723.45 s, which is 1 h 2 min 3.45 s.
    EXPECT_EQ(KeyFrameStartText(3'723'450'000), "starts 01:02:03.45 (key frame)");
}

TEST(CopyStreams, RefusedCopy_FailsOnlyItsEntryAndWritesNothing) {
    struct Case {
        const char* Name;
        QString Source;
        const char* Ext;
        bool CopyVideo, CopyAudio;
        QStringList Words;  // the reason names the codec and the container
        int SubtitleMode = smNone;
    } cases[] = {
        {"vp9 into flv", Vp9Clip(), ".flv", true, false, {"VP9", "FLV"}},
        {"pcm into mp4", PcmClip(), ".mp4", false, true, {"PCM_S16LE", "MP4"}},
        {"cover art", CoverArtClip(), ".mp4", true, true, {"cover art", "PNG", "MP4"}},
        {"burned subtitles", testsupport::Film(), ".mp4", true, true, {"burned subtitles"}, smBurn},
    };
    testsupport::TempDir out(true);
    std::vector<TFileOption> entries;
    for (const Case& c : cases) {
        ASSERT_FALSE(c.Source.isEmpty()) << c.Name;
        TFileOption e = Entry(c.Source, out.File(QString(c.Name) + c.Ext), 1'000'000);
        e.FileExt = c.Ext;
        e.VideoCodec = "flv";
        e.CopyVideo = c.CopyVideo;
        e.CopyAudio = c.CopyAudio;
        e.SubtitleMode = c.SubtitleMode;
        entries.push_back(e);
    }
    TFileOption good = Entry(SmallClip(), out.File("good.mp4"));
    TRunList list;
    for (TFileOption& e : entries) list.push_back({&e, true, {}});
    // The good entry sits at index 1, between refusals, so one refused entry failing must not stop
    // the entries after it.
    list.insert(list.begin() + 1, {&good, true, {}});
    TFFEncoder encoder;
    TConversionRun run(encoder, TBuilderSettings{false, out.Path()}, 1);
    run.Start(list);
    ASSERT_TRUE(WaitForEnd(run));
    // Four refusals and one success make five rows: 1 completed, 4 failed.
    EXPECT_EQ(run.CountersText(), "Total tasks: 5, Completed: 1, Failed: 4, Remaining: 0");
    ASSERT_EQ(run.Rows().size(), 5u);
    EXPECT_EQ(run.Rows()[1].State, kStateFinished);
    // Rows 0, 2, 3 and 4 are the cases in order, because the good entry took row 1.
    const int rows[] = {0, 2, 3, 4};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Name);
        const TOutputRow& row = run.Rows()[rows[i]];
        EXPECT_EQ(row.State, kStateFailed);
        for (const QString& word : cases[i].Words)
            EXPECT_TRUE(row.Reason.contains(word)) << row.Reason.toStdString();
    }
    // Refused entries leave no partial file behind, so only good.mp4 is written.
    EXPECT_EQ(QDir(out.Path()).entryList(QDir::Files), QStringList{"good.mp4"});
}

TSourceStreams Source(const char* video, const char* audio) {
    // Builds a source with video at stream 0 and audio at stream 1 holding the given codec names,
    // for the plan to check against without probing a file.
    TSourceStreams s;
    TSourceStream v;
    v.Index = 0;
    v.Kind = TStreamKind::Video;
    v.Codec = video;
    TSourceStream a;
    a.Index = 1;
    a.Kind = TStreamKind::Audio;
    a.Codec = audio;
    s.Streams = {v, a};
    return s;
}

// What the builder hands the engine for a copy the plan accepts, and what it keeps encoded.
TEST(CopyStreams, Builder_CopiesWhatWasAskedAndDropsTheEncodersOptions) {
    struct Case {
        const char* Name;
        const char* Ext;
        bool CopyVideo, CopyAudio, Crop;
        TSourceStreams Source;
        // An empty Video marks a case the plan refuses; Refusal must then be set.
        std::string Video, Audio;  // the engine's codecs; empty: refused
    } cases[] = {
        {"both into mp4", ".mp4", true, true, false, Source("h264", "aac"), "copy", "copy"},
        {"video only", ".mp4", true, false, false, Source("h264", "mp3"), "copy", "aac"},
        {"audio only", ".mkv", false, true, false, Source("mpeg4", "flac"), "libx264", "copy"},
        {"unknown source: the muxer decides", ".mp4", true, true, false, TSourceStreams(), "copy", "copy"},
        {"hevc into avi", ".avi", true, false, false, Source("hevc", "mp3"), "", ""},
        {"flac into mp4", ".mp4", false, true, false, Source("h264", "flac"), "", ""},
        {"crop needs encoding", ".mp4", true, true, true, Source("h264", "aac"), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFileOption e;
        e.Reset(false);
        e.FileName = "/media/in.mkv";
        e.FileExt = c.Ext;
        e.OutputFileName = QString("/media/out/in") + c.Ext;
        e.VideoCodec = "h.264";
        e.AudioCodec = "aac";
        e.SourceResolution = "640x480";
        e.Resolution = "320x240";
        e.FrameRate = "25";
        e.VideoBitRate = 800;
        e.AudioBitRate = 128;
        e.SampleRate = 44100;
        e.Channels = 2;
        e.CopyVideo = c.CopyVideo;
        e.CopyAudio = c.CopyAudio;
        e.CropEnabled = c.Crop;
        // The crop rectangle only matters in the case where CropEnabled is set; that case is
        // refused because a crop needs encoding.
        e.CropRect = TRect{0, 0, 320, 240};
        TOutputPlan plan;
        TBuilderSettings settings{false, "/nowhere/"};
        settings.Source = &c.Source;
        settings.PlanOut = &plan;
        TOutputOptions out;
        // SetEncodeParam writes the engine's options into out and the plan, including any refusal,
        // into plan.
        SetEncodeParam(e, out, settings);
        if (c.Video.empty()) {
            EXPECT_FALSE(plan.Refusal.empty());
            continue;
        }
        EXPECT_TRUE(plan.Refusal.empty()) << plan.Refusal;
        EXPECT_EQ(out.VideoCodec, c.Video);
        EXPECT_EQ(out.AudioCodec, c.Audio);
        if (c.Video == "copy") {
            EXPECT_TRUE(out.VideoFilters.empty());
            EXPECT_TRUE(out.FrameRate.empty());
            // A copied video stream takes no filters, no frame rate and a bit rate of -1, so none
            // of the encoder settings from the entry reach the engine.
            EXPECT_EQ(out.VideoBitrate, -1);
        } else {
            EXPECT_FALSE(out.VideoFilters.empty());
        }
        if (c.Audio == "copy") {
            // A copied audio stream takes no sample rate and no "astrict" option.
            EXPECT_EQ(out.AudioSampleRate, -1);
            EXPECT_EQ(out.ExtOptions.find("astrict"), std::string::npos);
        }
    }
}

TEST(CopyStreams, ContainerTable_FollowsTheMuxersAndTheRules) {
    struct Case {
        const char* Muxer;
        const char* Codec;
        TContainerHold Hold;
    } cases[] = {
        {"mp4", "h264", TContainerHold::Yes},         {"mp4", "pcm_s16le", TContainerHold::No},
        {"mov", "pcm_s16le", TContainerHold::Yes},    {"mp4", "flac", TContainerHold::No},
        {"matroska", "flac", TContainerHold::Yes},    {"avi", "hevc", TContainerHold::No},
        {"flv", "vp9", TContainerHold::No},           {"webm", "h264", TContainerHold::No},
        {"mp4", "nonsense", TContainerHold::Unknown},
    };
    // Muxer names are ffmpeg's, such as "matroska". A codec the table does not know gives Unknown,
    // not No.
    for (const Case& c : cases)
        EXPECT_EQ(ContainerHolds(c.Muxer, c.Codec), c.Hold) << c.Muxer << " " << c.Codec;
}

}  // namespace
