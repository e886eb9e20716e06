/*
 * Tests the text the file list model shows and what its data roles return. Static helpers turn
 * rates and lengths into the size, duration and tooltip texts. Other tests add entries through
 * FileListFixture and read the columns, tooltip, edit text, alignment, resolution text, icons and
 * headers through data and headerData. The icon test cuts entries into segments and groups them,
 * then checks how the icon and format column follow the kind of node.
 */
#include <gtest/gtest.h>

#include "FileListTesting.h"

namespace {

struct SizeCase {
    int64_t seconds;
    int audio;
    int video;
    bool disableVideo;
    const char* text;
};

TEST(FileListColumns, EstimatedSizeText_FromRatesAndWholeSeconds) {
    // The expected sizes follow seconds × (audio + video kbit/s) / 8 in K. For example, 5400 s ×
    // 1128 / 8 = 761,400 K, and divided by 1024 that gives 743.6 M. The 1 s case gives exactly
    // 1024 K and is still shown in K. 10800 s × 8192 / 8 = 11,059,200 K, which is 10.5 G.
    const SizeCase cases[] = {
        {90 * 60, 128, 1000, false, "743.6 M"},  // K = 761,400
        {60, 128, 1000, true, "960 K"},          // video rate ignored without video
        {180, 128, -1, true, "2.8 M"},
        {8, 128, 0, false, "128 K"},
        {1, 1024 * 8, 0, false, "1024 K"},       // exactly 1024 is still shown in K
        {3 * 3600, 192, 8000, false, "10.5 G"},  // K = 11,059,200
        {10, -1, -1, false, "0 K"},              // unset rates count as nothing, never negative
    };
    for (const SizeCase& c : cases) {
        TFileOption e;
        e.Reset(false);
        // Adding 999,999 µs to each length shows the fraction is dropped: 60.999999 s still counts
        // as 60 s.
        e.Duration = c.seconds * 1000000 + 999999;  // part seconds are dropped
        e.AudioBitRate = c.audio;
        e.VideoBitRate = c.video;
        e.DisableVideo = c.disableVideo;
        EXPECT_EQ(TFileListModel::EstimatedSizeText(e), c.text) << c.seconds << " s";
    }
    // An entry with no length gives 0 K even when an audio rate is set.
    TFileOption unknown;
    unknown.Reset(false);
    unknown.AudioBitRate = 128;
    EXPECT_EQ(TFileListModel::EstimatedSizeText(unknown), "0 K");
}

TEST(FileListColumns, DurationText_TruncatesAndDoesNotWrapHours) {
    // 3,725,500,000 µs is 3725.5 s, shown as 01:02:05 with the half second dropped; 100 hours
    // stays 100 and does not wrap to 00.
    EXPECT_EQ(TFileListModel::DurationText(3725500000), "01:02:05");
    EXPECT_EQ(TFileListModel::DurationText(100LL * 3600 * 1000000), "100:00:00");
    EXPECT_EQ(TFileListModel::DurationText(999999), "00:00:00");
    EXPECT_EQ(TFileListModel::DurationText(-1), "00:00:00");
    EXPECT_EQ(TFileListModel::DurationText(kNoTime), "00:00:00");
}

TEST(FileListColumns, HintText_BreaksAfterTheFirstBlankFromEach80thCharacter) {
    EXPECT_EQ(TFileListModel::HintText("short name.mp4"), "short name.mp4");
    // 78 'a's then " b " put blanks at characters 79 and 81. The blank before character 80 is
    // passed over, and the line breaks after the blank at 81, which is the end of first.
    const QString first = QString(78, 'a') + " b ";  // blanks at characters 79 and 81
    const QString second = QString(70, 'c') + " tail.mp4";
    EXPECT_EQ(TFileListModel::HintText(first + second), first + "\n" + second);
    const QString noBlank(200, 'x');
    // With no blank at or after character 80, the text stays on one line.
    EXPECT_EQ(TFileListModel::HintText(noBlank), noBlank);
}

class FileListItemData : public ::testing::Test, public FileListFixture {};

TEST_F(FileListItemData, ColumnsShowNameLengthSizeAndFormat) {
    TFileOption e = Source("/media/holiday.avi", 90 * 60);
    e.SourceVideoBitRate = 1000;
    List.AddEntry(e);
    const QModelIndex row = Top(0);
    auto text = [&](int column) { return List.data(List.index(0, column), Qt::DisplayRole).toString(); };
    // The name column shows the output name with the output extension, here .mp4 for an .avi
    // source. The edit role gives the same name without the extension.
    EXPECT_EQ(text(TFileListModel::ColName), "holiday.mp4");
    EXPECT_EQ(text(TFileListModel::ColDuration), "01:30:00");
    // 90 min at 1000 kbit/s video is the same 743.6 M as the size-text case with 128 kbit/s audio.
    EXPECT_EQ(text(TFileListModel::ColOutputSize), "743.6 M");
    EXPECT_EQ(text(TFileListModel::ColFormat), "MP4 H.264");
    EXPECT_EQ(List.data(row, Qt::ToolTipRole).toString(), "holiday.mp4");
    // A screen reader hears the whole row from its first cell.
    EXPECT_EQ(List.data(row, Qt::AccessibleTextRole).toString(), "holiday.mp4, 01:30:00, 743.6 M, MP4 H.264");
    EXPECT_EQ(List.data(row, Qt::EditRole).toString(), "holiday");
    EXPECT_EQ(List.data(List.index(0, TFileListModel::ColOutputSize), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignCenter));
    EXPECT_EQ(List.data(row, TFileListModel::ResolutionTextRole).toString(), "320x240");
    // A device's box shows as the size the picture gets; an odd size as the encoder takes it.
    const struct {
        const char* Source;
        const char* Resolution;
        const char* SizeLimit;
        const char* Shown;
    } sizes[] = {{"720x1280", "1920x1080", "1920x1080", "720x1280"},
                 {"320x240", "1920x1080", "", "1920x1080"},
                 {"720x405", "720x405", "", "720x404"}};
    for (const auto& c : sizes) {
        TFileOption& entry = List.Entry(row);
        entry.SourceResolution = c.Source;
        entry.Resolution = c.Resolution;
        entry.SizeLimit = c.SizeLimit;
        // KeepOriginalResolution is set only when the chosen size equals the source's.
        entry.KeepOriginalResolution = entry.Resolution == entry.SourceResolution;
        EXPECT_EQ(List.data(row, TFileListModel::ResolutionTextRole).toString(), c.Shown) << c.Source;
    }
    EXPECT_FALSE(List.data(row, TFileListModel::NameOnOneLineRole).toBool());
    EXPECT_EQ(List.data(row, TFileListModel::IconIndexRole).toInt(), TFileListModel::IconFile);
    EXPECT_EQ(List.data(row, Qt::DecorationRole).value<QImage>().size(), QSize(60, 50));

    const QStringList headers = {"Name", "Duration", "Output Size", "Format"};
    for (int c = 0; c < TFileListModel::ColumnCount; ++c)
        EXPECT_EQ(List.headerData(c, Qt::Horizontal).toString(), headers[c]);
}

TEST_F(FileListItemData, IconsAndFormatColumnFollowTheNodeKind) {
    TFileOption audio = Source("/media/song.mp3", 180);
    audio.SourceResolution = "0x0";
    audio.IsAudioOnly = true;
    List.AddEntry(audio);
    Add("/media/a.avi");
    // Each top entry is cut into segments, then both are selected and made into a merge group.
    Cut(Top(0), 1);
    Cut(Top(1), 1);
    List.Select(Top(0));
    List.Select(Top(1));
    const QModelIndex group = List.MakeMergeGroup("/out/");
    auto icon = [&](const QModelIndex& i) { return List.data(i, TFileListModel::IconIndexRole).toInt(); };
    EXPECT_EQ(icon(Top(0)), TFileListModel::IconAudio);
    // A segment of an audio-only entry keeps the audio icon; a segment of a video file gets the
    // segment icon.
    EXPECT_EQ(icon(Child(0, 0)), TFileListModel::IconAudio);
    EXPECT_EQ(icon(Top(1)), TFileListModel::IconFile);
    EXPECT_EQ(icon(Child(1, 0)), TFileListModel::IconSegment);
    EXPECT_EQ(icon(group), TFileListModel::IconMerge);
    EXPECT_EQ(icon(List.index(0, 0, group)), TFileListModel::IconFile);
    EXPECT_TRUE(List.data(Top(0), TFileListModel::NameOnOneLineRole).toBool());
    // A member row of the merge group shows an empty format column, while a segment row shows the
    // output format.
    EXPECT_EQ(List.data(List.index(0, TFileListModel::ColFormat, group), Qt::DisplayRole).toString(), "");
    EXPECT_EQ(List.data(List.index(0, TFileListModel::ColFormat, Top(1)), Qt::DisplayRole).toString(),
              "MP4 H.264");
}

}  // namespace
