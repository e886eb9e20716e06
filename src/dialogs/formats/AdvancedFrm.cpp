/*
 * Builds the Advanced window (a format field, a video group and an audio group of four drop-down
 * boxes, each with a rate choice, and three buttons) and moves settings between the boxes and
 * profiles.CurrentFormat and CurrentOptions. The constructor copies the current format and
 * settings aside, then fills the boxes through AdvancedBoxFills. OK checks the boxes with
 * FirstInvalidBox, reads them back with ReadAdvancedTexts, then saves and applies the result;
 * Cancel puts the copies back. The format chooser is created on first use and calls back through
 * the IFormatChooserOwner methods, which refill the boxes and collect the IDs of deleted formats
 * for the file list to reapply.
 */
#include "dialogs/formats/AdvancedFrm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "dialogs/MessageBoxFrm.h"
#include "dialogs/formats/AdvancedValues.h"
#include "dialogs/formats/FormatField.h"
#include "dialogs/formats/FormatFrm.h"
#include "dialogs/formats/RateChoice.h"
#include "dialogs/formats/UserformatFrm.h"
#include "jobs/filelist/FileListModel.h"
#include "profiles/ProfileState.h"

namespace {

// A format whose encoder list names a TV norm ties resolution and frame rate to the encoder.
const QString kNormMark = QStringLiteral("PAL");
// Typed text in a limited box stops growing once it holds more than this many characters. At 9
// characters one more key is taken; at 10, printable keys are dropped unless they replace a
// selection.
constexpr int kMaxFilteredLength = 9;

// One row of BoxGroup: the box's object name, its form label, its accessible name, and where the
// pointer to the created box is stored.
struct TBoxRow {
    const char* Name;
    const char* Label;
    const char* Role;  // the accessible name
    QComboBox** Box;
};

// A titled group of labelled drop-down boxes, one per row.
QGroupBox* BoxGroup(const char* name, const QString& title, QWidget* parent,
                    std::initializer_list<TBoxRow> rows) {
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(name);
    auto* form = new QFormLayout(group);
    for (const TBoxRow& row : rows) {
        auto* box = new QComboBox(group);
        box->setObjectName(row.Name);
        box->setAccessibleName(row.Role);
        box->setMinimumWidth(150);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // Rows follow the list order. AddRateChoices relies on this when it inserts the video
        // choice at row 3, right under the video bit rate box.
        form->addRow(row.Label, box);
        *row.Box = box;
    }
    return group;
}

// Items, the default selection, then the current setting over it: selected when listed, else
// typed into an editable box (a pick-only box keeps the default).
void FillBox(QComboBox* box, const TBoxFill& fill) {
    box->clear();
    box->addItems(fill.Items);
    // A default that is not in the list makes findText return -1, which leaves the box with no
    // item selected.
    box->setCurrentIndex(box->findText(fill.DefaultText, Qt::MatchExactly));
    // An empty current setting leaves the default selected.
    if (fill.CurrentText.isEmpty()) return;
    const int current = box->findText(fill.CurrentText, Qt::MatchExactly);
    if (current >= 0)
        box->setCurrentIndex(current);
    else if (box->isEditable())
        box->setEditText(fill.CurrentText);
}

// The box's item texts, which FirstInvalidBox accepts as they stand, without parsing them.
QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

}  // namespace

