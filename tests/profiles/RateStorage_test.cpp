// Rate-control choices in the stored files: files of the versions before them load unchanged and
// convert by bit rate; files written now keep everything those versions read, as they wrote it.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSettings>

#include "StorageFiles.h"
#include "profiles/FormatDatabase.h"
#include "profiles/FormatDefaults.h"
#include "support/TestSupport.h"

namespace {

// A user format as the versions before rate control wrote it.
const char kOldUserFormats[] = R"(<?xml version="1.0"?>
<product>
	<FormatInfo ID="4001" Skip="False" FormatType="2" Format=".mp4" ICON="MP4" GroupID="6" Enabled="True">
		<Name>My phone</Name>
		<description>Small MP4</description>
		<VideoEncoderList>h.264</VideoEncoderList>
		<ResolutionList>640x360</ResolutionList>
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
			<Resolution>640x360</Resolution>
			<VideoBitrate>800</VideoBitrate>
			<FrameRate>25</FrameRate>
			<AudioEncoder>aac</AudioEncoder>
			<Channel>2</Channel>
			<SampleRate>44100</SampleRate>
			<AudioBitrate>128</AudioBitrate>
			<Norm>0</Norm>
		</EncParam>
	</FormatInfo>
</product>
)";

// Every record of the shipped catalogue must load with bit rate for both video and audio and with
// two-pass encoding off.
TEST(RateStorage, ShippedCatalogueConvertsByBitRate) {
    TFormatList list;
    QString error;
    ASSERT_TRUE(LoadFormatList(testsupport::SourceDir() + "/data/ship/Format.dat", list, &error, false))
        << error.toStdString();
    ASSERT_FALSE(list.empty());
    for (const TFormatInfo& f : list) {
        EXPECT_EQ(f.VideoRateMode, kRateByBitRate) << f.Name.toStdString();
        EXPECT_EQ(f.AudioRateMode, kRateByBitRate) << f.Name.toStdString();
        EXPECT_FALSE(f.TwoPass);
    }
}

// Old file in, new format added: the old record is kept byte for byte, a bit-rate format is
// written exactly as before, and a quality format only adds elements the old reader skips.
TEST(RateStorage, UserFormatsLoadBothWays) {
    testsupport::TempDir dir(true);
    const QString path = dir.File("UserFormat.dat");
    ASSERT_TRUE(WriteAll(path, kOldUserFormats));
    TFormatList list;
    QString error;
    ASSERT_TRUE(LoadFormatList(path, list, &error, false)) << error.toStdString();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].VideoRateMode, kRateByBitRate);
    EXPECT_EQ(list[0].VideoBitrate, 800);

    // A copy with only a new ID stays in bit-rate mode, so it must be written exactly like the old
    // record.
    TFormatInfo byRate = list[0];
    byRate.ID = 4002;
    ASSERT_TRUE(AppendFormat(byRate, path, &error)) << error.toStdString();
    TFormatInfo byQuality = list[0];
    byQuality.ID = 4003;
    byQuality.VideoRateMode = kRateByQuality;
    byQuality.VideoQuality = 70;
    byQuality.AudioRateMode = kRateByQuality;
    byQuality.AudioQuality = 40;
    byQuality.TwoPass = true;
    // The target-size record is not counted, but once the new elements are removed it must match
    // the bit-rate record.
    TFormatInfo byTarget = list[0];
    byTarget.ID = 4004;
    byTarget.VideoRateMode = kRateByTargetSize;
    byTarget.TargetSizeMB = 25;
    ASSERT_TRUE(AppendFormat(byQuality, path, &error)) << error.toStdString();
    ASSERT_TRUE(AppendFormat(byTarget, path, &error)) << error.toStdString();

    const QString written = QString::fromUtf8(ReadAll(path));
    // The non-greedy match with dot-all splits the file into one string per FormatInfo record, in
    // file order: 4001, 4002, 4003 and 4004.
    const QRegularExpression record("<FormatInfo ID=\"(\\d+)\".*?</FormatInfo>",
                                    QRegularExpression::DotMatchesEverythingOption);
    QStringList records;
    for (auto it = record.globalMatch(written); it.hasNext();) records << it.next().captured(0);
    ASSERT_EQ(records.size(), 4);
    // What the versions before read: every record without the new elements is the bit-rate one.
    const QRegularExpression added(
        "\\s*<(VideoRateControl|VideoQuality|TargetSize|TwoPass|AudioRateControl|AudioQuality)>[^<]*</\\1>");
    auto countAdded = [&](const QString& text) {
        int n = 0;
        for (auto it = added.globalMatch(text); it.hasNext(); it.next()) ++n;
        return n;
    };
    // Removes the added elements and blanks each record's ID, so two records can be compared on
    // everything an older reader would see.
    auto withoutAdded = [&](QString text) {
        text.remove(added);
        return text.replace(QRegularExpression("ID=\"\\d+\""), "ID");
    };
    EXPECT_EQ(countAdded(records[1]), 0) << "a bit-rate format is written as before";
    EXPECT_EQ(countAdded(records[2]), 5);
    EXPECT_EQ(withoutAdded(records[2]), withoutAdded(records[1]));
    EXPECT_EQ(withoutAdded(records[3]), withoutAdded(records[1]));
    // The old record's body, between "<FormatInfo" and "</FormatInfo>", must still appear in the
    // file unchanged.
    EXPECT_TRUE(written.contains(
        QString::fromUtf8(kOldUserFormats).section("<FormatInfo", 1, 1).section("</FormatInfo>", 0, 0)))
        << "the old record is kept as it was";

    TFormatList again;
    ASSERT_TRUE(LoadFormatList(path, again, &error, false)) << error.toStdString();
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[2].VideoRateMode, kRateByQuality);
    EXPECT_EQ(again[2].VideoQuality, 70);
    EXPECT_EQ(again[2].AudioRateMode, kRateByQuality);
    EXPECT_EQ(again[2].AudioQuality, 40);
    EXPECT_TRUE(again[2].TwoPass);
    EXPECT_EQ(again[3].VideoRateMode, kRateByTargetSize);
    EXPECT_EQ(again[3].TargetSizeMB, 25);
}

