/*
 * Tests the XML format store. LoadFormatList reads FormatInfo records into a TFormatList,
 * AppendFormat and DeleteFormat edit a user file, and SaveSkipFlags rewrites only Skip attributes
 * in place. TProfileState finds formats by ID, loads groups and marks empty ones, and sets aside a
 * user file that is not XML. Before each fixture test, AppPaths points at a fresh temporary
 * directory, so group and icon files are looked up there. A load stops or drops records at a bad
 * one and keeps those read before it, and the writers refuse to touch a file they cannot parse.
 */
#include "profiles/FormatDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include "common/AppPaths.h"
#include "profiles/ProfileState.h"
#include "support/TestSupport.h"

namespace {

// Returns an empty array when the file cannot be opened, so a later comparison fails instead of
// crashing.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening WriteOnly truncates the file. A failed ASSERT here ends only this helper, not the
// calling test.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every field differs from its default. The name has an accented letter and the description has
// XML special characters, so a round trip tests both escaping and encoding.
TFormatInfo SampleFormat(int id) {
    TFormatInfo f;
    f.ID = id;
    f.GroupID = 6;
    f.Skip = false;
    f.FormatType = 2;
    f.Format = ".mkv";
    f.ICON = "MyIcon";
    f.Enabled = true;
    f.Name = QString::fromUtf8("Mon format vidéo");
    f.description = "A <test> & \"quoted\" format";
    f.VideoEncoderList = "h.264,h.265";
    f.ResolutionList = "Keep original,640x480";
    f.FrameRateList = "Keep original,25 fps";
    f.VideoBitRateList = "Keep original,800 kbps";
    f.VideoEncoder = "h.265";
    f.Resolution = "640x480";
    f.VideoBitrate = 800;
    f.FrameRate = "25";
    f.AudioEncoderlist = "aac,Opus";
    f.SampleRateList = "44100 Hz,48000 Hz";
    f.ChannelList = "1 Channel Mono,2 Channels Stereo";
    f.AudioBitRateList = "128 kbps,192 kbps";
    f.AudioEncoder = "Opus";
    f.SampleRate = 48000;
    f.Channel = 2;
    f.AudioBitrate = 192;
    f.Interpolation = 3;
    f.ResizeStyle = 7;
    f.Norm = 2;
    return f;
}

// One record element as the catalogue stores it; attrs replaces the attribute text.
QByteArray RecordXml(const QByteArray& attrs, const QByteArray& videoPart, const QByteArray& encVideo) {
    // videoPart goes between description and the audio lists, and encVideo goes inside EncParam
    // before VideoBitrate. Passing empty text for both gives a valid audio-only record.
    return "<FormatInfo " + attrs +
           ">"
           "<Name>N</Name><description>D</description>" +
           videoPart +
           "<AudioEncoderlist>mp3</AudioEncoderlist><SampleRateList>44100 Hz</SampleRateList>"
           "<ChannelList>2 Channels Stereo</ChannelList><AudioBitRateList>128 kbps</AudioBitRateList>"
           "<EncParam><Interpolation>0</Interpolation><ResizeStyle>0</ResizeStyle>" +
           encVideo +
           "<VideoBitrate>0</VideoBitrate><AudioEncoder>mp3</AudioEncoder><Channel>2</Channel>"
           "<SampleRate>44100</SampleRate><AudioBitrate>128</AudioBitrate><Norm>0</Norm></EncParam></"
           "FormatInfo>";
}

// The defaults give valid attributes; tests plant bad text through skip or groupId.
QByteArray Attrs(int id, const QByteArray& skip = "0", const QByteArray& groupId = "2") {
    return "ID=\"" + QByteArray::number(id) + "\" Skip=\"" + skip +
           "\" FormatType=\"0\" Format=\".mp3\" ICON=\"x\" "
           "GroupID=\"" +
           groupId + "\" Enabled=\"False\"";
}

class FormatDatabase : public ::testing::Test {
protected:
    // Runs before each test so that group and Skin lookups resolve inside the fresh directory.
    void SetUp() override { AppPaths::Instance().SetExeDir(dir_.Path()); }
    testsupport::TempDir dir_{true};
    TProfileState state;
};

}  // namespace

