/*
 * Checks how a profile state turns catalogue formats into current output options, remembers them
 * in FormatDefault.ini and passes them on to single file entries. The fixture points the
 * application's executable directory at a temporary directory, so every load and save in a test
 * reads and writes the INI file there. It also fills the state with a small catalogue and one user
 * format. Tests follow one path: FormatToOptions or LoadFormatDefaults fills CurrentOptions,
 * SaveFormatDefaults and the recent-format calls write the file, and ApplyCurrentOptions copies
 * the options onto an entry. Damaged, missing or partial files are expected to fall back to the
 * default format's values.
 */
#include "profiles/FormatDefaults.h"

#include <gtest/gtest.h>

#include <QFile>

#include "common/AppPaths.h"
#include "profiles/ApplyOptions.h"
#include "profiles/FormatDatabase.h"
#include "profiles/ProfileState.h"
#include "support/TestSupport.h"

namespace {

// Builds a catalogue record whose extension is derived from its ID, so 1005 gives ".f1005". The
// frame rate is left empty when no video encoder is given. Every other audio and video value is
// the same for all records, so tests can tell formats apart by ID, name, encoder and resolution
// alone.
TFormatInfo Format(int id, int group, const QString& name, const QString& venc, const QString& res) {
    TFormatInfo f;
    f.ID = id;
    f.GroupID = group;
    f.Name = name;
    f.Format = ".f" + QString::number(id);
    f.VideoEncoder = venc;
    f.Resolution = res;
    f.FrameRate = venc.isEmpty() ? QString() : "25";
    f.VideoBitrate = 900;
    f.AudioEncoder = "aac";
    f.SampleRate = 44100;
    f.Channel = 2;
    f.AudioBitrate = 128;
    return f;
}

class FormatDefaults : public ::testing::Test {
protected:
    void SetUp() override {
        // AppPaths is a singleton, so it must point at the temporary directory before any load or
        // save; otherwise the state would read and write the real FormatDefault.ini.
        AppPaths::Instance().SetExeDir(dir_.Path());
        // Two records, 1601 and 1602, differ only in the case of their names, and 1700 has no
        // video encoder. Later tests pick these IDs to reach those cases.
        state.Catalogue = {Format(1001, 1, "MP4 (H.264)", "h.264", "Keep original"),
                           Format(1005, 1, "AVI", "Xvid", "640x480"),
                           Format(1301, 2, "MP3", "h.264", "640x480"),  // audio group despite a video encoder
                           Format(1601, 9, "PSP", "h.264", "480x272"),
                           Format(1602, 9, "psp", "h.264", "480x272"),
                           Format(1700, 1, "No video", "", "")};
        state.UserFormats = {Format(4001, 6, "Mine", "vp9", "320x240")};
    }
    // Returns an empty string when the file does not exist, so a test can check the saved text
    // without first checking that the file is there.
    QString IniText() {
        QFile f(dir_.File("FormatDefault.ini"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    testsupport::TempDir dir_{true};
    TProfileState state;
};

// Gives a fresh entry whose source values differ from every format's values. This lets a test see
// whether an applied value came from the source or from the format; for example, 1234 cannot be
// mistaken for a format's 900.
TFileOption EntryWithSource(const QString& source, int sourceBitRate = 1234) {
    TFileOption e;
    e.Reset(true);
    e.SourceResolution = source;
    e.SourceVideoBitRate = sourceBitRate;
    return e;
}

}  // namespace

TEST_F(FormatDefaults, FormatToOptionsFillsOnlyFormatFields) {
    TZorbinOutPutOptions o;
    o.Title = "kept";
    // The Title is set before the call and checked after it, which shows that fields outside the
    // format are left untouched.
    state.FormatToOptions(1005, o);
    EXPECT_EQ(o.FormatID, 1005);
    EXPECT_EQ(o.FileExt, ".f1005");
    EXPECT_EQ(o.FormatName, "AVI");
    EXPECT_FALSE(o.DisableVideo);
    EXPECT_EQ(o.VideoCodec, "Xvid");
    EXPECT_EQ(o.Resolution, "640x480");
    EXPECT_EQ(o.FrameRate, "25");
    EXPECT_EQ(o.VideoBitRate, 900);
    EXPECT_EQ(o.AudioCodec, "aac");
    EXPECT_EQ(o.SampleRate, 44100);
    EXPECT_EQ(o.Channels, 2);
    EXPECT_EQ(o.AudioBitRate, 128);
    EXPECT_EQ(o.Title, "kept");
}

TEST_F(FormatDefaults, DeviceBoxTravelsWithTheFormatToTheEntry) {
    // A format that sets SizeIsLimit gives its resolution as a size limit rather than as an exact
    // size.
    state.Catalogue.push_back(Format(1401, 7, "iPhone", "h.264", "1920x1080"));
    state.Catalogue.back().SizeIsLimit = true;
    TZorbinOutPutOptions& c = state.CurrentOptions;
    state.FormatToOptions(1401, c);
    EXPECT_EQ(c.SizeLimit, "1920x1080");
    // Remembered between runs without a key of its own: the format says it.
    ASSERT_TRUE(state.SaveFormatDefaults());
    // The limit is cleared before loading so the value seen afterwards can only have been rebuilt
    // from the saved format ID, 1401; the fallback ID 1001 is not used because the file names a
    // format.
    c.SizeLimit.clear();
    state.LoadFormatDefaults(1001);
    EXPECT_EQ(c.SizeLimit, "1920x1080");
    // The source here is portrait, 720x1280, and the entry still receives the landscape limit
    // unchanged.
    TFileOption e = EntryWithSource("720x1280");
    ApplyOptions(c, e);
    EXPECT_EQ(e.SizeLimit, "1920x1080");
    state.FormatToOptions(1005, c);
    EXPECT_EQ(c.SizeLimit, "") << "other formats' sizes are exact";
}

TEST_F(FormatDefaults, FormatsWithoutVideoDisableIt) {
    // 1301 has a video encoder but still counts as audio only, while 1700 has no encoder at all.
    // Both must clear every video field and set the video bit rate to -1, but the audio codec
    // still comes from the format.
    for (int id : {1301, 1700}) {
        TZorbinOutPutOptions o;
        o.VideoCodec = "old";
        state.FormatToOptions(id, o);
        EXPECT_TRUE(o.DisableVideo) << id;
        EXPECT_TRUE(o.VideoCodec.isEmpty()) << id;
        EXPECT_TRUE(o.Resolution.isEmpty()) << id;
        EXPECT_TRUE(o.FrameRate.isEmpty()) << id;
        EXPECT_EQ(o.VideoBitRate, -1) << id;
        EXPECT_EQ(o.AudioCodec, "aac") << id;
    }
    TZorbinOutPutOptions unknown;
    // An ID missing from both lists still sets FormatID, but the name stays empty, video is
    // disabled and the audio numbers stay zero.
    state.FormatToOptions(9, unknown);
    EXPECT_EQ(unknown.FormatID, 9);
    EXPECT_TRUE(unknown.FormatName.isEmpty());
    EXPECT_TRUE(unknown.DisableVideo);
    EXPECT_EQ(unknown.SampleRate, 0);
}

TEST_F(FormatDefaults, MissingFileGivesTheDefaultFormatAndSavesRoundTrip) {
    state.LoadFormatDefaults(1001);
    TZorbinOutPutOptions& c = state.CurrentOptions;
    EXPECT_EQ(c.FormatID, 1001);
    EXPECT_EQ(c.FormatName, "MP4 (H.264)");
    EXPECT_EQ(c.Resolution, "Keep original");
    EXPECT_FALSE(QFile::exists(dir_.File("FormatDefault.ini"))) << "created on the first save only";

    // Switches to the user format, then edits it by hand, including a non-ASCII name, so the save
    // must store the edited values and not the format's own.
    state.FormatToOptions(4001, c);
    c.Resolution = QString::fromUtf8("1280x720");
    c.FormatName = QString::fromUtf8("Mon format é");
    c.DisableVideo = true;
    c.CopyAudio = true;
    ASSERT_TRUE(state.SaveFormatDefaults());
    ASSERT_TRUE(state.AddRecentFormat(4001));
    const QString text = IniText();
    // Either spacing around the equals sign is accepted, so the test does not depend on how the
    // INI writer formats a boolean.
    EXPECT_TRUE(text.contains("DisableVideo=1") || text.contains("DisableVideo = 1")) << text.toStdString();

    // Replacing the whole state drops everything held in memory, so the next load can only see
    // what the file holds.
    state = TProfileState();
    state.LoadFormatDefaults(1001);
    const TZorbinOutPutOptions& r = state.CurrentOptions;
    EXPECT_EQ(r.FormatID, 4001);
    EXPECT_EQ(r.FileExt, ".f4001");
    EXPECT_EQ(r.FormatName, QString::fromUtf8("Mon format é"));
    EXPECT_EQ(r.VideoCodec, "vp9");
    EXPECT_EQ(r.Resolution, "1280x720");
    EXPECT_EQ(r.FrameRate, "25");
    EXPECT_EQ(r.VideoBitRate, 900);
    EXPECT_TRUE(r.DisableVideo);
    EXPECT_EQ(r.AudioCodec, "aac");
    EXPECT_EQ(r.Channels, 2);
    EXPECT_EQ(r.SampleRate, 44100);
    EXPECT_EQ(r.AudioBitRate, 128);
    EXPECT_TRUE(r.CopyAudio);
    EXPECT_FALSE(r.CopyVideo);
    EXPECT_EQ(state.RecentFormats(), QStringList{"4001"}) << "saving the settings keeps the recent list";
}

TEST_F(FormatDefaults, MissingKeysFallBackToTheDefaultFormat) {
    // The file name is written in a different case to show that the lookup ignores case; the
    // section and key names differ in case too.
    QFile f(dir_.File("formatdefault.INI"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // This file names format 1005 but holds no name, and its audio bit rate cannot be parsed as a
    // number.
    f.write("[format]\nformatid=1005\n[Audio]\nBitRate=not a number\n");
    f.close();
    state.LoadFormatDefaults(1001);
    const TZorbinOutPutOptions& c = state.CurrentOptions;
    EXPECT_EQ(c.FormatID, 1005) << "sections and keys without regard to case, file name too";
    // The missing name and the bad bit rate come from the fallback format 1001 (name "MP4
    // (H.264)", bit rate 128), not from the stored format 1005.
    EXPECT_EQ(c.FormatName, "MP4 (H.264)");
    EXPECT_EQ(c.AudioBitRate, 128);
    EXPECT_FALSE(c.CopyVideo || c.CopyAudio) << "a file from before copying encodes, as it did";
}

// A format that copies keeps, beside the choice, the encoder used when a copy is refused.
TEST_F(FormatDefaults, CopyFormatChoosesCopyingAndKeepsAnEncoder) {
    TFormatInfo copy;
    copy.ID = 2001;
    copy.Format = ".mp4";
    copy.VideoEncoderList = kCopyEncoderChoice + ",h.264,MPEG-4";
    copy.VideoEncoder = kCopyEncoderChoice;
    copy.Resolution = kKeepOriginal;
    copy.AudioEncoderlist = kCopyEncoderChoice + ",aac";
    copy.AudioEncoder = kCopyEncoderChoice;
    TZorbinOutPutOptions o;
    // With the copy choice selected, the codec is taken from the next entry in each encoder list:
    // h.264 for video and aac for audio.
    FormatInfoToOptions(copy.ID, copy, o);
    EXPECT_TRUE(o.CopyVideo);
    EXPECT_TRUE(o.CopyAudio);
    EXPECT_EQ(o.VideoCodec, "h.264");
    EXPECT_EQ(o.AudioCodec, "aac");
    // Calls again on the same options object to show that an earlier CopyVideo does not survive a
    // format whose encoder is a real one.
    copy.VideoEncoder = "MPEG-4";
    FormatInfoToOptions(copy.ID, copy, o);
    EXPECT_FALSE(o.CopyVideo) << "another format's choice does not carry the copy over";
    EXPECT_EQ(o.VideoCodec, "MPEG-4");
}

TEST_F(FormatDefaults, RecentListMovesToFrontAndKeepsTwelve) {
    EXPECT_TRUE(state.RecentFormats().isEmpty());
    ASSERT_TRUE(state.AddRecentFormat(1005));
    ASSERT_TRUE(state.AddRecentFormat(1001));
    ASSERT_TRUE(state.AddRecentFormat(1007));
    EXPECT_EQ(state.RecentFormats(), (QStringList{"1007", "1001", "1005"}));
    // In the file the list is stored newest first, with a comma after every ID, including the
    // last.
    EXPECT_TRUE(IniText().contains("1007,1001,1005,")) << IniText().toStdString();

    ASSERT_TRUE(state.AddRecentFormat(1001));
    EXPECT_EQ(state.RecentFormats(), (QStringList{"1001", "1007", "1005"})) << "moved, not duplicated";

    // Three IDs were already listed, and 12 more makes 15. With a cap of 12, all of 1001, 1007 and
    // 1005 fall off, and 2012 down to 2001 remain.
    for (int id = 2001; id <= 2012; ++id) ASSERT_TRUE(state.AddRecentFormat(id));
    QStringList expected;
    for (int id = 2012; id >= 2001; --id) expected << QString::number(id);
    EXPECT_EQ(state.RecentFormats(), expected) << "a 13th ID keeps the new one and the 11 most recent others";

    ASSERT_TRUE(state.RemoveRecentFormat(2005));
    expected.removeOne("2005");
    EXPECT_EQ(state.RecentFormats(), expected);
    // Removing an ID that is not listed still returns true and leaves the list unchanged.
    ASSERT_TRUE(state.RemoveRecentFormat(1));
    EXPECT_EQ(state.RecentFormats(), expected);
    for (const QString& id : expected) ASSERT_TRUE(state.RemoveRecentFormat(id.toInt()));
    EXPECT_TRUE(state.RecentFormats().isEmpty());
}

TEST_F(FormatDefaults, ResetCurrentOptionsTakesTheCurrentFormat) {
    // FindFormat fills CurrentFormat, and ResetCurrentOptions rebuilds the options from it,
    // throwing away the hand edit of VideoCodec.
    ASSERT_TRUE(state.FindFormat(4001, state.CurrentFormat));
    state.CurrentOptions.VideoCodec = "changed";
    state.ResetCurrentOptions();
    EXPECT_EQ(state.CurrentOptions.FormatID, 4001);
    EXPECT_EQ(state.CurrentOptions.VideoCodec, "vp9");
}

TEST_F(FormatDefaults, LoadProfilesLeavesCurrentFormatEmptyForAVanishedFormat) {
    state = TProfileState();
    QFile ini(dir_.File("FormatDefault.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Format]\nFormatID=4007\nName=Deleted\n");
    ini.close();
    QStringList errors;
    // Without Group.dat, LoadProfiles reports one error and returns false. The remembered FormatID
    // 4007 is still loaded, but CurrentFormat stays at its defaults because 4007 is in no list.
    EXPECT_FALSE(state.LoadProfiles(&errors)) << "no Group.dat here";
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("Group.dat")) << errors[0].toStdString();
    EXPECT_EQ(state.CurrentOptions.FormatID, 4007);
    EXPECT_EQ(state.CurrentFormat.ID, 0);
    EXPECT_TRUE(state.CurrentFormat.Name.isEmpty());
}

TEST_F(FormatDefaults, ApplyKeepOriginalFollowsTheSource) {
    state.FormatToOptions(1001, state.CurrentOptions);
    // A video bit rate of -1 tells the entry to keep the source bit rate, so the entry gets its
    // own 2345.
    state.CurrentOptions.VideoBitRate = -1;
    TFileOption e = EntryWithSource("720x480", 2345);
    state.ApplyCurrentOptions(e);
    EXPECT_EQ(e.Resolution, "720x480");
    EXPECT_TRUE(e.KeepOriginalResolution);
    EXPECT_EQ(e.VideoBitRate, 2345) << "the entry's own source bit rate, not -1";
    EXPECT_TRUE(e.KeepOriginalBitRate);
    EXPECT_EQ(e.FrameRate, "25");
    EXPECT_EQ(e.FormatID, 1001);
    EXPECT_EQ(e.FileExt, ".f1001");
    EXPECT_EQ(e.VideoCodec, "h.264");
    EXPECT_EQ(e.AudioCodec, "aac");
    EXPECT_EQ(e.SampleRate, 44100);

    // The same entry then gets an exact-size format. Its resolution and bit rate become the
    // format's, 640x480 and 900, and both keep-original flags are cleared.
    state.FormatToOptions(1005, state.CurrentOptions);
    state.ApplyCurrentOptions(e);
    EXPECT_EQ(e.Resolution, "640x480");
    EXPECT_FALSE(e.KeepOriginalResolution);
    EXPECT_EQ(e.VideoBitRate, 900);
    EXPECT_FALSE(e.KeepOriginalBitRate);
}

TEST_F(FormatDefaults, ApplyAudioFormatDisablesVideoAndKeepsTheSourceSize) {
    state.FormatToOptions(1301, state.CurrentOptions);
    TFileOption e = EntryWithSource("720x480");
    // The entry's earlier output size, 640x480, is replaced by its source size, 720x480, once
    // video is disabled.
    e.Resolution = "640x480";
    state.ApplyCurrentOptions(e);
    EXPECT_TRUE(e.DisableVideo);
    EXPECT_EQ(e.Resolution, "720x480");
    EXPECT_TRUE(e.VideoCodec.isEmpty());
}

TEST_F(FormatDefaults, OnlyTheExactNamePspSetsIsPSP) {
    const struct {
        int id;
        bool psp;
    } cases[] = {{1601, true}, {1602, false}, {1001, false}};
    for (const auto& c : cases) {
        state.FormatToOptions(c.id, state.CurrentOptions);
        TFileOption e = EntryWithSource("640x480");
        state.ApplyCurrentOptions(e);
        EXPECT_EQ(e.IsPSP, c.psp) << c.id;
    }
}

TEST_F(FormatDefaults, OutputSizeChangesLeaveCropAndWatermarkAsPlaced) {
    // The user's geometry is kept in source pixels: no size change, there and back, alters it
    // (output pixels are derived when an output is built).
    TFileOption e = EntryWithSource("640x480");
    e.Resolution = "640x480";
    e.WaterMarkKind = 2;
    e.WaterMark.Kind = 2;
    e.WaterMark.PictureFile = "logo.png";
    e.WaterMark.Text = "Hello";
    e.WaterMark.Font = TWaterMarkFont{QFont("DejaVu Sans", 25), Qt::yellow};
    e.WaterMark.PictureImage = "old.png";
    e.WaterMark.Rect = {40, 30, 160, 90};
    e.WaterMark.PicturePreviewRect = {25, 5, 75, 35};
    e.WaterMark.TextPreviewRect = {30, 10, 90, 40};
    e.CropEnabled = true;
    e.CropRect = {10, 20, 330, 260};
    e.CropPreviewRect = {5, 10, 165, 130};
    const TFileOption before = e;
    // The last size, 640x480, equals the entry's starting resolution, so the round trip ends where
    // it began.
    for (const char* size : {"352x288", "1280x720", "Keep original", "640x480"}) {
        state.CurrentOptions.Resolution = size;
        state.ApplyCurrentOptions(e);
        EXPECT_EQ(e.WaterMark.Rect, before.WaterMark.Rect) << size;
        EXPECT_EQ(e.WaterMark.PicturePreviewRect, before.WaterMark.PicturePreviewRect) << size;
        EXPECT_EQ(e.WaterMark.TextPreviewRect, before.WaterMark.TextPreviewRect) << size;
        EXPECT_EQ(e.WaterMark.Font, before.WaterMark.Font) << size;
        EXPECT_EQ(e.WaterMark.PictureImage, "old.png") << size;
        EXPECT_EQ(e.CropRect, before.CropRect) << size;
        EXPECT_EQ(e.CropPreviewRect, before.CropPreviewRect) << size;
        EXPECT_TRUE(e.CropEnabled) << size;
    }
    EXPECT_EQ(e.Resolution, "640x480");
}

TEST_F(FormatDefaults, MalformedIniGivesDefaultsAndIsRepairedBySaving) {
    QFile f(dir_.File("FormatDefault.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Writes a fixed 32-byte blob that is not a valid INI file and contains a NUL byte.
    f.write(QByteArray("\xff\xfe[[[=\n=5\n[Video\nCodec\x00\x01garbage", 32));
    f.close();
    state.LoadFormatDefaults(1001);
    EXPECT_EQ(state.CurrentOptions.FormatID, 1001);
    EXPECT_EQ(state.CurrentOptions.VideoCodec, "h.264");
    EXPECT_TRUE(state.RecentFormats().isEmpty());

    // Saving a valid format replaces the damaged file, and a fresh state then reads format 1005
    // back from it.
    state.FormatToOptions(1005, state.CurrentOptions);
    ASSERT_TRUE(state.SaveFormatDefaults());
    state = TProfileState();
    state.LoadFormatDefaults(1001);
    EXPECT_EQ(state.CurrentOptions.FormatID, 1005);
    EXPECT_EQ(state.CurrentOptions.VideoCodec, "Xvid");
}

TEST_F(FormatDefaults, NulBytesFromACrash_KeysAfterThemAreReadAndKept) {
    QFile f(dir_.File("FormatDefault.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Each tilde becomes a NUL byte. That puts NULs before the Recent key and before the digits of
    // the audio bit rate, and the loader must still read both values past them.
    f.write(QByteArray("[Format]\nFormatID=1005\n~~~~Recent=1601,1005,\n[Audio]\nBitRate=~96\n")
                .replace('~', '\0'));
    f.close();
    state.LoadFormatDefaults(1001);
    EXPECT_EQ(state.CurrentOptions.FormatID, 1005);
    EXPECT_EQ(state.CurrentOptions.AudioBitRate, 96);
    EXPECT_EQ(state.RecentFormats(), (QStringList{"1601", "1005"}));
    ASSERT_TRUE(state.SaveFormatDefaults());
    EXPECT_EQ(state.RecentFormats(), (QStringList{"1601", "1005"})) << "a save keeps the keys after a NUL";
    // The rewritten file contains no NUL bytes but keeps the recent list read from after them.
    EXPECT_FALSE(IniText().contains(QChar(0)));
}
