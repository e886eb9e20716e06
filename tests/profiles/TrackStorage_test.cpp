// Track choices in the stored files: files of the versions before them load unchanged and give
// the default track without subtitles; files written now keep everything those versions read.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "StorageFiles.h"
#include "profiles/ApplyOptions.h"
#include "profiles/FormatDatabase.h"
#include "profiles/FormatDefaults.h"
#include "support/TestSupport.h"

namespace {

// A user format as the versions before track choices wrote it.
const char kOldUserFormats[] = R"(<?xml version="1.0"?>
<product>
	<FormatInfo ID="4001" Skip="False" FormatType="2" Format=".mkv" ICON="MKV" GroupID="6" Enabled="True">
		<Name>My films</Name>
		<description>MKV</description>
		<VideoEncoderList>h.264</VideoEncoderList>
		<ResolutionList>1280x720</ResolutionList>
		<FrameRateList>25</FrameRateList>
		<VideoBitRateList>2000</VideoBitRateList>
		<AudioEncoderlist>aac</AudioEncoderlist>
		<SampleRateList>48000</SampleRateList>
		<ChannelList>2</ChannelList>
		<AudioBitRateList>160</AudioBitRateList>
		<EncParam>
			<Interpolation>0</Interpolation>
			<ResizeStyle>0</ResizeStyle>
			<VideoEncoder>h.264</VideoEncoder>
			<Resolution>1280x720</Resolution>
			<VideoBitrate>2000</VideoBitrate>
			<FrameRate>25</FrameRate>
			<AudioEncoder>aac</AudioEncoder>
			<Channel>2</Channel>
			<SampleRate>48000</SampleRate>
			<AudioBitrate>160</AudioBitrate>
			<Norm>0</Norm>
		</EncParam>
	</FormatInfo>
</product>
)";

TEST(TrackStorage, UserFormatsLoadBothWays) {
    testsupport::TempDir dir(true);
    const QString path = dir.File("UserFormat.dat");
    ASSERT_TRUE(WriteAll(path, kOldUserFormats));
    TFormatList list;
    QString error;
    ASSERT_TRUE(LoadFormatList(path, list, &error, false)) << error.toStdString();
    ASSERT_EQ(list.size(), 1u);
    // A record without track elements loads as the default audio track only, with subtitle mode 0.
    EXPECT_FALSE(list[0].AllAudioTracks);
    EXPECT_EQ(list[0].SubtitleMode, 0);

    struct Case {
        bool All;
        int Subtitles;
        int Added;  // elements the versions before skip
    } cases[] = {{false, 0, 0}, {true, 0, 1}, {false, 2, 1}, {true, 1, 2}};
    int id = 4002;
    for (const Case& c : cases) {
        TFormatInfo f = list[0];
        f.ID = id++;
        f.AllAudioTracks = c.All;
        f.SubtitleMode = c.Subtitles;
        ASSERT_TRUE(AppendFormat(f, path, &error)) << error.toStdString();
    }
    const QString written = QString::fromUtf8(ReadAll(path));
    const QRegularExpression record("<FormatInfo ID=\"(\\d+)\".*?</FormatInfo>",
                                    QRegularExpression::DotMatchesEverythingOption);
    QStringList records;
    for (auto it = record.globalMatch(written); it.hasNext();) records << it.next().captured(0);
    // Five records: the old 4001 followed by the four appended ones, 4002 to 4005.
    ASSERT_EQ(records.size(), 5);
    const QRegularExpression added("\\s*<(AudioTracks|Subtitles)>[^<]*</\\1>");
    auto bare = [&](QString text) {
        text.remove(added);
        return text.replace(QRegularExpression("ID=\"\\d+\""), "ID");
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        int n = 0;
        for (auto it = added.globalMatch(records[i + 1]); it.hasNext(); it.next()) ++n;
        EXPECT_EQ(n, cases[i].Added);
        // What the versions before read is the record of a format without track choices.
        EXPECT_EQ(bare(records[i + 1]), bare(records[1]));
    }
    EXPECT_TRUE(written.contains(
        QString::fromUtf8(kOldUserFormats).section("<FormatInfo", 1, 1).section("</FormatInfo>", 0, 0)))
        << "the old record is kept as it was";

    TFormatList again;
    ASSERT_TRUE(LoadFormatList(path, again, &error, false)) << error.toStdString();
    ASSERT_EQ(again.size(), 5u);
    // Reading the file again must restore each case's values from its own record.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(again[i + 1].AllAudioTracks, cases[i].All) << i;
        EXPECT_EQ(again[i + 1].SubtitleMode, cases[i].Subtitles) << i;
    }
}

