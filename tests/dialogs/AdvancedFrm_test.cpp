// The advanced settings window driven offscreen on a copy of the shipped catalogue.
#include "dialogs/formats/AdvancedFrm.h"

#include <QComboBox>
#include <QLineEdit>

#include "FormatTesting.h"
#include "dialogs/formats/AdvancedValues.h"
#include "dialogs/formats/FormatField.h"
#include "dialogs/formats/FormatFrm.h"
#include "dialogs/formats/FormatTileView.h"
#include "dialogs/formats/GroupListBox.h"
#include "support/ScriptedDesktop.h"

using namespace formattest;

namespace {

// Each test gets a fresh copy of the catalogue, the profile state loaded from it, and a file list
// of two entries. Changes the window saves can then be reloaded from the copy and compared.
class AdvancedWindow : public ::testing::Test {
protected:
    void SetUp() override {
        state = copy.Load();
        files = std::make_unique<TFileListModel>(*state);
        files->AddEntry(Entry("one.mp4"));
        files->AddEntry(Entry("two.mp4", "720x480"));
    }

    // Opens the window as the main window does, for a format made current first.
    std::unique_ptr<TAdvancedfrm> Open(int formatId = kDefaultFormatID, bool applyToAll = true) {
        // The window reads CurrentFormat and CurrentOptions when it is built, so a different
        // format is looked up and its options reset before the window exists.
        if (state->CurrentFormat.ID != formatId) {
            EXPECT_TRUE(state->FindFormat(formatId, state->CurrentFormat));
            state->ResetCurrentOptions();
        }
        // The state and file list are passed by reference; the fixture owns them, so they outlive
        // the window.
        auto window = std::make_unique<TAdvancedfrm>(*state, *files, applyToAll, desktop);
        window->show();
        return window;
    }

    // Declared before state, which is loaded from it, so state is destroyed first.
    TCatalogueCopy copy;
    std::unique_ptr<TProfileState> state;
    std::unique_ptr<TFileListModel> files;
    TScriptedDesktop desktop;
};

}  // namespace

TEST_F(AdvancedWindow, OpensOnTheCurrentSettings) {
    state->CurrentOptions.VideoBitRate = 777;  // not an item: typed into the editable box
    auto w = Open(kDefaultFormatID);
    EXPECT_EQ(w->windowTitle(), "Advanced");
    EXPECT_EQ(w->btnFormat->Text(), "MP4 (H.264)");
    EXPECT_EQ(w->btnFormat->btnCaption->text(), "MP4 (H.264)");
    EXPECT_EQ(w->cbbVideoEncoder->currentText(), "h.264");
    EXPECT_EQ(w->cbbResolution->currentText(), "Keep original");
    EXPECT_EQ(w->cbbFrameRate->currentText(), "Keep original");
    EXPECT_EQ(w->cbbVideoBitRate->currentText(), "777 kbps");
    EXPECT_EQ(w->cbbChannel->currentText(), "2 Channels Stereo");
    EXPECT_EQ(w->cbbSampleRate->currentText(), "44100 Hz");
    EXPECT_EQ(w->cbbAudioBitrate->currentText(), "128 kbps");
    EXPECT_TRUE(w->cbbResolution->isEditable());
    EXPECT_FALSE(w->cbbChannel->isEditable());
    // The default format has no norm pairing, so size and rate stay free to edit.
    EXPECT_FALSE(w->NormLinked());
}

TEST_F(AdvancedWindow, TypedValuesBecomeTheOptionsOnOk) {
    auto w = Open(kDefaultFormatID);
    TypeInto(w->cbbResolution, "640x480");
    PickItem(w->cbbFrameRate, "25 fps");
    TypeInto(w->cbbVideoBitRate, "800");
    TMessageCatcher messages;
    QTest::mouseClick(w->btnOK, Qt::LeftButton);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('\n').toStdString();
    // Valid texts give no message and an accepted dialog.
    EXPECT_EQ(w->result(), QDialog::Accepted);
    const TFileOption& o = state->CurrentOptions;
    EXPECT_EQ(o.Resolution, "640x480");
    EXPECT_EQ(o.FrameRate, "25");
    EXPECT_EQ(o.VideoBitRate, 800);
    EXPECT_EQ(o.FormatID, kDefaultFormatID);
    // Applied to every entry ("Apply to all"), remembered, and first among the recent formats.
    for (int row = 0; row < 2; ++row) {
        const TFileOption& entry = files->Entry(files->index(row, 0));
        EXPECT_EQ(entry.Resolution, "640x480");
        EXPECT_EQ(entry.FrameRate, "25");
        EXPECT_EQ(entry.VideoBitRate, 800);
    }
    // Reloading from the copy proves the options were written out, not only kept in memory.
    const auto again = copy.Load();
    EXPECT_EQ(again->CurrentOptions.Resolution, "640x480");
    EXPECT_EQ(again->CurrentOptions.VideoBitRate, 800);
    EXPECT_EQ(again->RecentFormats().value(0), "1001");
}

