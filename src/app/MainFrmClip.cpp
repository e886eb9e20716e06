// The main window's "Preview 10 s": ten seconds of the selected entry converted with its settings
// into a work folder of their own and played in the preview, so that a quality can be judged
// before the batch. The clip lives only while it is shown.
#include <QAction>
#include <QLabel>
#include <QShortcut>
#include <QToolButton>

#include "app/MainFrm.h"
#include "base/HalvLog.h"
#include "base/ProgramSettings.h"
#include "editing/edit/WaterMarkFiles.h"
#include "jobs/PartConversion.h"
#include "playback/widget/VideoWidget.h"
#include "widgets/ZorbinTrackbar.h"

namespace {

const QString kClipCaption = QStringLiteral("Preview 10 s");
const QString kBackCaption = QStringLiteral("Back to source");
const QKeySequence kClipKey(Qt::CTRL | Qt::Key_P);

}  // namespace

QToolButton* TMainFrm::BuildClipButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName("btnPreviewClip");
    button->setFocusPolicy(Qt::StrongFocus);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setEnabled(false);
    connect(button, &QToolButton::clicked, this, &TMainFrm::PreviewClip);
    auto* key = new QShortcut(kClipKey, this);
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, [this] {
        if (btnPreviewClip->isEnabled()) PreviewClip();
    });
    // Esc gives up a clip that is being made.
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    cancel->setObjectName("scCancelClip");
    cancel->setContext(Qt::WindowShortcut);
    cancel->setEnabled(false);  // only while a clip is made: Esc stays the other controls' otherwise
    connect(cancel, &QShortcut::activated, this, [this] {
        if (clipState_ == TClipState::Working) EndPreviewClip();
    });
    btnPreviewClip = button;
    ShowClipButton();
    return button;
}

void TMainFrm::ShowClipButton() {
    if (!btnPreviewClip) return;
    QString text = kClipCaption, name = kClipCaption;
    QString hint =
        QStringLiteral("Convert ten seconds from here with this file's settings and play them (%1)")
            .arg(kClipKey.toString(QKeySequence::NativeText));
    switch (clipState_) {
        case TClipState::Working:
            text = QStringLiteral("Cancel %1%").arg(clip_ ? clip_->Percent() : 0);
            name = QStringLiteral("Cancel preview");
            hint = QStringLiteral("Converting the preview; click or press Esc to cancel");
            break;
        case TClipState::Shown:
            text = name = kBackCaption;
            hint =
                QStringLiteral("Play the source again (%1)").arg(kClipKey.toString(QKeySequence::NativeText));
            break;
        case TClipState::None:
            break;
    }
    if (auto* cancel = findChild<QShortcut*>("scCancelClip", Qt::FindDirectChildrenOnly))
        cancel->setEnabled(clipState_ == TClipState::Working);
    btnPreviewClip->setText(text);
    btnPreviewClip->setAccessibleName(name);
    btnPreviewClip->setToolTip(hint);
    // Only a file or a segment has settings of its own to convert with.
    const QModelIndex row = SelectedEntry();
    const bool usable = canPlay_ && list_.SelectedCount() == 1 && row.isValid() && list_.HasCheckBox(row);
    btnPreviewClip->setEnabled(clipState_ != TClipState::None || usable);
}

void TMainFrm::PreviewClip() {
    if (clipState_ != TClipState::None) {
        EndPreviewClip();
        return;
    }
    const QModelIndex row = SelectedEntry();
    if (!canPlay_ || !row.isValid() || !list_.HasCheckBox(row)) return;
    const TFileOption& entry = list_.Entry(row);
    const int64_t start = entry.ClipStart > 0 ? entry.ClipStart : 0;
    const int64_t end = entry.Duration > 0 ? start + entry.Duration : 0;
    // From the picture on screen when the entry plays; else from its start.
    int64_t position = start;
    if (previewLoaded_ && previewFile_ == entry.FileName && !seekingToStart_)
        position = playerFrm_.PositionToTime(playerFrm_.TrckVideo->Position());
    const TPart part = PreviewPart(position, start, end);
    if (previewLoaded_) StopPreview();
    TBuilderSettings settings = TBuilderSettings::FromProgram();
    settings.WaterMarkRenderer = &WaterMarkRenderer();
    LogInfo(
        QStringLiteral("Preview clip of %1 from %2 s").arg(entry.FileName).arg(part.Start / 1e6, 0, 'f', 2));
    clipEntry_ = row;
    clipState_ = TClipState::Working;
    clip_ = std::make_unique<TPartConversion>(
        entry, std::vector<TPart>{part}, settings, tpNormal, [this](const TPartConversion::TResult& result) {
            ClipConverted(result.Ok, result.Files.value(0), result.Reason);
        });
    clip_->OnProgress = [this](int) { ShowClipButton(); };
    ShowClipButton();
}

void TMainFrm::ClipConverted(bool ok, const QString& file, const QString& reason) {
    if (clipState_ != TClipState::Working) return;
    const QModelIndex row = clipEntry_;
    if (!ok || !row.isValid()) {
        clip_.reset();
        clipState_ = TClipState::None;
        clipEntry_ = QPersistentModelIndex();
        ShowClipButton();
        const QString text = QStringLiteral("The preview could not be made: ") + reason;
        LogError(text);
        ShowMessage(text);
        return;
    }
    // The source may have been played meanwhile: the clip takes the player.
    if (previewLoaded_) StopPreview();
    clipState_ = TClipState::Shown;
    clipFile_ = file;
    ShowClipButton();
    rangeStart_ = 0;
    rangeEnd_ = 0;  // the clip's own length, once the player has it
    // Snapshots of the clip are named after its source.
    previewFile_ = list_.Entry(row).FileName;
    if (!playerFrm_.OpenRangeInPlayer(file, 0, 0)) {
        previewFile_.clear();
        EndPreviewClip();
        return;
    }
    previewLoaded_ = true;
    SetPlayerState(2);
    playerFrm_.SkipCount = 0;
    if (!playerFrm_.IsPlaying()) playerFrm_.TogglePlay();
}

void TMainFrm::EndPreviewClip() {
    if (clipState_ == TClipState::None) return;
    const bool shown = clipState_ == TClipState::Shown;
    clipState_ = TClipState::None;
    // The player lets go of the file before its folder goes.
    if (shown && previewLoaded_) StopPreview();
    clip_.reset();
    clipFile_.clear();
    clipEntry_ = QPersistentModelIndex();
    ShowClipButton();
    if (shown && canPlay_ && list_.SelectedCount() == 1 && !previewLoaded_) ShowStill();
}
