/*
 * A dialog that cuts one file list entry into segments. It has a preview player, a trackbar whose
 * start and end markers hold the selected row's segment, a list of rows, and a floating time
 * editor over a list cell. Open, queued after the first show, routes the player's reports here,
 * opens the file and loads the entry's segments. Reports then move the trackbar, while markers,
 * typed times and buttons write the selected row through SyncRow or LeaveEditBox. Key frames for
 * copied starts are looked up on worker threads. Confirm writes the rows back into the list and
 * queues thumbnail grabs, and Finish stops the player and closes.
 */
#include "editing/clip/ClipFrm.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "base/HalvLog.h"
#include "dialogs/MessageBoxFrm.h"
#include "editing/clip/ClipListView.h"
#include "editing/clip/ClipRows.h"
#include "editing/clip/ClipThumbnails.h"
#include "jobs/KeyFrames.h"
#include "jobs/filelist/FileListModel.h"
#include "playback/player/CustomPlayer.h"
#include "playback/widget/VideoWidget.h"
#include "widgets/PlayerFrm.h"
#include "widgets/SchemeFollower.h"
#include "widgets/SkinArt.h"
#include "widgets/SkinButton.h"
#include "widgets/ZorbinTrackbar.h"

namespace {

// Also the window's minimum width.
constexpr int kWindowWidth = 587;
constexpr int kWindowCorner = 15;
constexpr int kPreviewWidth = 532;
constexpr int kPreviewHeight = 244;
constexpr double kPreviewMinScale = 0.4;  // the smallest the picture gets on a small screen
// A segment that starts at 0 and runs longer than this keeps the file's own thumbnail.
constexpr int64_t kOwnThumbnailLength = 4000000;
// Reports ignored after an exact seek has landed.
constexpr int kReportsAfterExactSeek = 5;
// How far (in trackbar units) the report of a stepped picture may lie ahead of the tick.
constexpr int64_t kStepWindow = 10;
const QString kSaveQuestion = QStringLiteral("Do you want to save changes?");

// What the user would save: each segment's title and times.
QStringList RowsText(const TClipRows& rows) {
    // Gives one line per row: caption, clip start and duration separated by bars. Cancel compares
    // this text with the snapshot taken at opening, so only a real change of content asks to save.
    QStringList text;
    for (int i = 0; i < rows.Count(); ++i) {
        const TSegmentTimes segment = rows.Segment(i);
        text << QStringLiteral("%1|%2|%3")
                    .arg(rows.Row(i).Caption)
                    .arg(segment.ClipStart)
                    .arg(segment.Duration);
    }
    return text;
}
// Three colon-separated digit groups, with '_' shown in the empty places.
const QString kTimeMask = QStringLiteral("09:99:99;_");

// The picture's place: the design size where the screen has room, smaller where it has not.
class TPictureBox : public QWidget {
public:
    // The box expands into the room the layout leaves. It never shrinks below 40% of the design
    // size, for example 212 × 97 for 532 × 244.
    explicit TPictureBox(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumSize(static_cast<int>(kPreviewWidth * kPreviewMinScale),
                       static_cast<int>(kPreviewHeight * kPreviewMinScale));
    }
    QSize sizeHint() const override { return {kPreviewWidth, kPreviewHeight}; }
};

}  // namespace

TClipFrm::TClipFrm(TFileListModel& list, TCustomPlayer& player, TGrabFrame grabFrame, QWidget* parent)
    : TSkinDialog(Caption, kWindowCorner, parent),
      list_(list),
      player_(player),
      grabFrame_(std::move(grabFrame)),
      source_(list.ClipSource()) {
    setObjectName("ClipFrm");
    setAccessibleName(Caption);
    // The rows model exists before the handlers below connect to it. Every appended row, including
    // those loaded in Open, is therefore sent to FindKeyFrame.
    rows_ = new TClipRows(this);
    // A new start or a new row of a copied output: where the copy will really start.
    connect(rows_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row) FindKeyFrame(row);
    });
    connect(rows_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                const int selected = SelectedRow();
                if (selected >= from.row() && selected <= to.row()) ShowKeyFrameMark(selected);
                // A changed range that misses the start column cannot have a new start. From the
                // start column on, only rows with no known key frame (KeyFrameStart below 0) are
                // looked up again.
                if (from.column() > TClipRows::ColStart || to.column() < TClipRows::ColStart) return;
                for (int row = from.row(); row <= to.row(); ++row)
                    if (rows_->Row(row).KeyFrameStart < 0) FindKeyFrame(row);
            });
    Base = new TPlayerFrm(this);
    ShowInformation = [this](const QString& text) { ShowMessageBox(mkInformation, text, this); };
    // A zero result from the question box counts as yes.
    AskOk = [this](const QString& text) { return !ShowMessageBox(mkQuestion, text, this); };
    BuildControls();
    // Resizable: on a small screen the picture shrinks and the buttons stay in reach.
    setMinimumWidth(kWindowWidth);
    OpenAtNaturalSize();
}

