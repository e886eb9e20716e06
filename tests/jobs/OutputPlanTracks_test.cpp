/*
 * The track part of the output plan is checked against a made-up film: picture, two sounds, two
 * subtitle tracks and a Spanish subtitle file beside it. BuildOutputPlan picks sound and subtitle
 * streams from an entry's AudioTracks, SubtitleMode and SubtitleTrack, and Outline reduces each
 * plan to a short string compared per case. TrackOptions turns a plan into the engine's option
 * lines (stream maps, subtitle copy, or a burn filter), and FirstPassLines trims those lines for
 * the first of two passes. Other tests cover finding subtitle files beside a video, guessing a
 * subtitle file's encoding, telling what is wrong with a damaged ASS file, and the words that
 * describe tracks.
 */
#include "jobs/OutputPlanTracks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "jobs/SubtitleText.h"
#include "support/TestSupport.h"

namespace {

using K = TStreamKind;

// A probed source stream; the default and picture-subtitle flags stay off unless passed.
TSourceStream Stream(int index, K kind, const char* codec, const char* language, bool isDefault = false,
                     bool bitmap = false) {
    TSourceStream s;
    s.Index = index;
    s.Kind = kind;
    s.Codec = codec;
    s.Language = language;
    s.Default = isDefault;
    s.BitmapSubtitle = bitmap;
    return s;
}

// A film: picture, English and French sound (French flagged default), English text and French
// picture subtitles, and a Spanish .srt beside it.
TSourceStreams Film() {
    TSourceStreams s;
    s.Streams = {Stream(0, K::Video, "h264", ""), Stream(1, K::Audio, "aac", "eng"),
                 Stream(2, K::Audio, "ac3", "fra", true), Stream(3, K::Subtitle, "subrip", "eng"),
                 Stream(4, K::Subtitle, "hdmv_pgs_subtitle", "fra", false, true)};
    // Subtitles are numbered across kinds: 1 and 2 are streams 3 and 4, and the file beside
    // becomes number 3, as the "file beside by number" case shows.
    s.SideSubtitles = {{"/films/film.spa.srt", "spa"}};
    return s;
}

// An entry carrying only the output name and the track choices; the output extension picks the
// container.
TFileOption Choice(const char* output, const char* audio, int mode = smNone, const char* track = "") {
    TFileOption e;
    e.Reset(false);
    e.OutputFileName = output;
    e.AudioTracks = audio;
    e.SubtitleMode = mode;
    e.SubtitleTrack = track;
    return e;
}

// What went out, in a short text: "a1 a2 s3:copy", "s:burn:/films/film.spa.srt".
std::string Outline(const TOutputPlan& plan) {
    // Picture streams are skipped, so the outline lists sound and subtitle picks in plan order.
    std::string text;
    for (const TPlannedStream& s : plan.Streams) {
        if (s.Kind == K::Video) continue;
        if (!text.empty()) text += ' ';
        text += s.Kind == K::Audio ? "a" : "s";
        // A file beside the video is shown by its path; a source stream by its stream index.
        if (s.Origin == TStreamOrigin::SideFile)
            text += ":" + s.SideFile.toStdString();
        else
            text += std::to_string(s.SourceIndex);
        // Subtitles add their action: burn, copy, or the encoder name when converted, e.g.
        // mov_text or webvtt.
        if (s.Kind == K::Subtitle)
            text += s.Action == TStreamAction::BurnIn ? ":burn"
                    : s.Action == TStreamAction::Copy ? ":copy"
                                                      : ":" + s.Encoder;
    }
    return text;
}

// Audio numbers count audio streams only, so "2,1" maps to streams 2 and 1. Language matches
// ignore case ("FRA"). Subtitle "1" is stream 3 and "2" is stream 4.
TEST(OutputPlanTracks, ChoicesPickTheTracksTheContainerCanHold) {
    struct Case {
        const char* Name;
        TFileOption Entry;
        const char* Outline;
        const char* Note;  // a part of the one note expected, or "" for none
    } cases[] = {
        {"default is the flagged track", Choice("o.mkv", ""), "a2", ""},
        {"all", Choice("o.mkv", "all"), "a1 a2", ""},
        {"by number, in the user's order", Choice("o.mkv", "2,1"), "a2 a1", ""},
        {"by language", Choice("o.mkv", "FRA"), "a2", ""},
        {"missing number falls back", Choice("o.mkv", "5"), "a2", "audio track 5 left out: the file has 2"},
        {"one-track container", Choice("o.mp3", "all"), "a1", "MP3 holds one audio track"},
        {"keep text in MKV as it is", Choice("o.mkv", "", smKeep, "1"), "a2 s3:copy", ""},
        {"keep pictures in MKV", Choice("o.mkv", "", smKeep, "2"), "a2 s4:copy", ""},
        {"MP4 takes timed text", Choice("o.mp4", "", smKeep, "eng"), "a2 s3:mov_text", ""},
        {"WebM takes WebVTT", Choice("o.webm", "", smKeep), "a2 s3:webvtt", ""},
        {"AVI holds none", Choice("o.avi", "", smKeep), "a2", "AVI holds no subtitles"},
        {"pictures refused by MP4", Choice("o.mp4", "", smKeep, "2"), "a2", "holds text subtitles only"},
        {"burn text", Choice("o.avi", "", smBurn, "1"), "a2 s3:burn", ""},
        {"pictures are burned too", Choice("o.avi", "", smBurn, "fra"), "a2 s4:burn", ""},
        {"file beside by number", Choice("o.mp4", "", smBurn, "3"), "a2 s:/films/film.spa.srt:burn", ""},
        {"file beside by language", Choice("o.mkv", "", smKeep, "spa"), "a2 s:/films/film.spa.srt:copy", ""},
        {"no such subtitle", Choice("o.mkv", "", smKeep, "4"), "a2", "subtitle track 4 does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TOutputPlan plan = BuildOutputPlan(c.Entry, Film(), "libx264", "aac", {});
        EXPECT_EQ(Outline(plan), c.Outline);
        // Each case expects either exactly one note containing Note, or no note when Note is
        // empty.
        ASSERT_EQ(plan.Notes.size(), *c.Note ? 1u : 0u);
        if (*c.Note) {
            EXPECT_NE(plan.Notes[0].find(c.Note), std::string::npos) << plan.Notes[0];
        }
    }
}

TEST(OutputPlanTracks, SubtitleDefaultIsTheFlaggedTrackElseTheFileBeside) {
    TSourceStreams film = Film();
    // Flagging the French picture track as default makes it the pick when no subtitle track is
    // named.
    film.Streams[4].Default = true;
    EXPECT_EQ(Outline(BuildOutputPlan(Choice("o.mkv", "", smKeep), film, "libx264", "aac", {})),
              "a2 s4:copy");
    TSourceStreams clip;
    clip.Streams = {Stream(0, K::Video, "h264", ""), Stream(1, K::Audio, "aac", "")};
    clip.SideSubtitles = {{"/c/clip.srt", ""}};
    // With no flagged subtitle track, the lone file beside is burned; once it is gone, nothing is
    // burned and one note says so.
    EXPECT_EQ(Outline(BuildOutputPlan(Choice("o.mp4", "", smBurn), clip, "libx264", "aac", {})),
              "a1 s:/c/clip.srt:burn");
    clip.SideSubtitles.clear();
    const TOutputPlan none = BuildOutputPlan(Choice("o.mp4", "", smBurn), clip, "libx264", "aac", {});
    EXPECT_EQ(Outline(none), "a1");
    ASSERT_EQ(none.Notes.size(), 1u);
}

TEST(OutputPlanTracks, MergesAndUnknownSourcesKeepTheEnginesPicks) {
    TFileOption merge = Choice("o.mkv", "all", smKeep);
    merge.IsMerge = true;
    const TOutputPlan plan = BuildOutputPlan(merge, Film(), "libx264", "aac", {});
    // In a merge, neither "all" nor keep is acted on: one sound stream with source index -1 and no
    // subtitles.
    EXPECT_EQ(Outline(plan), "a-1");
    // With no known source streams, no stream maps are written and the engine picks on its own.
    EXPECT_FALSE(TrackOptions(BuildOutputPlan(Choice("o.mkv", "all", smKeep), {}, "libx264", "aac", {}), {},
                              "/f.mkv", 0)
                     .Maps);
}

TEST(OutputPlanTracks, TrackOptionsFollowTheEnginesStreamOrder) {
    // The engine makes the picture and the first sound with the output, then one stream per line.
    const TOutputPlan plan =
        BuildOutputPlan(Choice("o.mkv", "all", smKeep, "3"), Film(), "libx264", "aac", {});
    // Picture and both sounds come from input 0; the second sound needs newaudio. The file beside
    // is input 1, so it is mapped 1:0, copied, and tagged spa before newsubtitle.
    const TTrackOptions options = TrackOptions(plan, Film(), "/films/film.mkv", 0);
    EXPECT_TRUE(options.Maps);
    const std::vector<std::string> expected = {"map=0:0", "map=0:1",     "map=0:2",   "newaudio",
                                               "map=1:0", "scodec=copy", "slang=spa", "newsubtitle"};
    EXPECT_EQ(options.Lines, expected);
    // The file beside is the plan's one extra input, matching the 1 in map=1:0.
    EXPECT_EQ(PlanSideInputs(plan), std::vector<QString>{"/films/film.spa.srt"});

    // One sound in a file with one: nothing changes.
    TSourceStreams simple;
    simple.Streams = {Stream(0, K::Video, "h264", ""), Stream(1, K::Audio, "aac", "")};
    // One sound in a file with one sound: no maps, since the engine's pick is the same.
    EXPECT_FALSE(
        TrackOptions(BuildOutputPlan(Choice("o.mkv", ""), simple, "libx264", "aac", {}), simple, "/f", 0)
            .Maps);

    // A burned track of the source is the subtitle filter's count of subtitle streams; a clip is
    // drawn on the source's clock.
    const TOutputPlan burn = BuildOutputPlan(Choice("o.mp4", "", smBurn, "1"), Film(), "libx264", "aac", {});
    // For a clip starting at 2.5 s, times are shifted forward by 2.5 s before the subtitles filter
    // and back after it. si=0 because English text is the first subtitle stream in the file.
    const TTrackOptions drawn = TrackOptions(burn, Film(), "/films/film.mkv", 2'500'000);
    EXPECT_EQ(drawn.BurnFilter,
              "setpts=PTS+2.500000/TB,subtitles=filename=/films/film.mkv:si=0,setpts=PTS-2.500000/TB");
}

TEST(OutputPlanTracks, FirstPassKeepsThePictureOnly) {
    // The first pass of two makes the picture alone: the other tracks' lines would name streams
    // and files it has not got.
    const TOutputPlan plan =
        BuildOutputPlan(Choice("o.mkv", "all", smKeep, "3"), Film(), "libx264", "aac", {});
    std::string lines = "preset=fast";
    for (const std::string& line : TrackOptions(plan, Film(), "/films/film.mkv", 0).Lines)
        lines += "\r\n" + line;
    // Only the encoder line and the picture's map are kept; the maps, language and new-stream
    // lines of the other tracks are dropped.
    EXPECT_EQ(FirstPassLines(lines, plan), "preset=fast\r\nmap=0:0");
    // Without stream maps the engine's own pick stays.
    EXPECT_EQ(FirstPassLines("crf=20\r\n", BuildOutputPlan(Choice("o.mkv", ""), {}, "libx264", "aac", {})),
              "crf=20");
}

// Of the nine files, three are found: film.srt, film.eng.srt and film.fr.ASS. Each has the video's
// exact base name, at most one further dotted part, and a subtitle extension in any case. The
// extra part is returned as the language, as written.
TEST(OutputPlanTracks, SubtitleFilesBesideTheVideoAreFound) {
    testsupport::TempDir dir(true);
    for (const char* name : {"film.mp4", "film.srt", "film.eng.srt", "film.fr.ASS", "film 2.srt", "other.srt",
                             "film.eng.forced.srt", "film.txt", "filmx.srt"}) {
        QFile f(dir.File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1\n00:00:01,000 --> 00:00:02,000\nHi\n");
    }
    const std::vector<TSideSubtitle> found = FindSideSubtitles(dir.File("film.mp4"));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].Path, dir.File("film.srt"));
    EXPECT_EQ(found[0].Language, "");
    EXPECT_EQ(found[1].Path, dir.File("film.eng.srt"));
    EXPECT_EQ(found[1].Language, "eng");
    EXPECT_EQ(found[2].Path, dir.File("film.fr.ASS"));
    EXPECT_EQ(found[2].Language, "fr");
}

TEST(OutputPlanTracks, SubtitleTextEncodings) {
    struct Case {
        const char* Name;
        QByteArray Bytes;
        TSubtitleEncoding Expected;
    } cases[] = {
        {"ASCII", "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n", TSubtitleEncoding::Utf8},
        {"UTF-8", "caf\xC3\xA9 \xE2\x80\x94 na\xC3\xAFve", TSubtitleEncoding::Utf8},
        {"UTF-8 cut inside a letter", "caf\xC3", TSubtitleEncoding::Utf8},
        {"UTF-16 LE",
         QByteArray("\xFF\xFE"
                    "1\0\n\0",
                    6),
         TSubtitleEncoding::Utf16},
        {"UTF-16 BE",
         QByteArray("\xFE\xFF\0"
                    "1\0\n",
                    6),
         TSubtitleEncoding::Utf16},
        {"Latin-1", "caf\xE9 na\xEFve \xE0 la", TSubtitleEncoding::Latin1},
        {"binary", QByteArray("\x89PNG\r\n\x1A\n\0\0", 10), TSubtitleEncoding::NotText},
    };
    // Each sample names its expected guess: a letter cut at the end still counts as UTF-8, and
    // bytes with zeros and no UTF-16 start count as not text.
    for (const Case& c : cases) EXPECT_EQ(DetectSubtitleEncoding(c.Bytes), c.Expected) << c.Name;

    testsupport::TempDir dir;
    const QString bad = dir.File("broken.srt");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Leading zero and control bytes make the file not text; the message quotes only the file
    // name.
    f.write(QByteArray("\0\1\2\3garbage", 11));
    f.close();
    EXPECT_EQ(SubtitleFileProblem(bad).toStdString(),
              "The subtitle file \"broken.srt\" is not text (UTF-8, UTF-16 or Latin-1); it may be damaged.");
    // A missing file gets its own message rather than the not-text one.
    EXPECT_TRUE(SubtitleFileProblem(dir.File("none.srt")).contains("does not exist"));
}

TEST(OutputPlanTracks, UnreadableSubtitlesAreRefusedOrLeftOutAsAllowed) {
    TSourceStreams film = Film();
    // Stream 3 is subtitle 1; it is marked as not decodable.
    film.Streams[3].Decodable = false;  // the English text track
    TPlanSettings strict;
    // Both settings treat only the Spanish file beside as damaged; lenient differs only in
    // SkipBrokenSubtitles.
    strict.SubtitleFileProblem = [](const QString& path) {
        return path.endsWith(".spa.srt") ? QString("The subtitle file is damaged.") : QString();
    };
    TPlanSettings lenient = strict;
    lenient.SkipBrokenSubtitles = true;
    struct Case {
        const char* Name;
        TFileOption Entry;
        bool Allowed;
        const char* Outline;
        const char* Refusal;
        const char* LeftOut;
    } cases[] = {
        {"broken file, not allowed", Choice("o.mp4", "", smBurn, "spa"), false, "a2",
         "The subtitle file is damaged.", ""},
        {"broken file, allowed", Choice("o.mp4", "", smBurn, "spa"), true, "a2", "",
         "The subtitle file is damaged."},
        {"broken file kept, allowed", Choice("o.mkv", "", smKeep, "3"), true, "a2", "",
         "The subtitle file is damaged."},
        {"undecodable track burned", Choice("o.mp4", "", smBurn, "1"), false, "a2", "",
         "Subtitle track 1 (subrip) cannot be decoded."},
        {"undecodable track, allowed", Choice("o.mp4", "", smKeep, "1"), true, "a2", "",
         "Subtitle track 1 (subrip) cannot be decoded."},
        {"undecodable track copied as it is", Choice("o.mkv", "", smKeep, "1"), false, "a2 s3:copy", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TOutputPlan plan =
            BuildOutputPlan(c.Entry, film, "libx264", "aac", c.Allowed ? lenient : strict);
        // A refused plan's outline is not checked. Burning or converting an undecodable track
        // leaves it out even under strict settings, while copying it unchanged into MKV needs no
        // decoding and keeps it.
        if (!*c.Refusal) {
            EXPECT_EQ(Outline(plan), c.Outline);
        }
        EXPECT_EQ(plan.Refusal, c.Refusal);
        EXPECT_EQ(plan.SubtitlesLeftOut, c.LeftOut);
    }
}

TEST(OutputPlanTracks, DamagedAssFilesAreTold) {
    const QString head =
        "[Script Info]\r\nScriptType: v4.00+\r\n\r\n[V4+ Styles]\r\nFormat: Name, Fontsize\r\nStyle: "
        "Default,20\r\n"
        "\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n";
    struct Case {
        const char* Name;
        QString Text;
        const char* Problem;
    } cases[] = {
        {"cues", head + "Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,Hello, you\r\n", ""},
        {"comments and no cues",
         head + "; nothing yet\r\nComment: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,x\r\n", ""},
        {"a part after the events",
         head + "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,A\r\n[Fonts]\r\nxyz\r\n", ""},
        {"garbage among the cues",
         head + "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,A\r\n\x01#@garbage\r\n",
         "line 11 of its [Events] part cannot be read"},
        {"a cue without times", head + "Dialogue: 0,soon,later,Default,,0,0,0,,A\r\n",
         "line 10 of its [Events] part cannot be read"},
        {"a cue before its format",
         "[Script Info]\n[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,D,,0,0,0,,A\n",
         "line 3 of its [Events] part cannot be read"},
        {"no events", "[Script Info]\nTitle: x\n", "it has no [Events] part"},
        {"not an ASS file", "1\n00:00:01,000 --> 00:00:02,000\nHi\n", "it does not begin with [Script Info]"},
    };
    for (const Case& c : cases) EXPECT_EQ(AssTextProblem(c.Text).toStdString(), c.Problem) << c.Name;

    testsupport::TempDir dir;
    QFile f(dir.File("film.ass"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Script Info]\n[Events]\n%%% not a cue\n");
    f.close();
    EXPECT_EQ(
        SubtitleFileProblem(dir.File("film.ass")).toStdString(),
        "The subtitle file \"film.ass\" is a damaged ASS file: line 3 of its [Events] part cannot be read.");
}

TEST(OutputPlanTracks, WordsForTracks) {
    EXPECT_EQ(TrackCountText(2, 3), "2 audio, 3 subtitles");
    EXPECT_EQ(TrackCountText(1, 1), "1 audio, 1 subtitle");
    EXPECT_EQ(TrackCountText(-1, -1), "");
    // One line per audio, subtitle and side file: 2 + 2 + 1 = 5. Each kind is numbered from 1, so
    // lines[1] is the second sound.
    const std::vector<QString> lines = TrackLines(Film());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "Audio 2: ac3, fra, default");
    EXPECT_EQ(lines[3], "Subtitle 2: hdmv_pgs_subtitle, fra, pictures");
    EXPECT_EQ(lines[4], "Subtitle 3: file film.spa.srt, spa");
    QString reason;
    // Empty, "default", "all" in any case, and comma lists of numbers or language codes (spaces
    // allowed) pass; 0, semicolons, a single letter and a plain word fail.
    for (const char* good : {"", "default", "ALL", "1,3", "eng, fra", "2,pt-BR"})
        EXPECT_TRUE(CheckAudioTracksText(good, &reason)) << good;
    for (const char* bad : {"0", "1;3", "x", "first"})
        EXPECT_FALSE(CheckAudioTracksText(bad, &reason)) << bad;
}

}  // namespace