TEST_F(AdvancedWindow, WithoutApplyToAllOnlySelectedEntriesChange) {
    // Only the second row is selected; with applyToAll false the first row keeps its earlier
    // resolution.
    files->Select(files->index(1, 0));
    auto w = Open(kDefaultFormatID, false);
    TypeInto(w->cbbResolution, "640x480");
    TMessageCatcher messages;
    w->btnOK->click();
    EXPECT_EQ(files->Entry(files->index(0, 0)).Resolution, "320x240");
    EXPECT_EQ(files->Entry(files->index(1, 0)).Resolution, "640x480");
}

TEST_F(AdvancedWindow, InvalidValuesShowTheirMessageAndFocusTheBox) {
    const struct {
        const char* name;
        const char* box;
        QString text;
        QString message;
    } cases[] = {
        {"odd width", "cbbResolution", "722x480", kResolutionMessage},
        {"too small", "cbbResolution", "64x64", kResolutionMessage},
        {"too tall", "cbbResolution", "1920x1290", kResolutionMessage},
        {"no x", "cbbResolution", "640480", kResolutionMessage},
        {"rate too high", "cbbFrameRate", "30.5", kFrameRateMessage},
        {"rate too low", "cbbFrameRate", "11.99", kFrameRateMessage},
        {"rate first digit", "cbbFrameRate", "9", kFrameRateMessage},
        {"video bit rate", "cbbVideoBitRate", ".5", kVideoBitRateMessage},
        {"audio bit rate", "cbbAudioBitrate", "kbps", kAudioBitRateMessage},
    };
    for (const auto& c : cases) {
        auto w = Open(kDefaultFormatID);
        // Boxes are found by object name, which is why the case table names them as strings.
        auto* box = w->findChild<QComboBox*>(c.box);
        TypeInto(box, c.text);
        TMessageCatcher messages;
        w->btnOK->click();
        EXPECT_EQ(messages.texts, QStringList{c.message}) << c.name;
        EXPECT_TRUE(w->isVisible()) << c.name;
        QWidget* focused = w->focusWidget();
        // An editable combo box passes focus to its line edit, so either widget counts.
        EXPECT_TRUE(focused == box || (focused && focused == box->lineEdit())) << c.name;
        // Hidden so that the next case's window is the only one shown.
        w->hide();
    }
    // Every case was refused, so the opening Keep original is still in the options.
    EXPECT_EQ(state->CurrentOptions.Resolution, kKeepOriginal);  // nothing was stored
}

TEST_F(AdvancedWindow, TypingFiltersDropOtherCharacters) {
    auto w = Open(kDefaultFormatID);
    // Letters, dashes and blanks are dropped as they are typed; digits and the x stay.
    TypeInto(w->cbbResolution, "6a4-0x4 80");
    EXPECT_EQ(w->cbbResolution->currentText(), "640x480");
    TypeInto(w->cbbResolution, "12345678901234");
    EXPECT_EQ(w->cbbResolution->currentText(), "1234567890");  // at most 9 accepted before one more
    TypeInto(w->cbbFrameRate, "2x9.97");
    EXPECT_EQ(w->cbbFrameRate->currentText(), "29.97");
    TypeInto(w->cbbVideoBitRate, "1k5000000000");
    // The letter is dropped and the long number passes the filter, which limits characters, not
    // size.
    EXPECT_EQ(w->cbbVideoBitRate->currentText(), "15000000000");
}

TEST_F(AdvancedWindow, AudioKeepOriginalReopensAndIsAccepted) {
    auto w = Open(kDefaultFormatID);
    TypeInto(w->cbbAudioBitrate, kKeepOriginal);
    TMessageCatcher messages;
    w->btnOK->click();
    ASSERT_EQ(w->result(), QDialog::Accepted);
    // -1 is the stored form of Keep original for bit rates.
    EXPECT_EQ(state->CurrentOptions.AudioBitRate, -1);

    // A second window reads the stored -1 back as Keep original, and OK accepts it without a
    // message.
    auto again = Open(kDefaultFormatID);
    EXPECT_EQ(again->cbbAudioBitrate->currentText(), kKeepOriginal);
    again->btnOK->click();
    EXPECT_EQ(again->result(), QDialog::Accepted);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('\n').toStdString();
    EXPECT_EQ(copy.Load()->CurrentOptions.AudioBitRate, -1);
}

