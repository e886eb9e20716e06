#include "app/MainFrm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include "app/Startup.h"
#include "base/HalvLog.h"
#include "base/media/MediaLibraries.h"
#include "common/AppPaths.h"
#include "dialogs/AboutFrm.h"
#include "engine/core/FFLoader.h"
#include "support/TestSupport.h"

namespace {

// What a modal message box showed before it was closed.
struct SeenMessage {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Closes the next modal message box as soon as it is up, remembering what it showed.
void CloseNextMessageBox(SeenMessage* seen) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        box->close();
        timer->deleteLater();
    });
    timer->start(10);
}

QByteArray ReadAll(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(MainFrm, ShowSize_SmallScreensGetNinetyPercent) {
    const struct {
        QSize screen;
        QSize window;
    } cases[] = {
        {{1024, 600}, {922, 540}},  {{1920, 1080}, {948, 598}},
        {{956, 632}, {948, 598}},   {{955, 800}, {860, 720}},  // 859.5 goes to the even neighbour
        {{1280, 631}, {1152, 568}}, {{800, 600}, {720, 540}},
    };
    for (const auto& c : cases) EXPECT_EQ(TMainFrm::ShowSize(c.screen), c.window) << c.screen.width();
}

TEST(MainFrm, LibrariesFailToLoad_ErrorShownLoggedAndCreateFails) {
    testsupport::TempDir dir;
    THalvLog log(dir.File("log1.txt"));
    ProgramLog = &log;
    QString folderAsked;
    TMainFrm frm([&](const QString& folder, QString* error) {
        folderAsked = folder;
        *error = "Load library avcodec error: wrong version";
        return false;
    });
    SeenMessage seen;
    CloseNextMessageBox(&seen);
    EXPECT_FALSE(frm.FormCreate());
    ProgramLog = nullptr;

    EXPECT_EQ(folderAsked, AppPaths::Instance().LibAVDir());
    EXPECT_EQ(seen.title, "Error");
    EXPECT_EQ(seen.text, "Load library avcodec error: wrong version");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_TRUE(ReadAll(dir.File("log1.txt")).endsWith("  Load library avcodec error: wrong version\r\n"));
}

TEST(MainFrm, CreateShowClose_WithTheEngineLoader) {
    TMainFrm frm;
    ASSERT_TRUE(frm.FormCreate());
    EXPECT_TRUE(TFFLoader::Instance().LibrariesLoaded(AllLibraries));
    EXPECT_EQ(frm.lblTitle->text(), "Halvane Zorbin");
    EXPECT_EQ(frm.windowTitle(), "Halvane Zorbin");
    EXPECT_TRUE(frm.windowFlags() & Qt::FramelessWindowHint);

    frm.show();
    EXPECT_EQ(frm.size(), TMainFrm::ShowSize(QGuiApplication::primaryScreen()->size()));
    EXPECT_TRUE(frm.close());
    EXPECT_FALSE(frm.isVisible());

    // Loading again is cheap and still succeeds.
    QString error;
    EXPECT_TRUE(LoadMediaLibraries(AppPaths::Instance().LibAVDir(), &error)) << error.toStdString();
}

TEST(Splash, StaysOnTopWithInputDisabled) {
    TAboutfrm splash;
    ShowSplash(splash, 20);
    EXPECT_TRUE(splash.isVisible());
    EXPECT_FALSE(splash.isEnabled());
    EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(splash.windowTitle(), "About");
    EXPECT_EQ(splash.lblVersion->text(), TAboutfrm::VersionText());
}
