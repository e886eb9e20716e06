/*
 * Builds and runs the program's frameless main window. The constructor lays out the title, menu,
 * operation, preview, list and bottom bands, wires menu actions and bar buttons to the same slots,
 * and sets the player and dialog hooks. FormCreate loads the media libraries and the player. The
 * first showEvent sizes and places the window, then LoadState loads profiles, settings and the
 * saved file list. File problems found before the window is up wait in fileProblems_ until it is
 * shown. The flag closed_ makes the close step (saving place, profiles and list, stopping the
 * player) run once, whether from close, quit or destruction.
 */
#include "app/MainFrm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <functional>

#include "app/MainFrmArt.h"
#include "app/PreviewPictures.h"
#include "app/WatchFolderFrm.h"
#include "app/filelist/FileListView.h"
#include "base/HalvLog.h"
#include "base/ProgramSettings.h"
#include "base/media/MediaLibraries.h"
#include "common/AppPaths.h"
#include "common/Rounding.h"
#include "dialogs/MessageBoxFrm.h"
#include "dialogs/UpdateCheck.h"
#include "dialogs/formats/FormatChooserOwner.h"
#include "dialogs/formats/FormatField.h"
#include "dialogs/formats/FormatFrm.h"
#include "editing/clip/ClipFrm.h"
#include "editing/edit/EditFrm.h"
#include "editing/edit/WaterMarkFiles.h"
#include "editing/edit/WaterMarkWorkFolder.h"
#include "intake/ErrorFileFrm.h"
#include "intake/SavedFileList.h"
#include "jobs/PartConversion.h"
#include "jobs/filelist/SizeSamples.h"
#include "playback/widget/VideoWidget.h"
#include "profiles/ProfileState.h"
#include "widgets/DesktopServices.h"
#include "widgets/FrameResizer.h"
#include "widgets/SchemeFollower.h"
#include "widgets/SkinArt.h"
#include "widgets/SkinButton.h"
#include "widgets/WindowPlace.h"
#include "widgets/ZorbinTrackbar.h"

namespace {

// The smallest screen that takes the window at its design size (frame included).
constexpr int MinScreenWidth = 956;
// If the screen is below either minimum, ShowSize uses 90% of the screen instead of the design
// size.
constexpr int MinScreenHeight = 632;
constexpr skin::TSchemeColour BodyColor = skin::Body;
// Colour of the one-pixel rules that BandSeparator puts between the bands.
constexpr skin::TSchemeColour BandLine = skin::BandRule;

// The window's own look: flat controls on light bands, the accent for the main action. Scoped by
// object names so that the dialogs the window opens keep their own look.
const char* const kStyle = R"(
#pnlMenu QMenuBar { background: transparent; color: #1f2937; }
#pnlMenu QMenuBar::item { padding: 4px 2px; margin: 0 1px; border-radius: 4px; background: transparent; }
#pnlMenu QMenuBar::item:selected { background: #dbe6fb; color: #1d4ed8; }
#pnlMenu QMenuBar::item:pressed { background: #2563eb; color: white; }
#pnlOperation QToolButton { border: none; border-radius: 8px; padding: 4px 6px; color: #1f2937; }
#pnlOperation QToolButton:hover { background: #e5ecf8; }
#pnlOperation QToolButton:pressed { background: #d3def3; }
#pnlOperation QToolButton:disabled { color: #a0a7b3; }
#pnlPreview QToolButton { border: none; border-radius: 6px; padding: 3px; }
#pnlPreview QToolButton:hover { background: #e5ecf8; }
#pnlPreview QToolButton:disabled { background: transparent; }
#pnlPreview QToolButton#btnPreviewClip { border: 1px solid #c9d1dd; border-radius: 6px; padding: 1px 8px;
                                         background: white; color: #1f2937; }
#pnlPreview QToolButton#btnPreviewClip:hover { border-color: #2563eb; }
#pnlPreview QToolButton#btnPreviewClip:disabled { color: #a0a7b3; background: #f1f3f6; border-color: #dde2ea; }
#lblFileName { color: #1f2937; font-weight: 600; }
#pnlBottom QLabel { color: #374151; }
#pnlBottom QPushButton { border: 1px solid #c9d1dd; border-radius: 6px; padding: 4px 12px; background: white;
                         color: #1f2937; min-height: 20px; }
#pnlBottom QPushButton:hover { border-color: #2563eb; }
#pnlBottom QPushButton:disabled { color: #a0a7b3; background: #f1f3f6; border-color: #dde2ea; }
#pnlBottom QComboBox { border: 1px solid #c9d1dd; border-radius: 6px; padding: 3px 28px 3px 8px;
                       background: white; color: #1f2937; min-height: 20px; }
#pnlBottom QComboBox:hover { border-color: #2563eb; }
#pnlBottom QComboBox::drop-down { border: none; width: 26px; }
#pnlBottom QComboBox::down-arrow { image: none; width: 0; height: 0; }
#pnlBottom QLineEdit { border: 1px solid #c9d1dd; border-radius: 6px; padding: 3px 8px;
                                             background: white; color: #1f2937; min-height: 20px; }
#pnlBottom QLineEdit#btnDir { background: #eef1f5; color: #4b5563; border-color: #dde2ea; }
#pnlBottom QToolButton { border: 1px solid #c9d1dd; border-radius: 6px; background: white; }
#pnlBottom QPushButton#btnConverter { background: #2563eb; color: white; border: none; border-radius: 10px;
                                      font-size: 16px; font-weight: 600; padding: 0 18px;
                                      min-height: 60px; max-height: 60px; min-width: 120px; }
#pnlBottom QPushButton#btnConverter:hover { background: #3b82f6; }
#pnlBottom QPushButton#btnConverter:pressed { background: #1d4ed8; }
#pnlBottom QPushButton#btnConverter:disabled { background: #b9c6dc; color: #eef2f8; }
#VSTFile { border: 1px solid #dde2ea; border-radius: 6px; background: white; }
#pnlTitle QToolButton { border: none; border-radius: 5px; }
#pnlTitle QToolButton:hover { background: rgba(255, 255, 255, 40); }
#pnlTitle QToolButton#btnClose:hover { background: #dc2626; }
)";

// The format field: the styled box with a chevron of its own, the same at every density.
class TMainFormatBox : public TFormatBox {
public:
    using TFormatBox::TFormatBox;

protected:
    // Draws the base box first, then a rounded chevron 14 px from the right edge and one pixel
    // below the middle. Its ink follows the enabled state.
    void paintEvent(QPaintEvent* event) override {
        TFormatBox::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen((isEnabled() ? skin::Ink : skin::Muted).Colour(), 1.6, Qt::SolidLine,
                            Qt::RoundCap, Qt::RoundJoin));
        const QPointF centre(width() - 14, height() / 2.0 + 1);
        painter.drawPolyline(
            QPolygonF({centre + QPointF(-4, -2.5), centre + QPointF(0, 1.5), centre + QPointF(4, -2.5)}));
    }
};

// A one-pixel rule. autoFillBackground makes it paint itself in its palette's Window colour, which
// is set to BandLine.
QFrame* BandSeparator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, BandLine);
    line->setPalette(palette);
    return line;
}

