// Converting from the main window: files in, a tile of the format chooser, Convert, outputs
// ffprobe reads.
#include <QComboBox>
#include <QPushButton>

#include "app/MainFrmTesting.h"
#include "dialogs/formats/AdvancedFrm.h"
#include "dialogs/formats/GroupListBox.h"

using namespace mainfrmtest;

namespace {

constexpr int kGeneralVideoGroup = 1;
constexpr int kWebVideoGroup = 4;

// Every row went Ready, then percentages, then Finished.
void ExpectReadyPercentFinished(const std::map<int, QStringList>& states, int rows) {
    // The map holds one key per row that the progress window reported, so its size counts rows,
    // not states.
    ASSERT_EQ(static_cast<int>(states.size()), rows);
    for (const auto& [row, seen] : states) {
        const std::string shown = seen.join(", ").toStdString();
        // At least three states are needed: Ready, one or more percentages, then Finished. For
        // example, "Ready, 40%, Finished" passes, while "Ready, Finished" stops here before the
        // first and last entries are checked.
        ASSERT_GE(seen.size(), 3) << "row " << row << ": " << shown;
        EXPECT_EQ(seen.first(), "Ready") << shown;
        // Only the middle entries are checked, indices 1 to size-2. Each must read as a bar
        // percentage, meaning BarPercent returns zero or more. With four entries, indices 1 and 2
        // are checked.
        for (int i = 1; i + 1 < seen.size(); ++i)
            EXPECT_GE(TOutputRowDelegate::BarPercent(seen[i]), 0) << shown;
        // The last entry is compared through StateWord, not as its raw text.
        EXPECT_EQ(TOutputRowDelegate::StateWord(seen.last()), "Finished") << shown;
    }
}

}  // namespace

TEST_F(MainFrmTest, ConvertOpensTheProgressWindowAndWritesOutputsThatFfprobeReads) {
    AddFiles({Clip5s(), Wav3s()});
    ASSERT_EQ(frm->List().rowCount(), 2);
    // ChooseTileContaining gives the ID of the tile it clicked, or a negative value when no tile
    // names AVI. That ID must then be row 0's format.
    const int id = ChooseTileContaining(*frm, "AVI");
    ASSERT_GE(id, 0) << "the current group offers an AVI format";
    EXPECT_EQ(frm->List().Entry(Row(0)).FormatID, id);
    const QString out0 = frm->List().Entry(Row(0)).OutputFileName;
    const QString out1 = frm->List().Entry(Row(1)).OutputFileName;
    // The output name is built under the output folder held in the settings.
    EXPECT_TRUE(out0.startsWith(settings->OutputPath()));

    // ConvertWatchingRows runs the conversion and returns the states seen for each row in the
    // progress window.
    const auto states = ConvertWatchingRows();
    EXPECT_EQ(states.size(), 2u) << "the progress window showed both tasks";
    EXPECT_EQ(messages.Messages, QStringList("File conversion is completed!")) << Log();
    EXPECT_EQ(shutdown.Requests, 0);
    // Both sources last at least 3 s (a 5 s clip and a 3 s WAV), so any output above 2.5 s kept
    // most of its length.
    for (const QString& out : {out0, out1}) {
        ASSERT_TRUE(QFileInfo::exists(out)) << out.toStdString();
        EXPECT_GT(testsupport::ProbeValue(out, "format=duration").toDouble(), 2.5) << out.toStdString();
    }
    // Only the first output's container is checked. The second comes from the WAV source.
    EXPECT_EQ(testsupport::ProbeValue(out0, "format=format_name"), "avi");
}