TAdvancedfrm::TAdvancedfrm(TProfileState& profiles, TFileListModel& files, bool applyToAll,
                           IDesktopServices& desktop, QWidget* parent)
    : TSkinDialog(Caption, DialogCorner, parent),
      profiles_(profiles),
      files_(files),
      applyToAll_(applyToAll),
      desktop_(desktop) {
    setObjectName("Advancedfrm");
    setModal(true);

    btnFormat = new TFormatField("btnFormat", Client());

    grpVideo = BoxGroup("grpVideo", "Video", Client(),
                        {{"cbbVideoEncoder", "Encoder:", "Video encoder", &cbbVideoEncoder},
                         {"cbbResolution", "Resolution:", "Resolution", &cbbResolution},
                         {"cbbVideoBitRate", "Bit Rate:", "Video bit rate", &cbbVideoBitRate},
                         {"cbbFrameRate", "Frame Rate:", "Frame rate", &cbbFrameRate}});
    grpAudio = BoxGroup("grpAudio", "Audio", Client(),
                        {{"cbbAudioEncoder", "Encoder:", "Audio encoder", &cbbAudioEncoder},
                         {"cbbChannel", "Channel:", "Channel", &cbbChannel},
                         {"cbbSampleRate", "Sample Rate:", "Sample rate", &cbbSampleRate},
                         {"cbbAudioBitrate", "Bit Rate:", "Audio bit rate", &cbbAudioBitrate}});

    // Must come after both BoxGroup calls, since it inserts rows into their form layouts. Must
    // come before FillAdvancedBoxes, which sets the rate choices.
    AddRateChoices();

    btnAddmyFormat = new QPushButton("Add to User Defined", Client());
    btnAddmyFormat->setObjectName("btnAddmyFormat");
    btnOK = new QPushButton("OK", Client());
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton("Cancel", Client());
    btnCancel->setObjectName("btnCancel");

    auto* groups = new QHBoxLayout;
    groups->addWidget(grpVideo);
    groups->addWidget(grpAudio);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAddmyFormat);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* body = new QVBoxLayout(Client());
    body->setContentsMargins(12, 10, 12, 12);
    body->setSpacing(10);
    body->addWidget(btnFormat);
    body->addLayout(groups);
    body->addLayout(buttons);

    connect(btnFormat, &TFormatField::TextChanged, this, &TAdvancedfrm::FormatTextChanged);
    connect(btnFormat, &TFormatField::ChooserWanted, this, [this] { Chooser().OpenChooser(*this); });
    // activated fires only on the user's pick, not when FillBox sets an index, so refilling the
    // boxes never moves the linked resolution and frame rate.
    connect(cbbVideoEncoder, &QComboBox::activated, this, &TAdvancedfrm::EncoderChosen);
    connect(btnOK, &QPushButton::clicked, this, &TAdvancedfrm::btnOKClick);
    // Cancel goes through the overridden reject, the slot QDialog also calls on Escape, so the
    // opening settings are restored either way.
    connect(btnCancel, &QPushButton::clicked, this, &TAdvancedfrm::reject);
    connect(btnAddmyFormat, &QPushButton::clicked, this, &TAdvancedfrm::btnAddmyFormatClick);

    // Opening: the settings to go back to, and the boxes.
    btnFormat->SetText(profiles_.CurrentFormat.Name);
    // Copied before anything can change them. reject restores these copies; OK never uses them.
    savedFormat_ = profiles_.CurrentFormat;
    savedOptions_ = profiles_.CurrentOptions;
    FillAdvancedBoxes();
    adjustSize();
}

// All widgets, the chooser included, are Qt children of this window and are deleted with it.
TAdvancedfrm::~TAdvancedfrm() = default;

TformatFrm& TAdvancedfrm::Chooser() {
    // Built on the first drop-down request only and kept, parented to this window, for later
    // requests.
    if (!chooser_) chooser_ = new TformatFrm(profiles_, this);
    return *chooser_;
}

QComboBox* TAdvancedfrm::Box(int which) const {
    // The order must match TAdvancedBox, because AdvancedBoxFills' array and FirstInvalidBox's
    // result are indexed the same way. which must lie in 0..abCount-1, since nothing checks it.
    QComboBox* const boxes[abCount] = {cbbVideoEncoder, cbbResolution, cbbVideoBitRate, cbbFrameRate,
                                       cbbAudioEncoder, cbbChannel,    cbbSampleRate,   cbbAudioBitrate};
    return boxes[which];
}

void TAdvancedfrm::SetEditable(QComboBox* box, bool editable) {
    // Returning early on an unchanged state keeps the event filter from being installed twice on
    // the same line edit. A box made pick-only and then editable again gets a new line edit, and
    // the filter is installed on that one.
    if (box->isEditable() == editable) return;
    box->setEditable(editable);
    if (!editable) return;
    // Without a completer, typed text is not completed from the items; NoInsert keeps Enter from
    // adding it to them.
    box->setCompleter(nullptr);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->lineEdit()->installEventFilter(this);
}

