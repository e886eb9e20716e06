/*
 * Checks that the track choices of an entry (audio tracks, subtitle mode, track and file, source
 * track counts) survive a trip through FileOptionToJson and FileOptionFromJson. It also checks
 * that an object lacking those keys, or holding a mistyped SubtitleMode, loads with defaults.
 * Last, it checks that every other key is written the same whatever the track choices are.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include "intake/FileOptionJson.h"

namespace {

const char* const kTrackKeys[] = {"AudioTracks",  "SubtitleMode",      "SubtitleTrack",
                                  "SubtitleFile", "SourceAudioTracks", "SourceSubtitleTracks"};

// The accented names check that paths keep non-ASCII characters through the JSON object.
TFileOption Chosen() {
    TFileOption e;
    e.Reset(false);
    e.FileName = "/films/Amélie.mkv";
    e.OutputFileName = "/out/Amélie.mp4";
    e.AudioTracks = "fra,2";
    e.SubtitleMode = 2;
    e.SubtitleTrack = "eng";
    e.SubtitleFile = "/films/Amélie.en.srt";
    e.SourceAudioTracks = 2;
    e.SourceSubtitleTracks = 3;
    return e;
}

TEST(FileOptionJsonTracks, ChoicesComeBackAndOldListsLoadWithTheDefaults) {
    const QJsonObject object = FileOptionToJson(Chosen());
    const TFileOption back = FileOptionFromJson(object);
    EXPECT_EQ(back.AudioTracks, "fra,2");
    EXPECT_EQ(back.SubtitleMode, 2);
    EXPECT_EQ(back.SubtitleTrack, "eng");
    EXPECT_EQ(back.SubtitleFile, "/films/Amélie.en.srt");
    EXPECT_EQ(back.SourceAudioTracks, 2);
    EXPECT_EQ(back.SourceSubtitleTracks, 3);

    // A list of the version before: no track keys, and a mistyped value, keep today's output.
    QJsonObject old = object;
    for (const char* key : kTrackKeys) old.remove(key);
    // "burn" is a string where an integer mode is read, so the loader has to fall back to 0 for
    // that field and still load the rest of the entry.
    old.insert("SubtitleMode", "burn");
    const TFileOption plain = FileOptionFromJson(old);
    EXPECT_EQ(plain.FileName, "/films/Amélie.mkv");
    EXPECT_TRUE(plain.AudioTracks.isEmpty());
    EXPECT_EQ(plain.SubtitleMode, 0);
    EXPECT_TRUE(plain.SubtitleFile.isEmpty());
    EXPECT_EQ(plain.SourceAudioTracks, -1);

    // The earlier version reads only its own keys: they are written as before, whatever the
    // track choices are.
    TFileOption same = Chosen();
    same.AudioTracks.clear();
    same.SubtitleMode = 0;
    same.SubtitleTrack.clear();
    same.SubtitleFile.clear();
    QJsonObject withoutChoices = FileOptionToJson(same);
    for (const char* key : kTrackKeys) withoutChoices.remove(key);
    // old still holds the "burn" inserted above, so it is removed here to leave only non-track
    // keys; comparing whole objects then proves every remaining key matches, although same keeps
    // its source track counts.
    old.remove("SubtitleMode");
    EXPECT_EQ(withoutChoices, old);
}

}  // namespace
