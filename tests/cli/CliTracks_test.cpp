/*
 * Checks how the converter lists and keeps audio and subtitle tracks. The info command must report
 * tracks and chapters. Convert must keep only the chosen tracks, and it must refuse impossible
 * choices with exit code 2 and a reason on standard error. A broken subtitle file fails the task
 * with exit 1 unless --skip-broken-subtitles turns that into a warning. A user format's burn-in
 * setting applies unless the command line overrides it, which BrightPixels checks by counting
 * light pixels in a frame of a black clip. Each test gives the converter its own settings folder
 * through --home.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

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
    // Each line must appear word for word in the info output; the two spaces after "Chapters:" are
    // part of the expected text.
    for (const char* line : {"Audio 1: mp2, eng, 1 channel, default", "Audio 2: mp2, fra",
                             "Subtitle 2: subrip, fra, text", "Chapters:  3"})
        EXPECT_TRUE(info.Out.contains(line)) << line << "\n" << info.Out.toStdString();

    // MKV (1003): French sound and French subtitles kept.
    const TCliResult kept =
        RunCli({"convert", film, "--format", "1003", "--audio-tracks", "fra", "--subtitles", "keep",
                "--subtitle-track", "2", "--output", dir.Path(), "--home", home});
    ASSERT_EQ(kept.ExitCode, 0) << kept.Err.toStdString();
    const QString output = dir.File("tracks_film.mkv");
    // Several audio streams would make the probe return more than one line, as the replace at the
    // codec check below shows, so equality with fra also checks that the French track is the only
    // one left.
    EXPECT_EQ(testsupport::ProbeValue(output, "stream_tags=language", "a"), "fra");
    EXPECT_EQ(testsupport::ProbeValue(output, "stream_tags=language", "s"), "fra");
}

TEST(CliTracks, ChoicesThatCannotWorkAreRefusedWithTheReason) {
    const QString film = testsupport::Film();
    ASSERT_FALSE(film.isEmpty());
    testsupport::TempDir dir;
    const QString home = dir.Path() + "home";
    // Six bytes starting with NUL make a file that fails the text check; none.srt is never
    // written, so it reaches the missing-file check.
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
    // Every bad choice must end with exit code 2, the refusal code, and its reason must appear on
    // standard error.
    for (const Case& c : cases) {
        const TCliResult r =
            RunCli(QStringList{"convert", film, "--output", dir.Path(), "--home", home} + c.Args);
        EXPECT_EQ(r.ExitCode, 2) << c.Error;
        EXPECT_TRUE(r.Err.contains(c.Error)) << r.Err.toStdString();
    }
    // Refusal comes before any work starts, so even the AVI case leaves no tracks_film.avi behind.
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
    // clip.srt sits beside clip.mp4, so --subtitles keep picks it up without it being named; its
    // bytes are not text.
    testsupport::WriteFile(dir.File("clip.srt"), QByteArray("\0\1\2\3\4\5", 6));
    const QStringList args{"convert", source,     "--format",      "1003",   "--subtitles",
                           "keep",    "--output", dir.File("out"), "--home", home};
    const TCliResult refused = RunCli(args);
    // Exit code 1, not 2: the arguments are valid and the task itself fails, leaving no output
    // file.
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_TRUE(refused.Err.contains("The subtitle file \"clip.srt\" is not text"))
        << refused.Err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.File("out/clip.mkv")));

    // The same arguments plus --skip-broken-subtitles turn the failure into a note on the task's
    // own output line.
    const TCliResult allowed = RunCli(args + QStringList{"--skip-broken-subtitles"});
    ASSERT_EQ(allowed.ExitCode, 0) << allowed.Err.toStdString();
    EXPECT_TRUE(allowed.Out.contains(
        "clip.mkv: Converted without subtitles: the subtitle file \"clip.srt\" is not text"))
        << allowed.Out.toStdString();
    // The probe gives one stream type per line; joined, they must read exactly video then audio,
    // so no subtitle stream got in.
    EXPECT_EQ(testsupport::ProbeValue(dir.File("out/clip.mkv"), "stream=codec_type").replace('\n', ' '),
              "video audio");
    // Named on the command line, the file no longer stops the command either.
    const TCliResult named =
        RunCli({"convert", source, "--format", "1003", "--subtitle-file", dir.File("clip.srt"),
                "--skip-broken-subtitles", "--overwrite", "--output", dir.File("out"), "--home", home});
    // out/clip.mkv already exists from the allowed run, which is why this command passes
    // --overwrite.
    EXPECT_EQ(named.ExitCode, 0) << named.Err.toStdString();
    EXPECT_TRUE(named.Out.contains("Converted without subtitles")) << named.Out.toStdString();
}

// Bright pixels of the first picture of file; -1 when it cannot be read.
int BrightPixels(const QString& file, const QString& png) {
    int code = -1;
    // The frame is taken at 0.5 s, inside the subtitle's 0 to 1 s cue, and -y replaces any PNG
    // left by an earlier call.
    testsupport::RunProgram("ffmpeg", {"-v", "error", "-y", "-ss", "0.5", "-i", file, "-frames:v", "1", png},
                            &code);
    const QImage image(png);
    if (code != 0 || image.isNull()) return -1;
    int bright = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) bright += qGray(image.pixel(x, y)) > 128;
    return bright;
}

TEST(CliTracks, UserFormatsSubtitleChoiceAppliesUnlessTheCommandSaysOtherwise) {
    const QString clip =
        testsupport::Fixture("cli_tracks_black.mp4",
                             {"-f", "lavfi", "-i", "color=black:size=160x120:rate=25:duration=1", "-f",
                              "lavfi", "-i", "sine=duration=1", "-c:v", "mpeg4", "-c:a", "aac", "-shortest"});
    ASSERT_FALSE(clip.isEmpty());
    testsupport::TempDir dir(true);
    const QString home = dir.File("home");
    ASSERT_TRUE(QDir().mkpath(home));
    // This user format, written into the --home folder, is chosen below by its Name, and its
    // EncParam sets Subtitles to Burn.
    testsupport::WriteFile(home + "/UserFormat.dat", R"(<?xml version="1.0"?>
<product>
	<FormatInfo ID="4001" Skip="False" FormatType="2" Format=".mp4" ICON="MP4" GroupID="6" Enabled="True">
		<Name>Phone with subtitles</Name>
		<description>Small MP4</description>
		<VideoEncoderList>h.264</VideoEncoderList>
		<ResolutionList>640x480</ResolutionList>
		<FrameRateList>25</FrameRateList>
		<VideoBitRateList>800</VideoBitRateList>
		<AudioEncoderlist>aac</AudioEncoderlist>
		<SampleRateList>44100</SampleRateList>
		<ChannelList>2</ChannelList>
		<AudioBitRateList>128</AudioBitRateList>
		<EncParam>
			<Interpolation>0</Interpolation>
			<ResizeStyle>0</ResizeStyle>
			<VideoEncoder>h.264</VideoEncoder>
			<Resolution>640x480</Resolution>
			<VideoBitrate>800</VideoBitrate>
			<FrameRate>25</FrameRate>
			<AudioEncoder>aac</AudioEncoder>
			<Channel>2</Channel>
			<SampleRate>44100</SampleRate>
			<AudioBitrate>128</AudioBitrate>
			<Norm>0</Norm>
			<Subtitles>Burn</Subtitles>
		</EncParam>
	</FormatInfo>
</product>
)");
    const QString source = dir.File("clip.mp4");
    ASSERT_TRUE(QFile::copy(clip, source));
    // One cue from 0 to 1 s, so the frame grabbed at 0.5 s falls inside it.
    testsupport::WriteFile(dir.File("clip.srt"), "1\n00:00:00,000 --> 00:00:01,000\nHELLO WORLD\n");
    struct Case {
        const char* Folder;
        QStringList Args;
        // Whether burnt-in text is expected in the grabbed frame.
        bool Drawn;
    } cases[] = {{"burned", {}, true}, {"none", {"--subtitles", "none"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Folder);
        const TCliResult r = RunCli(QStringList{"convert", source, "--format", "Phone with subtitles",
                                                "--output", dir.File(c.Folder), "--home", home} +
                                    c.Args);
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString() << r.Out.toStdString();
        const int bright =
            BrightPixels(dir.File(QString(c.Folder) + "/clip.mp4"), dir.File(QString(c.Folder) + ".png"));
        // More than 50 bright pixels means the text was drawn; exactly 0 means --subtitles none
        // overrode the format's Burn. A -1 from an unreadable frame fails both checks.
        if (c.Drawn)
            EXPECT_GT(bright, 50);
        else
            EXPECT_EQ(bright, 0);
    }
}

}  // namespace
