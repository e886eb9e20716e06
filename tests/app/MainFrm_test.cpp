// The main window's create, show and close steps.
#include "app/MainFrm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include "app/MainFrmTesting.h"
#include "app/Startup.h"
#include "base/media/MediaLibraries.h"
#include "dialogs/AboutFrm.h"
#include "engine/core/FFLoader.h"

using namespace mainfrmtest;

namespace {

// What a modal message box showed before it was closed.
struct SeenMessage {
    QString title;
    QString text;
    // NoIcon stays when no box was ever caught, so a missed box fails the icon check.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Closes the next modal message box as soon as it is up, remembering what it showed.
void CloseNextMessageBox(SeenMessage* seen) {
    // The box is modal and blocks the caller, so the box is caught by polling every 10 ms from
    // timers on the application, which still fire inside the box's own event loop; `seen` must
    // outlive the timer.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No modal message box yet: keep polling.
        if (!box) return;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        box->close();
        // Only the first box is taken; the timer deletes itself once control is back in the event
        // loop.
        timer->deleteLater();
    });
    timer->start(10);
}

// A file that cannot be opened reads as empty, so content checks fail instead of erroring.
QByteArray ReadAll(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(MainFrmSize, ShowSize_SmallScreensGetNinetyPercent) {
    // The cases show screens at least 956×632 get a fixed 948×598, and a screen short in either
    // side gets 90% of both sides. For example, 1280×631 gives 1152×568.0 (567.9 rounded), and 955
    // wide gives 860 from 859.5.
    const struct {
        QSize screen;
        QSize window;
    } cases[] = {
        {{1024, 600}, {922, 540}},  {{1920, 1080}, {948, 598}},
        {{956, 632}, {948, 598}},   {{955, 800}, {860, 720}},  // 859.5 goes to the even neighbour
        {{1280, 631}, {1152, 568}}, {{800, 600}, {720, 540}},
    };
    // The screen width is streamed so a failing case can be identified.
    for (const auto& c : cases) EXPECT_EQ(TMainFrm::ShowSize(c.screen), c.window) << c.screen.width();
}

TEST(MainFrmCreate, LibrariesFailToLoad_ErrorShownLoggedAndCreateFails) {
    testsupport::TempDir dir;
    THalvLog log(dir.File("log1.txt"));
    // The window logs through the global log, so it is pointed at this test's file and cleared
    // before `log` goes out of scope.
    ProgramLog = &log;
    TProgramSettings settings(dir.File("Zorbin.ini"));
    TProfileState profiles;
    TScriptedDesktop desktop;
    TRecordedShutdown shutdown;
    QString folderAsked;
    // The loader callback records the folder it was asked for and fails with a fixed error text,
    // which must reach both the message box and the log.
    TMainFrm frm(settings, profiles, desktop, shutdown, [&](const QString& folder, QString* error) {
        folderAsked = folder;
        *error = "Load library avcodec error: wrong version";
        return false;
    });
    SeenMessage seen;
    // Armed before FormCreate, since the error box blocks FormCreate until it is closed.
    CloseNextMessageBox(&seen);
    EXPECT_FALSE(frm.FormCreate());
    ProgramLog = nullptr;

    EXPECT_EQ(folderAsked, AppPaths::Instance().LibAVDir());
    EXPECT_EQ(seen.title, "Error");
    EXPECT_EQ(seen.text, "Load library avcodec error: wrong version");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    // The logged line ends with two spaces before the message and a CRLF.
    EXPECT_TRUE(ReadAll(dir.File("log1.txt")).endsWith("  Load library avcodec error: wrong version\r\n"));
}

TEST_F(MainFrmTest, CreateAndShow_LoadTheLibrariesTheCatalogueAndTheSettings) {
    EXPECT_TRUE(TFFLoader::Instance().LibrariesLoaded(AllLibraries));
    EXPECT_EQ(frm->lblTitle->text(), "Halvane Zorbin");
    EXPECT_EQ(frm->windowTitle(), "Halvane Zorbin");
    EXPECT_TRUE(frm->windowFlags() & Qt::FramelessWindowHint);
    // The window takes the size ShowSize computes for the primary screen.
    EXPECT_EQ(frm->size(), TMainFrm::ShowSize(QGuiApplication::primaryScreen()->size()));
    EXPECT_FALSE(profiles->Catalogue.empty());
    EXPECT_EQ(profiles->CurrentOptions.FormatID, kDefaultFormatID);
    EXPECT_EQ(frm->btnFormat->currentText(), profiles->CurrentFormat.Name);
    EXPECT_EQ(frm->btnDir->text(), settings->OutputPath());
    EXPECT_EQ(frm->lblFileName->text(), "Zorbin");
    // Everything that needs a selection starts disabled.
    for (QWidget* w : std::initializer_list<QWidget*>{
             frm->btnClip, frm->btnEdit, frm->btnDuplicaption, frm->btnRemove, frm->btnConverter,
             frm->btnAdvanced, frm->PlayerBase().btnPlay, frm->PlayerBase().btnStop, frm->btnSnapshot})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(frm->chkApply->isChecked());
    EXPECT_TRUE(frm->chkall->isChecked());
    EXPECT_TRUE(frm->actThumbnails->isChecked());
    // Merge is offered, and waits for a selection.
    EXPECT_TRUE(frm->actMerge->isVisible());
    EXPECT_TRUE(frm->btnMerge->isVisible());
    EXPECT_FALSE(frm->btnMerge->isEnabled());
    EXPECT_EQ(frm->actMerge->shortcut(), QKeySequence("Ctrl+M"));
    // Every control has a name a screen reader can say.
    for (QWidget* w : frm->findChildren<QWidget*>()) {
        // Only visible, named buttons are checked; hidden widgets, unnamed ones and other widget
        // kinds are skipped.
        if (!w->isVisible() || w->objectName().isEmpty() || !qobject_cast<QAbstractButton*>(w)) continue;
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
}

TEST_F(MainFrmTest, Close_SavesTheSettingsEndsThePreviewAndLeavesNoThreadOrWorkFolder) {
    // Counted before any file is added, so threads started for playback are measured against this
    // baseline.
    const int threadsBefore = ThreadCount();
    AddFiles({Clip5s()});
    ASSERT_EQ(frm->List().rowCount(), 1);
    frm->Play();
    // The position label leaving 00:00:00 proves the preview is really playing before the close.
    ASSERT_TRUE(WaitFor([&] { return frm->PlayerBase().lblPos->text() != "00:00:00"; }));
    const QString workFolder = frm->WaterMarkFolder();
    ASSERT_TRUE(QFileInfo(workFolder).isDir());
    // The watermark work folder must grant neither read nor write to other users.
    EXPECT_EQ(QFileInfo(workFolder).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
    profiles->CurrentOptions.FormatID = kDefaultFormatID;

    EXPECT_TRUE(frm->close());
    EXPECT_TRUE(QFileInfo(dir.File("FormatDefault.ini")).size() > 0) << "remembered settings written";
    EXPECT_FALSE(QFileInfo::exists(workFolder)) << "watermark work folder removed";
    EXPECT_FALSE(frm->Player().Playing());
    // Threads may end after close returns, so the count is polled for up to 5 s instead of
    // compared at once.
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threadsBefore; }, 5000))
        << ThreadCount() << " threads after close, " << threadsBefore << " before";
    // The window is destroyed before the libraries are loaded a second time.
    frm.reset();
    // Loading again is cheap and still succeeds.
    QString error;
    EXPECT_TRUE(LoadMediaLibraries(AppPaths::Instance().LibAVDir(), &error)) << error.toStdString();
}

