// The advanced settings' readers and checks, without the window.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "dialogs/formats/AdvancedValues.h"
#include "dialogs/formats/UserFormat.h"
#include "profiles/FileOption.h"
#include "profiles/FormatInfo.h"

// ReadBitRate reads digits from the start and stops at the first other character; "128.5" gives
// 128 and "kbps" gives 0.
TEST(AdvancedReaders, ReadBitRateTakesTheLeadingDigits) {
    const struct {
        const char* text;
        int kbps;
    } cases[] = {
        {"512 kbps", 512}, {"800", 800},       {"128.5", 128}, {"kbps", 0},
        {"", 0},           {" 64", 0},          // a blank first: no leading digit
        {"0", 0},          {"99999999999", 0},  // does not fit: unreadable, not a wrapped number
    };
    // The case text is streamed with each failure so the failing input is named.
    for (const auto& c : cases) EXPECT_EQ(ReadBitRate(c.text), c.kbps) << c.text;
}

// A rate is valid only from 12 to 30; text after the number is dropped, as "25 fps" and "12x"
// show.
TEST(AdvancedReaders, ReadFrameRateAcceptsTwelveToThirty) {
    const struct {
        const char* text;
        const char* rate;  // empty = invalid
    } cases[] = {
        {"25 fps", "25"}, {"29.97 fps", "29.97"}, {"12", "12"},          {"30", "30"},  {"23.976", "23.976"},
        {"25.", "25"},    {"25..5", "25"},        {"11.99", ""},         {"30.5", ""},  {"31", ""},
        {"9", ""},        {"8 fps", ""},          {"2.5", ""},           {"1", ""},     {"", ""},
        {"60 fps", ""},   {"25.9.1", ""},         {"Keep original", ""}, {"12x", "12"},
    };
    // Example: "11.99" and "30.5" fall just outside the range, "2.5" and "9" below it, "60 fps"
    // above it; an empty result means invalid.
    for (const auto& c : cases) EXPECT_EQ(ReadFrameRate(c.text), QString(c.rate)) << c.text;
}

// Width and height must each be a multiple of four within limits: "1924x480" fails though 1924 is
// 4×481, because it is wider than 1920; "80x80" passes while "64x64" fails. Only digits, one x and
// digits are allowed, with no sign, blank or decimal point.
TEST(AdvancedReaders, ValidResolutionNeedsMultiplesOfFourInRange) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"720x480", true},   {"722x480", false},   {"1920x1080", true},  {"1920x1290", false},
        {"64x64", false},    {"640*480", false},   {"80x80", true},      {"1920x1280", true},
        {"1924x480", false}, {"640x480x2", false}, {"x480", false},      {"640x", false},
        {" 640x480", false}, {"-640x480", false},  {"640.0x480", false}, {"Keep original", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ValidResolution(c.text), c.valid) << c.text;
}

namespace {

// Texts that pass every check, so each case changes only the box it tests.
TAdvancedTexts GoodTexts() {
    TAdvancedTexts t;
    t.VideoEncoder = "h.264";
    t.Resolution = "640x480";
    t.VideoBitRate = "800 kbps";
    t.FrameRate = "25 fps";
    t.AudioEncoder = "aac";
    t.Channel = "2 Channels Stereo";
    t.SampleRate = "44100 Hz";
    t.AudioBitRate = "128 kbps";
    return t;
}

}  // namespace