// Fixed 30x26 title-bar button whose tip is also its accessible name. The object name picks its
// kStyle rules; for example, btnClose turns red on hover.
QToolButton* TitleButton(const char* name, const QString& icon, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(MainFrmIcon(icon));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(30, 26);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    return button;
}

// Operation-bar button with its caption under the icon. The caption is also the tip and the
// accessible name, and the button is at least 72 px wide.
QToolButton* OperationButton(const char* name, const QString& icon, const QString& caption, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(MainFrmIcon(icon));
    button->setIconSize(QSize(30, 30));
    button->setText(caption);
    button->setToolTip(caption);
    button->setAccessibleName(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setMinimumWidth(72);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

// Order matters here. The timers and bands are created before WireCommands connects to them, and
// playerFrm_ receives its controls in BuildPreview before SetPlayer and AttachPlayerHandlers run.
TMainFrm::TMainFrm(TProgramSettings& settings, TProfileState& profiles, IDesktopServices& desktop,
                   IShutdownRequest& shutdown, TMediaLibraryLoader loader, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      settings_(settings),
      profiles_(profiles),
      desktop_(desktop),
      shutdown_(shutdown),
      loadLibraries_(std::move(loader)),
      list_(profiles) {
    setObjectName("MainFrm");
    // A settings save that failed at start-up, before this window, is told now.
    settings_.SaveFailures().SetReport([this](const QString& text) { ReportFileProblem(text); });
    // Format-default saves report through the same deferred path, so their failures also wait for
    // the window.
    formatSaves_.SetReport([this](const QString& text) { ReportFileProblem(text); });
    setAccessibleName(ProductTitle);
    setAcceptDrops(true);
    // Design size for now; FormShow resizes again once the screen is known.
    resize(ClientWidth, ClientHeight);
    new TFrameResizer(this);
    // Scoped to this window. The selectors match object names set further down, so those names
    // must stay in step with kStyle.
    SetSchemeStyleSheet(this, kStyle);

    // Single shot: once started, it stops the preview after StopDelayMs unless it is stopped or
    // restarted first.
    tmrStop = new QTimer(this);
    tmrStop->setObjectName("tmrStop");
    tmrStop->setSingleShot(true);
    tmrStop->setInterval(StopDelayMs);
    connect(tmrStop, &QTimer::timeout, this, &TMainFrm::StopPreview);
    // Single shot, started by FormShow only when update checks are enabled; its timeout starts the
    // update check wired below.
    tmrUpdate = new QTimer(this);
    tmrUpdate->setObjectName("tmrUpdate");
    tmrUpdate->setSingleShot(true);
    tmrUpdate->setInterval(TUpdateCheck::StartDelayMs);
    // Repeating: WatchSeekToStart runs every SeekWatchMs while the timer is active.
    tmrSeek = new QTimer(this);
    tmrSeek->setObjectName("tmrSeek");
    tmrSeek->setInterval(SeekWatchMs);
    connect(tmrSeek, &QTimer::timeout, this, &TMainFrm::WatchSeekToStart);

    // These two run first because the layout below adds pnlTitle and mnuMain, which they create.
    BuildTitleBand();
    BuildMenus();
    auto* menuBand = new QWidget(this);
    menuBand->setObjectName("pnlMenu");
    menuBand->setFixedHeight(MenuBarHeight);
    auto* menuRow = new QHBoxLayout(menuBand);
    menuRow->setContentsMargins(6, 0, 6, 0);
    menuRow->addWidget(mnuMain);
    menuRow->addStretch();

    auto* centre = new QWidget(this);
    centre->setObjectName("pnlCentre");
    auto* centreRow = new QHBoxLayout(centre);
    centreRow->setContentsMargins(10, 8, 10, 6);
    centreRow->setSpacing(10);
    // Both take room; the preview's widest is set by the window's width (resizeEvent), the list
    // takes the rest.
    centreRow->addWidget(BuildPreview(), 1);
    centreRow->addWidget(BuildListPanel(), 1);

    // Top to bottom: title, menu, rule, operation bar, rule, centre, rule, bottom band; only the
    // centre stretches. paintEvent fills the band colours at fixed heights that assume this order.
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->addWidget(pnlTitle);
    frame->addWidget(menuBand);
    frame->addWidget(BandSeparator(this));
    frame->addWidget(BuildOperationBar());
    frame->addWidget(BandSeparator(this));
    frame->addWidget(centre, 1);
    frame->addWidget(BandSeparator(this));
    frame->addWidget(BuildBottomBand());

    // Needs every widget built above. It also moves the play and stop buttons that BuildPreview
    // gave to playerFrm_ over to this window's slots.
    WireCommands();
    InstallKeys();
    playerFrm_.SetPlayer(&player_);
    // Player errors normally show as ordinary messages. FormCreate swaps in a top-most box while
    // the player starts, then sets this form back.
    playerFrm_.ShowError = [this](const QString&, const QString& text) { ShowMessage(text); };
    AttachPlayerHandlers();

    updateCheck_ = new TUpdateCheck(settings_, this, this);
    updateCheck_->OpenUrl = [this](const QUrl& address) { return desktop_.OpenUrl(address); };
    connect(tmrUpdate, &QTimer::timeout, updateCheck_, &TUpdateCheck::Start);

    // A run that ends without the window being closed (the session ends) still gets the close step.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // closed_ is shared with closeEvent and the destructor, so whichever comes first runs
        // FormClose and the others skip it.
        if (closed_) return;
        closed_ = true;
        FormClose();
    });

    SetCommandState(3);
    SetPlayerState(0);
    // The list is empty at this point; LoadState turns converting on if the saved list brings rows
    // back.
    SetRemoveEnabled(false);
    SetConvertEnabled(false);
    actFileInfo->setEnabled(false);
    actFileProperties->setEnabled(false);
    actTracks->setEnabled(false);

    OpenClipWindow = [this](const QModelIndex&) {
        // Runs off the window thread; GrabFrame draws into the picture it is given, so it gets one
        // of the list's thumbnail size.
        auto grab = [](const QString& file, int64_t pts) {
            QImage picture(kThumbnailWidth, kThumbnailHeight, QImage::Format_RGB32);
            picture.fill(Qt::black);
            // A failed grab gives a null image rather than the black picture, so the caller can
            // tell that no frame came.
            return GrabFrame(file, picture, pts) ? picture : QImage();
        };
        // Deleting the window completes the player's stop before the player is attached again.
        auto* clip = new TClipFrm(list_, player_, grab, this);
        clip->exec();
        delete clip;
    };
    OpenEditWindow = [this](const QModelIndex& entry) {
        // Held as a persistent index because the dialog runs its own event loop and the list may
        // change meanwhile. The row is checked again before it is reported changed.
        const QPersistentModelIndex edited(entry);
        auto* edit =
            new TEditFrm(list_.Entry(entry), player_, WaterMarkRenderer(), desktop_, &settings_, this);
        const int result = edit->exec();
        delete edit;
        // The saved list follows the edits like any other change of the list.
        if (result == QDialog::Accepted && edited.isValid()) list_.EntryChanged(edited);
        // The list is repainted whatever the dialog's result, so the row shows the entry's current
        // state.
        VSTFile->viewport()->update();
    };
    // Built last, over the finished list model; FormClose resets it before the player stops.
    sizeSamples_ = std::make_unique<TSizeSamples>(list_);
}

// The same window with LoadMediaLibraries as the library loader.
TMainFrm::TMainFrm(TProgramSettings& settings, TProfileState& profiles, IDesktopServices& desktop,
                   IShutdownRequest& shutdown, QWidget* parent)
    : TMainFrm(settings, profiles, desktop, shutdown, LoadMediaLibraries, parent) {}

// The main window's side of the format chooser: what it does when a tile was chosen or a user
// format deleted (the profile state already holds the new current format).
class TMainFormatOwner : public IFormatChooserOwner {
public:
    explicit TMainFormatOwner(TMainFrm& frm) : frm_(frm) {}

    QWidget* FormatField() const override { return frm_.btnFormat; }
    QWidget* DropDownButton() const override { return nullptr; }
    QString UsedFormatIds() const override { return frm_.list_.FormatIdList(); }
    // Saved is passed the error text when saving the defaults failed, or an empty text when it
    // worked. The field is then refilled and the new format applied.
    void FormatChosen() override {
        QString error;
        frm_.formatSaves_.Saved(frm_.profiles_.SaveFormatDefaults(&error) ? QString() : error);
        frm_.FillFormatField();  // the recent list changes
        frm_.ApplyCurrentFormat();
    }
    // Entries that used the deleted format get their format applied again before the field is
    // refreshed.
    void FormatDeleted(int id) override {
        frm_.list_.ReapplyFormat(id);
        Refresh();
    }
    // The current format was the deleted one. The reset default is saved first, then entries that
    // used deletedId are reapplied.
    void CurrentFormatReset(int deletedId) override {
        QString error;
        frm_.formatSaves_.Saved(frm_.profiles_.SaveFormatDefaults(&error) ? QString() : error);
        frm_.list_.ReapplyFormat(deletedId);
        Refresh();
    }
    void FormatsCustomized() override { Refresh(); }

private:
    void Refresh() {
        frm_.FillFormatField();  // recent and user formats may have changed
        frm_.ShowCurrentFormat();
        frm_.VSTFile->viewport()->update();
    }

    TMainFrm& frm_;
};

// Both objects are made on first use and kept for the window's life. The owner holds a reference
// to this window, and the chooser is parented to it.
void TMainFrm::OpenFormatChooser() {
    if (!chooserOwner_) chooserOwner_ = std::make_unique<TMainFormatOwner>(*this);
    if (!chooser_) chooser_ = new TformatFrm(profiles_, this);
    chooser_->OpenChooser(*chooserOwner_);
}

// Runs the close step if neither close nor quit did. It then clears the save-failure report, whose
// lambda captures this.
TMainFrm::~TMainFrm() {
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    settings_.SaveFailures().SetReport(nullptr);  // the settings outlive the window
}

void TMainFrm::ReportFileProblem(const QString& text) {
    // Shown after the save or load that found it has returned, never from inside it, and only
    // while the window is up: one found before it waits for it, one found while it closes is
    // left to the log.
    QTimer::singleShot(0, this, [this, text] {
        if (closed_) return;
        // Before the first show, texts are queued. FormShow passes them through here again after
        // shown_ is set, so they are displayed then.
        if (!shown_) {
            fileProblems_ << text;
            return;
        }
        ShowMessage(text);
    });
}

void TMainFrm::BuildTitleBand() {
    pnlTitle = new QWidget(this);
    pnlTitle->setObjectName("pnlTitle");
    pnlTitle->setFixedHeight(TitleBarHeight);
    // Mouse events on the band go to eventFilter, which moves the window on a drag and toggles
    // maximise on a double click.
    pnlTitle->installEventFilter(this);

    imgLogo = new QLabel(pnlTitle);
    imgLogo->setObjectName("imgLogo");
    // The pixmap is made at the screen's pixel ratio so the 20 px logo stays sharp on scaled
    // screens.
    imgLogo->setPixmap(MainFrmIcon("logo").pixmap(QSize(20, 20), devicePixelRatioF()));
    imgLogo->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblTitle = new QLabel(pnlTitle);
    lblTitle->setObjectName("lblTitle");
    lblTitle->setStyleSheet("color: white; font-weight: bold;");
    // The title band moves the window, the label included.
    lblTitle->setAttribute(Qt::WA_TransparentForMouseEvents);

    btnMin = TitleButton("btnMin", "minimize", "Minimize", pnlTitle);
    btnMax = TitleButton("btnMax", "maximize", "Maximize", pnlTitle);
    btnRestore = TitleButton("btnRestore", "restore", "Restore", pnlTitle);
    btnRestore->hide();
    btnClose = TitleButton("btnClose", "close", "Close", pnlTitle);
    connect(btnMin, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(btnMax, &QToolButton::clicked, this, [this] {
        // The full screen width and the height of the work area.
        if (const QScreen* screen = this->screen()) {
            const QRect work = screen->availableGeometry();
            setGeometry(
                QRect(screen->geometry().left(), work.top(), screen->geometry().width(), work.height()));
        }
        showMaximized();
        btnMax->hide();
        btnRestore->show();
    });
    connect(btnRestore, &QToolButton::clicked, this, [this] {
        showNormal();
        btnRestore->hide();
        btnMax->show();
    });
    // Closing goes through closeEvent, which runs the close step.
    connect(btnClose, &QToolButton::clicked, this, &QWidget::close);

    auto* title = new QHBoxLayout(pnlTitle);
    title->setContentsMargins(12, 0, 8, 0);
    title->setSpacing(8);
    title->addWidget(imgLogo);
    title->addWidget(lblTitle);
    title->addStretch();
    title->addWidget(btnMin);
    title->addWidget(btnMax);
    title->addWidget(btnRestore);
    title->addWidget(btnClose);
}

void TMainFrm::BuildMenus() {
    // Helper for the window's actions; each starts enabled unless told otherwise. Those that need
    // a chosen entry or file start disabled.
    auto action = [this](const char* name, const QString& text, bool enabled = true) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        a->setEnabled(enabled);
        return a;
    };
    actAddFiles = action("actAddFiles", "Add Files...");
    actAddFolder = action("actAddFolder", "Add Folder...");
    actFileInfo = action("actFileInfo", "File Information", false);
    actConvert = action("actConvert", "Start Converter", false);
    actExit = action("actExit", "Exit");
    actDuplicate = action("actDuplicate", "Duplicate", false);
    actEdit = action("actEdit", "Edit...", false);
    actClip = action("actClip", "Clip...", false);
    actMerge = action("actMerge", "Merge", false);
    actMerge->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    addAction(actMerge);  // the key works wherever the focus is in the window
    actCheckAll = action("actCheckAll", "Check All");
    actUncheckAll = action("actUncheckAll", "UnCheck All");
    // The key texts are shown for the user; the keys themselves are handled by the list.
    actRemove = action("actRemove", "Remove\tDel", false);
    actClearAll = action("actClearAll", "Clear All");
    actRename = action("actRename", "Rename\tF2", false);
    actSmallIcon = action("actSmallIcon", "Small Icon");
    actThumbnails = action("actThumbnails", "Thumbnails");
    // The two view actions are checkable, with Thumbnails checked to match LoadState, which
    // switches the list to thumbnails.
    actSmallIcon->setCheckable(true);
    actThumbnails->setCheckable(true);
    actThumbnails->setChecked(true);
    actOption = action("actOption", "Option...");
    // The list customisation window is not part of the program yet.
    actCustomize = action("actCustomize", "Customize Formats...", true);
    actWatchFolder = action("actWatchFolder", "Watch Folder...");
    actHelp = action("actHelp", "Help\tF1");
    actUpdate = action("actUpdate", "Check For Update");
    actAbout = action("actAbout", "About");
    actFileProperties = action("actFileProperties", "File Properties", false);
    actTracks = action("actTracks", "Tracks and Subtitles...", false);

    mnuMain = new QMenuBar(this);
    mnuMain->setObjectName("mnuMain");
    // Drawn inside the window even where the platform has a global menu bar, so the pnlMenu rules
    // apply to it.
    mnuMain->setNativeMenuBar(false);
    mnuMain->setFixedHeight(MenuBarHeight);
    QMenu* file = mnuMain->addMenu("   File   ");
    file->setObjectName("mnuFile");
    file->addActions({actAddFiles, actAddFolder});
    file->addSeparator();
    file->addAction(actFileInfo);
    file->addSeparator();
    file->addAction(actConvert);
    file->addSeparator();
    file->addAction(actExit);
    QMenu* edit = mnuMain->addMenu("   Edit   ");
    edit->setObjectName("mnuEdit");
    edit->addActions({actDuplicate, actEdit, actClip, actMerge, actTracks});
    edit->addSeparator();
    edit->addActions({actCheckAll, actUncheckAll});
    edit->addSeparator();
    edit->addActions({actRemove, actClearAll, actRename});
    QMenu* tools = mnuMain->addMenu("   Tools   ");
    tools->setObjectName("mnuTools");
    tools->addActions({actOption, actCustomize, actWatchFolder});
    QMenu* view = mnuMain->addMenu("   View   ");
    view->setObjectName("mnuView");
    view->addActions({actSmallIcon, actThumbnails});
    QMenu* help = mnuMain->addMenu("   Help   ");
    help->setObjectName("mnuHelp");
    help->addAction(actHelp);
    help->addSeparator();
    help->addAction(actUpdate);
    help->addSeparator();
    help->addAction(actAbout);

    // The list's context menu shares its action objects with the Edit and File menus, so enabling
    // an action updates both places.
    mnuPopup = new QMenu(this);
    mnuPopup->setObjectName("mnuPopup");
    mnuPopup->addActions({actEdit, actClip, actMerge, actDuplicate, actTracks});
    mnuPopup->addSeparator();
    mnuPopup->addActions({actRemove, actClearAll, actRename});
    mnuPopup->addSeparator();
    mnuPopup->addAction(actFileProperties);
}

QWidget* TMainFrm::BuildOperationBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName("pnlOperation");
    bar->setFixedHeight(OperationBarHeight);
    btnFile = OperationButton("btnFile", "add", "Add Files", bar);
    btnClip = OperationButton("btnClip", "clip", "Clip", bar);
    btnEdit = OperationButton("btnEdit", "edit", "Edit", bar);
    btnDuplicaption = OperationButton("btnDuplicaption", "duplicate", "Duplicate", bar);
    btnRemove = OperationButton("btnRemove", "remove", "Remove", bar);
    btnMerge = OperationButton("btnMerge", "merge", "Merge", bar);
    btnMerge->setToolTip("Merge (Ctrl+M)");
    // Hidden, but still wired: a click would toggle between thumbnails and small icons.
    btnView = new QPushButton("ICON", bar);
    btnView->setObjectName("btnView");
    btnView->setAccessibleName("View");
    btnView->hide();
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(4);
    for (QWidget* w : std::initializer_list<QWidget*>{btnFile, btnClip, btnEdit, btnDuplicaption, btnRemove,
                                                      btnMerge, btnView})
        row->addWidget(w);
    row->addStretch();
    return bar;
}

