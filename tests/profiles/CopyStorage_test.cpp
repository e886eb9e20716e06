// The copy choice in user formats: files of the versions before it load unchanged and encode;
// a copying format written now reads, in those versions, as the format that encodes with the
// encoder kept beside the choice.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "StorageFiles.h"
#include "profiles/FormatDatabase.h"
#include "profiles/FormatDefaults.h"
#include "support/TestSupport.h"

namespace {

// A user format as the versions before the copy choice wrote it.
const char kOldUserFormats[] = R"(<?xml version="1.0"?>
<product>
	<FormatInfo ID="4001" Skip="False" FormatType="2" Format=".mp4" ICON="MP4" GroupID="6" Enabled="True">
		<Name>Camera</Name>
		<description>MP4 as it comes</description>
		<VideoEncoderList>h.264,h.265</VideoEncoderList>
		<ResolutionList>Keep original,1280x720</ResolutionList>
		<FrameRateList>Keep original,25</FrameRateList>
		<VideoBitRateList>Keep original,2000</VideoBitRateList>
		<AudioEncoderlist>aac,mp3</AudioEncoderlist>
		<SampleRateList>44100,48000</SampleRateList>
		<ChannelList>2</ChannelList>
		<AudioBitRateList>128</AudioBitRateList>
		<EncParam>
			<Interpolation>0</Interpolation>
			<ResizeStyle>0</ResizeStyle>
			<VideoEncoder>h.264</VideoEncoder>
			<Resolution>Keep original</Resolution>
			<VideoBitrate>-1</VideoBitrate>
			<FrameRate>Keep original</FrameRate>
			<AudioEncoder>aac</AudioEncoder>
			<Channel>2</Channel>
			<SampleRate>48000</SampleRate>
			<AudioBitrate>128</AudioBitrate>
			<Norm>0</Norm>
		</EncParam>
	</FormatInfo>
</product>
)";

// Builds job options through FormatInfoToOptions, passing the format's own ID. The copy flags and
// codecs checked below come from this conversion and not from the TFormatInfo fields directly.
TZorbinOutPutOptions OptionsOf(const TFormatInfo& f) {
    TZorbinOutPutOptions options;
    FormatInfoToOptions(f.ID, f, options);
    return options;
}

// Writes a format in the old layout, appends three variants, compares the written XML with what an
// older reader would keep, then reloads it and checks the options.
TEST(CopyStorage, UserFormatsKeepTheCopyChoiceBothWays) {
    testsupport::TempDir dir(true);
    const QString path = dir.File("UserFormat.dat");
    ASSERT_TRUE(WriteAll(path, kOldUserFormats));
    TFormatList list;
    QString error;
    ASSERT_TRUE(LoadFormatList(path, list, &error, false)) << error.toStdString();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].VideoCopy);
    EXPECT_FALSE(list[0].AudioCopy);
    // A record with no copy elements loads with both flags false, and its options encode.
    EXPECT_FALSE(OptionsOf(list[0]).CopyVideo) << "an old format encodes as before";
    EXPECT_FALSE(OptionsOf(list[0]).CopyAudio);

    // Three copies of the loaded record with IDs 4002 to 4004. One encodes, one copies both
    // streams, and one copies only sound. All three keep the h.264 and aac encoder fields from the
    // old record.
    TFormatInfo encodes = list[0];
    encodes.ID = 4002;
    TFormatInfo copiesBoth = list[0];
    copiesBoth.ID = 4003;
    copiesBoth.VideoCopy = copiesBoth.AudioCopy = true;
    TFormatInfo copiesSound = list[0];
    copiesSound.ID = 4004;
    copiesSound.AudioCopy = true;
    for (const TFormatInfo* f : {&encodes, &copiesBoth, &copiesSound})
        ASSERT_TRUE(AppendFormat(*f, path, &error)) << error.toStdString();

    const QString written = QString::fromUtf8(ReadAll(path));
    // The lazy ".*?" together with DotMatchesEverything takes each FormatInfo element on its own
    // across line breaks. The old record plus three appended ones must give exactly four matches.
    const QRegularExpression record("<FormatInfo ID=\"(\\d+)\".*?</FormatInfo>",
                                    QRegularExpression::DotMatchesEverythingOption);
    QStringList records;
    for (auto it = record.globalMatch(written); it.hasNext();) records << it.next().captured(0);
    ASSERT_EQ(records.size(), 4);
    // What an older version reads: the elements it does not know are skipped, and what is left
    // is the format that encodes with the kept encoders.
    const QRegularExpression added("\\s*<(VideoCopy|AudioCopy)>[^<]*</\\1>");
    // Removes the copy elements and every ID attribute, so two records can be compared on
    // everything else.
    auto withoutAdded = [&](QString text) {
        text.remove(added);
        return text.replace(QRegularExpression("ID=\"\\d+\""), "ID");
    };
    // records[1] is the clone that encodes, and it must carry no copy element at all.
    EXPECT_FALSE(records[1].contains(added)) << "a format that encodes is written as before";
    EXPECT_TRUE(records[2].contains("<VideoCopy>True</VideoCopy>"));
    EXPECT_TRUE(records[2].contains("<AudioCopy>True</AudioCopy>"));
    EXPECT_TRUE(records[2].contains("<VideoEncoder>h.264</VideoEncoder>")) << "the encoder is kept";
    // Once the copy elements are removed, both copying records must equal the plain one byte for
    // byte. This means those elements are the only difference an older reader would skip.
    EXPECT_EQ(withoutAdded(records[2]), withoutAdded(records[1]));
    EXPECT_EQ(withoutAdded(records[3]), withoutAdded(records[1]));

    TFormatList again;
    ASSERT_TRUE(LoadFormatList(path, again, &error, false)) << error.toStdString();
    ASSERT_EQ(again.size(), 4u);
    // again[2] and again[3] are the IDs 4003 and 4004 written above, read back in file order.
    const TZorbinOutPutOptions both = OptionsOf(again[2]);
    EXPECT_TRUE(both.CopyVideo);
    EXPECT_TRUE(both.CopyAudio);
    EXPECT_EQ(both.VideoCodec, "h.264") << "the encoder used when a copy is refused";
    EXPECT_EQ(both.AudioCodec, "aac");
    const TZorbinOutPutOptions sound = OptionsOf(again[3]);
    EXPECT_FALSE(sound.CopyVideo);
    EXPECT_TRUE(sound.CopyAudio);
    // Copying only sound leaves video encoding with the kept encoder.
    EXPECT_EQ(sound.VideoCodec, "h.264");
}

