/*
 * Tests ProbeEntry, which opens a file with a decoder, fills the entry's source facts, a 60x50
 * thumbnail and an optional description, and closes the decoder again, and AddFileEntry, which
 * probes a file and adds it to the list with current options, a unique name and the selection.
 * Clips are generated once through testsupport::Fixture from lavfi sources, or come from the
 * rotated-clip and film fixtures. Files that are no media, no regular file or missing are refused
 * with a reason, and nothing is added.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "FileListTesting.h"
#include "engine/core/FFLoader.h"
#include "jobs/filelist/EntryProbe.h"
#include "playback/decoder/FFDecoder.h"
#include "support/TestSupport.h"
#include "support/TrackFixtures.h"
#include "support/TurnedClips.h"

namespace {

// 6 s of red 160x120 pictures that turn blue at 2 s, with a tone, in Matroska (whose streams
// carry no bit rate).
QString RedThenBlue(int seconds) {
    // The length is part of the fixture name, so 3 s and 6 s clips are separate files; drawbox
    // fills the picture blue from t >= 2.
    return testsupport::Fixture(
        QString("filelist_redblue_%1s.mkv").arg(seconds),
        {"-f", "lavfi", "-i", QString("color=c=red:size=160x120:rate=25:duration=%1").arg(seconds), "-f",
         "lavfi", "-i", QString("sine=frequency=440:sample_rate=22050:duration=%1").arg(seconds), "-vf",
         "drawbox=color=blue:t=fill:enable='gte(t,2)'", "-c:v", "mpeg4", "-q:v", "3", "-c:a", "pcm_s16le",
         "-shortest"});
}

// Two seconds of a sine tone in WAV, with no video stream.
QString Tone() {
    return testsupport::Fixture("filelist_tone.wav",
                                {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=2"});
}

class FileListProbe : public ::testing::Test, public FileListFixture {
protected:
    void SetUp() override {
        // Libraries load before each test; a failure ends the test with the loader's last error.
        ASSERT_TRUE(TFFLoader::Instance().LoadLibraries(AllLibraries))
            << TFFLoader::Instance().LastLoadError();
    }

    // The colour in the middle of the thumbnail.
    static QColor Centre(const TFileOption& e) { return e.Thumbnail.pixelColor(30, 25); }
    // Loose thresholds allow for the colour drift of mpeg4 at -q:v 3.
    static bool IsBlue(const QColor& c) { return c.blue() > 150 && c.red() < 80; }
    static bool IsRed(const QColor& c) { return c.red() > 150 && c.blue() < 80; }

    TFFDecoder Decoder;
};

TEST_F(FileListProbe, VideoFile_FillsSourceFactsAndTakesThePictureAtTwoSeconds) {
    const QString path = RedThenBlue(6);
    TFileOption e;
    QString description, error;
    ASSERT_TRUE(ProbeEntry(Decoder, path, e, &description, &error)) << error.toStdString();
    // The probe closes the decoder before returning.
    EXPECT_FALSE(Decoder.IsOpen());
    EXPECT_EQ(e.FileName, path);
    EXPECT_EQ(e.InputFormat, "");
    EXPECT_EQ(e.StartTime, kNoTime);
    // The length is only checked to within 0.1 s of 6 s.
    EXPECT_NEAR(double(e.Duration), 6e6, 1e5);
    EXPECT_EQ(e.SourceResolution, "160x120");
    EXPECT_EQ(e.SourceFrameRate, "25.000000");
    EXPECT_EQ(e.SourceVideoBitRate, 900);  // the stream does not tell its rate
    EXPECT_FALSE(e.IsAudioOnly);
    EXPECT_EQ(e.FormatID, -1);  // current settings are the list's business
    EXPECT_EQ(e.Thumbnail.size(), QSize(60, 50));
    // The picture is taken at 2 s, when the box has turned blue.
    EXPECT_TRUE(IsBlue(Centre(e))) << Centre(e).name().toStdString();
    // Fitted with black bands above and below (160x120 into 60x50 leaves 45 rows).
    EXPECT_EQ(e.Thumbnail.pixelColor(30, 1), QColor(Qt::black));
    EXPECT_TRUE(description.contains("Video Encoder: [mpeg4"));
    EXPECT_TRUE(description.contains("Audio Encoder: [pcm_s16le"));
}

TEST_F(FileListProbe, ShortVideo_TakesTheFirstPicture) {
    TFileOption e;
    ASSERT_TRUE(ProbeEntry(Decoder, RedThenBlue(3), e));
    // In a 3 s clip the thumbnail shows the first picture, which is still red.
    EXPECT_TRUE(IsRed(Centre(e))) << Centre(e).name().toStdString();
}

TEST_F(FileListProbe, PictureOfOneEntry_LeavesTheOthersBlack) {
    // Entries start with one shared black thumbnail; drawing one must not draw on the others.
    TFileOption waiting, probed;
    waiting.Reset(true);
    ASSERT_TRUE(ProbeEntry(Decoder, RedThenBlue(3), probed));
    EXPECT_TRUE(IsRed(Centre(probed)));
    EXPECT_EQ(Centre(waiting), QColor(Qt::black));
    // NewThumbnail staying black shows the shared image itself was not drawn on.
    EXPECT_EQ(NewThumbnail().pixelColor(30, 25), QColor(Qt::black));
}

TEST_F(FileListProbe, AudioFile_IsAudioOnlyWithTheMusicPicture) {
    TFileOption e;
    ASSERT_TRUE(ProbeEntry(Decoder, Tone(), e));
    EXPECT_TRUE(e.IsAudioOnly);
    // Without video the resolution reads "0x0" and the bit rate -1.
    EXPECT_EQ(e.SourceResolution, "0x0");
    EXPECT_EQ(e.SourceVideoBitRate, -1);
    EXPECT_EQ(e.Thumbnail, DefaultMusicPicture());
    EXPECT_NE(e.Thumbnail, NewThumbnail());

    QImage skin(120, 100, QImage::Format_RGB32);
    skin.fill(Qt::green);
    // A given skin replaces the default music picture, scaled from 120x100 to 60x50.
    ASSERT_TRUE(ProbeEntry(Decoder, Tone(), e, nullptr, nullptr, skin));
    EXPECT_EQ(e.Thumbnail.size(), QSize(60, 50));
    EXPECT_EQ(e.Thumbnail.pixelColor(5, 5), QColor(Qt::green));
}

TEST_F(FileListProbe, UnusableFiles_AreRefusedWithAReason) {
    testsupport::TempDir dir;
    QFile text(dir.File("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // Text repeated 200 times, so the file is large enough to be probed as content.
    text.write(QByteArray("Shopping list\r\nmilk\r\nbread\r\n").repeated(200));
    text.close();
    QFile junk(dir.File("junk.avi"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, '\x01'));
    junk.close();

    {
        // The libraries open a text file as ANSI art; that is no media either.
        TFileOption e;
        QString error;
        EXPECT_FALSE(ProbeEntry(Decoder, dir.File("notes.txt"), e, nullptr, &error));
        EXPECT_TRUE(error.contains("ANSI art")) << error.toStdString();
    }
    // A pipe would block the probe until something writes to it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.File("pipe.mp4")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkdir(dir.File("folder.mp4")));
    for (const QString& path : {dir.File("pipe.mp4"), dir.File("folder.mp4")}) {
        TFileOption e;
        QString error;
        EXPECT_FALSE(ProbeEntry(Decoder, path, e, nullptr, &error)) << path.toStdString();
        EXPECT_TRUE(error.contains("not a regular file")) << error.toStdString();
    }
    for (const QString& path : {dir.File("missing.mp4"), dir.File("notes.txt"), dir.File("junk.avi")}) {
        TFileOption e;
        QString error;
        EXPECT_FALSE(ProbeEntry(Decoder, path, e, nullptr, &error)) << path.toStdString();
        EXPECT_FALSE(error.isEmpty()) << path.toStdString();
        EXPECT_FALSE(Decoder.IsOpen());
        // AddFileEntry gives an invalid index for each refused file, and the list stays empty.
        EXPECT_FALSE(AddFileEntry(List, Decoder, path).isValid());
    }
    EXPECT_EQ(List.rowCount(), 0);
}

TEST_F(FileListProbe, AddFileEntry_AppliesCurrentOptionsNamesAndSelects) {
    testsupport::TempDir dir(true);
    const QString copy = dir.File("clip ü.mkv");
    ASSERT_TRUE(QFile::copy(RedThenBlue(3), copy));
    List.SetOutputPath(dir.Path());
    const QModelIndex first = AddFileEntry(List, Decoder, copy);
    QString description;
    const QModelIndex second = AddFileEntry(List, Decoder, copy, &description);
    ASSERT_TRUE(first.isValid());
    ASSERT_TRUE(second.isValid());
    EXPECT_FALSE(description.isEmpty());
    // The output folder from dir.Path() already ends in a delimiter; the second add of the same
    // file gets "(1)".
    EXPECT_EQ(Out(first), dir.Path() + "clip ü.mp4");
    EXPECT_EQ(Out(second), dir.Path() + "clip ü(1).mp4");
    EXPECT_EQ(List.Entry(second).FormatID, 1001);
    // The added entry holds the source's 160x120 size and a video rate of 900.
    EXPECT_EQ(List.Entry(second).Resolution, "160x120");
    EXPECT_EQ(List.Entry(second).VideoBitRate, 900);
    EXPECT_TRUE(List.IsChecked(second));
    // Each add moves the selection and focus to the newest row.
    EXPECT_FALSE(List.IsSelected(first));
    EXPECT_TRUE(List.IsSelected(second));
    EXPECT_EQ(List.Focused(), second);
}

}  // namespace

namespace {

TEST_F(FileListProbe, TurnedClips_ShowUprightInTheThumbnailAndTheListedSize) {
    const struct {
        int Rotation;
        const char* Stored;
    } cases[] = {{0, "96x160"}, {90, "160x96"}, {180, "96x160"}, {270, "160x96"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Rotation);
        const QString path = testsupport::TurnedClip(c.Rotation);
        ASSERT_FALSE(path.isEmpty());
        const QModelIndex row = AddFileEntry(List, Decoder, path);
        ASSERT_TRUE(row.isValid());
        const TFileOption& e = List.Entry(row);
        // Conversions size the stored picture, then turn it.
        EXPECT_EQ(e.SourceResolution, c.Stored);
        EXPECT_EQ(e.SourceRotation, c.Rotation);
        // The listed resolution is always the upright 96x160.
        EXPECT_EQ(List.data(row, TFileListModel::ResolutionTextRole).toString(), "96x160");
        // 96x160 fitted into 60x50 is the middle 30 columns.
        const QImage fitted = e.Thumbnail.copy(15, 0, 30, 50);
        QString why;
        EXPECT_TRUE(testsupport::RedBlockTopLeft(fitted, &why)) << why.toStdString();
        EXPECT_EQ(e.Thumbnail.pixelColor(5, 25), QColor(Qt::black));
    }
}

TEST_F(FileListProbe, TrackCounts_IncludeSubtitleFilesBesideAndShowInTheHint) {
    const QString film = testsupport::Film();
    ASSERT_FALSE(film.isEmpty());
    testsupport::TempDir dir(true);
    const QString source = dir.File("film.mkv");
    ASSERT_TRUE(QFile::copy(film, source));
    testsupport::WriteFile(dir.File("film.spa.srt"), "1\n00:00:00,000 --> 00:00:01,000\nHola\n");
    TFileOption e;
    ASSERT_TRUE(ProbeEntry(Decoder, source, e));
    EXPECT_EQ(e.SourceAudioTracks, 2);
    // The three subtitle tracks include the .srt file beside the copy.
    EXPECT_EQ(e.SourceSubtitleTracks, 3);
    FileListFixture list;
    list.List.AddEntry(e);
    // The hint's last line gives the audio and subtitle track counts.
    EXPECT_EQ(list.List.data(list.Top(0), Qt::ToolTipRole).toString().section('\n', -1),
              "2 audio, 3 subtitles");
}

}  // namespace