QWidget* TMainFrm::BuildPreview() {
    auto* panel = new QWidget(this);
    panel->setObjectName("pnlPreview");
    // A narrow window takes width from the preview before the list's columns.
    panel->setMinimumWidth(MinPreviewWidth);
    // PreviewWidth is only the starting cap; resizeEvent replaces it with a cap derived from the
    // window's width.
    panel->setMaximumWidth(PreviewWidth);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    lblFileName = new QLabel(IdleFileLabel, panel);
    lblFileName->setObjectName("lblFileName");
    lblFileName->setAccessibleName("File name");
    lblFileName->setFixedHeight(20);

    auto* video = new TVideoWidget(panel);
    video->setObjectName("Perview");
    video->setAccessibleName("Preview");
    // 16:9 at full height; a small screen takes height from the picture first.
    video->setMinimumSize(MinPreviewWidth, MinPreviewHeight);
    video->setMaximumHeight(194);
    video->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // playerFrm_ receives the video surface here, and below the trackbar, buttons and time labels.
    playerFrm_.Perview = video;
    // Black cover over the video, hidden at start and given the video's rect as it is at this
    // moment.
    pnlCover = new QWidget(video);
    pnlCover->setObjectName("pnlCover");
    pnlCover->setAutoFillBackground(true);
    QPalette black = pnlCover->palette();
    black.setColor(QPalette::Window, Qt::black);
    pnlCover->setPalette(black);
    pnlCover->setGeometry(video->rect());
    pnlCover->hide();

    auto* trackbar = new TZorbinTrackbar(panel);
    trackbar->setFixedHeight(33);
    playerFrm_.TrckVideo = trackbar;

    auto* play = new TSkinButton("btnPlay", "Play", panel);
    play->setObjectName("btnPlay");
    auto* pause = new TSkinButton("btnPause", "Pause", panel);
    pause->setObjectName("btnPause");
    auto* stop = new TSkinButton("btnStop", "Stop", panel);
    stop->setObjectName("btnStop");
    playerFrm_.btnPlay = play;
    playerFrm_.btnPause = pause;
    playerFrm_.btnStop = stop;

    // Monospace digits keep the time labels from changing width as they count.
    auto timeLabel = [panel](const char* name, const char* text, const char* role, const QColor& colour) {
        auto* label = new QLabel(text, panel);
        label->setObjectName(name);
        label->setAccessibleName(role);
        QFont digits = label->font();
        digits.setFamily("monospace");
        digits.setStyleHint(QFont::Monospace);
        label->setFont(digits);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
        return label;
    };
    playerFrm_.lblPos = timeLabel("lblPos", "00:00:00", "Position", skin::Ink);
    playerFrm_.lblAll = timeLabel("lblAll", "/00:00:00", "Length", skin::Muted);

    btnSnapshot = new QToolButton(panel);
    btnSnapshot->setObjectName("btnSnapshot");
    btnSnapshot->setIcon(MainFrmIcon("camera"));
    btnSnapshot->setIconSize(QSize(22, 22));
    btnSnapshot->setToolTip("Snapshot");
    btnSnapshot->setAccessibleName("Snapshot");
    btnSnapshotDir = new QToolButton(panel);
    btnSnapshotDir->setObjectName("btnSnapshotDir");
    btnSnapshotDir->setIcon(MainFrmIcon("folder"));
    btnSnapshotDir->setIconSize(QSize(22, 22));
    btnSnapshotDir->setToolTip("Open snapshot dir");
    btnSnapshotDir->setAccessibleName("Open snapshot dir");

    btnNextFrame = new QToolButton(panel);
    btnNextFrame->setObjectName("btnNextFrame");
    btnNextFrame->setText(QString::fromUtf8("\xe2\x96\xb6|"));
    btnNextFrame->setToolTip("Next frame");
    btnNextFrame->setAccessibleName("Next frame");
    btnNextFrame->setAutoRaise(true);
    btnNextFrame->setEnabled(false);
    // Fills the video through the layout below. The Ignored size policy stops a large picture from
    // growing the video widget.
    imgStill = new QLabel(video);
    imgStill->setObjectName("imgStill");
    imgStill->setAccessibleName("First picture");
    imgStill->setAlignment(Qt::AlignCenter);
    imgStill->setAutoFillBackground(true);
    imgStill->setPalette(black);
    imgStill->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    imgStill->hide();
    auto* stillLayout = new QVBoxLayout(video);
    stillLayout->setContentsMargins(0, 0, 0, 0);
    stillLayout->addWidget(imgStill);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(4);  // room for "Tracks" in a narrow preview
    controls->addWidget(play);
    controls->addWidget(pause);
    controls->addWidget(stop);
    controls->addWidget(btnNextFrame);
    controls->addWidget(playerFrm_.CreateTracksButton(panel));
    controls->addStretch();
    controls->addWidget(btnSnapshot);
    controls->addWidget(btnSnapshotDir);

    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The name shares its line with "Preview 10 s": the bar below has no room at narrow widths.
    auto* nameLine = new QHBoxLayout;
    nameLine->setContentsMargins(0, 0, 0, 0);
    nameLine->setSpacing(6);
    nameLine->addWidget(lblFileName, 1);
    nameLine->addWidget(BuildClipButton(panel));
    column->addLayout(nameLine);
    column->addWidget(video);
    // The time sits beside the timeline: the buttons' row has no room left for it in a narrow
    // preview (or at scale 2).
    auto* seekLine = new QHBoxLayout;
    seekLine->setContentsMargins(0, 0, 0, 0);
    seekLine->setSpacing(6);
    seekLine->addWidget(trackbar, 1);
    seekLine->addWidget(playerFrm_.lblPos);
    seekLine->addWidget(playerFrm_.lblAll);
    column->addLayout(seekLine);
    column->addLayout(controls);
    // Runs after every control above has been handed to playerFrm_; WireCommands later takes Play
    // and Stop back from it.
    playerFrm_.WireControls();
    return panel;
}

