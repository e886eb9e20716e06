/*
 * Builds the tracks dialog for one entry. Audio is the default track, all tracks or a ticked list;
 * subtitles are a mode with a track combo that can also hold subtitle files. ShowChoices fills the
 * controls from the entry and the source's streams, and UpdateStates enables the list and combo to
 * match the radios. PickFile adds a chosen file to the combo, and StoreInto writes the controls
 * back to an entry. Each combo item carries its meaning as data: empty for the default track, a
 * 1-based subtitle number, or kFilePrefix followed by a path.
 */
#include "editing/tracks/TracksFrm.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "jobs/OutputPlanTracks.h"

namespace {

// The track combo's item data of a file the user picked.
const QString kFilePrefix = QStringLiteral("file:");

// The group id given here is what checkedId later returns for this button.
QRadioButton* Radio(const char* name, const QString& text, QButtonGroup* group, int id, QWidget* parent) {
    auto* button = new QRadioButton(text, parent);
    button->setObjectName(name);
    group->addButton(button, id);
    return button;
}

QPushButton* Button(const char* name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

}  // namespace

TTracksFrm::TTracksFrm(const TFileOption& entry, const TSourceStreams& source, QWidget* parent)
    : TSkinDialog(Caption, DialogCorner, parent), source_(source) {
    setObjectName("TracksFrm");
    // PickFile goes through this member rather than calling the dialog itself; an empty result
    // means nothing was chosen.
    ChooseSubtitleFile = [](QWidget* owner, const QString& start) {
        return QFileDialog::getOpenFileName(owner, QStringLiteral("Subtitle file"), start,
                                            QStringLiteral("Subtitles (*.srt *.ass *.ssa *.vtt)"));
    };

    auto* audio = new QGroupBox("Audio", Client());
    audio->setObjectName("grpAudio");
    audioGroup_ = new QButtonGroup(this);
    rbAudioDefault = Radio("rbAudioDefault", "The default track", audioGroup_, 0, audio);
    rbAudioAll = Radio("rbAudioAll", "All tracks", audioGroup_, 1, audio);
    rbAudioChosen = Radio("rbAudioChosen", "These tracks:", audioGroup_, 2, audio);
    lstAudio = new QListWidget(audio);
    lstAudio->setObjectName("lstAudio");
    lstAudio->setAccessibleName("Audio tracks");
    auto* audioRows = new QVBoxLayout(audio);
    audioRows->addWidget(rbAudioDefault);
    audioRows->addWidget(rbAudioAll);
    audioRows->addWidget(rbAudioChosen);
    audioRows->addWidget(lstAudio);

    auto* subtitles = new QGroupBox("Subtitles", Client());
    subtitles->setObjectName("grpSubtitles");
    subtitleGroup_ = new QButtonGroup(this);
    // Subtitle ids are the sm mode values, so StoreInto can store checkedId straight into
    // SubtitleMode.
    rbSubNone = Radio("rbSubNone", "No subtitles", subtitleGroup_, smNone, subtitles);
    rbSubKeep =
        Radio("rbSubKeep", "Keep as subtitles that can be turned off", subtitleGroup_, smKeep, subtitles);
    rbSubBurn = Radio("rbSubBurn", "Burn into the picture", subtitleGroup_, smBurn, subtitles);
    lblKeepReason = new QLabel(subtitles);
    lblKeepReason->setObjectName("lblKeepReason");
    lblKeepReason->setWordWrap(true);
    cbbSubTrack = new QComboBox(subtitles);
    cbbSubTrack->setObjectName("cbbSubTrack");
    cbbSubTrack->setAccessibleName("Subtitle track");
    btnSubFile = Button("btnSubFile", "File...", subtitles);
    auto* trackRow = new QHBoxLayout;
    trackRow->addWidget(new QLabel("Track", subtitles));
    trackRow->addWidget(cbbSubTrack, 1);
    trackRow->addWidget(btnSubFile);
    auto* subtitleRows = new QVBoxLayout(subtitles);
    subtitleRows->addWidget(rbSubNone);
    subtitleRows->addWidget(rbSubKeep);
    subtitleRows->addWidget(lblKeepReason);
    subtitleRows->addWidget(rbSubBurn);
    subtitleRows->addLayout(trackRow);

    btnApplyAll = Button("btnApplyAll", "Apply to all", Client());
    btnApplyAll->setToolTip("Use these choices for every file of the list");
    btnok = Button("btnok", "OK", Client());
    btnok->setDefault(true);
    btncancel = Button("btncancel", "Cancel", Client());
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnApplyAll);
    buttons->addStretch();
    buttons->addWidget(btnok);
    buttons->addWidget(btncancel);
    auto* body = new QVBoxLayout(Client());
    body->setContentsMargins(16, 14, 16, 12);
    // Only the audio box takes extra height (stretch 1), so the track list grows with the dialog.
    body->addWidget(audio, 1);
    body->addWidget(subtitles);
    body->addLayout(buttons);
    resize(ClientWidth, ClientHeight + HeaderHeight);

    ShowChoices(entry);
    connect(audioGroup_, &QButtonGroup::idClicked, this, [this] { UpdateStates(); });
    connect(subtitleGroup_, &QButtonGroup::idClicked, this, [this] { UpdateStates(); });
    connect(btnSubFile, &QPushButton::clicked, this, &TTracksFrm::PickFile);
    connect(btnok, &QPushButton::clicked, this, &QDialog::accept);
    connect(btncancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnApplyAll, &QPushButton::clicked, this, [this] {
        applyToAll_ = true;
        accept();
    });
}