void TAdvancedfrm::FillAdvancedBoxes() {
    const TFormatInfo& format = profiles_.CurrentFormat;
    TBoxFill fills[abCount];
    AdvancedBoxFills(format, profiles_.CurrentOptions, fills);
    for (int i = 0; i < abCount; ++i) Box(i)->clear();
    const bool video = !format.VideoEncoder.isEmpty();
    for (QComboBox* box : {cbbResolution, cbbFrameRate, cbbVideoBitRate, cbbAudioBitrate})
        SetEditable(box, format.Enabled);
    // A format is norm-linked when it has a video encoder and its VideoEncoderList contains "PAL"
    // anywhere. Its resolution box turns pick-only here, after the loop above made it editable,
    // and the two lines below disable both that box and the frame rate, leaving them to
    // EncoderChosen.
    normLinked_ = video && format.VideoEncoderList.contains(kNormMark);
    if (normLinked_) SetEditable(cbbResolution, false);
    // Without a video encoder all four video boxes are disabled; their fills are empty, so they
    // also stay empty.
    for (QComboBox* box : {cbbVideoEncoder, cbbResolution, cbbVideoBitRate, cbbFrameRate})
        box->setEnabled(video);
    cbbResolution->setEnabled(video && !normLinked_);
    cbbFrameRate->setEnabled(video && !normLinked_);
    // Filled only after editability is final, which decides FillBox's fallback: a current setting
    // that is not listed shows in an editable box and is dropped in a pick-only one.
    for (int i = 0; i < abCount; ++i) FillBox(Box(i), fills[i]);
    // Comes last because the loop above re-enabled the video bit rate box, and the rate choices
    // may disable both bit rate boxes again.
    FillRateChoices();
}

// Each choice goes beside its "Bit Rate" box, which only counts while the choice is "Bit rate".
void TAdvancedfrm::AddRateChoices() {
    rcVideo = new TRateChoice("Video", true, grpVideo);
    rcAudio = new TRateChoice("Audio", false, grpAudio);
    // Row 3 puts the video choice between bit rate and frame rate; the audio choice goes after the
    // last row, the audio bit rate. If a group's layout is not a QFormLayout, the cast fails and
    // that choice is not placed.
    if (auto* form = qobject_cast<QFormLayout*>(grpVideo->layout())) form->insertRow(3, "Size by:", rcVideo);
    if (auto* form = qobject_cast<QFormLayout*>(grpAudio->layout())) form->addRow("Size by:", rcAudio);
    connect(rcVideo, &TRateChoice::ModeChanged, this, [this](int mode) {
        // The video bit rate box stays disabled for a format without video, whatever the mode.
        cbbVideoBitRate->setEnabled(!profiles_.CurrentFormat.VideoEncoder.isEmpty() &&
                                    mode == kRateByBitRate);
    });
    connect(rcAudio, &TRateChoice::ModeChanged, this,
            [this](int mode) { cbbAudioBitrate->setEnabled(mode == kRateByBitRate); });
}

void TAdvancedfrm::FillRateChoices() {
    const TFileOption& c = profiles_.CurrentOptions;
    const bool video = !profiles_.CurrentFormat.VideoEncoder.isEmpty();
    rcVideo->setEnabled(video);
    // Without video the choice is disabled and shows the bit rate mode. Audio has no target size
    // or second pass, so 0 and false are passed for them.
    rcVideo->SetChoice(video ? c.VideoRateMode : kRateByBitRate, c.VideoQuality, c.TargetSizeMB, c.TwoPass);
    rcAudio->SetChoice(c.AudioRateMode, c.AudioQuality, 0, false);
    cbbVideoBitRate->setEnabled(video && rcVideo->Mode() == kRateByBitRate);
    cbbAudioBitrate->setEnabled(rcAudio->Mode() == kRateByBitRate);
}

