// A quality chosen in the advanced window, kept as a user format and used again after a restart.
#include <QCheckBox>
#include <QSlider>
#include <QSpinBox>

#include "FormatTesting.h"
#include "dialogs/formats/AdvancedFrm.h"
#include "dialogs/formats/FormatField.h"
#include "dialogs/formats/FormatFrm.h"
#include "dialogs/formats/FormatTileView.h"
#include "dialogs/formats/GroupListBox.h"
#include "dialogs/formats/RateChoice.h"
#include "dialogs/formats/UserformatFrm.h"
#include "jobs/ConversionRun.h"
#include "support/ScriptedDesktop.h"
#include "support/WaitForRun.h"

using namespace formattest;

namespace {

// Follows one quality setting from the advanced window into a user format, through a reload of the
// catalogue, to a real conversion whose output is checked.
TEST(QualityFormat, QualitySavedAsUserFormatConvertsAtThatQualityAfterARestart) {
    TCatalogueCopy copy;
    TScriptedDesktop desktop;
    {
        auto state = copy.Load();
        TFileListModel files(*state);
        files.AddEntry(Entry("one.mp4"));
        // The default format is found into CurrentFormat and its options reset, so the window
        // starts in bit-rate mode.
        ASSERT_TRUE(state->FindFormat(kDefaultFormatID, state->CurrentFormat));
        state->ResetCurrentOptions();
        TAdvancedfrm advanced(*state, files, true, desktop);
        advanced.show();
        EXPECT_EQ(advanced.rcVideo->cbbRateMode->currentText(), "Bit rate");
        EXPECT_TRUE(advanced.cbbVideoBitRate->isEnabled());
        advanced.rcVideo->cbbRateMode->setCurrentIndex(advanced.rcVideo->cbbRateMode->findText("Quality"));
        advanced.rcVideo->tbQuality->setValue(70);
        EXPECT_EQ(advanced.rcVideo->lblQuality->text(), "Quality: 70 (good)");
        EXPECT_FALSE(advanced.cbbVideoBitRate->isEnabled()) << "the bit rate does not count at a quality";
        // A zero-delay timer runs only once control returns to an event loop, which lets the
        // answer reach the window the next click opens.
        QTimer::singleShot(0, [] { AnswerUserFormat("Good MP4", "Quality 70"); });
        advanced.btnAddmyFormat->click();
        EXPECT_EQ(advanced.btnFormat->Text().trimmed(), "Good MP4");
        advanced.btnOK->click();
        // OK applies the chosen rate mode to the listed entry.
        EXPECT_EQ(files.Entry(files.index(0, 0)).VideoRateMode, kRateByQuality);
    }
    // The program starts again: the user format comes from its file, chosen in the chooser.
    auto state = copy.Load();
    ASSERT_EQ(state->UserFormats.size(), 1u);
    TTestOwner owner;
    owner.show();
    TformatFrm chooser(*state, &owner);
    chooser.OpenChooser(owner);
    const int row = chooser.lstOther->RowOfOrder(kUserGroupOrder);
    ASSERT_GE(row, 0);
    // Emitting the signal stands for a click on the user group's row.
    emit chooser.lstOther->RowClicked(row);
    ASSERT_EQ(chooser.ShownGroup(), kUserGroupOrder);
    // Clicking the first tile's icon chooses the saved format and loads its options.
    Click(chooser.lvFormat->viewport(), chooser.lvFormat->IconSquare(0).center());
    ASSERT_EQ(state->CurrentFormat.Name, "Good MP4");
    EXPECT_EQ(state->CurrentOptions.VideoRateMode, kRateByQuality);
    EXPECT_EQ(state->CurrentOptions.VideoQuality, 70);

    const QString clip = testsupport::SmallClip("quality-format-clip.avi", "2");
    testsupport::TempDir out(true);
    TFileOption entry;
    entry.Reset(true);
    entry.FileName = clip;
    entry.SourceResolution = entry.Resolution = "160x120";
    entry.Duration = 2'000'000;
    // The current options are copied into the entry before its output name is set.
    state->ApplyCurrentOptions(entry);
    entry.OutputFileName = out.File("good.mp4");
    TRunList list = {{&entry, true, {}}};
    TFFEncoder encoder;
    TBuilderSettings settings;
    settings.ExeDir = testsupport::SourceDir() + "/data/ship/";
    TConversionRun run(encoder, settings, 1);
    run.Start(list);
    // Waits for the run to end, for at most 300000 ms.
    ASSERT_TRUE(WaitForEnd(run, 300000));
    ASSERT_EQ(run.ResultText(), kResultCompleted);
    // x264 writes its settings into the stream: quality 70 is its CRF 21.
    QFile output(out.File("good.mp4"));
    ASSERT_TRUE(output.open(QIODevice::ReadOnly));
    const QByteArray bytes = output.readAll();
    // The encoder's settings text lies in the file's raw bytes, so a plain byte search finds it.
    EXPECT_TRUE(bytes.contains("rc=crf")) << "converted at a quality, not a bit rate";
    EXPECT_TRUE(bytes.contains(" crf=21.0 "));
}

}  // namespace