void TTracksFrm::ShowChoices(const TFileOption& entry) {
    // The first audioCount lines are taken as audio tracks and the remaining lines as subtitle
    // tracks.
    const std::vector<QString> lines = TrackLines(source_);
    const int audioCount = static_cast<int>(source_.OfKind(TStreamKind::Audio).size());
    // A track may be listed by its 1-based number or by language, and either one ticks the item.
    // Example: "2,eng" ticks the second track and every track whose language is eng in any case.
    const QStringList chosen = entry.AudioTracks.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (int i = 0; i < audioCount; ++i) {
        auto* item = new QListWidgetItem(lines[i], lstAudio);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        const bool on =
            chosen.contains(QString::number(i + 1)) ||
            chosen.contains(QString::fromStdString(source_.OfKind(TStreamKind::Audio)[i]->Language),
                            Qt::CaseInsensitive);
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    const QString audio = entry.AudioTracks.trimmed();
    // Empty or "default" selects the default track, "all" selects all tracks, and any other text
    // selects a chosen list.
    if (audio.isEmpty() || audio.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0)
        rbAudioDefault->setChecked(true);
    else if (audio.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        rbAudioAll->setChecked(true);
    else
        rbAudioChosen->setChecked(true);

    cbbSubTrack->addItem(QStringLiteral("The default track"), QString());
    for (size_t i = audioCount; i < lines.size(); ++i)
        cbbSubTrack->addItem(lines[i], QString::number(static_cast<int>(i) - audioCount + 1));
    if (!entry.SubtitleFile.isEmpty())
        cbbSubTrack->addItem(QStringLiteral("File: ") + QFileInfo(entry.SubtitleFile).fileName(),
                             kFilePrefix + entry.SubtitleFile);
    // A subtitle file on the entry selects its own item, the last one added. Otherwise the stored
    // track is looked up, and a track not found falls back to the default item at 0.
    int track = entry.SubtitleFile.isEmpty() ? cbbSubTrack->findData(entry.SubtitleTrack.trimmed())
                                             : cbbSubTrack->count() - 1;
    cbbSubTrack->setCurrentIndex(std::max(0, track));

    // The output name's suffix decides whether kept subtitles fit; the entry's FileExt is used
    // when the output name has no suffix.
    const QString refusal = SubtitleKeepRefusal(QFileInfo(entry.OutputFileName).suffix().isEmpty()
                                                    ? entry.FileExt
                                                    : QFileInfo(entry.OutputFileName).suffix(),
                                                entry.DisableVideo);
    rbSubKeep->setEnabled(refusal.isEmpty());
    lblKeepReason->setText(refusal.isEmpty() ? QString()
                                             : QStringLiteral("Not for this format: ") + refusal + '.');
    lblKeepReason->setVisible(!refusal.isEmpty());
    rbSubBurn->setEnabled(!entry.DisableVideo);
    int mode = entry.SubtitleMode;
    // A stored mode the dialog cannot offer, or one with no radio, is shown as no subtitles.
    if (mode == smKeep && !refusal.isEmpty()) mode = smNone;
    if (mode == smBurn && entry.DisableVideo) mode = smNone;
    if (QAbstractButton* button = subtitleGroup_->button(mode))
        button->setChecked(true);
    else
        rbSubNone->setChecked(true);
    UpdateStates();
}

void TTracksFrm::UpdateStates() {
    lstAudio->setEnabled(rbAudioChosen->isChecked());
    // Keep and burn both use the track combo; only "No subtitles" disables it.
    const bool subtitles = !rbSubNone->isChecked();
    cbbSubTrack->setEnabled(subtitles);
    btnSubFile->setEnabled(subtitles);
}

void TTracksFrm::PickFile() {
    const QString file = ChooseSubtitleFile(this, QFileInfo(source_.File).absolutePath());
    // Cancelling the chooser leaves the combo as it was.
    if (file.isEmpty()) return;
    const QString data = kFilePrefix + file;
    // A file already in the combo is selected again instead of being added twice.
    int at = cbbSubTrack->findData(data);
    if (at < 0) {
        cbbSubTrack->addItem(QStringLiteral("File: ") + QFileInfo(file).fileName(), data);
        at = cbbSubTrack->count() - 1;
    }
    cbbSubTrack->setCurrentIndex(at);
}

void TTracksFrm::StoreInto(TFileOption& entry) const {
    if (rbAudioAll->isChecked()) {
        entry.AudioTracks = QStringLiteral("all");
    } else if (rbAudioChosen->isChecked()) {
        QStringList numbers;
        // Only numbers are written, so tracks that were ticked through a language are stored by
        // number.
        for (int i = 0; i < lstAudio->count(); ++i)
            if (lstAudio->item(i)->checkState() == Qt::Checked) numbers << QString::number(i + 1);
        entry.AudioTracks = numbers.join(QLatin1Char(','));  // none ticked: the default track
    } else {
        entry.AudioTracks.clear();
    }
    // With no radio checked, the entry is stored as having no subtitles.
    entry.SubtitleMode = subtitleGroup_->checkedId() < 0 ? smNone : subtitleGroup_->checkedId();
    const QString data = cbbSubTrack->currentData().toString();
    // A file choice clears the track and a track choice clears the file, so the entry carries only
    // one subtitle source.
    if (data.startsWith(kFilePrefix)) {
        entry.SubtitleFile = data.mid(kFilePrefix.size());
        entry.SubtitleTrack.clear();
    } else {
        entry.SubtitleFile.clear();
        entry.SubtitleTrack = data;
    }
}