// Empty pieces are dropped except a trailing one: "a,,b," gives a, b and "", ",a" gives only a,
// and "" gives one empty item.
TEST(CommaList, SplitsLikeTheCatalogueExpects) {
    const struct {
        const char* text;
        QStringList items;
    } cases[] = {
        {"a,,b,", {"a", "b", ""}},
        {"single", {"single"}},
        {"", {""}},
        {",a", {"a"}},
        {"640x480,Keep original", {"640x480", "Keep original"}},
        {"a,b", {"a", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitCommaList(c.text), c.items) << c.text;
}

TEST_F(FormatDatabase, AppendedFormatReadsBackWithEveryField) {
    // The icon is saved as "myicon.PNG" while ICON is "MyIcon". The file name and the extension
    // both differ in case from what the record names.
    QDir().mkpath(dir_.File("Skin/FORMAT"));
    QImage icon(8, 8, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    ASSERT_TRUE(icon.save(dir_.File("Skin/FORMAT/myicon.PNG"), "PNG"));

    const QString path = dir_.File("UserFormat.dat");
    const TFormatInfo written = SampleFormat(4001);
    QString error;
    ASSERT_TRUE(AppendFormat(written, path, &error)) << error.toStdString();
    const QByteArray bytes = ReadAll(path);
    EXPECT_TRUE(bytes.contains("<product>"));
    // Attributes are written in this exact order, with booleans spelled True and False.
    EXPECT_TRUE(
        bytes.contains("<FormatInfo ID=\"4001\" Skip=\"False\" FormatType=\"2\" Format=\".mkv\" "
                       "ICON=\"MyIcon\" GroupID=\"6\" Enabled=\"True\">"));
    EXPECT_TRUE(bytes.contains("\n\t\t<Name>")) << "new elements are indented one per line";

    TFormatList list;
    ASSERT_TRUE(LoadFormatList(path, list, &error)) << error.toStdString();
    ASSERT_EQ(list.size(), 1u);
    const TFormatInfo& r = list[0];
    EXPECT_EQ(r.ID, written.ID);
    EXPECT_EQ(r.GroupID, written.GroupID);
    EXPECT_EQ(r.Skip, written.Skip);
    EXPECT_EQ(r.FormatType, written.FormatType);
    EXPECT_EQ(r.Format, written.Format);
    EXPECT_EQ(r.ICON, written.ICON);
    EXPECT_EQ(r.Enabled, written.Enabled);
    EXPECT_EQ(r.Name, written.Name);
    EXPECT_EQ(r.description, written.description);
    EXPECT_EQ(r.VideoEncoderList, written.VideoEncoderList);
    EXPECT_EQ(r.ResolutionList, written.ResolutionList);
    EXPECT_EQ(r.FrameRateList, written.FrameRateList);
    EXPECT_EQ(r.VideoBitRateList, written.VideoBitRateList);
    EXPECT_EQ(r.VideoEncoder, written.VideoEncoder);
    EXPECT_EQ(r.Resolution, written.Resolution);
    EXPECT_EQ(r.VideoBitrate, written.VideoBitrate);
    EXPECT_EQ(r.FrameRate, written.FrameRate);
    EXPECT_EQ(r.AudioEncoderlist, written.AudioEncoderlist);
    EXPECT_EQ(r.SampleRateList, written.SampleRateList);
    EXPECT_EQ(r.ChannelList, written.ChannelList);
    EXPECT_EQ(r.AudioBitRateList, written.AudioBitRateList);
    EXPECT_EQ(r.AudioEncoder, written.AudioEncoder);
    EXPECT_EQ(r.SampleRate, written.SampleRate);
    EXPECT_EQ(r.Channel, written.Channel);
    EXPECT_EQ(r.AudioBitrate, written.AudioBitrate);
    // These three are compared with literals, matching the non-zero values that SampleFormat sets.
    EXPECT_EQ(r.Interpolation, 3);
    EXPECT_EQ(r.ResizeStyle, 7);
    EXPECT_EQ(r.Norm, 2);
    EXPECT_FALSE(r.IconImage.isNull()) << "icon found again through ICON, without regard to letter case";

    // A second append keeps the first record and its order.
    ASSERT_TRUE(AppendFormat(SampleFormat(4002), path));
    list.clear();
    ASSERT_TRUE(LoadFormatList(path, list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].ID, 4001);
    EXPECT_EQ(list[1].ID, 4002);
}

TEST_F(FormatDatabase, MissingFileLeavesListUnchangedWithoutError) {
    TFormatList list{SampleFormat(1)};
    QString error;
    // A missing file counts as success, reports no error and leaves the list it was given as it
    // was.
    EXPECT_TRUE(LoadFormatList(dir_.File("UserFormat.dat"), list, &error));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(error.isEmpty());
}

TEST_F(FormatDatabase, AudioFormatNeedsNoVideoLists) {
    const QString path = dir_.File("Format.dat");
    // Without VideoEncoderList, and with it empty while the other three lists are absent.
    WriteAll(path, "<?xml version=\"1.0\"?>\n<root>\n  " + RecordXml(Attrs(1301), "", "") + "\n  " +
                       RecordXml(Attrs(1302), "<VideoEncoderList></VideoEncoderList>", "<VideoEncoder/>") +
                       "\n</root>\n");
    TFormatList list;
    QString error;
    ASSERT_TRUE(LoadFormatList(path, list, &error)) << error.toStdString();
    ASSERT_EQ(list.size(), 2u) << "whitespace between elements is not a record";
    for (const TFormatInfo& f : list) {
        EXPECT_TRUE(f.VideoEncoderList.isEmpty());
        EXPECT_TRUE(f.ResolutionList.isEmpty());
        EXPECT_TRUE(f.FrameRateList.isEmpty());
        EXPECT_TRUE(f.VideoBitRateList.isEmpty());
        EXPECT_TRUE(f.VideoEncoder.isEmpty());
        EXPECT_TRUE(f.Resolution.isEmpty());
        EXPECT_TRUE(f.FrameRate.isEmpty());
    }
}

// For Skip, "True" in any case, "1" and "-1" read as true; "False", "false" and "0" read as false.
TEST_F(FormatDatabase, BothBooleanSpellingsRead) {
    const struct {
        const char* text;
        bool value;
    } cases[] = {{"True", true}, {"true", true},   {"TRUE", true},   {"-1", true},
                 {"1", true},    {"False", false}, {"false", false}, {"0", false}};
    for (const auto& c : cases) {
        const QString path = dir_.File("Format.dat");
        WriteAll(path, "<product>" + RecordXml(Attrs(1001, c.text), "", "") + "</product>");
        TFormatList list;
        ASSERT_TRUE(LoadFormatList(path, list)) << c.text;
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].Skip, c.value) << c.text;
    }
}

// The bad record is the second of three. The error must name the file, the record's position
// counted from 1, its ID and the cause. Record 1003 after it is not loaded.
TEST_F(FormatDatabase, FaultyRecordStopsTheLoadButKeepsEarlierOnes) {
    const struct {
        const char* what;
        QByteArray record;
        const char* errorPart;
    } cases[] = {
        {"bad integer", RecordXml(Attrs(1002, "0", "two"), "", ""),
         "\"two\" is not a valid integer value for \"GroupID\""},
        {"bad boolean", RecordXml(Attrs(1002, "maybe"), "", ""),
         "\"maybe\" is not a valid boolean value for \"Skip\""},
        {"missing attribute", RecordXml("ID=\"1002\" Skip=\"0\"", "", ""), "\"FormatType\""},
        {"video lists missing", RecordXml(Attrs(1002), "<VideoEncoderList>h.264</VideoEncoderList>", ""),
         "\"ResolutionList\""},
        {"no EncParam",
         "<FormatInfo " + Attrs(1002) +
             "><Name>N</Name><description>D</description>"
             "<AudioEncoderlist>mp3</AudioEncoderlist><SampleRateList>1 Hz</SampleRateList>"
             "<ChannelList>1</ChannelList><AudioBitRateList>1</AudioBitRateList></FormatInfo>",
         "\"EncParam\""},
    };
    for (const auto& c : cases) {
        const QString path = dir_.File("Format.dat");
        // Records 1001 and 1003 are valid audio records placed on both sides of the bad one.
        WriteAll(path, "<product>" + RecordXml(Attrs(1001), "", "") + c.record +
                           RecordXml(Attrs(1003), "", "") + "</product>");
        TFormatList list;
        QString error;
        EXPECT_FALSE(LoadFormatList(path, list, &error)) << c.what;
        ASSERT_EQ(list.size(), 1u) << c.what;
        EXPECT_EQ(list[0].ID, 1001);
        EXPECT_TRUE(error.contains("Format.dat")) << error.toStdString();
        EXPECT_TRUE(error.contains("record 2 (ID 1002)")) << error.toStdString();
        EXPECT_TRUE(error.contains(c.errorPart)) << c.what << ": " << error.toStdString();
    }
}

// Each case spoils one value of record 4002 between two good ones. AppendFormat writes the value
// without objecting, and the check happens only on load.
TEST_F(FormatDatabase, AbsurdValuesAreLeftOutOnLoad) {
    // A damaged or hand-edited user format must not be remembered for later runs to fail on.
    const struct {
        const char* what;
        void (*spoil)(TFormatInfo&);
        const char* errorPart;
    } cases[] = {
        {"huge size", [](TFormatInfo& f) { f.Resolution = "99999x3"; }, "99999x3"},
        {"no size", [](TFormatInfo& f) { f.Resolution = "wide"; }, "\"wide\""},
        {"frame rate", [](TFormatInfo& f) { f.FrameRate = "100000"; }, "frame rate 100000"},
        {"frame rate too low", [](TFormatInfo& f) { f.FrameRate = "0.0001"; }, "frame rate 0.0001"},
        {"video bit rate", [](TFormatInfo& f) { f.VideoBitrate = -5; }, "video bit rate"},
        {"sample rate", [](TFormatInfo& f) { f.SampleRate = 0; }, "sample rate"},
        {"channels", [](TFormatInfo& f) { f.Channel = 99; }, "channel count 99"},
        {"audio bit rate", [](TFormatInfo& f) { f.AudioBitrate = 123456; }, "audio bit rate"},
    };
    for (const auto& c : cases) {
        const QString path = dir_.File("UserFormat.dat");
        // The file is removed so every case starts from an empty file.
        QFile::remove(path);
        TFormatInfo bad = SampleFormat(4002);
        c.spoil(bad);
        ASSERT_TRUE(AppendFormat(SampleFormat(4001), path));
        ASSERT_TRUE(AppendFormat(bad, path));
        ASSERT_TRUE(AppendFormat(SampleFormat(4003), path));
        TFormatList list;
        QString error;
        EXPECT_FALSE(LoadFormatList(path, list, &error)) << c.what;
        // Unlike the structural errors above, an out-of-range value drops only its own record.
        // Loading goes on to 4003 but still returns false with the reason.
        ASSERT_EQ(list.size(), 2u) << c.what;
        EXPECT_EQ(list[0].ID, 4001);
        EXPECT_EQ(list[1].ID, 4003);
        EXPECT_TRUE(error.contains("ID 4002")) << error.toStdString();
        EXPECT_TRUE(error.contains(c.errorPart)) << c.what << ": " << error.toStdString();
    }
}

TEST_F(FormatDatabase, SizeIsLimitReadsBackAndDefaultsToExact) {
    const QString path = dir_.File("UserFormat.dat");
    TFormatInfo device = SampleFormat(4001);
    device.SizeIsLimit = true;
    ASSERT_TRUE(AppendFormat(device, path));
    ASSERT_TRUE(AppendFormat(SampleFormat(4002), path));
    // The element appears only for the record where the flag is true, and a record without it
    // reads back as false.
    EXPECT_EQ(ReadAll(path).count("<SizeIsLimit>True</SizeIsLimit>"), 1) << "written only where it holds";
    TFormatList list;
    ASSERT_TRUE(LoadFormatList(path, list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].SizeIsLimit);
    EXPECT_FALSE(list[1].SizeIsLimit);
}

TEST_F(FormatDatabase, NonXmlFileIsAnErrorNotACrash) {
    const QString path = dir_.File("Format.dat");
    for (const QByteArray& bytes :
         {QByteArray("this is not xml"), QByteArray(), QByteArray("<product><a>")}) {
        WriteAll(path, bytes);
        TFormatList list;
        QString error;
        EXPECT_FALSE(LoadFormatList(path, list, &error));
        EXPECT_TRUE(list.empty());
        EXPECT_TRUE(error.contains("not a valid XML file")) << error.toStdString();
    }
}

TEST_F(FormatDatabase, AppendAndDeleteNeverOverwriteAnUnreadableFile) {
    const QString path = dir_.File("UserFormat.dat");
    // The file content is kept as the test's own expected value after both calls.
    WriteAll(path, "garbage the user may still want");
    QString error;
    EXPECT_FALSE(AppendFormat(SampleFormat(4001), path, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(DeleteFormat(4001, path, &error));
    // Both failed writes must leave the file byte for byte as it was.
    EXPECT_EQ(ReadAll(path), QByteArray("garbage the user may still want"));
}

TEST_F(FormatDatabase, DeleteRemovesOnlyTheFirstMatchingRecord) {
    const QString path = dir_.File("UserFormat.dat");
    // Deleting from a missing file succeeds and does not create it.
    EXPECT_TRUE(DeleteFormat(4001, path)) << "no file: nothing to do";
    EXPECT_FALSE(QFile::exists(path));
    // ID 4001 is appended twice; deleting it removes only the first, so 4002 and then 4001 remain.
    for (int id : {4001, 4002, 4001}) ASSERT_TRUE(AppendFormat(SampleFormat(id), path));
    ASSERT_TRUE(DeleteFormat(4001, path));
    TFormatList list;
    ASSERT_TRUE(LoadFormatList(path, list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].ID, 4002);
    EXPECT_EQ(list[1].ID, 4001);
    const QByteArray before = ReadAll(path);
    // Deleting an ID that is not present succeeds and leaves the bytes identical.
    ASSERT_TRUE(DeleteFormat(4999, path));
    EXPECT_EQ(ReadAll(path), before);
}

TEST_F(FormatDatabase, SaveSkipFlagsChangesOnlySkipValues) {
    // Comments, CRLF or LF line ends, a byte-order mark, odd spacing and a record the catalogue does
    // not know: all of it must survive.
    const struct {
        const char* what;
        QByteArray prolog, eol, epilog;
    } cases[] = {
        {"declaration, comment, CRLF", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- shipped -->\r\n",
         "\r\n", "\r\n"},
        {"byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n", "\n", "\n<!-- end -->\n"},
        {"bare", "", "\n", ""},
    };
    for (const auto& c : cases) {
        // Records 1001, 1002 and 1500 sit on separate lines with mixed indentation, using the
        // case's line ends.
        const QByteArray original = c.prolog + "<product>" + c.eol + "  " +
                                    RecordXml(Attrs(1001, "False"), "", "") + c.eol + "  " +
                                    RecordXml(Attrs(1002, "True"), "", "") + c.eol + "\t" +
                                    RecordXml(Attrs(1500, "True"), "", "") + c.eol + "</product>" + c.epilog;
        const QString path = dir_.File("Format.dat");
        WriteAll(path, original);
        TFormatList& catalogue = state.Catalogue;
        catalogue.clear();
        ASSERT_TRUE(LoadFormatList(path, catalogue)) << c.what;
        ASSERT_EQ(catalogue.size(), 3u);
        catalogue[0].Skip = true;
        catalogue[1].Skip = false;
        catalogue.pop_back();  // 1500 has no catalogue entry: its element stays as it is

        QString error;
        // True is written as "-1" and false as "0", whatever spelling was there before, and only
        // for records that have an entry in the list. All other bytes, including prolog, line ends
        // and epilog, must match the original exactly.
        ASSERT_TRUE(SaveSkipFlags(path, state.Catalogue, &error)) << error.toStdString();
        QByteArray expected = original;
        expected.replace("ID=\"1001\" Skip=\"False\"", "ID=\"1001\" Skip=\"-1\"");
        expected.replace("ID=\"1002\" Skip=\"True\"", "ID=\"1002\" Skip=\"0\"");
        EXPECT_EQ(ReadAll(path).toStdString(), expected.toStdString()) << c.what;

        TFormatList reread;
        ASSERT_TRUE(LoadFormatList(path, reread));
        EXPECT_TRUE(reread[0].Skip);
        EXPECT_FALSE(reread[1].Skip);
        // 1500 was not saved and still reads as skipped from its untouched attribute.
        EXPECT_TRUE(reread[2].Skip);
    }
}

TEST_F(FormatDatabase, SaveSkipFlagsLeavesAnUnreadableFileAlone) {
    const QString path = dir_.File("Format.dat");
    // The file is cut off inside a start tag, so it cannot be parsed as XML.
    WriteAll(path, "<product><FormatInfo ID=\"1\"");
    state.Catalogue.push_back(SampleFormat(1));
    QString error;
    EXPECT_FALSE(SaveSkipFlags(path, state.Catalogue, &error));
    EXPECT_EQ(ReadAll(path), QByteArray("<product><FormatInfo ID=\"1\""));
}

// FindFormat searches the catalogue or the user list depending on the ID. In these cases 4000
// counts as a catalogue ID and 4001 as a user ID, so a record stored in the other list is never
// found.
TEST_F(FormatDatabase, FindFormatSearchesTheListOfTheIdRange) {
    TProfileState& s = state;
    TFormatInfo catalogueEntry = SampleFormat(1001);
    catalogueEntry.Name = "catalogue";
    TFormatInfo userEntry = SampleFormat(4001);
    userEntry.Name = "user";
    // The same IDs in the wrong lists must not be found.
    TFormatInfo misplacedUser = SampleFormat(4001);
    misplacedUser.Name = "misplaced";
    TFormatInfo misplacedCatalogue = SampleFormat(1001);
    misplacedCatalogue.Name = "misplaced";
    s.Catalogue = {misplacedUser, catalogueEntry, SampleFormat(4000)};
    s.UserFormats = {misplacedCatalogue, userEntry};

    const struct {
        int id;
        bool found;
        const char* name;
    } cases[] = {{1001, true, "catalogue"},
                 {4001, true, "user"},
                 {4000, true, "Mon format vidéo"},
                 {4002, false, "unchanged"},
                 {7, false, "unchanged"}};
    for (const auto& c : cases) {
        TFormatInfo out;
        out.Name = "unchanged";
        // When nothing is found, the output record must keep its earlier content.
        EXPECT_EQ(s.FindFormat(c.id, out), c.found) << c.id;
        EXPECT_EQ(out.Name, QString::fromUtf8(c.name)) << c.id;
    }
}

TEST_F(FormatDatabase, GroupsLoadAndEmptyGroupsAreMarked) {
    // The file is named "group.DAT" and is still found. "ForamtType" is the attribute name the
    // loader reads.
    WriteAll(dir_.File("group.DAT"),
             "<g><x ForamtType=\"0\" order=\"1\" Name=\"Video\" ICO=\"gv\"/>"
             "<x ForamtType=\"0\" order=\"2\" Name=\"Audio\" ICO=\"ga\"/>"
             "<x ForamtType=\"1\" order=\"7\" Name=\"Apple\" ICO=\"gp\"/>"
             "<x ForamtType=\"2\" order=\"5\" Name=\"Recent\" ICO=\"gr\"/>"
             "<x ForamtType=\"2\" order=\"6\" Name=\"User\" ICO=\"gu\"/></g>");
    QString error;
    ASSERT_TRUE(state.LoadGroups(&error)) << error.toStdString();
    TProfileState& s = state;
    // Groups keep file order, not the order of their "order" values.
    ASSERT_EQ(s.Groups.size(), 5u);
    EXPECT_EQ(s.Groups[1].Name, "Audio");
    EXPECT_EQ(s.Groups[1].order, 2);
    EXPECT_EQ(s.Groups[2].FormatType, 1);

    TFormatInfo video = SampleFormat(1001);
    video.GroupID = 1;
    TFormatInfo hiddenApple = SampleFormat(1401);
    hiddenApple.GroupID = 7;
    hiddenApple.Skip = true;
    TFormatInfo user = SampleFormat(4001);  // user formats never count
    user.GroupID = 2;
    s.Catalogue = {video, hiddenApple};
    s.UserFormats = {user};
    // A group's order value is matched against format GroupIDs. A type 0 or 1 group is empty when
    // no unskipped catalogue format uses it, so user formats do not count. Type 2 groups are never
    // marked empty.
    s.MarkEmptyGroups();
    EXPECT_FALSE(s.Groups[0].IsEmpty);
    EXPECT_TRUE(s.Groups[1].IsEmpty);
    EXPECT_TRUE(s.Groups[2].IsEmpty) << "all its formats are skipped";
    EXPECT_FALSE(s.Groups[3].IsEmpty) << "type 2 groups stay listed";
    EXPECT_FALSE(s.Groups[4].IsEmpty);
    // Counts the groups of a type that are not marked empty: type 0 has only Video, type 1 has
    // none, and type 2 has both.
    EXPECT_EQ(s.CountVisibleGroups(0), 1);
    EXPECT_EQ(s.CountVisibleGroups(1), 0);
    EXPECT_EQ(s.CountVisibleGroups(2), 2);
}

TEST_F(FormatDatabase, MissingOrMalformedGroupFileIsAClearError) {
    QString error;
    // With no group file in the directory, the error names the expected file.
    EXPECT_FALSE(state.LoadGroups(&error));
    EXPECT_TRUE(error.contains("Group.dat")) << error.toStdString();

    WriteAll(dir_.File("Group.dat"),
             "<g><x ForamtType=\"0\" order=\"1\" Name=\"Video\" ICO=\"gv\"/>"
             "<x ForamtType=\"0\" Name=\"NoOrder\" ICO=\"gv\"/></g>");
    EXPECT_FALSE(state.LoadGroups(&error));
    // The second group lacks "order", so the load fails after keeping the first group; the error
    // names group 2 and the attribute.
    EXPECT_EQ(state.Groups.size(), 1u) << "groups read before the fault stay";
    EXPECT_TRUE(error.contains("group 2")) << error.toStdString();
    EXPECT_TRUE(error.contains("\"order\"")) << error.toStdString();

    WriteAll(dir_.File("Group.dat"), "{ \"json\": true }");
    EXPECT_FALSE(state.LoadGroups(&error));
    // A file that is not XML leaves no groups, even though one was kept by the previous call.
    EXPECT_TRUE(state.Groups.empty());
    EXPECT_TRUE(error.contains("not a valid XML file")) << error.toStdString();
}

// A user format file that is not XML is set aside at start, numbered so that earlier damaged
// copies stay, and the next user format starts a new file; the fault names where the file went.
TEST(UserFormatFile, NotXml_IsSetAsideNumberedAndNewFormatsGoToANewFile) {
    testsupport::TempDir dir(true);
    TProfileFiles files;
    files.Catalogue = dir.File("Format.dat");
    files.UserFormats = dir.File("UserFormat.dat");
    files.Groups = dir.File("Group.dat");
    files.Defaults = dir.File("FormatDefault.ini");
    // Two damaged contents, one per run, neither of which parses as XML.
    const QByteArray damaged[] = {"<product><FormatInfo ID=\"4001\"", QByteArray("\0\0\0\0", 4)};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        WriteAll(files.UserFormats, damaged[run]);
        // Each run builds a new state over the same file set and loads with a fault sink.
        TProfileState state(files, false);
        TProfileLoadFaults faults;
        state.LoadProfiles(nullptr, &faults);
        // The first run sets the file aside as ".bad". In the second run ".bad" already exists, so
        // the copy goes to ".bad2" and the earlier one is kept.
        const QString aside = files.UserFormats + (run == 0 ? ".bad" : ".bad2");
        EXPECT_TRUE(faults.UserFormats.contains(aside)) << faults.UserFormats.toStdString();
        EXPECT_EQ(ReadAll(aside), damaged[run]);
        // No user file remains, so the append that follows must create a new one.
        EXPECT_FALSE(QFile::exists(files.UserFormats));
        QString error;
        EXPECT_TRUE(AppendFormat(SampleFormat(4001), files.UserFormats, &error)) << error.toStdString();
    }
    // A file that is XML but holds a faulty record is the user's to mend: it stays where it is.
    const QByteArray faulty = "<product><FormatInfo ID=\"x\"/></product>";
    // This file parses as XML but has an invalid ID. The load reports it and leaves the file where
    // it is, unchanged.
    WriteAll(files.UserFormats, faulty);
    TProfileState state(files, false);
    TProfileLoadFaults faults;
    state.LoadProfiles(nullptr, &faults);
    EXPECT_FALSE(faults.UserFormats.isEmpty());
    EXPECT_EQ(ReadAll(files.UserFormats), faulty);
}