// A later version's mode or a damaged number does not cost the user their formats.
TEST(RateStorage, UnknownModesAndBadNumbersFallBackToBitRate) {
    testsupport::TempDir dir;
    const QString path = dir.File("UserFormat.dat");
    QByteArray text(kOldUserFormats);
    // Adds an unknown video mode, a non-numeric video quality, a known audio mode and an audio
    // quality above the range.
    text.replace("<Norm>0</Norm>",
                 "<Norm>0</Norm><VideoRateControl>Lossless</VideoRateControl><VideoQuality>abc</VideoQuality>"
                 "<AudioRateControl>Quality</AudioRateControl><AudioQuality>250</AudioQuality>");
    ASSERT_TRUE(WriteAll(path, text));
    TFormatList list;
    ASSERT_TRUE(LoadFormatList(path, list, nullptr, false));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].VideoRateMode, kRateByBitRate);
    // A quality that cannot be parsed falls back to kDefaultQuality, and 250 is clamped to 100,
    // while the known audio mode is kept.
    EXPECT_EQ(list[0].VideoQuality, kDefaultQuality);
    EXPECT_EQ(list[0].AudioRateMode, kRateByQuality);
    EXPECT_EQ(list[0].AudioQuality, 100);
}

// Remembered settings: an old file gives bit rate; a written one keeps the old keys as they were.
TEST(RateStorage, RememberedSettingsLoadBothWays) {
    testsupport::TempDir dir(true);
    const QString path = dir.File("FormatDefault.ini");
    ASSERT_TRUE(WriteAll(path,
                         "[Format]\nFormatID=1001\nRecent=1001,\n[Video]\nCodec=h.264\nBitRate=900\n"
                         "[Audio]\nCodec=aac\nBitRate=128\n"));
    TZorbinOutPutOptions defaults, current;
    // The loaded file has no rate keys, so the mode comes from these defaults.
    defaults.VideoRateMode = kRateByBitRate;
    ReadFormatDefaults(path, defaults, current);
    EXPECT_EQ(current.VideoRateMode, kRateByBitRate);
    EXPECT_EQ(current.VideoBitRate, 900);

    current.VideoRateMode = kRateByQuality;
    current.VideoQuality = 70;
    current.AudioRateMode = kRateByQuality;
    current.AudioQuality = 55;
    // The saved file must still hold Video/BitRate=900 and the Recent line alongside the new
    // quality settings.
    ASSERT_TRUE(WriteFormatDefaults(path, current));
    QSettings ini(path, QSettings::IniFormat);
    EXPECT_EQ(ini.value("Video/BitRate").toInt(), 900) << "the key older versions read";
    EXPECT_TRUE(ReadAll(path).contains("Recent=1001,"));
    TZorbinOutPutOptions back;
    ReadFormatDefaults(path, defaults, back);
    EXPECT_EQ(back.VideoRateMode, kRateByQuality);
    EXPECT_EQ(back.VideoQuality, 70);
    EXPECT_EQ(back.AudioRateMode, kRateByQuality);
    EXPECT_EQ(back.AudioQuality, 55);
}

}  // namespace
