#pragma once

#include <QEvent>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "base/SaveFailureNotice.h"
#include "jobs/filelist/FileListModel.h"
#include "playback/decoder/FFDecoder.h"
#include "playback/player/CustomPlayer.h"
#include "widgets/PlayerFrm.h"

class IDesktopServices;
class QAction;
class QCheckBox;
class QComboBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTimer;
class QToolButton;
class IFormatChooserOwner;
class TFileListView;
class TformatFrm;
class IShutdownRequest;
class TProfileState;
class TPartConversion;
class TSizeSamples;
class TProgramSettings;
class TSavedFileList;
class TUpdateCheck;
class TWatchFolderFrm;
class TWaterMarkFiles;
class TWaterMarkWorkFolder;

// Loads the media libraries from a folder; false with the loader's text on failure.
using TMediaLibraryLoader = std::function<bool(const QString& folder, QString* error)>;

// Dropped files handed from the list to the window (window message 2126).
class TDroppedFilesEvent : public QEvent {
public:
    static constexpr int Message = 2126;
    explicit TDroppedFilesEvent(QStringList paths) : QEvent(QEvent::Type(Message)), Paths(std::move(paths)) {}
    QStringList Paths;
};

// The application's main window: title band, menu bar, operation bar, the preview beside the file
// list, and the bottom band with the output format, the output folder and Convert. It owns the
// preview player and the list for the whole run; the settings and the catalogue are handed to it.
// Creating it loads the media libraries; LoadState reads the catalogue and the remembered settings
// (the program does it while the splash shows, the first show does it otherwise); closing saves
// them and ends the preview.
class TMainFrm : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* ProductTitle = "Halvane Zorbin";
    static constexpr const char* IdleFileLabel = "Zorbin";
    static constexpr int ClientWidth = 948;
    static constexpr int ClientHeight = 598;
    static constexpr int TitleBarHeight = 33;
    static constexpr int MenuBarHeight = 25;
    static constexpr int OperationBarHeight = 73;
    static constexpr int BottomBandHeight = 127;
    static constexpr int PreviewWidth = 344;
    static constexpr int MinPreviewWidth = 232;  // the preview of a narrow window
    static constexpr int MinPreviewHeight = 72;
    static constexpr int CornerRadius = 16;
    static constexpr int StopDelayMs = 1500;
    static constexpr int SeekWatchMs = 50;

    // shutdown powers the machine off after a batch when the user asks for it (tests give a recorder).
    TMainFrm(TProgramSettings& settings, TProfileState& profiles, IDesktopServices& desktop,
             IShutdownRequest& shutdown, TMediaLibraryLoader loader, QWidget* parent = nullptr);
    // Uses the engine's library loader.
    TMainFrm(TProgramSettings& settings, TProfileState& profiles, IDesktopServices& desktop,
             IShutdownRequest& shutdown, QWidget* parent = nullptr);
    ~TMainFrm() override;

    // Opens the format chooser under the format field (closes it when open); the field's
    // drop-down does the same.
    void OpenFormatChooser();
    TformatFrm* FormatChooser() const { return chooser_; }

    // The create step. False when the program cannot run: the user has been shown the "Error"
    // message, it is logged, and the caller ends the program.
    bool FormCreate();
    // The catalogue, the remembered settings and the output folder; runs once.
    void LoadState();

    // The window size for a screen: the design size, or 90 % of each screen side when the
    // screen is too small for it.
    static QSize ShowSize(const QSize& screenSize);

    // --- Commands ---
    void AddFiles();
    void AddFolder();
    // Adds files (and, in folder mode, the media files below folders) to the list.
    void AddPaths(const QStringList& paths, bool folderMode);
    void ShowFileProperties();
    // The selected entry's tracks and subtitles, or with "Apply to all" every entry's.
    void ShowTracks();
    // "Advanced...": the current format's settings for all or the selected entries.
    void ShowAdvanced();
    // "Customize Formats...": which catalogue formats the format field offers.
    void CustomizeFormats();
    void Convert();
    void Duplicate();
    void EditEntry();
    void ClipEntry();
    void Merge();
    void SetAllChecks(bool checked);
    void RemoveSelected();
    void ClearAll();
    void Rename();
    void SetThumbnailView(bool thumbnails);
    void ShowOptions();
    void ShowWatchFolder();
    void ShowHelp();
    void CheckForUpdate();
    void ShowAbout();
    void ChooseFormat(int formatId);
    void ChooseOutputFolder();
    void BrowseOutput();
    void OpenSnapshotFolder();
    void Play();
    void StopPreview();
    // Pauses the preview and shows the next picture.
    void NextFrame();
    // Saves the picture on screen; the file written, or empty (nothing shown, or the save failed:
    // then the user has been told).
    QString Snapshot();
    // "Preview 10 s": converts ten seconds from the current position with the selected entry's
    // settings into a work folder and plays them; pressed while that works it cancels, while the
    // result shows it goes back to the source (MainFrmClip.cpp).
    void PreviewClip();
    enum class TClipState { None, Working, Shown };
    TClipState ClipState() const { return clipState_; }
    // The converted clip while it shows; empty otherwise.
    QString ClipFile() const { return clipFile_; }

    // --- State, for the window's users and tests ---
    int CommandState() const { return commandState_; }
    int PlayerState() const { return playerState_; }
    bool PreviewLoaded() const { return previewLoaded_; }
    bool CanPlay() const { return canPlay_; }
    TFileListModel& List() { return list_; }
    TCustomPlayer& Player() { return player_; }
    TPlayerFrm& PlayerBase() { return playerFrm_; }
    // The private folder of rendered watermark pictures (made on first use).
    QString WaterMarkFolder();
    // Renders watermark images into that folder, for the edit window and every conversion.
    TWaterMarkFiles& WaterMarkRenderer();

    // The clip and edit windows come from other parts of the program; until one is installed the
    // command only checks its preconditions.
    std::function<void(const QModelIndex& entry)> OpenEditWindow;
    std::function<void(const QModelIndex& fileEntry)> OpenClipWindow;

    // --- Controls ---
    QWidget* pnlTitle = nullptr;
    QLabel* imgLogo = nullptr;
    QLabel* lblTitle = nullptr;
    QToolButton* btnMin = nullptr;
    QToolButton* btnMax = nullptr;
    QToolButton* btnRestore = nullptr;
    QToolButton* btnClose = nullptr;
    QMenuBar* mnuMain = nullptr;
    QToolButton* btnFile = nullptr;
    QToolButton* btnClip = nullptr;
    QToolButton* btnEdit = nullptr;
    QToolButton* btnDuplicaption = nullptr;
    QToolButton* btnRemove = nullptr;
    QToolButton* btnMerge = nullptr;
    QPushButton* btnView = nullptr;  // hidden
    QLabel* lblFileName = nullptr;
    QWidget* pnlCover = nullptr;
    QToolButton* btnSnapshot = nullptr;
    QToolButton* btnSnapshotDir = nullptr;
    QToolButton* btnNextFrame = nullptr;
    QToolButton* btnPreviewClip = nullptr;  // "Preview 10 s"
    QLabel* imgStill = nullptr;             // the selected entry's first picture while nothing plays
    QLabel* lblSnapshotNote = nullptr;      // says for a moment over the preview that a snapshot was saved
    TFileListView* VSTFile = nullptr;
    QCheckBox* chkall = nullptr;  // the view's, in its header
    QComboBox* btnFormat = nullptr;
    QLabel* imgGroup = nullptr;
    QPushButton* btnAdvanced = nullptr;
    QCheckBox* chkApply = nullptr;
    QLineEdit* btnDir = nullptr;
    QToolButton* btnDirDrop = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnConverter = nullptr;
    QTimer* tmrStop = nullptr;
    QTimer* tmrUpdate = nullptr;
    QTimer* tmrSeek = nullptr;

    // Menu and pop-up commands.
    QAction* actAddFiles = nullptr;
    QAction* actAddFolder = nullptr;
    QAction* actFileInfo = nullptr;
    QAction* actConvert = nullptr;
    QAction* actExit = nullptr;
    QAction* actDuplicate = nullptr;
    QAction* actEdit = nullptr;
    QAction* actClip = nullptr;
    QAction* actMerge = nullptr;
    QAction* actCheckAll = nullptr;
    QAction* actUncheckAll = nullptr;
    QAction* actRemove = nullptr;
    QAction* actClearAll = nullptr;
    QAction* actRename = nullptr;
    QAction* actSmallIcon = nullptr;
    QAction* actThumbnails = nullptr;
    QAction* actOption = nullptr;
    QAction* actCustomize = nullptr;
    QAction* actWatchFolder = nullptr;
    QAction* actHelp = nullptr;
    QAction* actUpdate = nullptr;
    QAction* actAbout = nullptr;
    QAction* actFileProperties = nullptr;
    QAction* actTracks = nullptr;
    QMenu* mnuPopup = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class TMainFormatOwner;
    void BuildTitleBand();
    void BuildMenus();
    QWidget* BuildOperationBar();
    QWidget* BuildPreview();
    QWidget* BuildListPanel();
    QWidget* BuildBottomBand();
    void WireCommands();
    // Mnemonics, shortcuts and their texts in menus and tooltips (MainFrmKeys.cpp).
    void InstallKeys();
    void FillFormatField();
    // The current format joins the recent list, applies to all or the selected entries and shows.
    void ApplyCurrentFormat();
    void ShowCurrentFormat();

    void FormShow();
    void FormClose();
    // The size and place the window was left in, kept in the settings.
    void RestorePlace();
    void SavePlace();
    // After a batch that was cut short (a crash, a kill): asks to continue it, and converts the
    // entries whose tasks did not finish.
    void OfferToContinue();

    // Recomputes the label, the current format and the command and player states.
    void SelectionChanged();
    void SetCommandState(int state);
    void SetPlayerState(int state);
    void SetRemoveEnabled(bool enabled);
    void SetConvertEnabled(bool enabled);
    void ShowFileName(const QModelIndex& node);
    void ShowMessage(const QString& text);
    void ShowSnapshotNote(const QString& fileName);
    void WaitPumping(int ms);
    void ListDoubleClicked();
    void DropPaths(const QStringList& paths);
    // A user file that could not be saved, or was found damaged: told with a message.
    void ReportFileProblem(const QString& text);
    QModelIndex SelectedEntry() const;

    // Preview reports.
    void PreviewOpened(int64_t duration);
    void PreviewPosition(int64_t pts);
    void PreviewState(TPlayState state);
    void AttachPlayerHandlers();
    void FinishSeekToStart();
    void WatchSeekToStart();
    // The selected entry's first picture and length in the idle preview, read off the window thread.
    void ShowStill();
    void HideStill();
    // The ten seconds converted for "Preview 10 s".
    QToolButton* BuildClipButton(QWidget* parent);
    void ClipConverted(bool ok, const QString& file, const QString& reason);
    // Gives up the clip: the conversion stops, the player leaves it, its folder goes.
    void EndPreviewClip();
    void ShowClipButton();

    TProgramSettings& settings_;
    TProfileState& profiles_;
    IDesktopServices& desktop_;
    IShutdownRequest& shutdown_;
    TMediaLibraryLoader loadLibraries_;
    TFileListModel list_;
    TFFPlayer player_;
    TPlayerFrm playerFrm_;
    std::unique_ptr<TSavedFileList> savedList_;
    QStringList vanished_;            // names of saved files gone since, reported once shown
    TSaveFailureNotice formatSaves_;  // FormatDefault.ini: a failed save is told once
    QStringList fileProblems_;        // found before the window was up, told once it is
    TUpdateCheck* updateCheck_ = nullptr;
    std::unique_ptr<TWaterMarkWorkFolder> waterMarkDir_;
    std::unique_ptr<TWaterMarkFiles> waterMarkFiles_;    // renders into waterMarkDir_
    std::unique_ptr<IFormatChooserOwner> chooserOwner_;  // the window's side of the chooser
    TformatFrm* chooser_ = nullptr;                      // made on first use, reused
    TWatchFolderFrm* watchFrm_ = nullptr;                // made on first use; watches until the window closes

    int commandState_ = 3;
    int playerState_ = 0;
    bool previewLoaded_ = false;
    bool canPlay_ = false;
    bool stateLoaded_ = false;
    bool shown_ = false;
    bool closed_ = false;
    bool stopping_ = false;        // StopPreview waits for the player and pumps events
    bool seekingToStart_ = false;  // the preview is on its way to the segment start
    QString previewFile_;          // the file open in the preview (snapshots are named after it)
    int64_t rangeStart_ = 0;       // µs
    int64_t rangeEnd_ = 0;         // µs
    QString fileLabelPath_;
    int stillRequest_ = 0;  // the latest still asked for; older answers are dropped
    QPoint titlePress_;     // global position of a press on the title band, until it moves the window

    std::unique_ptr<TPartConversion> clip_;  // the preview clip's conversion and work folder
    TClipState clipState_ = TClipState::None;
    QPersistentModelIndex clipEntry_;  // the entry the clip was made from
    QString clipFile_;
    // The list's size of entries converted at a quality, from sampled pieces; before the list goes.
    std::unique_ptr<TSizeSamples> sizeSamples_;
};