QWidget* TMainFrm::BuildListPanel() {
    VSTFile = new TFileListView(list_, this);
    // Context-menu requests are turned into a popup of mnuPopup by WireCommands.
    VSTFile->setContextMenuPolicy(Qt::CustomContextMenu);
    VSTFile->setAcceptDrops(true);
    VSTFile->viewport()->setAcceptDrops(true);
    // Drags over the list's viewport reach eventFilter, which accepts any that carry URLs and
    // routes drops to dropEvent.
    VSTFile->viewport()->installEventFilter(this);
    // The view's header carries the check-all box and checks the list itself.
    chkall = VSTFile->chkall;
    return VSTFile;
}

QWidget* TMainFrm::BuildBottomBand() {
    auto* band = new QWidget(this);
    band->setObjectName("pnlBottom");
    band->setFixedHeight(BottomBandHeight);

    auto* lblFormat = new QLabel("Output Format:", band);
    lblFormat->setObjectName("lblFormat");
    // Opening the field calls OpenFormatChooser, which shows the chooser with TMainFormatOwner as
    // its owner.
    auto* formatField = new TMainFormatBox(band);
    formatField->OpenChooser = [this] { OpenFormatChooser(); };
    btnFormat = formatField;
    btnFormat->setObjectName("btnFormat");
    btnFormat->setAccessibleName("Output format");
    // At most 20 rows show before the field's list scrolls.
    btnFormat->setMaxVisibleItems(20);
    lblFormat->setBuddy(btnFormat);
    imgGroup = new QLabel(band);
    imgGroup->setObjectName("imgGroup");
    imgGroup->setAccessibleName("Format group");
    imgGroup->setFixedSize(28, 28);
    imgGroup->setScaledContents(true);
    btnAdvanced = new QPushButton("Advanced...", band);
    btnAdvanced->setObjectName("btnAdvanced");
    btnAdvanced->setAccessibleName("Advanced...");
    btnAdvanced->setEnabled(false);
    chkApply = new QCheckBox("Apply to all", band);
    chkApply->setObjectName("chkApply");
    chkApply->setAccessibleName("Apply to all");
    // Starts checked. Unchecking changes nothing; only a click that checks it applies the format
    // to the entries.
    chkApply->setChecked(true);

    auto* lblDir = new QLabel("Output Folder:", band);
    lblDir->setObjectName("lblDir");
    btnDir = new QLineEdit(band);
    btnDir->setObjectName("btnDir");
    btnDir->setAccessibleName("Output folder");
    btnDir->setReadOnly(true);
    // Shown as a fact, not a field to type in; a drop on it adds files like anywhere else.
    btnDir->setAcceptDrops(false);
    btnDir->setCursor(Qt::ArrowCursor);
    lblDir->setBuddy(btnDir);
    btnDirDrop = new QToolButton(band);
    btnDirDrop->setObjectName("btnDirDrop");
    btnDirDrop->setAccessibleName("Select output folder");
    btnDirDrop->setToolTip("Select Output Folder");
    btnDirDrop->setIcon(MainFrmIcon("folder"));
    btnDirDrop->setIconSize(QSize(18, 18));
    btnDirDrop->setFixedSize(30, 28);
    btnBrowse = new QPushButton("Browse", band);
    btnBrowse->setObjectName("btnBrowse");
    btnBrowse->setAccessibleName("Browse");

    btnConverter = new QPushButton("Convert", band);
    btnConverter->setObjectName("btnConverter");
    btnConverter->setAccessibleName("Convert");
    // Fixed at 156 px so the main action keeps its size whatever the grid beside it needs.
    btnConverter->setFixedWidth(156);
    btnConverter->setCursor(Qt::PointingHandCursor);

    // Two rows, a label column and a field column; only the field column stretches, so the fields
    // take the width.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(12);
    grid->addWidget(lblFormat, 0, 0);
    auto* formatRow = new QHBoxLayout;
    formatRow->setSpacing(8);
    formatRow->addWidget(imgGroup);
    formatRow->addWidget(btnFormat, 1);
    formatRow->addWidget(btnAdvanced);
    formatRow->addWidget(chkApply);
    grid->addLayout(formatRow, 0, 1);
    grid->addWidget(lblDir, 1, 0);
    auto* dirRow = new QHBoxLayout;
    dirRow->setSpacing(8);
    dirRow->addWidget(btnDir, 1);
    dirRow->addWidget(btnDirDrop);
    dirRow->addWidget(btnBrowse);
    grid->addLayout(dirRow, 1, 1);
    grid->setColumnStretch(1, 1);

    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(16, 10, 16, 12);
    row->setSpacing(24);
    row->addLayout(grid, 1);
    row->addWidget(btnConverter, 0, Qt::AlignVCenter);
    return band;
}

