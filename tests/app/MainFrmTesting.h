#pragma once

// The main window in a test: its own settings, catalogue copy and log in a temporary folder, a
// scripted desktop, and media made by the ffmpeg program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <map>
#include <memory>

#include "app/MainFrm.h"
#include "base/HalvLog.h"
#include "base/ProgramSettings.h"
#include "common/AppPaths.h"
#include "dialogs/FormatTesting.h"
#include "dialogs/MessageBoxFrm.h"
#include "dialogs/RecordedShutdown.h"
#include "dialogs/formats/FormatFrm.h"
#include "dialogs/formats/FormatTileView.h"
#include "dialogs/progress/ConverterFrm.h"
#include "dialogs/progress/OutputRowDelegate.h"
#include "engine/encoder/FFEncoder.h"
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

// Two files of 3 s of 320x240 MPEG-4 at 30 fps with sound, their picture busy with noise so that
// an encoder needs the bit rate it is given (conversions differ from them in codec, frame rate,
// size and bit rate).
inline QStringList TwoClips3s() {
    QStringList clips;
    for (const char* name : {"mainfrm_busy_a_3s.mkv", "mainfrm_busy_b_3s.mkv"})
        clips << testsupport::Fixture(
            name, {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=3,noise=alls=20:allf=t+u",
                   "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3", "-c:v", "mpeg4",
                   "-q:v", "4", "-c:a", "aac", "-shortest"});
    return clips;
}

using playertest::WaitFor;

// Opens the chooser with a click on the main window's format field; null when it did not open.
inline TformatFrm* OpenChooser(TMainFrm& frm) {
    formattest::ClickAt(frm.btnFormat, frm.btnFormat->rect().center());
    TformatFrm* chooser = frm.FormatChooser();
    return chooser && chooser->IsOpen() ? chooser : nullptr;
}

// The first shown tile whose name passes matches, or -1.
template <class Matches>
int TileRow(const TformatFrm& chooser, Matches matches) {
    for (int row = 0; row < chooser.lvFormat->TileCount(); ++row)
        if (matches(chooser.lvFormat->Tile(row).Name)) return row;
    return -1;
}

// Points at a tile and clicks it; its format ID.
inline int ClickTile(TformatFrm& chooser, int row) {
    const int id = chooser.lvFormat->Tile(row).ID;
    formattest::ClickAt(chooser.lvFormat->viewport(), chooser.lvFormat->IconSquare(row).center());
    return id;
}

// Opens the chooser from the format field and clicks the first tile of the shown group whose
// name contains text; the tile's format ID, or -1 when the group has none.
inline int ChooseTileContaining(TMainFrm& frm, const QString& text) {
    TformatFrm* chooser = OpenChooser(frm);
    if (!chooser) return -1;
    const int row = TileRow(*chooser, [&](const QString& name) { return name.contains(text); });
    return row < 0 ? -1 : ClickTile(*chooser, row);
}

// Threads of this process, as the kernel counts them.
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

    // Clicks Convert and returns when the batch is over, with each row's states in the order
    // the progress window showed them (empty when no progress window opened). The tasks report
    // every 100 ms, so that a short one still shows its percentage.
    std::map<int, QStringList> ConvertWatchingRows() {
        std::map<int, QStringList> states;
        bool opened = false;
        WhenModal<TConverterfrm>(opened, [&states](TConverterfrm* progress) {
            progress->Encoder().SetProgressInterval(100);
            QTreeWidget* rows = progress->lvOutput;
            QObject::connect(rows->model(), &QAbstractItemModel::dataChanged, rows, [rows, &states] {
                for (int row = 0; row < rows->topLevelItemCount(); ++row) {
                    const QString state = rows->topLevelItem(row)->text(TOutputRowDelegate::StateColumn);
                    QStringList& seen = states[row];
                    if (!state.isEmpty() && (seen.isEmpty() || seen.last() != state)) seen << state;
                }
            });
        });
        frm->btnConverter->click();
        return states;
    }
    // The main window's log, to explain a failed conversion.
    std::string Log() const {
        QFile file(dir.File("log1.txt"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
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