TClipFrm::~TClipFrm() {
    // A window that was never shown never queued Open, so no handlers reach it and there is
    // nothing to stop.
    if (!opened_) return;
    // The player outlives the window: its handlers must not reach a window that is gone, and the
    // stop begun at closing must be complete before the preview panel it draws into goes.
    if (!finished_) Base->DetachPlayer();
    player_.Stop(true);
    Base->DetachPlayer();
}

TZorbinTrackbar* TClipFrm::Trackbar() const { return Base->TrckVideo; }

bool TClipFrm::PlayClipMode() const { return Base->PlayClip; }

void TClipFrm::BuildControls() {
    QWidget* client = Client();
    auto* box = new TPictureBox(client);
    auto* preview = new TVideoWidget(box);
    preview->setObjectName("Perview");
    preview->setAccessibleName("Preview");
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addWidget(preview);
    // The player draws into this widget, and FileOpened reports its size as the picture size.
    Base->Perview = preview;

    auto skinButton = [client](const char* name, const char* caption) {
        auto* button = new TSkinButton(name, caption, client);
        button->setObjectName(name);
        return button;
    };
    Base->btnPlay = skinButton("btnPlay", "Play");
    Base->btnPause = skinButton("btnPause", "Pause");
    Base->btnStop = skinButton("btnStop", "Stop");
    auto textButton = [client](const char* name, const char* caption) {
        auto* button = new QPushButton(caption, client);
        button->setObjectName(name);
        button->setAccessibleName(caption);
        button->setToolTip(caption);
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        // Each button is at least as wide as its caption plus 24 pixels.
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(caption) + 24);
        return button;
    };
    btnNextFrame = textButton("btnNextFrame", "Next frame");
    btnPlayClip = textButton("btnPlayClip", "Play Clip");
    btnMarkIn = textButton("btnMarkIn", "Mark in");
    btnMarkOut = textButton("btnMarkOut", "Mark out");
    btnNextFrame->setToolTip("Next frame (Right)");
    btnMarkIn->setToolTip("Mark in (I)");
    btnMarkOut->setToolTip("Mark out (O)");
    btnNewClip = textButton("btnNewClip", "New Clip");

    Base->TrckVideo = new TZorbinTrackbar(client);
    Base->TrckVideo->setObjectName("TrckVideo");
    Base->TrckVideo->setAccessibleName("Timeline");
    Base->TrckVideo->setFixedHeight(40);

    const QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    Base->lblPos = new QLabel("00:00:00", client);
    Base->lblPos->setObjectName("lblPos");
    Base->lblPos->setAccessibleName("Position");
    Base->lblAll = new QLabel("/00:00:00", client);
    Base->lblAll->setObjectName("lblAll");
    Base->lblAll->setAccessibleName("Length");
    for (QLabel* label : {Base->lblPos, Base->lblAll}) label->setFont(digits);
    QPalette muted = Base->lblAll->palette();
    muted.setColor(QPalette::WindowText, skin::Muted);
    Base->lblAll->setPalette(muted);

    lvCutVideo = new TClipListView(client);
    lvCutVideo->setModel(rows_);
    for (int c = 0; c < TClipRows::ColClose; ++c) lvCutVideo->setColumnWidth(c, TClipListView::kColumnWidth);
    lvCutVideo->setColumnWidth(TClipRows::ColClose, TClipListView::kCloseWidth);
    // The width fits the standard-width columns before the close column, the close column, both
    // frame sides and a vertical scroll bar. The columns therefore show without scrolling
    // sideways.
    lvCutVideo->setFixedWidth(4 * TClipListView::kColumnWidth + TClipListView::kCloseWidth +
                              2 * lvCutVideo->frameWidth() +
                              lvCutVideo->verticalScrollBar()->sizeHint().width());

    pnlEdit = new QWidget(client);
    pnlEdit->setObjectName("pnlEdit");
    // The edit panel floats over one cell of the list. It stays hidden until a row is pressed,
    // edited or created.
    pnlEdit->hide();
    ItemEdit = new QLineEdit(pnlEdit);
    ItemEdit->setObjectName("ItemEdit");
    ItemEdit->setAccessibleName("Time");
    ItemEdit->setInputMask(kTimeMask);
    ItemEdit->setFrame(false);
    SetSchemeStyleSheet(
        ItemEdit, QStringLiteral("QLineEdit { background: #fffbe6; border: 1px solid %1; padding: 0 2px; }")
                      .arg(skin::Accent.name()));
    auto* editLayout = new QHBoxLayout(pnlEdit);
    editLayout->setContentsMargins(0, 0, 0, 0);
    editLayout->addWidget(ItemEdit);
    // The filter catches focus loss, Return and Escape in the time box.
    ItemEdit->installEventFilter(this);
    // textEdited fires only on typing, not on setText, so editDirty_ marks only what the user
    // typed.
    connect(ItemEdit, &QLineEdit::textEdited, this, [this] { editDirty_ = true; });

    btnok = new QPushButton("OK", client);
    btnok->setObjectName("btnok");
    btnok->setAutoDefault(false);
    btncancel = new QPushButton("Cancel", client);
    btncancel->setObjectName("btncancel");
    btncancel->setAutoDefault(false);
    for (QPushButton* b : {btnok, btncancel}) b->setMinimumWidth(80);

    // Playing clears the play-clip mode and brings the reports back before the base toggles.
    for (QAbstractButton* b : {Base->btnPlay, Base->btnPause})
        connect(b, &QAbstractButton::clicked, this, [this] {
            Base->PlayClip = false;
            ReattachPosition();
        });
    // Qt calls the slots connected to one signal in the order they were connected. The Play and
    // Pause lambdas above were connected first, so they run before the base's own handlers.
    Base->WireControls();
    WireTrackbar();
    connect(btnNextFrame, &QPushButton::clicked, this, &TClipFrm::NextFrame);
    connect(btnPlayClip, &QPushButton::clicked, this, &TClipFrm::PlayClip);
    connect(btnMarkIn, &QPushButton::clicked, this, &TClipFrm::MarkIn);
    connect(btnMarkOut, &QPushButton::clicked, this, &TClipFrm::MarkOut);
    connect(btnNewClip, &QPushButton::clicked, this, &TClipFrm::NewClip);
    connect(btnok, &QPushButton::clicked, this, &TClipFrm::Confirm);
    connect(btncancel, &QPushButton::clicked, this, &TClipFrm::Cancel);
    connect(lvCutVideo, &TClipListView::RowPressed, this, &TClipFrm::RowPressed);
    connect(lvCutVideo, &TClipListView::Scrolled, this, &TClipFrm::HideEditBox);
    connect(lvCutVideo, &TClipListView::DoubleClicked, this, [this] {
        if (pnlEdit->isVisible()) ItemEdit->setFocus(Qt::MouseFocusReason);
    });
    connect(lvCutVideo, &TClipListView::DeleteKeyPressed, this, &TClipFrm::DeleteSelectedRow);
    connect(lvCutVideo, &TClipListView::EditKeyPressed, this, &TClipFrm::EditSelectedRow);
    // A row chosen with the keys brings its markers, as a click does.
    connect(lvCutVideo->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // A change to the row whose time is being edited leaves the open box and the
                // markers alone.
                if (!current.isValid() || !playable_ || current.row() == editRow_) return;
                HideEditBox();
                MarkersToRow(current.row());
            });
    Base->StepForward = [this] { NextFrame(); };
    // Space does what the Play and Pause buttons do.
    Base->PlayPause = [this] {
        Base->PlayClip = false;
        ReattachPosition();
        Base->TogglePlay();
    };

    auto* timeline = new QHBoxLayout;
    timeline->setSpacing(6);
    timeline->addWidget(Base->TrckVideo, 1);
    timeline->addWidget(Base->lblPos);
    timeline->addWidget(Base->lblAll);

    auto* strip = new QHBoxLayout;
    strip->setSpacing(6);
    strip->addWidget(Base->btnPlay);
    strip->addWidget(Base->btnPause);
    strip->addWidget(Base->btnStop);
    strip->addWidget(Base->CreateTracksButton(client));
    strip->addSpacing(6);
    for (QPushButton* b : {btnNextFrame, btnPlayClip, btnMarkIn, btnMarkOut, btnNewClip}) strip->addWidget(b);
    strip->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnok);
    buttons->addWidget(btncancel);

    // Tab follows the reading order: the timeline above the strip, the list, then OK and Cancel.
    QWidget* reading[] = {Base->TrckVideo, Base->btnPlay, Base->btnPause, Base->btnStop,
                          btnNextFrame,    btnPlayClip,   btnMarkIn,      btnMarkOut,
                          btnNewClip,      lvCutVideo,    btnok,          btncancel};
    // Each widget is chained to the next in the list.
    for (size_t i = 1; i < std::size(reading); ++i) QWidget::setTabOrder(reading[i - 1], reading[i]);

    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(19, 10, 19, 12);
    column->setSpacing(6);
    column->addWidget(box, 1);
    column->addLayout(timeline);
    column->addLayout(strip);
    column->addSpacing(4);
    column->addWidget(lvCutVideo, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    column->addLayout(buttons);
}

