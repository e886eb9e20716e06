/*
 * Checks the add-files dialog's filter string, the video and audio extension tests and the choice
 * of starting folder, all as pure functions with no dialog shown. The filter is taken apart with
 * regular expressions and its entries checked for shape, letter case and count. The folder choice
 * runs on real folders made in a temporary directory.
 */
#include "intake/AddFilter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

#include "support/TestSupport.h"

TEST(AddFilter, EveryEntryNamesEachPatternInBothCases) {
    const QStringList entries = AddFilesDialogFilter().split(";;");
    // Entries are split on ";;"; 44 entries in all, the combined list first and "All Files" last.
    ASSERT_EQ(entries.size(), 44);
    EXPECT_TRUE(entries.first().startsWith("All Support Format ("));
    EXPECT_TRUE(entries.last().startsWith("All Files"));
    // The label may hold its own parentheses, as "AVI Video File(*.avi)" does, so only the final
    // parenthesised group, free of parentheses inside, is read as the pattern list.
    const QRegularExpression shape(R"(^(.*) \(([^()]*)\)$)");
    for (const QString& entry : entries) {
        const auto match = shape.match(entry);
        ASSERT_TRUE(match.hasMatch()) << entry.toStdString();
        const QStringList patterns = match.captured(2).split(' ');
        // Each pattern must appear in both its lower and upper case form within the same entry.
        for (const QString& p : patterns) {
            EXPECT_TRUE(patterns.contains(p.toLower())) << entry.toStdString();
            EXPECT_TRUE(patterns.contains(p.toUpper())) << entry.toStdString();
        }
    }
    const QStringList all = QRegularExpression(R"(\(([^()]*)\)$)").match(entries[0]).captured(1).split(' ');
    // Both letter cases of each listed extension are kept, duplicates included, so the combined
    // list holds twice the 36 + 20 listed extensions: 112 patterns.
    EXPECT_EQ(all.size(), (36 + 20) * 2);  // ".m4a" twice in the audio list, ".mp4" in both lists
    EXPECT_TRUE(entries.contains("AVI Video File(*.avi) (*.avi *.AVI)"));
    EXPECT_TRUE(
        entries.contains("MPEG Audio files(*.mp3;*.m4a;*.mp2;*.mp4) (*.mp3 *.MP3 *.m4a *.M4A *.mp2 *.MP2 "
                         "*.mp4 *.MP4)"));
}

TEST(AddFilter, VideoExtensionsMatchInAnyLetterCase) {
    const struct {
        const char* name;
        bool video;
    } cases[] = {{"movie.MKV", true}, {"movie.mkv", true},     {"a.b.Mp4", true},
                 {"clip.webm", true}, {"song.mp3", false},     {"tone.wav", false},
                 {"noext", false},    {"dir.mkv/file", false}, {".mkv", true}};
    // Only the last path part counts: "dir.mkv/file" has no extension, while ".mkv" alone counts
    // as video.
    for (const auto& c : cases) EXPECT_EQ(HasVideoExtension(c.name), c.video) << c.name;
}

TEST(AddFilter, AudioExtensionsMatchInAnyLetterCase) {
    const struct {
        const char* name;
        bool audio;
    } cases[] = {
        {"song.MP3", true}, {"tone.wav", true}, {"a.Flac", true}, {"movie.mkv", false}, {"mp3", false}};
    for (const auto& c : cases) EXPECT_EQ(HasAudioExtension(c.name), c.audio) << c.name;
}

TEST(AddFilter, StartFolderIsTheRememberedOneWhileItExistsElseTheFirstFallbackThatDoes) {
    testsupport::TempDir dir(true);
    const QString last = dir.File("last/");
    const QString videos = dir.File("Videos");
    const QString home = dir.File("home");
    // The remembered and fallback folders are created; "gone", "NoVideos" and "last" without its
    // slash are never made as such.
    for (const QString& folder : {last, videos, home}) ASSERT_TRUE(QDir().mkpath(folder));
    const QString gone = dir.File("gone/");
    const struct {
        const char* Name;
        QString Remembered;
        QStringList Fallbacks;
        QString Expected;
    } cases[] = {
        {"remembered folder", last, {videos, home}, last},
        {"remembered folder gone", gone, {videos, home}, videos},
        {"nothing remembered", QString(), {videos, home}, videos},
        {"no Videos folder", QString(), {dir.File("NoVideos"), home}, home},
        {"a remembered file is no folder", dir.File("last"), {home}, dir.File("last")},
        {"nothing exists", gone, {QString(), gone}, QString()},
    };
    // In the last case every candidate is empty or missing, so the result is an empty string.
    for (const auto& c : cases) EXPECT_EQ(AddStartFolder(c.Remembered, c.Fallbacks), c.Expected) << c.Name;
}