// Menu actions and the matching bar buttons reach the same slots, so each command has one handler.
void TMainFrm::WireCommands() {
    connect(actAddFiles, &QAction::triggered, this, &TMainFrm::AddFiles);
    connect(actAddFolder, &QAction::triggered, this, &TMainFrm::AddFolder);
    connect(actFileInfo, &QAction::triggered, this, &TMainFrm::ShowFileProperties);
    connect(actFileProperties, &QAction::triggered, this, &TMainFrm::ShowFileProperties);
    connect(actTracks, &QAction::triggered, this, &TMainFrm::ShowTracks);
    connect(actConvert, &QAction::triggered, this, &TMainFrm::Convert);
    connect(actExit, &QAction::triggered, this, &QWidget::close);
    connect(actDuplicate, &QAction::triggered, this, &TMainFrm::Duplicate);
    connect(actEdit, &QAction::triggered, this, &TMainFrm::EditEntry);
    connect(actClip, &QAction::triggered, this, &TMainFrm::ClipEntry);
    connect(actMerge, &QAction::triggered, this, &TMainFrm::Merge);
    connect(actCheckAll, &QAction::triggered, this, [this] { SetAllChecks(true); });
    connect(actUncheckAll, &QAction::triggered, this, [this] { SetAllChecks(false); });
    connect(actRemove, &QAction::triggered, this, &TMainFrm::RemoveSelected);
    connect(actClearAll, &QAction::triggered, this, &TMainFrm::ClearAll);
    connect(actRename, &QAction::triggered, this, &TMainFrm::Rename);
    connect(actSmallIcon, &QAction::triggered, this, [this] { SetThumbnailView(false); });
    connect(actThumbnails, &QAction::triggered, this, [this] { SetThumbnailView(true); });
    connect(actOption, &QAction::triggered, this, &TMainFrm::ShowOptions);
    connect(actWatchFolder, &QAction::triggered, this, &TMainFrm::ShowWatchFolder);
    connect(actHelp, &QAction::triggered, this, &TMainFrm::ShowHelp);
    connect(actUpdate, &QAction::triggered, this, &TMainFrm::CheckForUpdate);
    connect(actAbout, &QAction::triggered, this, &TMainFrm::ShowAbout);
    // The F1 shown in the Help action's text is only a label; this shortcut is what reacts to the
    // key.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, &TMainFrm::ShowHelp);

    connect(btnFile, &QToolButton::clicked, this, &TMainFrm::AddFiles);
    connect(btnClip, &QToolButton::clicked, this, &TMainFrm::ClipEntry);
    connect(btnEdit, &QToolButton::clicked, this, &TMainFrm::EditEntry);
    connect(btnDuplicaption, &QToolButton::clicked, this, &TMainFrm::Duplicate);
    connect(btnRemove, &QToolButton::clicked, this, &TMainFrm::RemoveSelected);
    connect(btnMerge, &QToolButton::clicked, this, &TMainFrm::Merge);
    connect(btnView, &QPushButton::clicked, this, [this] { SetThumbnailView(!VSTFile->IsThumbnailView()); });
    connect(btnConverter, &QPushButton::clicked, this, &TMainFrm::Convert);
    connect(btnDirDrop, &QToolButton::clicked, this, &TMainFrm::ChooseOutputFolder);
    connect(btnBrowse, &QPushButton::clicked, this, &TMainFrm::BrowseOutput);
    connect(btnSnapshot, &QToolButton::clicked, this, [this] { Snapshot(); });
    connect(btnSnapshotDir, &QToolButton::clicked, this, &TMainFrm::OpenSnapshotFolder);
    connect(btnNextFrame, &QToolButton::clicked, this, &TMainFrm::NextFrame);
    // Play goes through the window (it opens the selected entry first); Stop ends the preview.
    disconnect(playerFrm_.btnPlay, nullptr, &playerFrm_, nullptr);
    connect(playerFrm_.btnPlay, &QAbstractButton::clicked, this, &TMainFrm::Play);
    disconnect(playerFrm_.btnStop, nullptr, &playerFrm_, nullptr);
    connect(playerFrm_.btnStop, &QAbstractButton::clicked, this, &TMainFrm::StopPreview);

    connect(VSTFile, &TFileListView::DeleteKeyPressed, this, &TMainFrm::RemoveSelected);
    connect(btnAdvanced, &QPushButton::clicked, this, &TMainFrm::ShowAdvanced);
    connect(actCustomize, &QAction::triggered, this, &TMainFrm::CustomizeFormats);
    connect(chkApply, &QCheckBox::clicked, this, [this](bool checked) {
        if (!checked) return;
        list_.ApplyToEntries(false);
        VSTFile->viewport()->update();
    });
    // btnFormat was created as a TMainFormatBox, so the cast to TFormatBox holds.
    connect(static_cast<TFormatBox*>(btnFormat), &TFormatBox::FormatPicked, this, &TMainFrm::ChooseFormat);
    connect(btnDir, &QLineEdit::textChanged, this, [this](const QString& text) { btnDir->setToolTip(text); });

    // Both selection changes and moves of the current row refresh the commands through
    // SelectionChanged.
    connect(list_.SelectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TMainFrm::SelectionChanged);
    connect(list_.SelectionModel(), &QItemSelectionModel::currentChanged, this, &TMainFrm::SelectionChanged);
    connect(&list_, &TFileListModel::ScrollToRequested, VSTFile,
            [this](const QModelIndex& index) { VSTFile->scrollTo(index); });
    connect(VSTFile, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { mnuPopup->popup(VSTFile->viewport()->mapToGlobal(at)); });
    connect(VSTFile, &QAbstractItemView::doubleClicked, this, &TMainFrm::ListDoubleClicked);
}