// Configures the trackbar and places this window's handlers around the base's. Marker changes only
// count while a marker is being dragged by the mouse.
void TClipFrm::WireTrackbar() {
    TZorbinTrackbar* bar = Base->TrckVideo;
    bar->SetShowSegment(true);
    bar->SetTrackOffset(5);
    bar->SetTickOffset(1);
    bar->SetSegmentOffset(19);
    bar->SetTransParent(true);

    // A press anywhere on the bar brings the reports back; the base then does its own part.
    for (TZorbinTrackbar::TMouseEvent* event : {&bar->OnTrackMouseDown, &bar->OnTickMouseDown}) {
        *event = [this, base = *event](TZorbinTrackbar* sender, Qt::MouseButton button,
                                       Qt::KeyboardModifiers shift, int x, int y) {
            ReattachPosition();
            if (base) base(sender, button, shift, x, y);
        };
    }
    // The flag lets OnStartChange and OnEndChange tell a mouse drag from SetMarkers moving the
    // markers in code; the latter never calls MarkerMoved.
    auto pressMarker = [this](bool& dragging) {
        ReattachPosition();
        dragging = true;
        Base->PauseForSeek();
    };
    // A release with no matching press on this marker is ignored. Otherwise the exact seek runs
    // before the row is written, and playback resumes last.
    auto releaseMarker = [this](bool& dragging) {
        if (!dragging) return;
        dragging = false;
        Base->SeekToTrackbar(true);
        SyncRow();
        Base->ResumeAfterSeek();
    };
    bar->OnStartMouseDown = [this, pressMarker](TZorbinTrackbar*, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                                int) { pressMarker(draggingStart_); };
    bar->OnEndMouseDown = [this, pressMarker](TZorbinTrackbar*, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                              int) { pressMarker(draggingEnd_); };
    bar->OnStartMouseUp = [this, releaseMarker](TZorbinTrackbar*, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                                int) { releaseMarker(draggingStart_); };
    bar->onEndMouseUp = [this, releaseMarker](TZorbinTrackbar*, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                              int) { releaseMarker(draggingEnd_); };
    bar->OnStartChange = [this](TZorbinTrackbar*) {
        if (draggingStart_) MarkerMoved(true);
    };
    bar->OnEndChange = [this](TZorbinTrackbar*) {
        if (draggingEnd_) MarkerMoved(false);
    };
}

