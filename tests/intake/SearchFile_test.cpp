/*
 * Tests TSearchFileThread, which walks the given paths on its own thread and collects video files,
 * and its static Search. Folders are searched by extension with case ignored. Hidden entries and
 * links to folders are not entered, and audio files are left out and counted unless asked for. A
 * path that is not a folder is passed on. A flag already cancelled gives an empty result.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "intake/SearchFileThread.h"
#include "support/TestSupport.h"

namespace {

// Opening for writing creates the empty file; the parent folders are made first.
void Touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

}  // namespace

TEST(SearchFile, TakesVideoFilesBelowFoldersSkippingHiddenAudioAndLinkedFolders) {
    testsupport::TempDir dir(true);
    const QString root = dir.File("tree");
    Touch(root + "/sub/movie.MKV");
    Touch(root + "/.hidden.mp4");
    Touch(root + "/.hidden/inside.mp4");
    Touch(root + "/song.mp3");
    Touch(root + "/noext");
    // A loop back to the top and a link to a folder elsewhere: neither is entered.
    ASSERT_TRUE(QFile::link(root, root + "/sub/loop"));
    Touch(dir.File("elsewhere/other.avi"));
    ASSERT_TRUE(QFile::link(dir.File("elsewhere"), root + "/linked"));

    std::atomic<bool> cancelled{false};
    TSearchFileThread thread({root, dir.File("plain.txt")}, cancelled);
    thread.start();
    ASSERT_TRUE(thread.wait(20000));
    // A path that is no folder is handed on as it is.
    EXPECT_EQ(thread.Found(), QStringList({root + "/sub/movie.MKV", dir.File("plain.txt")}));
}

TEST(SearchFile, AudioFilesAreLeftOutAndCountedUnlessAskedFor) {
    testsupport::TempDir dir(true);
    const QString root = dir.File("mixed");
    Touch(root + "/film.mp4");
    Touch(root + "/a/song.MP3");
    Touch(root + "/a/tone.wav");
    Touch(root + "/.hidden.flac");
    Touch(root + "/notes.txt");
    const struct {
        bool IncludeAudio;
        int Found;
        int Skipped;
    } cases[] = {{false, 1, 2}, {true, 3, 0}};
    for (const auto& c : cases) {
        std::atomic<bool> cancelled{false};
        TSearchFileThread thread({root}, cancelled, c.IncludeAudio);
        thread.start();
        ASSERT_TRUE(thread.wait(20000));
        EXPECT_EQ(thread.Found().size(), c.Found) << c.IncludeAudio;
        EXPECT_EQ(thread.SkippedAudio(), c.Skipped) << c.IncludeAudio;
    }
}

TEST(SearchFile, StopsWhenCancelled) {
    testsupport::TempDir dir;
    Touch(dir.File("a/clip.mp4"));
    std::atomic<bool> cancelled{true};
    // With the flag already set, not even the plain path b.mp4 is returned.
    EXPECT_TRUE(TSearchFileThread::Search({dir.File("a"), dir.File("b.mp4")}, cancelled).isEmpty());
}
