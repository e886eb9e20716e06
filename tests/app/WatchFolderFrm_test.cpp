// The Watch Folder window of the main window: it converts each file that lands in the folder once
// the file is complete, shows what it converted, remembers its choices and stops with the window.
#include "app/WatchFolderFrm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "app/MainFrmTesting.h"
#include "jobs/FolderWatch.h"
#include "jobs/WatchRun.h"
#include "widgets/AccessibleNames.h"

using namespace mainfrmtest;

namespace {

constexpr int kMp4 = 1002;  // "MP4" in the shipped catalogue

QByteArray ReadAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Outputs(const QString& folder) { return QDir(folder).entryList(QDir::Files); }

// Waits while serving events: the watch runs on this thread's event loop.
bool WaitServing(const std::function<bool()>& done, int ms) { return QTest::qWaitFor(done, ms); }

class WatchFolderFrmTest : public MainFrmTest {
protected:
    // Opens the window from the Tools menu's entry.
    TWatchFolderFrm* Open() {
        QAction* entry = nullptr;
        for (QMenu* menu : frm->findChildren<QMenu*>())
            if (menu->objectName() == "mnuTools")
                for (QAction* action : menu->actions())
                    if (action->text().remove('&').startsWith("Watch Folder")) entry = action;
        if (!entry) return nullptr;
        entry->trigger();
        auto* window = frm->findChild<TWatchFolderFrm*>();
        return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
    }
    // Chooses the folders through the Browse buttons and the format in its box, and starts.
    void Start(TWatchFolderFrm& w, const QString& in, const QString& out, int format) {
        desktop.FolderAnswers.push_back(in);
        w.btnFolder->click();
        desktop.FolderAnswers.push_back(out);
        w.btnOutput->click();
        w.cbbFormat->setCurrentIndex(w.cbbFormat->findData(format));
        w.btnStart->click();
    }
};

TEST_F(WatchFolderFrmTest, SlowCopy_IsConvertedOnceWhenCompleteAndShown) {
    const QByteArray clip = ReadAll(TwoClips3s().first());
    ASSERT_FALSE(clip.isEmpty());
    const QString in = dir.File("in"), out = dir.File("out");
    ASSERT_TRUE(QDir().mkpath(in));
    TWatchFolderFrm* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(UnnamedControls(w), QStringList());
    Start(*w, in, out, kMp4);
    ASSERT_TRUE(w->Watching()) << w->StateText().toStdString();
    EXPECT_FALSE(w->btnStart->isEnabled());
    EXPECT_FALSE(w->edtFolder->isEnabled());

    // Written in pieces over 2 s and held open all along: nothing is taken before it is whole.
    {
        QFile slow(in + "/holiday clip.mkv");
        ASSERT_TRUE(slow.open(QIODevice::WriteOnly));
        const qsizetype piece = clip.size() / 5 + 1;
        for (qsizetype at = 0; at < clip.size(); at += piece) {
            slow.write(clip.mid(at, piece));
            slow.flush();
            QTest::qWait(400);
            EXPECT_TRUE(Outputs(out).isEmpty()) << "taken while it was written";
        }
    }
    ASSERT_TRUE(WaitServing([&] { return w->StateText().contains("Converted: "); }, 120000))
        << w->StateText().toStdString() << Log();
    QTest::qWait(2500);  // time enough for a second conversion
    EXPECT_EQ(Outputs(out), QStringList{"holiday clip.mp4"}) << Log();
    EXPECT_NEAR(testsupport::ProbeValue(out + "/holiday clip.mp4", "format=duration").toDouble(), 3.0, 0.3);
    EXPECT_EQ(ReadAll(in + "/holiday clip.mkv"), clip);  // the source is only read
    EXPECT_EQ(w->lstDone->count(), 1);
    EXPECT_TRUE(w->lstDone->item(0)->text().endsWith("holiday clip.mkv"));
    EXPECT_TRUE(QFile::exists(out + "/" + TFolderWatch::LedgerName));

    w->btnStop->click();
    EXPECT_FALSE(w->Watching());
    EXPECT_TRUE(w->btnStart->isEnabled());
    EXPECT_TRUE(w->lblState->text().startsWith("Not watching")) << w->StateText().toStdString();

    // The choices come back in a window made anew (the next start of the program).
    TWatchFolderFrm again(*settings, *profiles, desktop);
    EXPECT_EQ(again.edtFolder->text(), in);
    EXPECT_EQ(again.edtOutput->text(), out);
    EXPECT_EQ(again.cbbFormat->currentData().toInt(), kMp4);
}

TEST_F(WatchFolderFrmTest, ClosingTheMainWindowWhileConverting_StopsAndLeavesTheFileForLater) {
    const QString in = dir.File("in"), out = dir.File("out");
    ASSERT_TRUE(QDir().mkpath(in));
    TWatchFolderFrm* w = Open();
    ASSERT_NE(w, nullptr);
    Start(*w, in, out, kMp4);
    ASSERT_TRUE(QFile::copy(Clip5s(), in + "/a.mp4"));
    ASSERT_TRUE(
        WaitServing([&] { return w->Run() && w->Run()->State() == TWatchRun::TState::Converting; }, 30000))
        << w->StateText().toStdString();
    frm->close();
    frm.reset();
    // Not in the ledger: the next watch takes the file again.
    TFolderWatch watch(in, out);
    ASSERT_TRUE(watch.LoadLedger());
    EXPECT_FALSE(watch.InLedger(in + "/a.mp4"));
}

TEST_F(WatchFolderFrmTest, ReopenedAfterAFormatChange_NamesTheMainWindowsFormatOfNow) {
    TWatchFolderFrm* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->cbbFormat->itemText(0).contains(profiles->CurrentFormat.Name));
    w->btnHide->click();
    ASSERT_GE(ChooseTileContaining(*frm, "MKV"), 0);
    ASSERT_TRUE(profiles->CurrentFormat.Name.contains("MKV"));
    ASSERT_EQ(Open(), w);
    EXPECT_EQ(w->cbbFormat->itemText(0),
              QStringLiteral("The main window's format (%1)").arg(profiles->CurrentFormat.Name));
}

TEST_F(WatchFolderFrmTest, KeysStartInTheFirstFieldNotOnTheTitleBandsClose) {
    TWatchFolderFrm* w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    EXPECT_EQ(QApplication::focusWidget(), w->edtFolder);
    QTest::keyClick(w->edtFolder, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), w->btnclose) << "Shift+Tab from the first field";
    EXPECT_TRUE(w->isVisible());
}

TEST_F(WatchFolderFrmTest, UnusableFolders_AreRefusedWithTheReason) {
    TWatchFolderFrm* w = Open();
    ASSERT_NE(w, nullptr);
    const struct {
        QString Folder, Output, Says;
    } cases[] = {
        {dir.File("missing"), dir.File("out"), "does not exist"},
        {dir.Path(), dir.Path(), "must not be the watched folder"},
        {dir.Path(), "", "Choose an output folder"},
    };
    for (const auto& c : cases) {
        w->edtFolder->setText(c.Folder);
        w->edtOutput->setText(c.Output);
        w->btnStart->click();
        EXPECT_FALSE(w->Watching()) << c.Says.toStdString();
        EXPECT_TRUE(w->lblState->text().contains(c.Says)) << w->lblState->text().toStdString();
    }
}

}  // namespace
