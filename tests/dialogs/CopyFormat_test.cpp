// "Copy (no re-encoding)" chosen in the advanced window, kept as a user format and used again
// after a restart: the streams are copied, not encoded.
#include "FormatTesting.h"
#include "dialogs/formats/AdvancedFrm.h"
#include "dialogs/formats/FormatField.h"
#include "dialogs/formats/FormatFrm.h"
#include "dialogs/formats/FormatTileView.h"
#include "dialogs/formats/GroupListBox.h"
#include "dialogs/formats/UserformatFrm.h"
#include "jobs/ConversionRun.h"
#include "support/ScriptedDesktop.h"
#include "support/WaitForRun.h"

using namespace formattest;

namespace {

// Fails the test when the text is not in the box, rather than picking index -1.
void Choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
}

TEST(CopyFormat, CopySavedAsUserFormatCopiesAfterARestart) {
    TCatalogueCopy copy;
    TScriptedDesktop desktop;
    QString fallbackVideo;
    {
        auto state = copy.Load();
        TFileListModel files(*state);
        files.AddEntry(Entry("one.mkv"));
        ASSERT_TRUE(state->FindFormat(kDefaultFormatID, state->CurrentFormat));
        state->ResetCurrentOptions();
        fallbackVideo = state->CurrentOptions.VideoCodec;
        TAdvancedfrm advanced(*state, files, true, desktop);
        advanced.show();
        Choose(advanced.cbbVideoEncoder, kCopyEncoderChoice);
        Choose(advanced.cbbAudioEncoder, kCopyEncoderChoice);
        // The zero-delay timer fires inside the modal loop that the button click opens, and
        // answers the user-format window there.
        QTimer::singleShot(0, [] { AnswerUserFormat("Camera copy", "Camera files as they are"); });
        advanced.btnAddmyFormat->click();
        EXPECT_EQ(advanced.btnFormat->Text().trimmed(), "Camera copy");
        // Pressing OK applies the choice to the file list, which marks the entry to copy its
        // video.
        advanced.btnOK->click();
        EXPECT_TRUE(files.Entry(files.index(0, 0)).CopyVideo);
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
    emit chooser.lstOther->RowClicked(row);
    ASSERT_EQ(chooser.ShownGroup(), kUserGroupOrder);
    Click(chooser.lvFormat->viewport(), chooser.lvFormat->IconSquare(0).center());
    ASSERT_EQ(state->CurrentFormat.Name, "Camera copy");
    EXPECT_TRUE(state->CurrentOptions.CopyVideo);
    EXPECT_TRUE(state->CurrentOptions.CopyAudio);
    // A copy format still keeps an encoder name, the one the default format had.
    EXPECT_EQ(state->CurrentOptions.VideoCodec, fallbackVideo) << "the encoder used when a copy is refused";

    const QString clip =
        testsupport::Fixture("copy-format-clip.mkv",
                             {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi",
                              "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-c:v", "libx264",
                              "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
    ASSERT_FALSE(clip.isEmpty());
    testsupport::TempDir out(true);
    TFileOption entry;
    entry.Reset(true);
    entry.FileName = clip;
    entry.SourceResolution = entry.Resolution = "160x120";
    entry.Duration = 2'000'000;
    state->ApplyCurrentOptions(entry);
    entry.OutputFileName = out.File("copied" + state->CurrentOptions.FileExt);
    // One entry of the run list, pointing at the entry prepared above.
    TRunList list = {{&entry, true, {}}};
    TFFEncoder encoder;
    TBuilderSettings settings;
    // The run looks for its tools in the shipped data folder of the source tree.
    settings.ExeDir = testsupport::SourceDir() + "/data/ship/";
    TConversionRun run(encoder, settings, 1);
    run.Start(list);
    ASSERT_TRUE(WaitForEnd(run, 300000));
    ASSERT_EQ(run.ResultText(), kResultCompleted);
    EXPECT_EQ(run.Rows()[0].Copied, "copied");
    // The source was made with libx264, so a copied stream still reads h264 while nothing was
    // encoded.
    EXPECT_EQ(testsupport::ProbeValue(entry.OutputFileName, "stream=codec_name", "v:0"), "h264");
}

}  // namespace