// ---------------------------------------------------------------------------------------------
// Opening

void TClipFrm::showEvent(QShowEvent* event) {
    // Only the first show opens the file; later shows, for example after a minimize, only pass
    // through.
    TSkinDialog::showEvent(event);
    if (opened_) return;
    opened_ = true;
    // Once the window is on screen, so that an error box has a window to sit on.
    QMetaObject::invokeMethod(this, &TClipFrm::Open, Qt::QueuedConnection);
}

// The player's file-open, state and position reports are routed to this window. Player errors
// appear in the window's information box.
void TClipFrm::AttachHandlers() {
    Base->SetPlayer(&player_);
    Base->DetachPlayer();
    // The player reads the preview's size back through width and height.
    player_.SetOnFileOpen([this](TCustomPlayer*, int64_t duration, int, int, int& width, int& height) {
        FileOpened(duration, width, height);
    });
    player_.SetOnState([this](TCustomPlayer*, TPlayState state) { HandleState(state); });
    Base->SetPositionHandler([this](TCustomPlayer*, int64_t pts) { HandlePosition(pts); });
    Base->ShowError = [this](const QString&, const QString& text) {
        if (ShowInformation) ShowInformation(text);
    };
}

void TClipFrm::Open() {
    // A window finished before the queued call arrives opens nothing.
    if (finished_) return;
    AttachHandlers();
    const bool haveSource = source_.isValid();
    if (haveSource) {
        nextPart_ = list_.NextPartNumber(source_);
        // playable_ is set only when there is a source entry and the player opened its file. Every
        // transport and marking control follows it.
        playable_ = Base->OpenInPlayer(list_.Entry(source_).FileName);
    }
    // The segments are there whether or not the file plays now: losing them on OK would throw
    // the user's work away.
    for (const TFileOption& segment : list_.ClipList()) rows_->Append(segment.Title, segment);
    // loaded_ allows Confirm to write back. It needs a real entry, and either a file that plays or
    // segments to keep.
    loaded_ = haveSource && (playable_ || rows_->Count() > 0);
    for (QWidget* w :
         std::initializer_list<QWidget*>{btnNextFrame, btnPlayClip, btnMarkIn, btnMarkOut, btnNewClip,
                                         Base->TrckVideo, Base->btnPlay, Base->btnPause, Base->btnStop})
        w->setEnabled(playable_);
    // A playable file with no segments gets one row spanning the markers. That row is made now if
    // the length is already known, otherwise when FileOpened reports it.
    if (playable_ && rows_->Count() == 0) {
        if (Base->TimelineLength > 0)
            NewClip();
        else
            fullRowPending_ = true;  // made when the player reports the length
    }
    // The snapshot is taken after the automatic row, so Cancel does not treat that row as a
    // change.
    openedRows_ = RowsText(*rows_);
}

void TClipFrm::FileOpened(int64_t duration, int& screenWidth, int& screenHeight) {
    screenWidth = Base->Perview->width();
    screenHeight = Base->Perview->height();
    TZorbinTrackbar* bar = Base->TrckVideo;
    bar->SetPosition(0);
    Base->MediaDuration = duration;
    Base->ComputeTimeline();
    bar->SetMin(0);
    // The maximum is at least 1, so the bar has a range even for a zero-length timeline. The
    // markers then span the whole timeline.
    bar->SetMax(std::max<int64_t>(1, Base->TimelineLength));
    bar->SetStartPos(0);
    bar->SetEndPos(Base->TimelineLength);
    Base->lblAll->setText("/" + TPlayerFrm::FormatTimeText(duration));
    if (fullRowPending_) {
        fullRowPending_ = false;
        NewClip();
        // The snapshot is taken again because the automatic row was only now added.
        openedRows_ = RowsText(*rows_);
    }
}

// ---------------------------------------------------------------------------------------------
// Player reports

void TClipFrm::ReattachPosition() {
    if (playable_ && !Base->FileOpen()) Base->AttachPosition();
}

TClipTimeline TClipFrm::Timeline() const {
    return {Base->MediaDuration, Base->TimelineLength, Base->TimelineUnitsPerSecond};
}