// Returns false after a top-most message and a log entry when the media libraries fail to load. It
// also returns false when the player cannot start, whose error the player has already shown.
bool TMainFrm::FormCreate() {
    lblTitle->setText(ProductTitle);
    setWindowTitle(ProductTitle);

    const QString libraryFolder = AppPaths::Instance().LibAVDir();
    QString error;
    // loadLibraries_ is LoadMediaLibraries unless the constructor was given another loader; on
    // failure it fills error.
    if (!loadLibraries_(libraryFolder, &error)) {
        QMessageBox box(QMessageBox::Critical, "Error", error, QMessageBox::Ok);
        // The splash stays on top until the create step ends; the message must not hide behind it.
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        box.exec();
        LogError(error);
        return false;
    }
    // The player's own libraries and SDL; a failure has been shown and logged.
    playerFrm_.ShowError = [](const QString& caption, const QString& text) {
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        box.exec();
    };
    const bool playerReady = playerFrm_.InitPlayer();
    // Set back before the result is checked, so later player errors use the plain message whether
    // or not the start worked.
    playerFrm_.ShowError = [this](const QString&, const QString& text) { ShowMessage(text); };
    if (!playerReady) return false;

    return true;
}

// Runs once, guarded by stateLoaded_, from the first show. FormClose saves profiles only if it
// ran, so an unloaded state is never written back.
void TMainFrm::LoadState() {
    if (stateLoaded_) return;
    stateLoaded_ = true;
    QStringList errors;
    TProfileLoadFaults faults;
    profiles_.LoadProfiles(&errors, &faults);
    for (const QString& error : errors) LogError(error);
    // A damaged catalogue or user format file is told once, at start.
    for (const QString* fault : {&faults.Catalogue, &faults.UserFormats})
        if (!fault->isEmpty()) ReportFileProblem(*fault);
    FillFormatField();
    ShowCurrentFormat();
    // The list and the field both start from the saved output folder.
    list_.SetOutputPath(settings_.OutputPath());
    btnDir->setText(settings_.OutputPath());
    // The list of the last run comes back; files that have gone since are reported once the
    // window is up.
    savedList_ =
        std::make_unique<TSavedFileList>(list_, QFileInfo(settings_.Ini().FileName()).absolutePath());
    connect(savedList_.get(), &TSavedFileList::saveFailed, this, &TMainFrm::ReportFileProblem);
    // Restore returns the names that no longer exist. They are logged here, and FormShow shows
    // them in a message once the window is up.
    vanished_ = savedList_->Restore();
    if (!savedList_->Damaged().isEmpty()) ReportFileProblem(savedList_->Damaged());
    for (const QString& name : vanished_) LogError("A file of the saved list no longer exists: " + name);
    // Rows brought back from the saved list enable converting straight away.
    if (list_.rowCount() > 0) SetConvertEnabled(true);
    SelectionChanged();
    SetThumbnailView(true);
}