TEST_F(MainFrmTest, Restart_BringsTheListBackAndReportsVanishedFiles) {
    const QString kept = dir.File("kept clip.mp4"), gone = dir.File("gone.mp4");
    ASSERT_TRUE(QFile::copy(Clip5s(), kept));
    ASSERT_TRUE(QFile::copy(Clip5s(), gone));
    AddFiles({kept, gone});
    ASSERT_EQ(frm->List().rowCount(), 2);
    // Closing and destroying the window comes before removing `gone`, so the list held at close
    // still names both files.
    frm->close();
    frm.reset();
    ASSERT_TRUE(QFile::remove(gone));

    // A new window on the same settings and profiles stands for the next start of the program.
    frm = std::make_unique<TMainFrm>(*settings, *profiles, desktop, shutdown);
    ASSERT_TRUE(frm->FormCreate());
    frm->show();
    ASSERT_TRUE(WaitFor([&] { return !messages.Messages.isEmpty(); }));
    // One file loads and one is missing, and both counts come in a single message.
    EXPECT_EQ(messages.Messages, QStringList("1 file has been loaded successfully, 1 file failed."));
    ASSERT_EQ(frm->List().rowCount(), 1);
    EXPECT_EQ(frm->List().Entry(frm->List().index(0, 0)).FileName, kept);
    // Conversion is enabled because one entry is left in the list.
    EXPECT_TRUE(frm->btnConverter->isEnabled());
}

TEST(Splash, StaysOnTopWithInputDisabled) {
    TAboutfrm splash;
    ShowSplash(splash, 20);
    EXPECT_TRUE(splash.isVisible());
    // The splash is shown but takes no input.
    EXPECT_FALSE(splash.isEnabled());
    EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(splash.windowTitle(), "About");
    EXPECT_EQ(splash.lblVersion->text(), TAboutfrm::VersionText());
}