void TClipFrm::HandlePosition(int64_t pts) {
    // Reports pass through filters in order: a held tick, the reports still to skip, an exact seek
    // in progress, and a frame step. Only after these can a report stop clip play or move the bar.
    if (Base->TickHeld) return;
    if (Base->SkipCount > 0) {
        --Base->SkipCount;
        return;
    }
    if (player_.AccurateSeek()) {
        // The pictures before the exact one still come through; the reports settle after it.
        if (player_.AccurateSeekDone()) {
            Base->SkipCount = kReportsAfterExactSeek;
            player_.SetAccurateSeek(false);
        }
        return;
    }
    TZorbinTrackbar* bar = Base->TrckVideo;
    if (nextFrameMode_) {
        nextFrameMode_ = false;
        const int64_t p = Base->TimeToPosition(pts);
        // After a step, only a report from the bar's position up to 10 units ahead counts. For
        // example, with the bar at 500, a report that maps to 512 is dropped.
        if (p < bar->Position() || p > bar->Position() + kStepWindow) return;
    }
    if (Base->TimelineLength <= 0) return;
    // Exact times of trackbar positions, not rounded, so a report on the boundary counts.
    auto exactTime = [this](int64_t position) {
        // For example, a duration of 10,000,000 µs over a length of 1000 puts position 250 at
        // exactly 2,500,000 µs.
        return static_cast<long double>(position) * Base->MediaDuration / Base->TimelineLength;
    };
    if (Base->PlayClip) {
        // Clip play ends on reaching the end marker. Playback pauses, the bar parks on the marker,
        // and the label shows the marker's time.
        if (pts >= exactTime(bar->EndPos())) {
            if (Base->IsPlaying()) Base->TogglePlay();
            bar->SetPosition(bar->EndPos());
            Base->lblPos->setText(TPlayerFrm::FormatTimeText(Base->PositionToTime(bar->EndPos())));
            Base->PlayClip = false;
            return;
        }
    }
    // The bar only moves forward, so a report at or before its current time cannot pull it back.
    if (pts > exactTime(bar->Position())) {
        bar->SetPosition(Base->TimeToPosition(pts));
        Base->lblPos->setText(TPlayerFrm::FormatTimeText(pts));
    }
}

