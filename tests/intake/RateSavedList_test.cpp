#include <gtest/gtest.h>

#include "intake/FileOptionJson.h"

namespace {

// A saved list of the versions before rate control converts by bit rate; one saved now keeps the
// user's choice and every field those versions read.
TEST(RateSavedList, EntriesLoadBothWays) {
    TFileOption old;
    old.Reset(true);
    old.FileName = "/media/talk.mp4";
    old.VideoBitRate = 900;
    QJsonObject before = FileOptionToJson(old);
    for (const char* key :
         {"VideoRateMode", "VideoQuality", "TargetSizeMB", "TwoPass", "AudioRateMode", "AudioQuality"})
        before.remove(key);
    const TFileOption loaded = FileOptionFromJson(before);
    EXPECT_EQ(loaded.VideoRateMode, kRateByBitRate);
    EXPECT_EQ(loaded.VideoBitRate, 900);

    TFileOption now = loaded;
    now.VideoRateMode = kRateByTargetSize;
    now.TargetSizeMB = 25;
    now.TwoPass = true;
    now.AudioRateMode = kRateByQuality;
    now.AudioQuality = 30;
    const QJsonObject after = FileOptionToJson(now);
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    const TFileOption back = FileOptionFromJson(after);
    EXPECT_EQ(back.VideoRateMode, kRateByTargetSize);
    EXPECT_EQ(back.TargetSizeMB, 25);
    EXPECT_TRUE(back.TwoPass);
    EXPECT_EQ(back.AudioRateMode, kRateByQuality);
    EXPECT_EQ(back.AudioQuality, 30);
}

}  // namespace