namespace {

// The picture of the group whose order is groupOrder (formats name their group by its order).
QImage GroupPicture(const TGroupList& groups, int groupOrder) {
    for (const TGroupFormat& group : groups)
        if (group.order == groupOrder) return group.IconImage;
    return QImage();
}

}  // namespace

// Rebuilt from scratch with the field's signals blocked, so clearing and refilling emits no change
// signals. The selection is set again by ShowCurrentFormat.
void TMainFrm::FillFormatField() {
    const QSignalBlocker quiet(btnFormat);
    btnFormat->clear();
    for (const TFormatInfo& format : profiles_.Catalogue) {
        // Skipped catalogue formats stay out of the field; ShowCurrentFormat adds one back if it
        // is the current format.
        if (format.Skip) continue;
        btnFormat->addItem(format.Name, format.ID);
        if (!format.IconImage.isNull())
            btnFormat->setItemIcon(btnFormat->count() - 1, QPixmap::fromImage(format.IconImage));
    }
    // A user format shows the picture of the format it was made from, else its group's.
    const QImage userGroup = GroupPicture(profiles_.Groups, kUserGroupOrder);
    for (const TFormatInfo& format : profiles_.UserFormats) {
        btnFormat->addItem(format.Name, format.ID);
        const QImage& icon = format.IconImage.isNull() ? userGroup : format.IconImage;
        if (!icon.isNull()) btnFormat->setItemIcon(btnFormat->count() - 1, QPixmap::fromImage(icon));
    }
}

void TMainFrm::ShowCurrentFormat() {
    const QSignalBlocker quiet(btnFormat);
    const TFormatInfo& current = profiles_.CurrentFormat;
    // findData matches the item data, which is the format ID.
    int item = btnFormat->findData(current.ID);
    // If the ID is not listed and the current format has no name, item stays -1 and the field
    // shows no selection.
    if (item < 0 && !current.Name.isEmpty()) {
        // A hidden format can still be the current one.
        btnFormat->addItem(current.Name, current.ID);
        item = btnFormat->count() - 1;
    }
    btnFormat->setCurrentIndex(item);
    btnFormat->setToolTip(current.Name);
    // The group's picture is preferred over the format's own; with neither, the badge is cleared.
    const QImage group = GroupPicture(profiles_.Groups, current.GroupID);
    if (!group.isNull())
        imgGroup->setPixmap(QPixmap::fromImage(group));
    else if (!current.IconImage.isNull())
        imgGroup->setPixmap(QPixmap::fromImage(current.IconImage));
    else
        imgGroup->clear();
    // The badge names its group for those who cannot see it.
    QString groupName;
    // If several groups share the order, the last one's name wins; with none, the tip and
    // description are empty.
    for (const TGroupFormat& g : profiles_.Groups)
        if (g.order == current.GroupID) groupName = g.Name;
    imgGroup->setToolTip(groupName);
    imgGroup->setAccessibleDescription(groupName);
}

// Example: a 1280x720 screen meets both minimums and gets ClientWidth by ClientHeight. An 800x600
// screen fails the width and gets 720x540.
QSize TMainFrm::ShowSize(const QSize& screenSize) {
    if (screenSize.width() < MinScreenWidth || screenSize.height() < MinScreenHeight) {
        return QSize(static_cast<int>(RoundHalfEven(screenSize.width() * 0.9)),
                     static_cast<int>(RoundHalfEven(screenSize.height() * 0.9)));
    }
    return QSize(ClientWidth, ClientHeight);
}

// Only the first show runs FormShow; showing again after hiding or minimising skips it.
void TMainFrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    FormShow();
}

// First centres the window at the size for the primary screen; RestorePlace then overrides that
// when a saved place can be read.
void TMainFrm::FormShow() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        resize(ShowSize(screen->size()));
        const QRect available = screen->availableGeometry();
        move(available.center() - rect().center());
    }
    RestorePlace();
    LoadState();
    // Problems queued before the show go through ReportFileProblem again. shown_ is set by now, so
    // they are displayed.
    for (const QString& text : std::exchange(fileProblems_, {})) ReportFileProblem(text);
    if (settings_.IsCheckUpdate()) tmrUpdate->start();
    // The vanished files are reported once, after the show has finished, together with the list's
    // current row count.
    if (!vanished_.isEmpty())
        QTimer::singleShot(0, this, [this] {
            const QStringList vanished = std::exchange(vanished_, {});
            ReportRejected(this, vanished, list_.rowCount());
        });
    // Also deferred, so it runs only after the window is on screen and the reports above have been
    // queued.
    QTimer::singleShot(0, this, &TMainFrm::OfferToContinue);
}

void TMainFrm::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    // The close step has already run by the time the base handler sees the event.
    QWidget::closeEvent(event);
}

void TMainFrm::ShowWatchFolder() {
    // Made on first use and kept; later calls bring the same window forward.
    if (!watchFrm_) watchFrm_ = new TWatchFolderFrm(settings_, profiles_, desktop_, this);
    watchFrm_->show();
    watchFrm_->raise();
    watchFrm_->activateWindow();
}

// Order of the close step: stop the update timer and watching, save the place and profiles, end
// the preview clip, sampling and preview, stop the player and its threads, then drop the watermark
// state, flush the list and end the update check.
void TMainFrm::FormClose() {
    tmrUpdate->stop();
    if (watchFrm_) {
        watchFrm_->StopWatching();
        watchFrm_->hide();
    }
    // The place is saved only after a show, so a window that never appeared keeps the stored
    // place.
    if (shown_) SavePlace();
    if (stateLoaded_) {
        QStringList errors;
        if (!profiles_.SaveProfiles(&errors))
            for (const QString& error : errors) LogError(error);
    }
    EndPreviewClip();
    sizeSamples_.reset();
    StopPreview();
    // The player's threads end here, whatever was playing.
    player_.Stop(true);
    playerFrm_.DetachPlayer();
    waterMarkFiles_.reset();
    waterMarkDir_.reset();
    if (savedList_) savedList_->Flush();
    updateCheck_->Terminate();
}