void TClipFrm::HandleState(TPlayState state) {
    switch (state) {
        case psPause:
            Base->SkipCount = 0;
            break;
        case psResume:
            // After a resume, the next two reports are skipped. A pause clears any skips still
            // pending.
            Base->SkipCount = 2;
            break;
        case psStop:
            TPlayerFrm::RepaintVideo(Base->Perview);
            break;
        case psEnd:
            // The end of the file also ends clip play.
            Base->PlayClip = false;
            Base->StopPlayback();
            break;
        case psPlay:
        case psStep:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Markers and rows

int TClipFrm::SelectedRow() const {
    const QModelIndexList selected = lvCutVideo->selectionModel()->selectedRows();
    // Gives the first selected row, or -1 when nothing is selected.
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TClipFrm::SelectRow(int row) {
    lvCutVideo->selectionModel()->setCurrentIndex(
        rows_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TClipFrm::SetMarkers(const TMarkers& markers) {
    TZorbinTrackbar* bar = Base->TrckVideo;
    // The order keeps the start from being set beyond the current end. For example, moving
    // 100..200 to 300..400 sets the end to 400 first, then the start to 300.
    if (markers.Start < bar->EndPos()) {
        bar->SetStartPos(markers.Start);
        bar->SetEndPos(markers.End);
    } else {
        bar->SetEndPos(markers.End);
        bar->SetStartPos(markers.Start);
    }
}

void TClipFrm::MarkersToRow(int row) {
    const TSegmentTimes segment = rows_->Segment(row);
    SetMarkers({Base->TimeToPosition(segment.ClipStart), Base->TimeToPosition(segment.End())});
    ShowKeyFrameMark(row);
}

void TClipFrm::ShowKeyFrameMark(int row) {
    // An out-of-range row and a row with no known key frame both pass -1 to the trackbar.
    const int64_t key = row >= 0 && row < rows_->Count() ? rows_->Row(row).KeyFrameStart : -1;
    Base->TrckVideo->SetKeyFramePos(key >= 0 ? Base->TimeToPosition(key) : -1);
}

void TClipFrm::MarkerMoved(bool start) {
    TZorbinTrackbar* bar = Base->TrckVideo;
    // The dragged marker is the one held in place while the pair keeps its minimum length. The
    // play position follows it with a quick seek; the exact seek waits for the release.
    const TMarkers m = KeepMinimumLength({bar->StartPos(), bar->EndPos()}, start, bar->Min(), bar->Max(),
                                         Base->TimelineUnitsPerSecond);
    SetMarkers(m);
    bar->SetPosition(start ? m.Start : m.End);
    Base->SeekToTrackbar(false);
    SyncRow();
}

// The selected row takes the markers: its start from the start marker, its end from the end marker.
void TClipFrm::SyncRow() {
    const int row = SelectedRow();
    if (row < 0) return;
    TZorbinTrackbar* bar = Base->TrckVideo;
    rows_->SetSegment(row,
                      SegmentFromMarkers(rows_->Segment(row), {bar->StartPos(), bar->EndPos()}, Timeline()));
    // Marker changes reset the row's notes.
    rows_->SetNote(row, -1, {});
    EditBoxFollows();
    modified_ = true;
}

void TClipFrm::EditBoxFollows() {
    if (!pnlEdit->isVisible() || editRow_ < 0 || editRow_ >= rows_->Count()) return;
    const int column = editColumn_ == EditStart ? TClipRows::ColStart : TClipRows::ColEnd;
    // The open box shows the row's time for its column, so it follows the markers instead of
    // showing a stale value.
    ItemEdit->setText(rows_->data(rows_->index(editRow_, column)).toString());
}

// The other rows become trackbar positions, so MarkStartAt and MarkEndAt can take the existing
// segments into account.
std::vector<TMarkers> TClipFrm::OtherSegments(int row) const {
    std::vector<TMarkers> others;
    for (int i = 0; i < rows_->Count(); ++i) {
        if (i == row) continue;
        const TSegmentTimes segment = rows_->Segment(i);
        others.push_back({Base->TimeToPosition(segment.ClipStart), Base->TimeToPosition(segment.End())});
    }
    return others;
}

void TClipFrm::Mark(bool start) {
    if (!playable_) return;
    TZorbinTrackbar* bar = Base->TrckVideo;
    const int row = SelectedRow();
    const TMarkers markers{bar->StartPos(), bar->EndPos()};
    const TMarkResult r = start ? MarkStartAt(markers, bar->Position(), OtherSegments(row), bar->Min(),
                                              bar->Max(), Base->TimelineUnitsPerSecond)
                                : MarkEndAt(markers, bar->Position(), OtherSegments(row), bar->Min(),
                                            bar->Max(), Base->TimelineUnitsPerSecond);
    SetMarkers(r.Markers);
    SyncRow();
    if (row >= 0 && r.Moved != TMarkMove::None)
        rows_->SetNote(row, start ? TClipRows::ColEnd : TClipRows::ColStart, MarkMoveNote(r.Moved));
    Base->PlayClip = false;
}

void TClipFrm::MarkIn() { Mark(true); }

void TClipFrm::MarkOut() { Mark(false); }

void TClipFrm::FindKeyFrame(int row) {
    if (row < 0 || row >= rows_->Count()) return;
    const TFileOption& record = rows_->Row(row).Record;
    // Only rows that copy video and start after 0 with a known time are looked up.
    if (!record.CopyVideo || record.DisableVideo || record.ClipStart == kNoTime || record.ClipStart <= 0)
        return;
    // Reading the file takes a moment: a worker finds the key frame and the row shows it when it
    // still has the start asked about.
    const QString file = record.FileName;
    const int64_t start = record.ClipStart;
    QPointer<TClipFrm> self(this);
    // The worker holds copies of the values and a guarded pointer to the window. The result is
    // queued to the application object and applied on its thread. It is applied only if the window
    // still exists and the row still has the start the lookup was for, since rows may be removed
    // or retimed meanwhile.
    QThread* worker = QThread::create([self, file, start, row] {
        const int64_t key = KeyFrameAtOrBefore(file, start);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, row, start, key] {
                if (self && row < self->rows_->Count() && self->rows_->Row(row).Record.ClipStart == start)
                    self->rows_->SetKeyFrameStart(row, key);
            },
            Qt::QueuedConnection);
    });
    // The thread object deletes itself once its work is done.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

TFileOption TClipFrm::NewRecord(int64_t start, int64_t end) const {
    TFileOption record;
    // The record starts from Reset(true) and takes the input and source properties of the entry.
    // list_.ApplyCurrent then goes over it before it becomes a row.
    record.Reset(true);
    // Every new row reads the same file as the entry, whichever segment it ends up replacing.
    const TFileOption& entry = list_.Entry(source_);
    record.Input() = entry.Input();
    record.StartTime = start;
    record.SourceResolution = entry.SourceResolution;
    record.SourceRotation = entry.SourceRotation;
    record.SourceVideoBitRate = entry.SourceVideoBitRate;
    record.SourceFrameRate = entry.SourceFrameRate;
    record.IsAudioOnly = entry.IsAudioOnly;
    record.ClipStart = start;
    record.Duration = end - start;
    list_.ApplyCurrent(record);
    return record;
}

void TClipFrm::NewClip() {
    if (!playable_ || !source_.isValid()) return;
    HideEditBox();
    TZorbinTrackbar* bar = Base->TrckVideo;
    const int64_t start = Base->PositionToTime(bar->StartPos());
    const int64_t end = Base->PositionToTime(bar->EndPos());
    // Captions count up from the list's next part number. For example, nextPart_ 3 gives "Part_3"
    // and leaves 4 for the next row.
    const int row =
        rows_->Append(QStringLiteral("Part_") + QString::number(nextPart_), NewRecord(start, end));
    ++nextPart_;
    SelectRow(row);
    editColumn_ = EditStart;
    lvCutVideo->scrollToBottom();
    // The box opens on the new row's start without taking the focus; a double click focuses it.
    OpenEditBox(row, EditStart, false);
    modified_ = true;
}

void TClipFrm::RowPressed(int row, int x) {
    HideEditBox();
    if (row < 0 || row >= rows_->Count()) return;
    // The close column removes the row even when the file does not play.
    if (lvCutVideo->ColumnAtX(x) == TClipRows::ColClose) {
        rows_->Remove(row);
        lvCutVideo->ClearHover();
        modified_ = true;
        return;
    }
    if (!playable_) return;  // nothing to check typed times against
    const int firstTwo =
        lvCutVideo->columnWidth(TClipRows::ColTitle) + lvCutVideo->columnWidth(TClipRows::ColStart);
    // The time column is chosen by where the press falls past the title and start columns,
    // counting the sideways scroll. For example, with 80 + 80 = 160 and no scroll, x = 170 edits
    // the end.
    editColumn_ = x + lvCutVideo->horizontalScrollBar()->value() > firstTwo ? EditEnd : EditStart;
    MarkersToRow(row);
    OpenEditBox(row, editColumn_, true);
}

void TClipFrm::DeleteSelectedRow() {
    const int row = SelectedRow();
    if (row < 0) return;
    HideEditBox();
    rows_->Remove(row);
    lvCutVideo->ClearHover();
    modified_ = true;
    // The selection stays at the same index, or moves to the new last row after deleting the last
    // one.
    if (rows_->Count() > 0) SelectRow(std::min(row, rows_->Count() - 1));
}

void TClipFrm::EditSelectedRow() {
    const int row = SelectedRow();
    if (row < 0 || !playable_) return;
    MarkersToRow(row);
    OpenEditBox(row, EditStart, true);
}

void TClipFrm::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && playable_ && (event->key() == Qt::Key_I || event->key() == Qt::Key_O)) {
        if (event->key() == Qt::Key_I)
            MarkIn();
        else
            MarkOut();
        return;
    }
    // Keys the base does not use, Escape among them, go to the dialog, where Escape leads through
    // reject to Cancel.
    if (playable_ && Base->HandleKey(event->key(), event->modifiers())) return;
    TSkinDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// The time editor

void TClipFrm::OpenEditBox(int row, TEditColumn column, bool focus) {
    editRow_ = row;
    editColumn_ = column;
    const QModelIndex cell = rows_->index(row, column == EditStart ? TClipRows::ColStart : TClipRows::ColEnd);
    const QRect rect = lvCutVideo->visualRect(cell);
    const QPoint topLeft = lvCutVideo->viewport()->mapTo(pnlEdit->parentWidget(), rect.topLeft());
    // The cell's rectangle is mapped from the list's viewport into the panel's parent, then inset
    // 3 pixels at the sides and 2 at the top.
    pnlEdit->setGeometry(topLeft.x() + 3, topLeft.y() + 2, rect.width() - 6, rect.height() - 3);
    ItemEdit->setText(rows_->data(cell).toString());
    // Filling the box is not typing, so it starts clean.
    editDirty_ = false;
    pnlEdit->show();
    pnlEdit->raise();
    if (focus) {
        ItemEdit->setFocus(Qt::MouseFocusReason);
        // The cursor goes to the start, so typing begins at the first digit.
        ItemEdit->setCursorPosition(0);
    }
}

void TClipFrm::HideEditBox() {
    if (!pnlEdit->isVisible()) return;
    // What was typed counts before the box goes (hiding it takes its focus away too).
    if (editDirty_) LeaveEditBox(true);
    pnlEdit->hide();
    editRow_ = -1;
}

void TClipFrm::LeaveEditBox(bool queued) {
    // Nothing happens without typing. Leaving also ends clip play.
    if (!editDirty_) return;
    editDirty_ = false;
    Base->PlayClip = false;
    const int row = editRow_;
    if (row < 0 || row >= rows_->Count()) return;
    const TSegmentTimes segment = rows_->Segment(row);
    const int64_t typed = ReadTypedTime(ItemEdit->text());
    // The typed time is checked against the row's other time and the timeline. An accepted value
    // replaces the row's segment, and the markers move to it.
    const TTypedTimeResult result = editColumn_ == EditEnd ? CheckTypedEnd(segment, typed, Timeline())
                                                           : CheckTypedStart(segment, typed, Timeline());
    if (result.Accepted()) {
        rows_->SetSegment(row, result.Segment);
        modified_ = true;
        MarkersToRow(row);
    }
    // The box shows what the row holds: the value in the time form, or the old one after a refusal.
    const int column = editColumn_ == EditStart ? TClipRows::ColStart : TClipRows::ColEnd;
    ItemEdit->setText(rows_->data(rows_->index(row, column)).toString());
    if (result.Accepted()) return;
    // A refusal is held until shown. Until then it also keeps Confirm and Cancel from closing the
    // window.
    pendingRefusal_ = result.Refusal;
    if (queued)
        // A message box opened inside a focus change would fight it for the focus.
        QMetaObject::invokeMethod(this, &TClipFrm::ShowPendingRefusal, Qt::QueuedConnection);
    else
        ShowPendingRefusal();
}

void TClipFrm::ShowPendingRefusal() {
    if (pendingRefusal_.isEmpty()) return;
    const QString text = pendingRefusal_;
    // The refusal is cleared before the box opens, so a call made while it is open finds nothing
    // to show twice.
    pendingRefusal_.clear();
    if (ShowInformation) ShowInformation(text);
}

bool TClipFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ItemEdit) {
        if (event->type() == QEvent::FocusOut) {
            // Switching to another window is no leaving of the box.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) LeaveEditBox(true);
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                LeaveEditBox(false);
                return true;  // not the dialog's default button
            }
            if (key == Qt::Key_Escape) {
                // Clearing the flag first keeps HideEditBox from applying the typed text.
                editDirty_ = false;
                HideEditBox();
                return true;  // closes the box, not the window
            }
        }
    }
    return TSkinDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Transport

void TClipFrm::PlayClip() {
    // The bar goes to the start marker, then reports stop and an exact seek starts. The PlayClip
    // flag makes HandlePosition stop at the end marker.
    if (!playable_) return;
    ReattachPosition();
    TZorbinTrackbar* bar = Base->TrckVideo;
    bar->SetPosition(bar->StartPos());
    Base->PauseForSeek();
    Base->DetachPosition();
    Base->SeekToTrackbar(true);
    // The position timer resumes playback and brings the reports back once the seek has landed.
    Base->WasPlaying = true;
    Base->tmrpos->start();
    Base->PlayClip = true;
}

void TClipFrm::NextFrame() {
    if (!playable_) return;
    ReattachPosition();
    // Stepping pauses a running playback first. nextFrameMode_ lets the next report move the bar
    // only when it lies just ahead.
    if (Base->IsPlaying()) Base->btnPause->click();
    Base->BeforeStep();
    nextFrameMode_ = true;
    player_.StepToNextFrame();
}

// ---------------------------------------------------------------------------------------------
// Closing

void TClipFrm::Confirm() {
    if (finished_) return;
    // Typing still pending is checked before anything is saved. A refusal keeps the window open.
    if (editDirty_) LeaveEditBox(false);
    if (!pendingRefusal_.isEmpty()) {
        // The typed time was refused: the user reads why and stays to correct it.
        ShowPendingRefusal();
        return;
    }
    if (!loaded_ || !source_.isValid()) {
        Finish(false);  // nothing was read, so nothing may be written back
        return;
    }
    const TFileOption& entry = list_.Entry(source_);
    list_.ClearClipList();
    // Rows whose picture is grabbed after the window has closed (decoding twenty pictures would
    // hold the window for seconds); they show the file's picture until theirs is in.
    std::vector<int> grabbed;
    for (int i = 0; i < rows_->Count(); ++i) {
        TFileOption record = rows_->Row(i).Record;
        // A row keeps the file's own picture only when it starts at 0 and runs longer than 4 s.
        // For example, 0..10 s keeps it, while 0..3 s and 5..20 s get a grabbed picture.
        if (grabFrame_ && (record.Duration <= kOwnThumbnailLength || record.ClipStart != 0))
            grabbed.push_back(i);
        // Every row starts with the entry's thumbnail until its own is grabbed.
        record.Thumbnail = entry.Thumbnail;
        record.Title = rows_->Row(i).Caption;
        // The times are logged in seconds, from µs divided by 1e6.
        LogInfo(QString::asprintf("AddVideoClip:  StartTime = %.5f, EndTime = %.5f, TimeLength = %.5f ",
                                  record.ClipStart / 1e6, (record.ClipStart + record.Duration) / 1e6,
                                  record.Duration / 1e6));
        list_.PutClip(i, record);
    }
    // An empty list removes every segment of the entry.
    const QString file = entry.FileName;
    list_.WriteBackClips(source_);
    std::vector<TClipThumbnails::TRequest> requests;
    for (int i : grabbed) {
        const QModelIndex segment = list_.index(i, 0, source_);
        // Each request names the written-back segment under the source entry, the file, and that
        // segment's start.
        requests.push_back({segment, file, list_.Entry(segment).ClipStart});
    }
    if (!requests.empty()) new TClipThumbnails(list_, grabFrame_, std::move(requests));
    Finish(true);
}

void TClipFrm::Cancel() {
    if (finished_) return;
    if (!pendingRefusal_.isEmpty()) {
        ShowPendingRefusal();
        return;
    }
    // Moving the markers about and back, or the segment made for the whole file at opening, is no
    // change worth a question.
    if (modified_ && loaded_ && RowsText(*rows_) != openedRows_ && AskOk && AskOk(kSaveQuestion)) {
        Confirm();
        return;
    }
    Finish(false);
}

// Escape and the window's close button go through Cancel, so unsaved changes are asked about.
void TClipFrm::reject() { Cancel(); }

void TClipFrm::Finish(bool accepted) {
    // finished_ keeps Open, Confirm and Cancel from running again.
    finished_ = true;
    editDirty_ = false;
    pnlEdit->hide();
    if (opened_) {
        player_.Pause();
        // The stop here does not wait; the destructor does the waiting stop.
        player_.Stop(false);
        Base->DetachPlayer();
    }
    // The base QDialog calls are used directly because the overridden reject would lead back into
    // Cancel.
    if (accepted)
        QDialog::accept();
    else
        QDialog::reject();
}