// A later version's word or a damaged value never costs the user the format: it encodes.
TEST(CopyStorage, UnknownOrDamagedCopyValuesEncode) {
    const struct {
        const char* Value;
        bool Copies;
    } cases[] = {{"True", true}, {"true", true}, {"1", true},      {"False", false},
                 {"0", false},   {"", false},    {"maybe", false}, {"Lossless", false}};
    // Only "True", "true" and "1" turn copying on. Empty text, "0" and any other word read as
    // false, so the format still loads and encodes.
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        const QString path = dir.File("UserFormat.dat");
        QByteArray text(kOldUserFormats);
        // The copy elements go directly after Norm, inside EncParam, which is where the writer
        // places them.
        text.replace("<Norm>0</Norm>", QByteArray("<Norm>0</Norm><VideoCopy>") + c.Value +
                                           "</VideoCopy><AudioCopy>" + c.Value + "</AudioCopy>");
        ASSERT_TRUE(WriteAll(path, text));
        TFormatList list;
        // A null error pointer is passed, and the load must still succeed for every value.
        ASSERT_TRUE(LoadFormatList(path, list, nullptr, false)) << c.Value;
        ASSERT_EQ(list.size(), 1u) << c.Value;
        const TZorbinOutPutOptions options = OptionsOf(list[0]);
        EXPECT_EQ(options.CopyVideo, c.Copies) << c.Value;
        EXPECT_EQ(options.CopyAudio, c.Copies) << c.Value;
        EXPECT_EQ(options.VideoCodec, "h.264") << c.Value;
    }
}

// The catalogue's copying formats name the choice itself; the first encoder of the list stands in.
TEST(CopyStorage, CatalogueCopyFormatFallsBackToItsFirstEncoder) {
    // Reads the shipped catalogue from the source tree, so this test depends on that file's
    // content.
    TFormatList list;
    QString error;
    ASSERT_TRUE(LoadFormatList(testsupport::SourceDir() + "/data/ship/Format.dat", list, &error, false))
        << error.toStdString();
    const auto mp4 =
        std::find_if(list.begin(), list.end(), [](const TFormatInfo& f) { return f.ID == 2001; });
    ASSERT_NE(mp4, list.end());
    // The loaded VideoCopy field stays false, yet the options below copy both streams. The choice
    // is carried elsewhere in the record, and the first encoder of each list becomes the codec.
    EXPECT_FALSE(mp4->VideoCopy) << "the catalogue keeps its own way of saying it";
    const TZorbinOutPutOptions options = OptionsOf(*mp4);
    EXPECT_TRUE(options.CopyVideo);
    EXPECT_TRUE(options.CopyAudio);
    EXPECT_EQ(options.VideoCodec, "h.264");
    EXPECT_EQ(options.AudioCodec, "aac");
}

}  // namespace