TEST(TrackStorage, UnknownWordsGiveTheDefaults) {
    testsupport::TempDir dir;
    const QString path = dir.File("UserFormat.dat");
    QByteArray text(kOldUserFormats);
    // "1,3" and "Hologram" are not recognized values, so loading falls back to the defaults rather
    // than rejecting the format.
    text.replace("<Norm>0</Norm>",
                 "<Norm>0</Norm><AudioTracks>1,3</AudioTracks><Subtitles>Hologram</Subtitles>");
    ASSERT_TRUE(WriteAll(path, text));
    TFormatList list;
    ASSERT_TRUE(LoadFormatList(path, list, nullptr, false));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].AllAudioTracks);
    EXPECT_EQ(list[0].SubtitleMode, 0);
}

TEST(TrackStorage, RememberedSettingsLoadBothWays) {
    testsupport::TempDir dir(true);
    const QString path = dir.File("FormatDefault.ini");
    const QByteArray old =
        "[Format]\nFormatID=1003\nRecent=1003,\n[Video]\nCodec=h.264\nBitRate=900\n"
        "[Audio]\nCodec=aac\nBitRate=128\n";
    ASSERT_TRUE(WriteAll(path, old));
    TZorbinOutPutOptions defaults, current;
    // An old file has no Tracks section, so the result is an empty track choice and subtitle mode
    // 0.
    ReadFormatDefaults(path, defaults, current);
    EXPECT_EQ(current.AudioTracks, "");
    EXPECT_EQ(current.SubtitleMode, 0);

    current.AudioTracks = "all";
    current.SubtitleMode = 2;
    // Writing track choices adds a Tracks section but must leave the Recent line and the old
    // Format, Video and Audio keys as they were.
    ASSERT_TRUE(WriteFormatDefaults(path, current));
    const QByteArray written = ReadAll(path);
    EXPECT_TRUE(written.contains("Recent=1003,"));
    EXPECT_TRUE(written.contains("[Tracks]"));
    // The keys the versions before read are as they were; they skip the part they do not know.
    for (const char* line : {"FormatID=1003", "BitRate=900", "BitRate=128", "Codec=h.264", "Codec=aac"})
        EXPECT_TRUE(written.contains(line)) << line;
    TZorbinOutPutOptions back;
    ReadFormatDefaults(path, defaults, back);
    EXPECT_EQ(back.AudioTracks, "all");
    EXPECT_EQ(back.SubtitleMode, 2);

    // A choice of one file is never remembered as such: the default track stands for it.
    back.AudioTracks = "2,fra";
    back.SubtitleMode = 0;
    ASSERT_TRUE(WriteFormatDefaults(path, back));
    TZorbinOutPutOptions again;
    ReadFormatDefaults(path, defaults, again);
    EXPECT_EQ(again.AudioTracks, "");
    EXPECT_EQ(again.SubtitleMode, 0);
}

TEST(TrackStorage, FormatChoicesReachEntriesWithoutTakingTheirOwn) {
    TFormatInfo burnAll;
    burnAll.Format = ".mp4";
    burnAll.VideoEncoder = "h.264";
    burnAll.Resolution = "640x360";
    burnAll.AllAudioTracks = true;
    burnAll.SubtitleMode = 2;
    TFormatInfo plain = burnAll;
    plain.AllAudioTracks = false;
    plain.SubtitleMode = 0;
    struct Case {
        const char* Name;
        const TFormatInfo* Format;
        const char* EntryTracks;
        int EntryMode;
        const char* Tracks;
        int Mode;
    } cases[] = {
        {"format's choice on a new entry", &burnAll, "", 0, "all", 2},
        {"format's choice over the entry's", &burnAll, "2", 1, "all", 2},
        {"a format without one keeps the entry's", &plain, "2,fra", 1, "2,fra", 1},
        {"a new entry of a plain format", &plain, "", 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TZorbinOutPutOptions current;
        FormatInfoToOptions(1001, *c.Format, current);
        TFileOption entry;
        // Every case starts from a freshly reset entry, so only the track values set for the case
        // can affect the result.
        entry.Reset(false);
        entry.AudioTracks = c.EntryTracks;
        entry.SubtitleMode = c.EntryMode;
        entry.SubtitleTrack = "3";
        ApplyOptions(current, entry);
        EXPECT_EQ(entry.AudioTracks, c.Tracks);
        EXPECT_EQ(entry.SubtitleMode, c.Mode);
        EXPECT_EQ(entry.SubtitleTrack, "3");
    }
}

}  // namespace