namespace {

// The window's place is stored as one text under this section and key of the settings file.
constexpr const char* kPlaceSection = "Window";
constexpr const char* kPlaceKey = "MainFrm";

}  // namespace

void TMainFrm::RestorePlace() {
    const std::optional<TWindowPlace> place =
        TWindowPlace::FromText(settings_.Ini().ReadString(kPlaceSection, kPlaceKey));
    // With no readable saved place, the centred size from FormShow stays.
    if (!place) return;
    // The screen the window was on, or the one it would now be nearest.
    const QScreen* screen = QGuiApplication::screenAt(place->Geometry.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    setGeometry(TWindowPlace::Fit(place->Geometry, screen->availableGeometry(), minimumSizeHint()));
    // Maximising waits for the event loop and goes through btnMax, so the same geometry and button
    // swap apply as for a click.
    if (place->Maximized) QTimer::singleShot(0, btnMax, &QToolButton::click);
}

void TMainFrm::SavePlace() {
    // A maximised window keeps the size it returns to.
    const TWindowPlace place{isMaximized() ? normalGeometry() : geometry(), isMaximized()};
    // An invalid rectangle writes nothing, so the last stored place stays.
    if (!place.Geometry.isValid()) return;
    settings_.Ini().WriteString(kPlaceSection, kPlaceKey, place.ToText());
}

TWaterMarkFiles& TMainFrm::WaterMarkRenderer() {
    // One renderer and one work folder serve every edit and every conversion of the run.
    if (!waterMarkFiles_) waterMarkFiles_ = std::make_unique<TWaterMarkFiles>(WaterMarkFolder());
    return *waterMarkFiles_;
}

QString TMainFrm::WaterMarkFolder() {
    if (!waterMarkDir_) {
        waterMarkDir_ = std::make_unique<TWaterMarkWorkFolder>();
        // A folder that could not be made is not kept, so the next call tries again.
        if (!waterMarkDir_->IsValid()) {
            LogError("Cannot create the watermark work folder under " + QDir::tempPath());
            waterMarkDir_.reset();
            return QString();
        }
    }
    return waterMarkDir_->Path();
}

// Example: a 900 px wide window caps the preview at 340 px, which is then clamped into
// MinPreviewWidth..PreviewWidth.
void TMainFrm::resizeEvent(QResizeEvent* event) {
    // The list keeps room for its columns; the preview gives way first.
    constexpr int kListRoom = 560;
    if (auto* preview = findChild<QWidget*>("pnlPreview"))
        preview->setMaximumWidth(std::clamp(width() - kListRoom, int(MinPreviewWidth), int(PreviewWidth)));
    // The outline follows every resize.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), CornerRadius, CornerRadius);
    // The mask clips the frameless window to rounded corners. It depends on the size, so it is
    // rebuilt on every resize.
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
    QWidget::resizeEvent(event);
}

// Fills the band colours behind the layout: the title gradient at the top, the menu band under it,
// and the operation bar one pixel lower to leave its rule. The bottom band sits at the bottom.
// These heights must match the layout's fixed heights.
void TMainFrm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), BodyColor);
    QLinearGradient title(0, 0, 0, TitleBarHeight);
    title.setColorAt(0, skin::Header.lighter(125));
    title.setColorAt(1, skin::Header);
    painter.fillRect(QRect(0, 0, width(), TitleBarHeight), title);
    painter.fillRect(QRect(0, TitleBarHeight, width(), MenuBarHeight), skin::Band);
    painter.fillRect(QRect(0, TitleBarHeight + MenuBarHeight + 1, width(), OperationBarHeight), skin::Base);
    painter.fillRect(QRect(0, height() - BottomBandHeight, width(), BottomBandHeight), skin::Band);
}

// Keeps the maximise and restore buttons right when the state changes by other means, such as the
// window manager.
void TMainFrm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        btnMax->setVisible(!isMaximized());
        btnRestore->setVisible(isMaximized());
    }
    QWidget::changeEvent(event);
}

bool TMainFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pnlTitle) {
        // The cast is only read in the mouse event cases below.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                // The move starts once the mouse moves, so that a double click still arrives.
                if (mouse->button() == Qt::LeftButton) titlePress_ = mouse->globalPosition().toPoint();
                // Only left presses are eaten; other buttons pass on to the band.
                return mouse->button() == Qt::LeftButton;
            case QEvent::MouseMove:
                // A system move starts once the mouse has gone the drag distance, and only for a
                // normal window with a native handle. Clearing the press point means one press
                // starts one move.
                if ((mouse->buttons() & Qt::LeftButton) && !titlePress_.isNull() && !isMaximized() &&
                    !isMinimized() && windowHandle() &&
                    (mouse->globalPosition().toPoint() - titlePress_).manhattanLength() >=
                        QApplication::startDragDistance()) {
                    titlePress_ = QPoint();
                    windowHandle()->startSystemMove();
                    return true;
                }
                break;
            case QEvent::MouseButtonRelease:
                titlePress_ = QPoint();
                break;
            case QEvent::MouseButtonDblClick:
                if (mouse->button() != Qt::LeftButton) break;
                titlePress_ = QPoint();
                (isMaximized() ? btnRestore : btnMax)->click();
                return true;
            default:
                break;
        }
    }
    if (VSTFile && watched == VSTFile->viewport()) {
        // Drags that carry URLs are accepted over the list; anything else goes to the view as
        // usual.
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDropEvent*>(event);
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            // Drops on the list go to the window's own handler, so they add files like a drop
            // anywhere else.
            dropEvent(static_cast<QDropEvent*>(event));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Files dropped anywhere on the window are added, not only on the list: the parts that take no
// drops of their own pass them here.
void TMainFrm::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainFrm::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// Only local files are kept. The drop is accepted even when none are, and DropPaths ignores an
// empty list.
void TMainFrm::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    event->acceptProposedAction();
    DropPaths(paths);
}

// Folder mode is on if any dropped path is a folder. For example, one file and one folder dropped
// together are added in folder mode.
void TMainFrm::customEvent(QEvent* event) {
    if (event->type() == QEvent::Type(TDroppedFilesEvent::Message)) {
        const QStringList paths = static_cast<TDroppedFilesEvent*>(event)->Paths;
        bool folderMode = false;
        for (const QString& path : paths) folderMode |= QFileInfo(path).isDir();
        AddPaths(paths, folderMode);
        return;
    }
    QWidget::customEvent(event);
}

void TMainFrm::DropPaths(const QStringList& paths) {
    // Handled after the drop has returned to the desktop, as the drop message was.
    if (!paths.isEmpty()) QCoreApplication::postEvent(this, new TDroppedFilesEvent(paths));
}

// The message uses the information kind and is parented to this window.
void TMainFrm::ShowMessage(const QString& text) { ShowMessageBox(mkInformation, text, this); }