// FirstInvalidBox returns abCount with an empty message when every box passes, otherwise the first
// failing box with its message.
TEST(AdvancedChecks, FirstInvalidBoxNamesTheBoxAndItsMessage) {
    const struct {
        const char* name;
        std::function<void(TAdvancedTexts&)> change;
        bool video;
        TAdvancedBox box;
        QString message;
    } cases[] = {
        {"all good", [](TAdvancedTexts&) {}, true, abCount, ""},
        {"resolution", [](TAdvancedTexts& t) { t.Resolution = "722x480"; }, true, abResolution,
         kResolutionMessage},
        {"frame rate", [](TAdvancedTexts& t) { t.FrameRate = "31"; }, true, abFrameRate, kFrameRateMessage},
        {"video bit rate", [](TAdvancedTexts& t) { t.VideoBitRate = "abc"; }, true, abVideoBitRate,
         kVideoBitRateMessage},
        {"audio bit rate", [](TAdvancedTexts& t) { t.AudioBitRate = "0"; }, true, abAudioBitRate,
         kAudioBitRateMessage},
        {"first of several",
         [](TAdvancedTexts& t) {
             // Frame rate comes before audio bit rate, so only the frame rate is reported though
             // both fail.
             t.FrameRate = "9";
             t.AudioBitRate = "";
         },
         true, abFrameRate, kFrameRateMessage},
        {"keep original everywhere",
         [](TAdvancedTexts& t) {
             // Keep original passes in every box that offers it.
             t.Resolution = t.FrameRate = t.VideoBitRate = t.AudioBitRate = kKeepOriginal;
         },
         true, abCount, ""},
        {"video skipped without video",
         [](TAdvancedTexts& t) { t.Resolution = t.FrameRate = t.VideoBitRate = ""; }, false, abCount, ""},
        {"listed items beyond the typing ranges",
         [](TAdvancedTexts& t) {
             t.Resolution = "3840x2160";
             t.FrameRate = "60 fps";
             // Items listed for a box are accepted as they stand, even outside the typing ranges.
             t.ResolutionItems = QStringList{"Keep original", "3840x2160"};
             t.FrameRateItems = QStringList{"25 fps", "60 fps"};
         },
         true, abCount, ""},
    };
    for (const auto& c : cases) {
        TAdvancedTexts texts = GoodTexts();
        c.change(texts);
        QString message;
        // The video flag off skips the video boxes, so their blank texts raise no message.
        EXPECT_EQ(FirstInvalidBox(texts, c.video, &message), c.box) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
}

TEST(AdvancedChecks, ReadAdvancedTextsFillsTheOutputSettings) {
    TFormatInfo format;
    format.ID = 1001;
    format.Format = ".mp4";
    format.Name = "MP4 (H.264)";
    format.VideoEncoder = "h.264";
    TZorbinOutPutOptions o;
    TAdvancedTexts texts = GoodTexts();
    // Encoder text is trimmed before it is stored.
    texts.VideoEncoder = " h.264 ";
    ReadAdvancedTexts(texts, format, o);
    EXPECT_EQ(o.FormatID, 1001);
    EXPECT_EQ(o.FileExt, ".mp4");
    EXPECT_EQ(o.FormatName, "MP4 (H.264)");
    EXPECT_EQ(o.VideoCodec, "h.264");
    EXPECT_EQ(o.Resolution, "640x480");
    EXPECT_EQ(o.FrameRate, "25");
    EXPECT_EQ(o.VideoBitRate, 800);
    EXPECT_EQ(o.AudioCodec, "aac");
    EXPECT_EQ(o.Channels, 2);
    EXPECT_EQ(o.SampleRate, 44100);
    EXPECT_EQ(o.AudioBitRate, 128);

    // Keep original becomes -1 for both bit rates but stays as text for the frame rate.
    texts.VideoBitRate = texts.AudioBitRate = texts.FrameRate = kKeepOriginal;
    ReadAdvancedTexts(texts, format, o);
    EXPECT_EQ(o.VideoBitRate, -1);
    EXPECT_EQ(o.AudioBitRate, -1);  // shown again as "Keep original", not "0 kbps"
    EXPECT_EQ(o.FrameRate, kKeepOriginal);

    texts.FrameRate = "59.94 fps";  // a listed item outside the typing range keeps its number
    ReadAdvancedTexts(texts, format, o);
    EXPECT_EQ(o.FrameRate, "59.94");
}

// The copy choice is offered in every encoder list; picked, it keeps an encoder of the format for
// when the copy is refused.
TEST(AdvancedChecks, CopyChoiceIsOfferedAndKeepsAnEncoder) {
    TFormatInfo format;
    format.ID = 1001;
    format.Format = ".mp4";
    format.VideoEncoderList = "h.264,MPEG-4";
    format.VideoEncoder = "h.264";
    format.AudioEncoderlist = "aac,mp3";
    format.AudioEncoder = "aac";
    TZorbinOutPutOptions o;
    // MPEG-4 is in the format's encoder list; flac is not.
    o.VideoCodec = "MPEG-4";
    o.AudioCodec = "flac";  // not one of this format's
    o.CopyVideo = true;
    // One fill per box, indexed by TAdvancedBox, with abCount as the size.
    TBoxFill fills[abCount];
    AdvancedBoxFills(format, o, fills);
    EXPECT_EQ(fills[abVideoEncoder].Items.last(), kCopyEncoderChoice);
    EXPECT_EQ(fills[abVideoEncoder].CurrentText, kCopyEncoderChoice);
    EXPECT_EQ(fills[abAudioEncoder].Items.count(kCopyEncoderChoice), 1);
    // A current codec outside the format's list still shows as the box's text.
    EXPECT_EQ(fills[abAudioEncoder].CurrentText, "flac");

    TAdvancedTexts texts = GoodTexts();
    texts.VideoEncoder = kCopyEncoderChoice;
    texts.AudioEncoder = kCopyEncoderChoice;
    ReadAdvancedTexts(texts, format, o);
    EXPECT_TRUE(o.CopyVideo);
    EXPECT_TRUE(o.CopyAudio);
    // Example: copy is picked for both; video keeps MPEG-4 because the format lists it, while
    // audio falls back to the format's default aac, as flac is not listed.
    EXPECT_EQ(o.VideoCodec, "MPEG-4");
    EXPECT_EQ(o.AudioCodec, "aac");
    texts.VideoEncoder = "h.264";
    ReadAdvancedTexts(texts, format, o);
    // Picking a real encoder turns copy off and stores that encoder.
    EXPECT_FALSE(o.CopyVideo);
    EXPECT_EQ(o.VideoCodec, "h.264");
}

TEST(AdvancedChecks, AudioOnlyFormatKeepsItsOwnVideoFields) {
    TFormatInfo mp3;
    mp3.ID = 1301;
    // The audio group marks the format as audio-only, so the blank video texts are not read.
    mp3.GroupID = kAudioGroupID;
    mp3.Format = ".mp3";
    mp3.AudioEncoder = "mp3";
    TZorbinOutPutOptions o;
    o.VideoCodec = "h.264";
    o.Resolution = "640x480";
    o.VideoBitRate = 800;
    TAdvancedTexts texts = GoodTexts();
    texts.VideoEncoder = texts.Resolution = texts.FrameRate = texts.VideoBitRate = "";
    ReadAdvancedTexts(texts, mp3, o);
    // The video fields set before the call are cleared, while the audio bit rate is still read.
    EXPECT_TRUE(o.DisableVideo);
    EXPECT_TRUE(o.VideoCodec.isEmpty());
    EXPECT_TRUE(o.Resolution.isEmpty());
    EXPECT_EQ(o.VideoBitRate, -1);
    EXPECT_EQ(o.AudioBitRate, 128);
}

TEST(AdvancedTexts, BoxTextsFollowTheValues) {
    // -1 is shown as Keep original, matching how the bit rates are stored.
    EXPECT_EQ(BitRateText(-1), kKeepOriginal);
    EXPECT_EQ(BitRateText(800), "800 kbps");
    EXPECT_EQ(FrameRateText("25"), "25 fps");
    EXPECT_EQ(FrameRateText(kKeepOriginal), kKeepOriginal);
    EXPECT_EQ(FormatChannelText(2), "2 Channels Stereo");
    EXPECT_EQ(FormatChannelText(6), "1 Channel Mono");
    EXPECT_EQ(CurrentChannelText(1), "1 Channel Mono");
    EXPECT_EQ(CurrentChannelText(6), "6 Channels Stereo");
    EXPECT_EQ(SampleRateText(48000), "48000 Hz");
}

// NextUserFormatID gives one above the highest ID in any order, and 4001 for an empty list; gaps
// such as 4003 are not reused.
TEST(UserFormatIds, NextIdFollowsTheHighest) {
    const struct {
        std::vector<int> ids;
        int next;
    } cases[] = {{{}, 4001}, {{4001}, 4002}, {{4001, 4002, 4007}, 4008}, {{4005, 4003}, 4006}};
    for (const auto& c : cases) {
        TFormatList users;
        for (int id : c.ids) {
            users.emplace_back();
            users.back().ID = id;
        }
        EXPECT_EQ(NextUserFormatID(users), c.next);
    }
}