void TAdvancedfrm::ReadRateChoices() {
    TFileOption& c = profiles_.CurrentOptions;
    const bool video = !profiles_.CurrentFormat.VideoEncoder.isEmpty();
    // Mirrors FillRateChoices: a format without video always stores the bit rate mode.
    c.VideoRateMode = video ? rcVideo->Mode() : kRateByBitRate;
    c.VideoQuality = rcVideo->Quality();
    // A target size is taken only in target-size mode; other modes keep the stored one. For
    // example, a stored 700 stays after switching to quality.
    c.TargetSizeMB = rcVideo->Mode() == kRateByTargetSize ? rcVideo->TargetMB() : c.TargetSizeMB;
    c.TwoPass = rcVideo->TwoPass();
    c.AudioRateMode = rcAudio->Mode();
    c.AudioQuality = rcAudio->Quality();
}

void TAdvancedfrm::EncoderChosen(int index) {
    // Only norm-linked formats tie the boxes together: picking encoder item 1 selects resolution
    // item 1 and frame rate item 1. If the index is past a box's last item, that box keeps its
    // selection; the appended copy choice does this when the lists are equally long.
    if (!normLinked_) return;
    if (index < cbbResolution->count()) cbbResolution->setCurrentIndex(index);
    if (index < cbbFrameRate->count()) cbbFrameRate->setCurrentIndex(index);
}

bool TAdvancedfrm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString typed = key->text();
        // Only characters are filtered; Backspace, Delete, arrows and the like pass.
        if (!typed.isEmpty() && typed[0].isPrint()) {
            auto* edit = qobject_cast<QLineEdit*>(watched);
            QString allowed;
            bool limited = true;
            // Resolution accepts digits, dots and 'x', up to the length limit. Frame rate accepts
            // digits and dots, up to the limit. Video bit rate accepts digits and dots with no
            // limit. Other boxes, the audio bit rate included, are not filtered.
            if (cbbResolution->lineEdit() == watched) {
                allowed = "0123456789.x";
            } else if (cbbFrameRate->lineEdit() == watched) {
                allowed = "0123456789.";
            } else if (cbbVideoBitRate->lineEdit() == watched) {
                allowed = "0123456789.";
                limited = false;
            }
            if (!allowed.isEmpty() && edit) {
                const bool full =
                    limited && edit->text().size() > kMaxFilteredLength && !edit->hasSelectedText();
                // Returning true drops the key. Examples: 'a' typed in the frame rate box, or any
                // character typed into a 10-character resolution with nothing selected.
                if (full || !allowed.contains(typed[0])) return true;
            }
        }
    }
    // Everything else goes on to the base class, including non-key events and keys for unfiltered
    // boxes.
    return TSkinDialog::eventFilter(watched, event);
}

bool TAdvancedfrm::ValidateAdvanced() {
    TAdvancedTexts texts;
    texts.Resolution = cbbResolution->currentText();
    texts.FrameRate = cbbFrameRate->currentText();
    texts.VideoBitRate = cbbVideoBitRate->currentText();
    texts.AudioBitRate = cbbAudioBitrate->currentText();
    // The item lists are passed along so that a listed entry counts as valid as it stands.
    texts.ResolutionItems = Items(cbbResolution);
    texts.FrameRateItems = Items(cbbFrameRate);
    texts.VideoBitRateItems = Items(cbbVideoBitRate);
    texts.AudioBitRateItems = Items(cbbAudioBitrate);
    QString message;
    const TAdvancedBox bad =
        FirstInvalidBox(texts, !profiles_.CurrentFormat.VideoEncoder.isEmpty(), &message);
    // abCount means no box failed.
    if (bad == abCount) return true;
    ShowMessageBox(mkInformation, message, this);
    // Box maps the failing TAdvancedBox back to its widget.
    Box(bad)->setFocus();
    return false;
}

void TAdvancedfrm::ReadAdvanced() {
    TAdvancedTexts texts;
    texts.VideoEncoder = cbbVideoEncoder->currentText();
    texts.Resolution = cbbResolution->currentText();
    texts.VideoBitRate = cbbVideoBitRate->currentText();
    texts.FrameRate = cbbFrameRate->currentText();
    texts.AudioEncoder = cbbAudioEncoder->currentText();
    texts.Channel = cbbChannel->currentText();
    texts.SampleRate = cbbSampleRate->currentText();
    texts.AudioBitRate = cbbAudioBitrate->currentText();
    // Writes into CurrentOptions only; CurrentFormat is passed as const and only read.
    ReadAdvancedTexts(texts, profiles_.CurrentFormat, profiles_.CurrentOptions);
    ReadRateChoices();
}

