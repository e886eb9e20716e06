#include <gtest/gtest.h>

#include <QFile>

#include "CliTesting.h"
#include "support/TestSupport.h"
#include "support/TrackFixtures.h"

namespace {

TEST(CliTracks, InfoListsTheTracksAndConvertKeepsTheChosenOnes) {
    const QString film = testsupport::Film();
    ASSERT_FALSE(film.isEmpty());
    testsupport::TempDir dir(true);
    const QString home = dir.Path() + "home";

    const TCliResult info = RunCli({"info", film, "--home", home});
    EXPECT_EQ(info.ExitCode, 0);
    for (const char* line : {"Audio 1: mp2, eng, 1 channel, default", "Audio 2: mp2, fra",
                             "Subtitle 2: subrip, fra, text", "Chapters:  3"})
        EXPECT_TRUE(info.Out.contains(line)) << line << "\n" << info.Out.toStdString();

    // MKV (1003): French sound and French subtitles kept.
    const TCliResult kept =
        RunCli({"convert", film, "--format", "1003", "--audio-tracks", "fra", "--subtitles", "keep",
                "--subtitle-track", "2", "--output", dir.Path(), "--home", home});
    ASSERT_EQ(kept.ExitCode, 0) << kept.Err.toStdString();
    const QString output = dir.File("tracks_film.mkv");
    EXPECT_EQ(testsupport::ProbeValue(output, "stream_tags=language", "a"), "fra");
    EXPECT_EQ(testsupport::ProbeValue(output, "stream_tags=language", "s"), "fra");
}

TEST(CliTracks, ChoicesThatCannotWorkAreRefusedWithTheReason) {
    const QString film = testsupport::Film();
    ASSERT_FALSE(film.isEmpty());
    testsupport::TempDir dir;
    const QString home = dir.Path() + "home";
    testsupport::WriteFile(dir.File("broken.srt"), QByteArray("\0\1\2\3\4\5", 6));
    struct Case {
        QStringList Args;
        const char* Error;
    } cases[] = {
        {{"--format", "1004", "--subtitles", "keep"}, "Subtitles cannot be kept: AVI holds no subtitles"},
        {{"--format", "1003", "--subtitles", "sideways"}, "Invalid subtitles (none, keep or burn): sideways"},
        {{"--format", "1003", "--audio-tracks", "1;2"},
         "Invalid audio tracks: \"1;2\" is not a track number"},
        {{"--format", "1003", "--subtitle-track", "1,2"}, "Invalid subtitle track"},
        {{"--format", "1003", "--subtitle-file", dir.File("broken.srt")}, "\"broken.srt\" is not text"},
        {{"--format", "1003", "--subtitle-file", dir.File("none.srt")}, "\"none.srt\" does not exist"},
    };
    for (const Case& c : cases) {
        const TCliResult r =
            RunCli(QStringList{"convert", film, "--output", dir.Path(), "--home", home} + c.Args);
        EXPECT_EQ(r.ExitCode, 2) << c.Error;
        EXPECT_TRUE(r.Err.contains(c.Error)) << r.Err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.File("tracks_film.avi")));
}

TEST(CliTracks, BrokenSubtitleFileFailsTheTaskUnlessAllowedToGoWithout) {
    const QString clip =
        testsupport::Fixture("cli_tracks_black.mp4",
                             {"-f", "lavfi", "-i", "color=black:size=160x120:rate=25:duration=1", "-f",
                              "lavfi", "-i", "sine=duration=1", "-c:v", "mpeg4", "-c:a", "aac", "-shortest"});
    ASSERT_FALSE(clip.isEmpty());
    testsupport::TempDir dir(true);
    const QString home = dir.Path() + "home";
    const QString source = dir.File("clip.mp4");
    ASSERT_TRUE(QFile::copy(clip, source));
    testsupport::WriteFile(dir.File("clip.srt"), QByteArray("\0\1\2\3\4\5", 6));
    const QStringList args{"convert", source,     "--format",      "1003",   "--subtitles",
                           "keep",    "--output", dir.File("out"), "--home", home};
    const TCliResult refused = RunCli(args);
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_TRUE(refused.Err.contains("The subtitle file \"clip.srt\" is not text"))
        << refused.Err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.File("out/clip.mkv")));

    const TCliResult allowed = RunCli(args + QStringList{"--skip-broken-subtitles"});
    ASSERT_EQ(allowed.ExitCode, 0) << allowed.Err.toStdString();
    EXPECT_TRUE(allowed.Out.contains(
        "clip.mkv: Converted without subtitles: the subtitle file \"clip.srt\" is not text"))
        << allowed.Out.toStdString();
    EXPECT_EQ(testsupport::ProbeValue(dir.File("out/clip.mkv"), "stream=codec_type").replace('\n', ' '),
              "video audio");
    // Named on the command line, the file no longer stops the command either.
    const TCliResult named =
        RunCli({"convert", source, "--format", "1003", "--subtitle-file", dir.File("clip.srt"),
                "--skip-broken-subtitles", "--overwrite", "--output", dir.File("out"), "--home", home});
    EXPECT_EQ(named.ExitCode, 0) << named.Err.toStdString();
    EXPECT_TRUE(named.Out.contains("Converted without subtitles")) << named.Out.toStdString();
}

}  // namespace
