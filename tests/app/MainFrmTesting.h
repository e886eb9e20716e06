#pragma once

// The main window in a test: its own settings, catalogue copy and log in a temporary folder, a
// scripted desktop, and media made by the ffmpeg program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <memory>

#include "app/MainFrm.h"
#include "base/HalvLog.h"
#include "base/ProgramSettings.h"
#include "common/AppPaths.h"
#include "dialogs/MessageBoxFrm.h"
#include "dialogs/ShutdownRequest.h"
#include "dialogs/formats/FormatFrm.h"
#include "dialogs/formats/FormatTileView.h"
#include "intake/ErrorFileFrm.h"
#include "playback/PlayerTestSupport.h"
#include "profiles/ProfileState.h"
#include "support/ScriptedDesktop.h"
#include "support/TestSupport.h"

// Readable QStrings in the test output.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace mainfrmtest {

// 5 s of 320x240 H.264 at 25 fps with sound.
inline QString Clip5s() {
    return testsupport::Fixture(
        "mainfrm_5s.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=5", "-f", "lavfi",
                           "-i", "sine=frequency=440:sample_rate=44100:duration=5", "-c:v", "libx264",
                           "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

// 3 s of sound.
inline QString Wav3s() {
    return testsupport::Fixture("mainfrm_3s.wav", {"-f", "lavfi", "-i", "sine=frequency=330:duration=3"});
}

using playertest::WaitFor;

// Threads of this process, as the kernel counts them.
// Opens the chooser from the format field and clicks the first tile of the shown group whose
// name contains text; the tile's format ID, or -1 when the group has none.
inline int ChooseTileContaining(TMainFrm& frm, const QString& text) {
    frm.btnFormat->showPopup();
    TformatFrm* chooser = frm.FormatChooser();
    if (!chooser || !chooser->IsOpen()) return -1;
    for (int row = 0; row < chooser->lvFormat->TileCount(); ++row) {
        if (!chooser->lvFormat->Tile(row).Name.contains(text)) continue;
        const int id = chooser->lvFormat->Tile(row).ID;
        QWidget* tiles = chooser->lvFormat->viewport();
        const QPoint tile = chooser->lvFormat->IconSquare(row).center();
        QMouseEvent move(QEvent::MouseMove, QPointF(tile), tiles->mapToGlobal(QPointF(tile)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tiles, &move);
        QTest::mouseClick(tiles, Qt::LeftButton, Qt::NoModifier, tile);
        return id;
    }
    return -1;
}

inline int ThreadCount() {
    return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// Once a modal window of type TWindow is up and ready(window) holds, runs act on it (from the
// event loop, so the caller can then open the window); seen tells whether it ran.
template <class TWindow, class Ready, class Act>
void WhenModal(bool& seen, Ready ready, Act act) {
    seen = false;
    QTimer::singleShot(0, [&seen, ready, act] {
        TWindow* window = nullptr;
        const bool up = WaitFor([&] {
            window = qobject_cast<TWindow*>(QApplication::activeModalWidget());
            return window && ready(window);
        });
        if (!up) return;
        seen = true;
        act(window);
    });
}
template <class TWindow, class Act>
void WhenModal(bool& seen, Act act) {
    WhenModal<TWindow>(
        seen, [](TWindow*) { return true; }, act);
}

// Stands in for the power-off a batch may ask for: counted, never done.
class TRecordedShutdown : public IShutdownRequest {
public:
    bool RequestShutdown() override {
        ++Requests;
        return true;
    }
    int Requests = 0;
};

// Answers every message box and rejected-files report with OK as soon as it is up and keeps its
// text (the report's summary).
class TMessageWatcher {
public:
    TMessageWatcher() {
        timer_.setInterval(15);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            if (auto* box = qobject_cast<Tmessageboxfrm*>(modal)) {
                Messages << box->lblMessage->text().remove('\r').remove('\n');
                box->btnok->click();
            } else if (auto* report = qobject_cast<TErrorFileFrm*>(modal)) {
                Messages << report->lblSummary->text();
                report->btnok->click();
            }
        });
        timer_.start();
    }
    QStringList Messages;

private:
    QTimer timer_;
};

class MainFrmTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppPaths::Instance().SetExeDir(testsupport::DataDir());
        // No test reaches for the network, even if a check were started.
        qputenv("ZORBIN_UPDATE_URL", "http://127.0.0.1:9");
        log = std::make_unique<THalvLog>(dir.File("log1.txt"));
        ProgramLog = log.get();
        settings = std::make_unique<TProgramSettings>(dir.File("Zorbin.ini"));
        settings->Load(dir.File("Documents/"), dir.Path());
        settings->SetIsCheckUpdate(false);
        settings->SetOutputPath(dir.File("Output/"));
        settings->SetSnapshotPath(dir.File("Snapshot/"));
        settings->SetSnapshotExt("jpg");
        ProgramSettings = settings.get();
        TProfileFiles files;
        // Closing writes the catalogue's hidden flags back: into a private copy.
        files.Catalogue = dir.File("Format.dat");
        ASSERT_TRUE(QFile::copy(AppPaths::Instance().DataFile("Format.dat"), files.Catalogue));
        files.Groups = AppPaths::Instance().DataFile("Group.dat");
        files.UserFormats = dir.File("UserFormat.dat");
        files.Defaults = dir.File("FormatDefault.ini");
        profiles = std::make_unique<TProfileState>(files);
        BeforeWindow();
        frm = std::make_unique<TMainFrm>(*settings, *profiles, desktop, shutdown);
        ASSERT_TRUE(frm->FormCreate());
        frm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    }
    void TearDown() override {
        if (frm) frm->close();
        frm.reset();
        ProgramSettings = nullptr;
        ProgramLog = nullptr;
    }

    // Runs once the settings exist and before the window is made.
    virtual void BeforeWindow() {}

    // Adds files through the scripted add-files dialog.
    void AddFiles(const QStringList& files) {
        desktop.OpenFilesAnswers.push_back(files);
        frm->AddFiles();
    }
    QModelIndex Row(int row) const { return frm->List().index(row, 0); }
    void SelectRows(std::initializer_list<int> rows) {
        frm->List().ClearSelection();
        for (int row : rows) frm->List().Select(Row(row));
        if (rows.size() > 0) frm->List().SetFocused(Row(*rows.begin()));
    }
    QString OutputName(int row) const {
        return QFileInfo(frm->List().Entry(Row(row)).OutputFileName).fileName();
    }

    testsupport::TempDir dir{true};
    std::unique_ptr<THalvLog> log;
    std::unique_ptr<TProgramSettings> settings;
    std::unique_ptr<TProfileState> profiles;
    TScriptedDesktop desktop;
    TRecordedShutdown shutdown;
    TMessageWatcher messages;
    std::unique_ptr<TMainFrm> frm;
};

}  // namespace mainfrmtest
