/*
 * Checks the codec lookup used by jobs. The video and audio tables must keep a fixed row order,
 * since rows are compared by index. MapVideoCodec must turn a display name into an encoder name
 * and report a target and norm through its two out parameters. MapAudioCodec must map names to
 * encoders, with unknown and empty names giving an empty result.
 */
#include "jobs/CodecMap.h"

#include <gtest/gtest.h>

#include <string>

TEST(CodecMap, VideoTablesKeepTheirRowsInOrder) {
    const char* expected[][2] = {{"msmpegv2", "msmpeg4v2"}, {"msmpegv3", "msmpeg4"},  {"WMV1", "wmv1"},
                                 {"WMV2", "wmv2"},          {"h.264", "libx264"},     {"Xvid", "mpeg4"},
                                 {"Divx", "mpeg4"},         {"vp8", "libvpx"},        {"dvvideo", "dvvideo"},
                                 {"MPEG-1", "mpeg1video"},  {"MPEG-2", "mpeg2video"}, {"RealVideo", "rv20"},
                                 {"MPEG-4", "mpeg4"},       {"flv", "flv"},           {"MJPEG", "mjpeg"},
                                 {"h.263", "h263"},         {"h.265", "libx265"},     {"vp9", "libvpx-vp9"},
                                 {"AV1", "libsvtav1"},      {"Theora", "libtheora"}};
    // Each row pairs a shown name with an engine name, and several rows may share one engine
    // (Xvid, Divx and MPEG-4 all give mpeg4). A reordering therefore fails on the index even when
    // every pair is still present.
    const auto table = VideoCodecTable();
    // The size is asserted first, so the index loop never reads past either array.
    ASSERT_EQ(table.size(), std::size(expected));
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_STREQ(table[i].DisplayName, expected[i][0]);
        EXPECT_STREQ(table[i].EngineName, expected[i][1]);
    }
    const auto audio = AudioCodecTable();
    // Only the last three audio rows are named; the count of 12 fixes their positions at 9 to 11.
    ASSERT_EQ(audio.size(), 12u);
    EXPECT_STREQ(audio[9].DisplayName, "AMR_NB");
    EXPECT_STREQ(audio[10].DisplayName, "Opus");
    EXPECT_STREQ(audio[11].DisplayName, "ALAC");
}

// Codec names match without regard to case ("H.264", "xvid", "av1"), but the PAL and NTSC tests do
// not. "DVVIDEO PAL" shows that the dvvideo test is case-sensitive too, so that name gets the
// MPEG-2 result with norm 1.
TEST(CodecMap, VideoNamesMapWithNormsAndTargets) {
    const struct {
        const char* name;
        const char* encoder;
        int target, norm;
    } cases[] = {
        {"h.264", "libx264", 0, 0},
        {"H.264", "libx264", 0, 0},
        {"xvid", "mpeg4", 0, 0},
        {"MPEG-2 PAL", "mpeg2video", 3, 1},
        {"DVD PAL", "mpeg2video", 3, 1},
        {"dvvideo NTSC", "dvvideo", 4, 2},
        {"dvvideo PAL", "dvvideo", 4, 1},
        {"MPEG-2 NTSC", "mpeg2video", 3, 2},
        {"pal", "", 0, 0},  // the norm tests are case-sensitive
        {"DVVIDEO PAL", "mpeg2video", 3, 1},
        {"nothing", "", 0, 0},
        {"vp9", "libvpx-vp9", 0, 0},
        {"av1", "libsvtav1", 0, 0},
    };
    for (const auto& c : cases) {
        // Both outputs start at 0 on every pass, so an expected 0 holds whether MapVideoCodec
        // writes them or leaves them alone.
        int target = 0, norm = 0;
        EXPECT_EQ(MapVideoCodec(c.name, target, norm), c.encoder) << c.name;
        EXPECT_EQ(target, c.target) << c.name;
        EXPECT_EQ(norm, c.norm) << c.name;
    }
}

TEST(CodecMap, AudioNamesMapAndAacFallsBackToTheNativeEncoder) {
    const struct {
        const char* name;
        const char* encoder;
    } cases[] = {{"aac", "aac"},          {"AAC", "aac"},
                 {"mp3", "libmp3lame"},   {"WMA8", "wmav2"},
                 {"wma7", "wmav1"},       {"pcm", "pcm_s16le"},
                 {"vorbis", "libvorbis"}, {"Opus", "libopus"},
                 {"alac", "alac"},        {"AMR_NB", "libopencore_amrnb"},
                 {"unknown", ""},         {"", ""}};
    // "aac" and "AAC" both give the native "aac" encoder, and unknown and empty names both give an
    // empty string.
    for (const auto& c : cases) EXPECT_EQ(MapAudioCodec(c.name), c.encoder) << c.name;
}