void TAdvancedfrm::ShowError(const QString& text) { ShowMessageBox(mkInformation, text, this); }

void TAdvancedfrm::btnOKClick() {
    // While any box is invalid, nothing is read or saved and the window stays open.
    if (!ValidateAdvanced()) return;
    ReadAdvanced();
    QString error;
    // A failed save is reported but does not stop the steps that follow.
    if (!profiles_.SaveFormatDefaults(&error)) ShowError(error);
    files_.ApplyToEntries(!applyToAll_);
    if (!profiles_.AddRecentFormat(profiles_.CurrentFormat.ID, &error)) ShowError(error);
    // Formats deleted through the chooser are joined with commas and passed to the file list to
    // reapply. This step is skipped when Apply to all is set.
    if (!deletedFormats_.isEmpty() && !applyToAll_) files_.ReapplyFormats(deletedFormats_.join(','));
    accept();
}

void TAdvancedfrm::reject() {
    // The format the window opened with was deleted through the chooser, so its copy cannot simply
    // be restored. The settings of format kDefaultFormatID replace both copies and are saved.
    if (deletedFormats_.contains(QString::number(savedFormat_.ID))) {
        // The format the window opened with is gone: fall back to the default one.
        profiles_.FormatToOptions(kDefaultFormatID, savedOptions_);
        TFormatInfo fallback;
        profiles_.FindFormat(kDefaultFormatID, fallback);
        savedFormat_ = fallback;
        profiles_.CurrentOptions = savedOptions_;
        profiles_.CurrentFormat = savedFormat_;
        QString error;
        if (!profiles_.SaveFormatDefaults(&error)) ShowError(error);
    }
    // The copies, or the fallback, become current again. This discards whatever the boxes, the
    // chooser or Add to User Defined changed.
    profiles_.CurrentOptions = savedOptions_;
    profiles_.CurrentFormat = savedFormat_;
    // Unlike OK, Cancel reapplies the deleted formats whatever Apply to all says.
    if (!deletedFormats_.isEmpty()) files_.ReapplyFormats(deletedFormats_.join(','));
    // An open chooser is closed before the window goes.
    if (chooser_) chooser_->CloseChooser();
    TSkinDialog::reject();
}

void TAdvancedfrm::btnAddmyFormatClick() {
    if (!ValidateAdvanced()) return;
    // The boxes become the current settings before the user format window opens, and they stay
    // current if that window is cancelled. Only this window's Cancel restores them.
    ReadAdvanced();
    TUserformatfrm add(profiles_, this);
    // On acceptance the field shows the name of whatever format is then current.
    if (add.exec() == QDialog::Accepted) btnFormat->SetText(profiles_.CurrentFormat.Name);
}

void TAdvancedfrm::FormatTextChanged() {
    // The field shows the name itself; the picture is the current format's group's.
    QImage picture;
    // The last group whose order equals the format's GroupID wins; if none matches, a null image
    // is set.
    for (const TGroupFormat& group : profiles_.Groups)
        if (group.order == profiles_.CurrentFormat.GroupID) picture = group.IconImage;
    btnFormat->SetGroupPicture(picture);
}

QWidget* TAdvancedfrm::FormatField() const { return btnFormat; }
QWidget* TAdvancedfrm::DropDownButton() const { return btnFormat->btnDropDown; }
// The format IDs the file list uses, handed to the chooser.
QString TAdvancedfrm::UsedFormatIds() const { return files_.FormatIdList(); }

void TAdvancedfrm::FormatChosen() {
    btnFormat->SetText(profiles_.CurrentFormat.Name);
    FillAdvancedBoxes();
}

// The ID is only recorded here; OK or Cancel later passes the list to the file list.
void TAdvancedfrm::FormatDeleted(int id) { deletedFormats_ << QString::number(id); }

void TAdvancedfrm::CurrentFormatReset(int deletedId) {
    deletedFormats_ << QString::number(deletedId);
    // The chooser replaced the deleted current format, so the field and the boxes are refreshed
    // from the new one.
    btnFormat->SetText(profiles_.CurrentFormat.Name);
    FillAdvancedBoxes();
}
