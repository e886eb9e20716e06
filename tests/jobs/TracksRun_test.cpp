/*
 * Converts films and clips carrying sound, subtitle and chapter tracks through TConversionRun and
 * checks the outputs with ffprobe and ffmpeg. It covers which audio tracks and languages are kept,
 * how kept subtitles take each container's codec, and that burned subtitles appear only at their
 * cue times. It also checks how subtitle files beside the video are read in several encodings or
 * fail, and that chapters, title, rotation and file date survive. Convert runs one entry to its
 * end and returns the row's reason, empty on success; Probe flattens ffprobe output to one line,
 * and pictures are compared by counting bright pixels in frames that ffmpeg writes to PNG.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>

#include "jobs/ConversionRun.h"
#include "jobs/OutputPlanTracks.h"
#include "jobs/RunTesting.h"
#include "support/TestSupport.h"
#include "support/TrackFixtures.h"

namespace {

using testsupport::Film;
using testsupport::WriteFile;

// A 3 s black MP4 with a tone and nothing else.
QString BlackClip() {
    // lavfi inputs give a black 320x240 picture and a 440 Hz tone; -shortest ends the output with
    // the shorter input.
    return testsupport::Fixture(
        "tracks_black.mp4",
        {"-f", "lavfi", "-i", "color=black:size=320x240:rate=25:duration=3", "-f", "lavfi", "-i",
         "sine=frequency=440:duration=3", "-c:v", "mpeg4", "-c:a", "aac", "-shortest"});
}

// The output's suffix sets the container. WebM takes vp8 and Vorbis, since Entry's MPEG-4 and AAC
// are not WebM codecs.
TFileOption FilmEntry(const QString& source, const QString& output) {
    TFileOption e = Entry(source, output, 3'000'000);
    e.FileExt = "." + QFileInfo(output).suffix();
    e.SourceResolution = e.Resolution = "320x240";
    if (e.FileExt == ".webm") {
        e.VideoCodec = "vp8";
        e.AudioCodec = "Vorbis";
    }
    return e;
}

// Converts entry alone; the row's reason when it failed.
QString Convert(TFileOption& entry, const QString& folder) {
    TRunList list = {{&entry, true, {}}};
    TFFEncoder encoder;
    TConversionRun run(encoder, TBuilderSettings{false, folder}, 0);
    run.Start(list);
    // A run that does not end within 120 s comes back as a reason, so the caller's check against
    // an empty string fails and shows it.
    if (!WaitForEnd(run, 120000)) return "did not end";
    const TOutputRow& row = run.Rows().at(0);
    // State and reason joined, for example "Failed: " and the reason, as the broken-file test
    // below expects.
    return row.State == kStateFinished ? QString() : row.State + ": " + row.Reason;
}

QString Probe(const QString& file, const char* entry, const char* streams) {
    // ffprobe prints one stream per line; spaces join them so several streams compare as one
    // string such as "eng fra".
    return testsupport::ProbeValue(file, entry, streams).replace('\n', ' ');
}

// With an empty choice one track is kept, eng. "all" keeps both, "2" keeps the second, fra, and a
// language list keeps those tracks in the list's order. Every kept track is re-encoded to aac, and
// no subtitle stream is carried over unless asked for.
TEST(TracksRun, AudioChoicesKeepTheRightTracksWithTheirLanguages) {
    const QString film = Film();
    ASSERT_FALSE(film.isEmpty());
    testsupport::TempDir out(true);
    struct Case {
        const char* Choice;
        const char* Output;
        const char* Languages;
    } cases[] = {
        {"", "default.mkv", "eng"},
        {"all", "all.mkv", "eng fra"},
        {"2", "second.mkv", "fra"},
        {"fra,eng", "both.mp4", "fra eng"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Output);
        TFileOption e = FilmEntry(film, out.File(c.Output));
        e.AudioTracks = c.Choice;
        ASSERT_EQ(Convert(e, out.Path()), "");
        EXPECT_EQ(Probe(out.File(c.Output), "stream_tags=language", "a"), c.Languages);
        EXPECT_EQ(Probe(out.File(c.Output), "stream=codec_name", "a"),
                  QStringList(QString(c.Languages).split(' ').size(), "aac").join(' '));
        EXPECT_EQ(Probe(out.File(c.Output), "stream=codec_type", "s"), "");
    }
}

// With subtitles kept, each container gets its own text codec: subrip in MKV, mov_text in MP4 and
// webvtt in WebM. The track is chosen by number ("2"), by language ("fra") or, when empty, comes
// out as eng; the sound is kept alongside.
TEST(TracksRun, SoftSubtitlesTakeTheContainersCodec) {
    const QString film = Film();
    ASSERT_FALSE(film.isEmpty());
    testsupport::TempDir out;
    struct Case {
        const char* Output;
        const char* Track;
        const char* Codec;
        const char* Language;
    } cases[] = {
        {"kept.mkv", "2", "subrip", "fra"},
        {"kept.mp4", "", "mov_text", "eng"},
        {"kept.webm", "fra", "webvtt", "fra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Output);
        TFileOption e = FilmEntry(film, out.File(c.Output));
        e.SubtitleMode = smKeep;
        e.SubtitleTrack = c.Track;
        ASSERT_EQ(Convert(e, out.Path()), "");
        EXPECT_EQ(Probe(out.File(c.Output), "stream=codec_name", "s"), c.Codec);
        EXPECT_EQ(Probe(out.File(c.Output), "stream_tags=language", "s"), c.Language);
        EXPECT_EQ(Probe(out.File(c.Output), "stream=codec_type", "a"), "audio");
    }
    // AVI holds no subtitles: the picture and sound are converted, the refusal says why.
    TFileOption avi = FilmEntry(film, out.File("kept.avi"));
    avi.SubtitleMode = smKeep;
    // SetEncodeParam is called directly with PlanOut set, so the plan's note can be read without
    // converting; Source gives it the film's streams.
    TOutputPlan plan;
    TSourceStreams source = DescribeSourceStreams(film);
    TOutputOptions options;
    TBuilderSettings settings{false, out.Path()};
    settings.Source = &source;
    settings.PlanOut = &plan;
    SetEncodeParam(avi, options, settings);
    ASSERT_EQ(plan.Notes.size(), 1u);
    EXPECT_EQ(plan.Notes[0], "subtitles not kept: AVI holds no subtitles (MKV, MP4, MOV and WebM do)");
    // The AVI is still converted and holds only its video and audio streams.
    ASSERT_EQ(Convert(avi, out.Path()), "");
    EXPECT_EQ(Probe(out.File("kept.avi"), "stream=codec_type", ""), "video audio");
}

// Bright pixels of the picture at seconds.
int BrightPixels(const QString& file, const char* seconds, const QString& folder) {
    const QString png = folder + "frame-" + seconds + ".png";
    // code stays -1 unless RunProgram sets it. After a failed extraction or an unreadable PNG the
    // function returns -1, which every bright-count check below rejects.
    int code = -1;
    testsupport::RunProgram("ffmpeg",
                            {"-v", "error", "-y", "-ss", seconds, "-i", file, "-frames:v", "1", png}, &code);
    QImage image(png);
    if (code != 0 || image.isNull()) return -1;
    int bright = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) bright += qGray(image.pixel(x, y)) > 128;
    return bright;
}

// Track 2 is burned into a 640x480 output with no subtitle stream left. Its text shows at 1.75 s
// but not at 0.75 s, when track 1 would be shown, nor at 2.5 s.
TEST(TracksRun, BurnedTrackIsDrawnAtItsTimesOnly) {
    const QString film = Film();
    ASSERT_FALSE(film.isEmpty());
    testsupport::TempDir out(true);
    TFileOption e = FilmEntry(film, out.File("burned.mp4"));
    e.SubtitleMode = smBurn;
    e.SubtitleTrack = "2";
    e.Resolution = "640x480";  // drawn after scaling, at the output's size
    ASSERT_EQ(Convert(e, out.Path()), "");
    EXPECT_EQ(Probe(out.File("burned.mp4"), "stream=width", "v:0"), "640");
    EXPECT_EQ(Probe(out.File("burned.mp4"), "stream=codec_type", "s"), "");
    EXPECT_GT(BrightPixels(out.File("burned.mp4"), "1.75", out.Path()), 50);
    EXPECT_EQ(BrightPixels(out.File("burned.mp4"), "0.75", out.Path()), 0);  // track 1's time
    EXPECT_EQ(BrightPixels(out.File("burned.mp4"), "2.5", out.Path()), 0);
}

// The same cue is written in UTF-8, Latin-1, and UTF-16 after an FF FE byte order mark. Each is
// found beside a copy of the black clip and burned into an AVI, and the frames taken at 1 s are
// compared.
TEST(TracksRun, SrtBesideTheVideoIsBurnedInWhateverItsEncoding) {
    const QString clip = BlackClip();
    ASSERT_FALSE(clip.isEmpty());
    testsupport::TempDir dir(true);
    const QByteArray cue = "1\r\n00:00:00,000 --> 00:00:03,000\r\n";
    struct Case {
        const char* Name;
        QByteArray Text;
    } cases[] = {
        {"utf8", cue + "\xC3\x89t\xC3\xA9 \xC3\xA0 No\xC3\xABl\r\n"},
        {"latin1", cue + "\xC9t\xE9 \xE0 No\xEBl\r\n"},
        {"utf16", QByteArray("\xFF\xFE", 2) +
                      [] {
                          const QString text =
                              QString::fromUtf8("1\r\n00:00:00,000 --> 00:00:03,000\r\nÉté à Noël\r\n");
                          // The string's UTF-16 units are copied as raw bytes, two for each unit.
                          return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
                      }()},
    };
    std::vector<QImage> frames;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString source = dir.File(QString(c.Name) + ".mp4");
        // The source copy is named after the case, so the .srt with the same base name lies beside
        // it.
        ASSERT_TRUE(QFile::copy(clip, source));
        WriteFile(dir.File(QString(c.Name) + ".srt"), c.Text);
        EXPECT_EQ(FindSideSubtitles(source).size(), 1u);
        const QString output = dir.File(QString(c.Name) + "-out.avi");
        TFileOption e = FilmEntry(source, output);
        e.SubtitleMode = smBurn;
        ASSERT_EQ(Convert(e, dir.Path()), "");
        const QString png = dir.File(QString(c.Name) + ".png");
        testsupport::RunProgram("ffmpeg",
                                {"-v", "error", "-y", "-ss", "1", "-i", output, "-frames:v", "1", png});
        frames.emplace_back(png);
        ASSERT_FALSE(frames.back().isNull());
    }
    // The same letters in every encoding: the pictures match the UTF-8 one.
    for (size_t i = 1; i < frames.size(); ++i) {
        // The UTF-8 frame must hold text (over 100 bright pixels). Every other frame may differ
        // from it by more than 64 gray levels in fewer than 10 pixels.
        int differ = 0, bright = 0;
        for (int y = 0; y < frames[0].height(); ++y)
            for (int x = 0; x < frames[0].width(); ++x) {
                bright += qGray(frames[0].pixel(x, y)) > 128;
                differ += std::abs(qGray(frames[0].pixel(x, y)) - qGray(frames[i].pixel(x, y))) > 64;
            }
        EXPECT_GT(bright, 100);
        EXPECT_LT(differ, 10) << cases[i].Name;
    }
}

// Bytes in no text encoding fail the task with a plain message naming the file and the encodings
// tried, and leave no output.
TEST(TracksRun, BrokenSubtitleFileFailsTheTaskInPlainWords) {
    const QString clip = BlackClip();
    ASSERT_FALSE(clip.isEmpty());
    testsupport::TempDir dir;
    const QString source = dir.File("clip.mp4");
    ASSERT_TRUE(QFile::copy(clip, source));
    WriteFile(dir.File("clip.srt"), QByteArray("\x00\x01\x02\x03\x04 not text", 14));
    TFileOption e = FilmEntry(source, dir.File("out.mp4"));
    e.SubtitleMode = smBurn;
    EXPECT_EQ(
        Convert(e, dir.Path()).toStdString(),
        "Failed: The subtitle file \"clip.srt\" is not text (UTF-8, UTF-16 or Latin-1); it may be damaged.");
    EXPECT_FALSE(QFile::exists(dir.File("out.mp4")));
}

// A clip whose subtitle track no decoder reads: the text track's codec name in the file is
// changed to one nobody knows.
QString UnknownSubtitleClip(const testsupport::TempDir& dir) {
    // One cue from 0.5 s to 2 s, muxed with a black picture and mp2 sound into Matroska as an SRT
    // track.
    WriteFile(dir.File("cue.srt"), "1\n00:00:00,500 --> 00:00:02,000\nHello\n");
    const QString made = dir.File("made.mkv");
    int code = -1;
    testsupport::RunProgram("ffmpeg",
                            {"-v",
                             "error",
                             "-y",
                             "-f",
                             "lavfi",
                             "-i",
                             "color=black:size=320x240:rate=25:duration=3",
                             "-f",
                             "lavfi",
                             "-i",
                             "sine=duration=3",
                             "-i",
                             dir.File("cue.srt"),
                             "-c:v",
                             "mpeg4",
                             "-c:a",
                             "mp2",
                             "-c:s",
                             "srt",
                             made},
                            &code);
    QFile file(made);
    if (code != 0 || !file.open(QIODevice::ReadOnly)) return QString();
    QByteArray bytes = file.readAll();
    // Exactly one occurrence of the codec id is required, so the replacement changes the track's
    // id and nothing else; otherwise an empty name is returned and the test asserts on it.
    if (bytes.count("S_TEXT/UTF8") != 1) return QString();
    // The new id has the same length, so no Matroska element size changes and the file still
    // parses, with a codec no decoder knows.
    WriteFile(dir.File("unknown.mkv"), bytes.replace("S_TEXT/UTF8", "S_TEXT/XXXX"));
    return dir.File("unknown.mkv");
}

// A side file that is not text, or a damaged ASS, fails the burn task unless SkipBrokenSubtitles
// allows it. When allowed, the output is made without subtitles and the row's note says why. An
// undecodable track inside the clip finishes either way, with the same note.
TEST(TracksRun, UnreadableSubtitlesFailOrAreLeftOutAsTheUserAllowed) {
    const QString clip = BlackClip();
    ASSERT_FALSE(clip.isEmpty());
    testsupport::TempDir dir(true);
    const QString unknown = UnknownSubtitleClip(dir);
    ASSERT_FALSE(unknown.isEmpty());
    ASSERT_FALSE(DescribeSourceStreams(unknown).OfKind(TStreamKind::Subtitle).at(0)->Decodable);
    const QByteArray brokenAss =
        "[Script Info]\nScriptType: v4.00+\n\n[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Dialogue: 0,0:00:00.00,0:00:03.00,Default,,0,0,0,,Hello\n#$%&! garbage 0:00 --> nonsense\n";
    const QString notText =
        "The subtitle file \"nottext.srt\" is not text (UTF-8, UTF-16 or Latin-1); it may be damaged.";
    const QString damaged =
        "The subtitle file \"broken.ass\" is a damaged ASS file: line 7 of its [Events] part cannot be read.";
    struct Case {
        const char* Name;
        const char* SideFile;  // written beside a copy of the clip; none: the clip with an unknown track
        QByteArray Bytes;
        bool Allowed;
        QString Reason;  // of a failed task
        QString Note;    // of a finished one
    } cases[] = {
        {"nottext", "nottext.srt", QByteArray("\x00\x01\x02\x03 not text", 13), false, notText, ""},
        {"nottext-allowed", "nottext.srt", QByteArray("\x00\x01\x02\x03 not text", 13), true, "",
         "Converted without subtitles: the subtitle file \"nottext.srt\" is not text (UTF-8, UTF-16 or "
         "Latin-1); it "
         "may be damaged."},
        {"ass", "broken.ass", brokenAss, false, damaged, ""},
        {"ass-allowed", "broken.ass", brokenAss, true, "",
         "Converted without subtitles: the subtitle file \"broken.ass\" is a damaged ASS file: line 7 of its "
         "[Events] "
         "part cannot be read."},
        {"stream",
         nullptr,
         {},
         false,
         "",
         "Converted without subtitles: subtitle track 1 (an unknown kind) cannot be decoded."},
        {"stream-allowed",
         nullptr,
         {},
         true,
         "",
         "Converted without subtitles: subtitle track 1 (an unknown kind) cannot be decoded."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString folder = dir.File(c.Name);
        ASSERT_TRUE(QDir().mkpath(folder));
        QString source = unknown;
        // For a side-file case the clip is copied under the side file's base name, so nottext.srt
        // sits beside nottext.mp4; otherwise the clip with the unknown track is used as it is.
        if (c.SideFile) {
            source = folder + "/" + QFileInfo(c.SideFile).completeBaseName() + ".mp4";
            ASSERT_TRUE(QFile::copy(clip, source));
            WriteFile(folder + "/" + c.SideFile, c.Bytes);
        }
        const QString output = folder + "/out.mp4";
        TFileOption e = FilmEntry(source, output);
        e.SubtitleMode = smBurn;
        TRunList list = {{&e, true, {}}};
        TFFEncoder encoder;
        TBuilderSettings settings{false, folder};
        // Per case, whether broken subtitles may be left out instead of failing the task.
        settings.Plan.SkipBrokenSubtitles = c.Allowed;
        TConversionRun run(encoder, settings, 0);
        run.Start(list);
        ASSERT_TRUE(WaitForEnd(run, 120000));
        const TOutputRow& row = run.Rows().at(0);
        // A non-empty expected reason means the task must fail and leave no output.
        if (!c.Reason.isEmpty()) {
            EXPECT_EQ(row.State, kStateFailed);
            EXPECT_EQ(row.Reason, c.Reason);
            EXPECT_FALSE(QFile::exists(output));
            continue;
        }
        ASSERT_EQ(row.State, kStateFinished) << row.Reason.toStdString();
        EXPECT_EQ(row.Note, c.Note);
        EXPECT_EQ(Probe(output, "stream=codec_type", ""), "video audio");
    }
}

// A target-size h.264 entry runs a first pass and the output's own pass as two encoder tasks. The
// side .srt must reach the second pass, either kept as subrip in MKV or burned into MP4, where the
// text shows at 1.5 s but not at 0.5 s.
TEST(TracksRun, SubtitleFileBesideTheVideoGoesThroughBothPasses) {
    const QString clip = BlackClip();
    ASSERT_FALSE(clip.isEmpty());
    testsupport::TempDir dir(true);
    const QString source = dir.File("clip.mp4");
    ASSERT_TRUE(QFile::copy(clip, source));
    WriteFile(dir.File("clip.srt"), "1\n00:00:01,000 --> 00:00:02,000\nHELLO WORLD\n");
    struct Case {
        const char* Output;
        int Mode;
    } cases[] = {{"soft.mkv", smKeep}, {"burned.mp4", smBurn}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Output);
        TFileOption e = FilmEntry(source, dir.File(c.Output));
        e.VideoCodec = "h.264";
        e.VideoRateMode = kRateByTargetSize;
        e.TargetSizeMB = 1;
        e.SubtitleMode = c.Mode;
        TRunList list = {{&e, true, {}}};
        TFFEncoder encoder;
        TBuilderSettings settings{false, testsupport::SourceDir() + "/data/ship/"};
        TConversionRun run(encoder, settings, 0);
        run.Start(list);
        ASSERT_TRUE(WaitForEnd(run, 120000));
        ASSERT_EQ(encoder.TasksCount(), 2) << "a first pass and the output's own";
        ASSERT_EQ(run.Rows().at(0).State, kStateFinished) << run.Rows().at(0).Reason.toStdString();
        const QString output = dir.File(c.Output);
        if (c.Mode == smKeep) {
            EXPECT_EQ(Probe(output, "stream=codec_name", "s"), "subrip");
        } else {
            EXPECT_EQ(Probe(output, "stream=codec_type", "s"), "");
            EXPECT_GT(BrightPixels(output, "1.5", dir.Path()), 50);
            EXPECT_EQ(BrightPixels(output, "0.5", dir.Path()), 0);
        }
    }
}

// The language code in the side file's name, fra in clip.fra.srt, becomes the kept track's
// language in both MKV and MP4.
TEST(TracksRun, KeptSubtitleFileCarriesTheLanguageOfItsName) {
    const QString clip = BlackClip();
    ASSERT_FALSE(clip.isEmpty());
    testsupport::TempDir dir(true);
    const QString source = dir.File("clip.mp4");
    ASSERT_TRUE(QFile::copy(clip, source));
    WriteFile(dir.File("clip.fra.srt"), "1\n00:00:01,000 --> 00:00:02,000\nBonjour\n");
    struct Case {
        const char* Output;
        const char* Codec;
    } cases[] = {{"lang.mkv", "subrip"}, {"lang.mp4", "mov_text"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Output);
        TFileOption e = FilmEntry(source, dir.File(c.Output));
        e.SubtitleMode = smKeep;
        ASSERT_EQ(Convert(e, dir.Path()), "");
        EXPECT_EQ(Probe(dir.File(c.Output), "stream=codec_name", "s"), c.Codec);
        EXPECT_EQ(Probe(dir.File(c.Output), "stream_tags=language", "s"), "fra");
    }
}

// Converting the film to MP4 keeps its title tag and chapters; ffprobe's CSV output lists one line
// per chapter, three here.
TEST(TracksRun, ChaptersAndTitleSurviveMkvToMp4) {
    const QString film = Film();
    ASSERT_FALSE(film.isEmpty());
    testsupport::TempDir out;
    TFileOption e = FilmEntry(film, out.File("chapters.mp4"));
    ASSERT_EQ(Convert(e, out.Path()), "");
    EXPECT_EQ(testsupport::ProbeValue(out.File("chapters.mp4"), "format_tags=title"), "Tracks film");
    const QString chapters = testsupport::RunProgram(
        "ffprobe", {"-v", "error", "-show_chapters", "-of", "csv=p=0", out.File("chapters.mp4")});
    EXPECT_EQ(chapters.trimmed().split('\n').size(), 3) << chapters.toStdString();
}

}  // namespace

namespace {

// The phone clip is a copy of a lying picture with a rotate=270 tag, which reads back as a
// rotation of 90. Converted to AVI with KeepSourceDate, the output must be 240x320 and stand as
// ffmpeg shows the source. It must also carry the source's modification time while the source
// keeps its own.
TEST(TracksRun, TurnedPhoneClipPlaysUprightAndKeepsItsDate) {
    // A phone held upright stores its picture lying down and a display matrix turning it a
    // quarter clockwise; the muxer writes that matrix on a copy with a "rotate" tag.
    const QString lying =
        testsupport::Fixture("tracks_phone_lying.mp4",
                             {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1", "-f", "lavfi",
                              "-i", "sine=frequency=440:duration=1", "-c:v", "mpeg4", "-c:a", "aac"});
    const QString phone = testsupport::Fixture("tracks_phone_upright.mp4",
                                               {"-i", lying, "-c", "copy", "-metadata:s:v:0", "rotate=270"});
    ASSERT_FALSE(phone.isEmpty());
    ASSERT_EQ(DescribeSourceStreams(phone).Main(TStreamKind::Video)->Rotation, 90);
    testsupport::TempDir dir(true);
    const QString source = dir.File("phone.mp4");
    ASSERT_TRUE(QFile::copy(phone, source));
    const QDateTime recorded = QDateTime::fromSecsSinceEpoch(1'000'000'000);
    {
        // The file is closed at the end of this scope, before the run reads it.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(recorded, QFileDevice::FileModificationTime));
    }
    TFileOption e = Entry(source, dir.File("upright.avi"), 1'000'000);
    e.FileExt = ".avi";
    e.SourceResolution = e.Resolution = "320x240";
    TRunList list = {{&e, true, {}}};
    TFFEncoder encoder;
    TBuilderSettings settings{false, dir.Path()};
    settings.KeepSourceDate = true;
    TConversionRun run(encoder, settings, 0);
    run.Start(list);
    ASSERT_TRUE(WaitForEnd(run, 120000));
    ASSERT_EQ(run.Rows().at(0).State, kStateFinished) << run.Rows().at(0).Reason.toStdString();
    EXPECT_EQ(
        testsupport::ProbeValue(dir.File("upright.avi"), "stream=width,height", "v:0").replace('\n', 'x'),
        "240x320");
    // The picture stands as the ffmpeg program shows the phone's file, not upside down.
    testsupport::RunProgram("ffmpeg",
                            {"-v", "error", "-y", "-i", source, "-frames:v", "1", dir.File("shown.png")});
    testsupport::RunProgram("ffmpeg", {"-v", "error", "-y", "-i", dir.File("upright.avi"), "-frames:v", "1",
                                       dir.File("made.png")});
    const QImage shown(dir.File("shown.png")), made(dir.File("made.png"));
    ASSERT_EQ(shown.size(), made.size());
    // Mirroring both ways turns the picture half round. The output's summed gray difference from
    // the shown picture must stay under a quarter of its difference from that turned picture.
    const QImage flipped = shown.mirrored(true, true);
    int64_t same = 0, turned = 0;
    for (int y = 0; y < made.height(); ++y)
        for (int x = 0; x < made.width(); ++x) {
            same += std::abs(qGray(made.pixel(x, y)) - qGray(shown.pixel(x, y)));
            turned += std::abs(qGray(made.pixel(x, y)) - qGray(flipped.pixel(x, y)));
        }
    EXPECT_LT(same * 4, turned);
    EXPECT_EQ(QFileInfo(dir.File("upright.avi")).lastModified(), recorded);
    EXPECT_EQ(QFileInfo(source).lastModified(), recorded);  // the source is only read
}

}  // namespace