TEST_F(AdvancedWindow, AudioOnlyFormatSkipsVideoAndKeepsItsVideoFields) {
    auto w = Open(1301);  // MP3
    // For an audio-only format every video box is disabled and holds no items.
    for (QComboBox* box : {w->cbbVideoEncoder, w->cbbResolution, w->cbbVideoBitRate, w->cbbFrameRate}) {
        EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
        EXPECT_EQ(box->count(), 0) << box->objectName().toStdString();
    }
    PickItem(w->cbbAudioBitrate, "256 kbps");
    TMessageCatcher messages;
    w->btnOK->click();
    EXPECT_TRUE(messages.texts.isEmpty());
    const TFileOption& o = state->CurrentOptions;
    // The video fields are cleared, not carried over from the previous format.
    EXPECT_TRUE(o.DisableVideo);
    EXPECT_TRUE(o.VideoCodec.isEmpty());
    EXPECT_TRUE(o.Resolution.isEmpty());
    EXPECT_EQ(o.VideoBitRate, -1);
    EXPECT_EQ(o.AudioBitRate, 256);
    EXPECT_EQ(o.FileExt, ".mp3");
}

TEST_F(AdvancedWindow, NormFormatTiesSizeAndRateToTheEncoder) {
    // Choosing an encoder sets size and rate; both boxes are disabled and not editable, so they
    // cannot disagree with it.
    auto w = Open(1014);  // VOB: PAL and NTSC encoders
    EXPECT_TRUE(w->NormLinked());
    EXPECT_FALSE(w->cbbResolution->isEnabled());
    EXPECT_FALSE(w->cbbFrameRate->isEnabled());
    EXPECT_FALSE(w->cbbResolution->isEditable());
    PickItem(w->cbbVideoEncoder, "MPEG-2 NTSC");
    EXPECT_EQ(w->cbbResolution->currentText(), "720x480");
    EXPECT_EQ(w->cbbFrameRate->currentText(), "29.97 fps");
    PickItem(w->cbbVideoEncoder, "MPEG-2 PAL");
    EXPECT_EQ(w->cbbResolution->currentText(), "720x576");
    EXPECT_EQ(w->cbbFrameRate->currentText(), "25 fps");
}

TEST_F(AdvancedWindow, ListedItemsBeyondTheTypingRangesAreAccepted) {
    auto w = Open(kDefaultFormatID);
    // Picked from the list, 60 fps passes although a typed rate above 30 is refused.
    PickItem(w->cbbFrameRate, "60 fps");
    PickItem(w->cbbResolution, "1920x1080");
    TMessageCatcher messages;
    w->btnOK->click();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('\n').toStdString();
    EXPECT_EQ(state->CurrentOptions.FrameRate, "60");
}

TEST_F(AdvancedWindow, CancelRestoresTheOpeningSettings) {
    auto w = Open(kDefaultFormatID);
    const TFileOption before = state->CurrentOptions;
    // A format chosen through the window's own chooser, then Cancel.
    w->Chooser().OpenChooser(*w);
    TformatFrm& chooser = w->Chooser();
    chooser.lstFormat->SetSelected(chooser.lstFormat->RowOfOrder(3));
    emit chooser.lstFormat->RowClicked(chooser.lstFormat->RowOfOrder(3));
    ASSERT_GT(chooser.lvFormat->TileCount(), 0);
    chooser.lvFormat->setCurrentRow(0);
    chooser.ChooseFormat();
    EXPECT_NE(state->CurrentFormat.ID, kDefaultFormatID);
    // Compared trimmed because the format field can append a space to a repeated name.
    EXPECT_EQ(w->btnFormat->Text().trimmed(), state->CurrentFormat.Name);
    EXPECT_EQ(w->cbbVideoEncoder->currentText(), state->CurrentFormat.VideoEncoder);
    // Cancel must bring back the format and options the window opened with, undoing the chooser's
    // change.
    w->btnCancel->click();
    EXPECT_EQ(w->result(), QDialog::Rejected);
    EXPECT_EQ(state->CurrentFormat.ID, kDefaultFormatID);
    EXPECT_EQ(state->CurrentOptions.VideoBitRate, before.VideoBitRate);
    EXPECT_EQ(state->CurrentOptions.FormatID, kDefaultFormatID);
}

// Runs on a bare format field, without the window or the fixture.
TEST(FormatField, SettingTheSameNameAgainStillSignals) {
    TFormatField field("btnFormat");
    QStringList seen;
    QObject::connect(&field, &TFormatField::TextChanged, [&](const QString& text) { seen << text; });
    field.SetText("MP4 (H.264)");
    field.SetText("MP4 (H.264)");
    field.SetText("MKV (H.264)");
    // The repeat arrives with a trailing space, so a listener that skips unchanged text still
    // hears it.
    EXPECT_EQ(seen, (QStringList{"MP4 (H.264)", "MP4 (H.264) ", "MKV (H.264)"}));
    int asked = 0;
    QObject::connect(&field, &TFormatField::ChooserWanted, [&] { ++asked; });
    field.btnDropDown->click();
    field.btnCaption->click();
    // Both the caption and the drop-down button ask for the chooser, one signal each.
    EXPECT_EQ(asked, 2);
}