TEST_F(MainFrmTest, HoverAGroupClickMp4H264ThenConvert_RowsFinishAndOutputsAreH264) {
    AddFiles(TwoClips3s());
    ASSERT_EQ(frm->List().rowCount(), 2);
    // Start from a format of another group, so that only the hover brings the H.264 tile.
    int webFormat = -1;
    // Takes the first format of the web video group that is not skipped.
    for (const TFormatInfo& f : profiles->Catalogue)
        if (webFormat < 0 && f.GroupID == kWebVideoGroup && !f.Skip) webFormat = f.ID;
    ASSERT_GE(webFormat, 0);
    // Choosing a web format first makes the chooser open on that group, as the assertion below
    // requires.
    frm->ChooseFormat(webFormat);

    TformatFrm* chooser = OpenChooser(*frm);
    ASSERT_NE(chooser, nullptr);
    ASSERT_EQ(chooser->ShownGroup(), kWebVideoGroup);
    TGroupListBox* groups = chooser->lstFormat;
    // RowOfOrder turns a group's order number into its row in the list, which need not be the same
    // number.
    const int general = groups->RowOfOrder(kGeneralVideoGroup);
    ASSERT_GE(general, 0);
    // The list selection follows the mouse at once, but the tiles change only after the hover has
    // lasted. The wait below allows up to 3000 ms for that.
    formattest::PointAt(groups, groups->RowRect(general).center());
    EXPECT_EQ(groups->Selected(), general);
    EXPECT_EQ(chooser->ShownGroup(), kWebVideoGroup) << "the tiles wait until the hover has lasted";
    ASSERT_TRUE(WaitFor([&] { return chooser->ShownGroup() == kGeneralVideoGroup; }, 3000));
    const int tile = TileRow(*chooser, [](const QString& name) { return name == "MP4 (H.264)"; });
    ASSERT_GE(tile, 0);
    // ClickTile returns the format ID that the click chose. Here that is expected to be
    // kDefaultFormatID.
    EXPECT_EQ(ClickTile(*chooser, tile), kDefaultFormatID);
    EXPECT_FALSE(chooser->IsOpen());
    EXPECT_EQ(frm->btnFormat->currentText(), "MP4 (H.264)");
    QStringList outputs;
    for (int row : {0, 1}) {
        EXPECT_EQ(frm->List().Entry(Row(row)).FormatID, kDefaultFormatID);
        outputs << frm->List().Entry(Row(row)).OutputFileName;
    }

    ExpectReadyPercentFinished(ConvertWatchingRows(), 2);
    EXPECT_EQ(messages.Messages, QStringList("File conversion is completed!")) << Log();
    for (const QString& out : outputs) {
        ASSERT_TRUE(out.endsWith(".mp4") && QFileInfo::exists(out)) << out.toStdString();
        EXPECT_EQ(testsupport::ProbeValue(out, "stream=codec_name", "v:0"), "h264") << out.toStdString();
        // Each source is a 3 s clip, so 0.25 s covers encoder rounding of the duration.
        EXPECT_NEAR(testsupport::ProbeValue(out, "format=duration").toDouble(), 3.0, 0.25)
            << out.toStdString();
    }
}

TEST_F(MainFrmTest, AdvancedSizeRateAndBitRate_ShowInTheRowsAndHoldInTheOutputs) {
    AddFiles(TwoClips3s());
    ASSERT_EQ(frm->List().rowCount(), 2);
    // Only row 0 is selected, yet both rows are expected to show 640x480 afterwards.
    SelectRows({0});
    ASSERT_TRUE(frm->btnAdvanced->isEnabled());
    bool sawAdvanced;
    bool accepted = false;
    // The handler runs while the modal dialog is open. If OK leaves the dialog visible because a
    // value was refused, Cancel closes it so the click below can return.
    WhenModal<TAdvancedfrm>(sawAdvanced, [&accepted](TAdvancedfrm* advanced) {
        formattest::TypeInto(advanced->cbbResolution, "640x480");
        formattest::PickItem(advanced->cbbFrameRate, "25 fps");
        formattest::TypeInto(advanced->cbbVideoBitRate, "800");
        advanced->btnOK->click();
        accepted = !advanced->isVisible();
        if (!accepted) advanced->btnCancel->click();
    });
    frm->btnAdvanced->click();
    ASSERT_TRUE(sawAdvanced);
    // On failure, the collected messages show why OK was refused.
    ASSERT_TRUE(accepted) << messages.Messages.join('\n').toStdString();
    QStringList outputs;
    for (int row : {0, 1}) {
        EXPECT_EQ(frm->List().data(Row(row), TFileListModel::ResolutionTextRole).toString(), "640x480")
            << row;
        outputs << frm->List().Entry(Row(row)).OutputFileName;
    }

    ExpectReadyPercentFinished(ConvertWatchingRows(), 2);
    EXPECT_EQ(messages.Messages, QStringList("File conversion is completed!")) << Log();
    for (const QString& out : outputs) {
        ASSERT_TRUE(QFileInfo::exists(out)) << out.toStdString();
        EXPECT_EQ(testsupport::ProbeValue(out, "stream=width", "v:0"), "640") << out.toStdString();
        EXPECT_EQ(testsupport::ProbeValue(out, "stream=height", "v:0"), "480") << out.toStdString();
        // ffprobe reports the average frame rate as a ratio, so 25 fps reads "25/1".
        EXPECT_EQ(testsupport::ProbeValue(out, "stream=avg_frame_rate", "v:0"), "25/1") << out.toStdString();
        // ffprobe gives bits per second. For example, 812000 / 1000 is 812 kbps, which lies within
        // the allowed 200 of 800.
        const double kbps = testsupport::ProbeValue(out, "stream=bit_rate", "v:0").toDouble() / 1000;
        EXPECT_NEAR(kbps, 800, 200) << out.toStdString();
    }
}
