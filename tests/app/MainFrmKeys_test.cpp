// The main window without the mouse: menu mnemonics, the commands' shortcuts wherever the focus
// is, and the preview's keys, driven in the real window.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QToolButton>

#include "app/MainFrmTesting.h"
#include "app/filelist/FileListView.h"
#include "widgets/ZorbinTrackbar.h"

using namespace mainfrmtest;

namespace {

class MainFrmKeys : public MainFrmTest {
protected:
    // Returns true as soon as any QLineEdit child of the list is visible, so a hidden leftover
    // editor does not count as renaming.
    bool Renaming() const {
        for (QLineEdit* editor : frm->VSTFile->findChildren<QLineEdit*>())
            if (editor->isVisible()) return true;
        return false;
    }
    // Copies source to name inside the test folder and returns the full path. A failed copy is
    // recorded as a failure, but the path is still returned and the test goes on.
    QString Copy(const QString& source, const QString& name) {
        const QString file = dir.File(name);
        EXPECT_TRUE(QFile::copy(source, file));
        return file;
    }
};

// Walks the menu bar: each top-level action must carry a submenu, and the mnemonic of each of its
// commands is the character after its first '&'.
TEST_F(MainFrmKeys, EveryMenuHasAMnemonicAndTheCommandsShowTheirKeys) {
    QStringList titles;
    for (QAction* menu : frm->mnuMain->actions()) {
        ASSERT_TRUE(menu->menu());
        titles << menu->menu()->title().trimmed();
        // Within a menu, no two commands share a mnemonic.
        QSet<QChar> letters;
        for (QAction* a : menu->menu()->actions()) {
            if (a->isSeparator()) continue;
            const int at = a->text().indexOf('&');
            // A command without '&' ends the test here, because it has no mnemonic to compare.
            ASSERT_GE(at, 0) << a->text().toStdString();
            // Lowered, so "&Add" and "&add" collide as the same key.
            const QChar letter = a->text()[at + 1].toLower();
            EXPECT_FALSE(letters.contains(letter)) << a->text().toStdString();
            letters.insert(letter);
        }
    }
    // The whole list is compared, so a reordered, missing or extra menu fails.
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&Tools", "&View", "&Help"}));
    EXPECT_EQ(frm->actAddFiles->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(frm->actAddFolder->shortcut(), QKeySequence("Ctrl+Shift+O"));
    EXPECT_EQ(frm->actConvert->shortcut(), QKeySequence("Ctrl+Return"));
    EXPECT_EQ(frm->actRemove->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(frm->actRename->shortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_FALSE(frm->actRemove->text().contains('\t')) << "the menu shows the real key";
    // Tool buttons have no menu text to carry their keys, so the tooltip must name them.
    EXPECT_TRUE(frm->btnFile->toolTip().contains("Ctrl+O")) << frm->btnFile->toolTip().toStdString();
    EXPECT_TRUE(frm->btnConverter->toolTip().contains("Ctrl+Return"));
    EXPECT_TRUE(frm->btnNextFrame->toolTip().contains("Right"));
}

TEST_F(MainFrmKeys, EachShortcutRunsItsCommandWhereverTheFocusIs) {
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
    const QString folder = dir.File("more/");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder holds exactly one clip, so adding it gives exactly one more row.
    Copy(Clip5s(), "more/c.mp4");
    // The sound's path is kept because the Ctrl+Return part later checks only the row with this
    // file name.
    const QString sound = Copy(Wav3s(), "s.wav");
    const struct {
        const char* Name;
        QKeySequence Key;
        std::function<void()> Before;
        std::function<bool()> Done;
    } cases[] = {
        {"Ctrl+O adds files", QKeySequence("Ctrl+O"),
         [&] {
             // The two paths are the answer Ctrl+O's file request is given, which is why two rows
             // are expected.
             desktop.OpenFilesAnswers.push_back({Copy(Clip5s(), "a.mp4"), sound});
         },
         [&] { return frm->List().rowCount() == 2; }},
        {"Ctrl+Shift+O adds a folder", QKeySequence("Ctrl+Shift+O"),
         [&] { desktop.FolderAnswers.push_back(folder); }, [&] { return frm->List().rowCount() == 3; }},
        {"F2 renames the selected row", QKeySequence(Qt::Key_F2), [&] { SelectRows({0}); },
         [&] { return Renaming(); }},
        {"Del removes the selected row", QKeySequence(Qt::Key_Delete), [&] { SelectRows({2}); },
         [&] { return frm->List().rowCount() == 2; }},
    };
    // One target per case, taken in turn, so each shortcut is tried with the focus on a different
    // widget.
    QWidget* focusTargets[] = {frm->btnConverter, frm->btnFormat, frm->VSTFile, frm->btnSnapshotDir};
    int i = 0;
    for (const auto& c : cases) {
        c.Before();
        // A dialog of the case before took the activation; a window manager would give it back.
        frm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
        // With four cases and four targets, case i gets focusTargets[i]. The modulo keeps the
        // index in range if cases are added.
        QWidget* target = focusTargets[i++ % std::size(focusTargets)];
        // A disabled widget cannot take the focus, so the list stands in for it.
        if (!target->isEnabled()) target = frm->VSTFile;
        target->setFocus();
        // Lets the focus change take effect before the key is sent.
        QCoreApplication::processEvents();
        // The key goes to whichever widget really holds the focus, as a user's press would. The
        // window is used when nothing is focused.
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : frm.get();
        QTest::keySequence(focused, c.Key);
        // On a miss the message names the case, the intended and actual focus, the row count and
        // the dialogs asked for, so failing cases can be told apart.
        EXPECT_TRUE(WaitFor(c.Done, 5000))
            << c.Name << " with the focus on " << target->objectName().toStdString() << " ("
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
            << "); rows " << frm->List().rowCount() << ", asked " << desktop.Asked.join(", ").toStdString();
        frm->VSTFile->setFocus();  // leaves a rename editor
        // Lets the rename editor close before the next case, so it cannot swallow that case's key.
        QCoreApplication::processEvents();
    }

    // Ctrl+Enter converts the checked rows: only the sound file, to keep it short.
    for (int row = 0; row < frm->List().rowCount(); ++row)
        frm->List().SetChecked(Row(row), frm->List().Entry(Row(row)).FileName == sound);
    bool opened = false;
    // The test only needs the progress window to open; the handler leaves it as it is.
    WhenModal<TConverterfrm>(opened, [](TConverterfrm*) {});
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
    // With the focus on a button, a plain Return would press that button; Ctrl+Return must still
    // reach the convert command.
    frm->btnSnapshotDir->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(opened) << "the progress window came up";
}

// Space on Play starts the preview and moves the focus to Pause, so a second Space pauses and the
// focus returns to Play.
TEST_F(MainFrmKeys, SpaceAndArrowsWorkThePreview_SpaceOnPlayLeavesTheFocusOnPause) {
    AddFiles({Clip5s()});
    SelectRows({0});
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
    TPlayerFrm& base = frm->PlayerBase();
    base.btnPlay->setFocus();
    // This single Space both loads and starts the preview; the checks that follow do not wait.
    QTest::keyClick(base.btnPlay, Qt::Key_Space);
    ASSERT_TRUE(frm->PreviewLoaded());
    EXPECT_TRUE(base.IsPlaying());
    EXPECT_TRUE(base.btnPause->hasFocus()) << "a second Space pauses";
    // A picture past time 0 proves playback is running before the pause is tested.
    ASSERT_TRUE(WaitFor([&] { return frm->Player().ShownPicturePTS() > 0; }, 5000)) << "pictures come";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(base.IsPlaying());
    EXPECT_TRUE(base.btnPlay->hasFocus());
    EXPECT_TRUE(frm->PreviewLoaded()) << "not stopped";
    // The player's own pause can trail the button, so it is waited for.
    ASSERT_TRUE(WaitFor([&] { return frm->Player().Paused(); }, 3000));

    // Keys no control takes work the preview: Home goes to the first picture, Right steps on a
    // picture, End to the last.
    QTest::keyClick(frm.get(), Qt::Key_Home);
    // Home moves the timeline at once; the picture at time 0 follows later.
    EXPECT_EQ(base.TrckVideo->Position(), base.TrckVideo->Min());
    ASSERT_TRUE(WaitFor([&] { return frm->Player().ShownPicturePTS() == 0; }, 3000))
        << frm->Player().ShownPicturePTS();
    QTest::keyClick(frm.get(), Qt::Key_Right);
    // One Right step shows the picture one fixture frame after time 0 and moves the timeline one
    // position on from its minimum.
    EXPECT_TRUE(WaitFor([&] { return frm->Player().ShownPicturePTS() == playertest::FixtureFrameUs; }, 3000));
    EXPECT_TRUE(WaitFor([&] { return base.TrckVideo->Position() == base.TrckVideo->Min() + 1; }, 3000));
    QTest::keyClick(frm.get(), Qt::Key_End);
    // End stops one position before Max, on the last picture rather than the end of the timeline.
    EXPECT_EQ(base.TrckVideo->Position(), base.TrckVideo->Max() - 1) << "the last picture, not the end";
    EXPECT_TRUE(frm->PreviewLoaded());
    // Space sent to the window, with no control meant to take it, resumes play.
    QTest::keyClick(frm.get(), Qt::Key_Space);
    EXPECT_TRUE(base.IsPlaying());
}

}  // namespace
