/*
 * Tests the options dialog against a real settings file in a temporary folder. OptionsFixture
 * loads the settings, then Open() builds a fresh TOptionfrm whose folder picker, drive check,
 * folder opener and information box are replaced by lambdas, so tests steer those paths through
 * chosenFolder and optical and read back opened and information. Key() reads the INI file
 * directly, so tests see what was written, with "missing" for an absent key. Tests click OK,
 * Cancel or Close and compare both the file and the in-memory settings.
 */
#include "dialogs/OptionFrm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include "base/IniFile.h"
#include "base/ProgramSettings.h"
#include "dialogs/DriveType.h"
#include "support/TestSupport.h"

namespace {

// Settings loaded from a fresh file, and an options window on them whose desktop requests
// are recorded instead of carried out.
struct OptionsFixture {
    testsupport::TempDir dir{true};
    // Members are built in declaration order, so dir exists before settings takes a file path
    // inside it.
    TProgramSettings settings{dir.File("Zorbin.ini")};
    std::unique_ptr<TOptionfrm> frm;
    QString chosenFolder;  // what the folder picker answers
    // The answer given to every IsOpticalDrive query.
    bool optical = false;
    QStringList opened;
    QStringList information;

    OptionsFixture() {
        QDir().mkpath(dir.File("Documents"));
        // Documents is created just before, so Load is given a folder that exists.
        settings.Load(dir.File("Documents/"), dir.Path());
        Open();
    }
    // Assigning to frm destroys any earlier window, so each call shows a new dialog filled from
    // the settings as they are now.
    void Open() {
        frm = std::make_unique<TOptionfrm>(settings);
        frm->ChooseFolder = [this](QWidget*, const QString& title, const QString&) {
            // The check runs inside the callback, so it only applies when the picker is actually
            // asked.
            EXPECT_EQ(title, "Select Output Folder");
            return chosenFolder;
        };
        frm->IsOpticalDrive = [this](const QString&) { return optical; };
        frm->OpenFolder = [this](const QString& folder) { opened << folder; };
        // Caption and text are joined with '|' so a test compares one string per message.
        frm->ShowInformation = [this](QWidget*, const QString& caption, const QString& text) {
            information << caption + "|" + text;
        };
        frm->show();
    }
    QString Key(const char* key) {
        // A fresh TIniFile reads the file as written; the "missing" default tells an absent key
        // from an empty value.
        return TIniFile(dir.File("Zorbin.ini")).ReadString("Output", key, "missing");
    }
};

}  // namespace

// The extension is the text between "*." and ")", so "Auto" with no "*." and "broken(*.png" with
// no ")" both give "".
TEST(OptionFrm, ItemExtension_TextBetweenStarDotAndParenthesis) {
    EXPECT_EQ(TOptionfrm::ItemExtension("Bitmap File(*.bmp)"), "bmp");
    EXPECT_EQ(TOptionfrm::ItemExtension("JPEG Image File(*.jpg)"), "jpg");
    EXPECT_EQ(TOptionfrm::ItemExtension("Auto"), "");
    EXPECT_EQ(TOptionfrm::ItemExtension("broken(*.png"), "");
}

// A fresh settings file shows overwrite off, the bitmap format, Auto threads and the update check
// off.
TEST(OptionFrm, ShowingFillsTheControlsFromTheSettings) {
    OptionsFixture f;
    EXPECT_EQ(f.frm->windowTitle(), "Option");
    EXPECT_FALSE(f.frm->chkoverwrite->isChecked());
    EXPECT_EQ(f.frm->EdtPath->text(), f.settings.SnapshotPath());
    EXPECT_TRUE(f.frm->EdtPath->isReadOnly());
    EXPECT_EQ(f.frm->CbbFormat->currentText(), "Bitmap File(*.bmp)");
    EXPECT_EQ(f.frm->cbbThread->currentText(), "Auto");
    EXPECT_FALSE(f.frm->chkUpdata->isChecked()) << "the update check is off for new settings";

    f.settings.SetSnapshotExt("jpg");
    f.settings.SetThreadCount(4);
    f.settings.SetOverWrite(true);
    f.settings.SetIsCheckUpdate(true);
    // The window fills its controls when it is built, so it is rebuilt to show the changed
    // settings.
    f.Open();
    EXPECT_TRUE(f.frm->chkoverwrite->isChecked());
    EXPECT_EQ(f.frm->CbbFormat->currentText(), "JPEG Image File(*.jpg)");
    EXPECT_EQ(f.frm->cbbThread->currentText(), "4");
    EXPECT_TRUE(f.frm->chkUpdata->isChecked());
}

TEST(OptionFrm, OkWithoutChanges_RewritesOnlyOverWrite) {
    OptionsFixture f;
    // Blank the overwrite key so its rewrite shows; the folder key keeps its empty value.
    ASSERT_TRUE(TIniFile(f.dir.File("Zorbin.ini")).WriteString("Output", "OverWrite", ""));
    QTest::mouseClick(f.frm->btnok, Qt::LeftButton);
    EXPECT_EQ(f.frm->result(), QDialog::Accepted);
    // Keys that OK leaves alone keep what the fresh file already held.
    EXPECT_EQ(f.Key("OverWrite"), "0");
    EXPECT_EQ(f.Key("SnapshotPath"), "");
    EXPECT_EQ(f.Key("SnapshotExt"), "");
    EXPECT_EQ(f.Key("ThreadCount"), "0");
    EXPECT_EQ(f.Key("IsCheckUpdate"), "0");
}

TEST(OptionFrm, OkWritesTheChangedSettings) {
    // Format index 1 is the jpg entry and 0 the bitmap one; thread index n gives n threads, index
    // 0 being Auto kept as 0.
    const struct {
        int format;
        int thread;
        const char* ext;
        int threads;
    } cases[] = {{1, 0, "jpg", 0}, {0, 3, "", 3}, {1, 5, "jpg", 5}};
    for (const auto& c : cases) {
        OptionsFixture f;
        f.frm->CbbFormat->setCurrentIndex(c.format);
        f.frm->cbbThread->setCurrentIndex(c.thread);
        f.frm->chkoverwrite->setChecked(true);
        f.frm->chkUpdata->setChecked(false);
        QTest::mouseClick(f.frm->btnok, Qt::LeftButton);
        EXPECT_EQ(f.Key("SnapshotExt"), c.ext);  // unchanged "bmp" stays unwritten
        EXPECT_EQ(f.Key("ThreadCount"), QString::number(c.threads));
        // The thread count reaches the in-memory settings as well as the file.
        EXPECT_EQ(f.settings.ThreadCount(), c.threads);
        EXPECT_EQ(f.Key("OverWrite"), "1");
        EXPECT_EQ(f.Key("IsCheckUpdate"), "0");
        EXPECT_TRUE(f.settings.OverWrite());
        EXPECT_FALSE(f.settings.IsCheckUpdate());
    }
}

TEST(OptionFrm, BrokenSubtitlesBox_OffByDefaultAndWrittenOnlyOnceChosen) {
    OptionsFixture f;
    EXPECT_FALSE(f.frm->chkSkipBrokenSubtitles->isChecked());
    QTest::mouseClick(f.frm->btnok, Qt::LeftButton);
    // Untouched, the key stays out of the file that older versions read.
    EXPECT_EQ(f.Key("SkipBrokenSubtitles"), "missing");
    // A new window starts from the file left by the first OK.
    f.Open();
    f.frm->chkSkipBrokenSubtitles->setFocus();
    // Space toggles the focused box as a user's keypress would.
    QTest::keyClick(f.frm->chkSkipBrokenSubtitles, Qt::Key_Space);
    QTest::mouseClick(f.frm->btnok, Qt::LeftButton);
    EXPECT_EQ(f.Key("SkipBrokenSubtitles"), "1");
    // A second settings object loading the same file shows the choice survives a restart.
    TProgramSettings next(f.dir.File("Zorbin.ini"));
    next.Load(f.dir.File("Documents/"), f.dir.Path());
    EXPECT_TRUE(next.SkipBrokenSubtitles());
    f.Open();
    EXPECT_TRUE(f.frm->chkSkipBrokenSubtitles->isChecked());
}

// Covers the three answers of the picker: cancelled, an optical drive, and an ordinary folder.
TEST(OptionFrm, FolderPicker_TakesAFolderAndRefusesOpticalDrives) {
    OptionsFixture f;
    const QString before = f.frm->EdtPath->text();
    f.chosenFolder = "";  // picker cancelled
    QTest::mouseClick(f.frm->btnPath, Qt::LeftButton);
    // An empty answer counts as cancelled and leaves the field as it was.
    EXPECT_EQ(f.frm->EdtPath->text(), before);

    f.chosenFolder = "/media/cdrom/pictures";
    f.optical = true;
    QTest::mouseClick(f.frm->btnPath, Qt::LeftButton);
    // An optical folder is refused with exactly one information message, and the field keeps its
    // old text.
    EXPECT_EQ(f.frm->EdtPath->text(), before);
    EXPECT_EQ(f.information, QStringList{"Halvane Zorbin|Output folder cannot be located in CD-ROM."});

    f.optical = false;
    f.chosenFolder = f.dir.File("snaps");
    QTest::mouseClick(f.frm->btnPath, Qt::LeftButton);
    // The chosen folder comes back with a trailing '/' added.
    EXPECT_EQ(f.frm->EdtPath->text(), f.dir.File("snaps/"));
    QTest::mouseClick(f.frm->btnBrowse, Qt::LeftButton);
    // Browse opens the folder now in the field through OpenFolder.
    EXPECT_EQ(f.opened, QStringList{f.dir.File("snaps/")});
    QTest::mouseClick(f.frm->btnok, Qt::LeftButton);
    // OK writes the new path to the file and to the settings object alike.
    EXPECT_EQ(f.Key("SnapshotPath"), f.dir.File("snaps/"));
    EXPECT_EQ(f.settings.SnapshotPath(), f.dir.File("snaps/"));
}

TEST(OptionFrm, CancelAndCloseChangeNothing) {
    for (const char* control : {"btncancel", "btnclose"}) {
        OptionsFixture f;
        f.chosenFolder = f.dir.File("elsewhere");
        QTest::mouseClick(f.frm->btnPath, Qt::LeftButton);
        f.frm->chkoverwrite->setChecked(true);
        f.frm->cbbThread->setCurrentIndex(2);
        f.frm->CbbFormat->setCurrentIndex(1);
        // The file is read after the edits but before the button, so any write by Cancel or Close
        // would show as a difference.
        const QByteArray before = [&] {
            QFile file(f.dir.File("Zorbin.ini"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QTest::mouseClick(f.frm->findChild<QAbstractButton*>(control), Qt::LeftButton);
        EXPECT_EQ(f.frm->result(), QDialog::Rejected) << control;
        QFile file(f.dir.File("Zorbin.ini"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before) << control;
        // The in-memory settings keep their defaults too.
        EXPECT_FALSE(f.settings.OverWrite());
        EXPECT_EQ(f.settings.ThreadCount(), 0);
    }
}

// Run on the default screen and, from its ctest entries, on a 1024x700 one and on a 1600x1000 one
// at scale 2 (800x500 for the windows).
TEST(OptionFrm, FitsTheScreenUnclippedAndTabWalksEveryControlInReadingOrder) {
    OptionsFixture f;
    TOptionfrm* frm = f.frm.get();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm));
    const QRect free = frm->screen()->availableGeometry();
    // frameGeometry includes the window frame, so the whole window, decoration and all, must lie
    // inside the available area.
    EXPECT_TRUE(free.contains(frm->frameGeometry()))
        << frm->width() << "x" << frm->height() << " on " << free.width() << "x" << free.height();
    EXPECT_EQ(frm->findChild<QScrollArea*>("ClientScroll"), nullptr) << "the controls scroll";

    // Left column top to bottom, then the right one, then the buttons.
    const char* const reading[] = {
        "chkoverwrite", "chkNotLarger", "chkKeepSourceDate", "chkCopyWhenPossible", "chkSkipBrokenSubtitles",
        "EdtPath",      "btnPath",      "btnBrowse",         "CbbFormat",           "cbbThread",
        "chkUpdata",    "btnok",        "btncancel"};
    for (const char* name : reading) {
        auto* control = frm->findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr) << name;
        EXPECT_TRUE(control->isVisible()) << name;
        // mapTo turns the control's origin into window coordinates, giving its rectangle as placed
        // in the window.
        const QRect shown(control->mapTo(frm, QPoint()), control->size());
        EXPECT_TRUE(frm->rect().contains(shown)) << name << " outside the window";
        // A caption narrower than it asks for is cut off.
        if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control)) {
            EXPECT_GE(control->width(), control->sizeHint().width()) << name << " clipped";
        }
        // Heights are checked for every listed control, including the line edit that the width
        // check skips.
        EXPECT_GE(control->height(), control->minimumSizeHint().height()) << name << " clipped";
    }

    frm->activateWindow();
    // Tab only moves focus inside the active window, so the walk waits until the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm));
    frm->chkoverwrite->setFocus();
    QStringList walked{QApplication::focusWidget()->objectName()};
    // Tabs until focus comes back to the first box; 40 steps bound the loop in case it never does.
    for (int step = 0; step < 40; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == frm->chkoverwrite) break;
        walked << QApplication::focusWidget()->objectName();
    }
    QStringList expected;
    for (const char* name : reading) expected << name;
    QStringList inOrder = walked;
    // Widgets not in the list are dropped, so only the relative order of the listed controls is
    // compared.
    inOrder.removeIf([&expected](const QString& name) { return !expected.contains(name); });
    EXPECT_EQ(inOrder, expected) << walked.join(", ").toStdString();
}

TEST(DriveType, OrdinaryFolderIsNotOptical) {
    testsupport::TempDir dir;
    // Neither an ordinary temporary folder nor a path that does not exist counts as optical.
    EXPECT_FALSE(IsOpticalDriveFolder(dir.Path()));
    EXPECT_FALSE(IsOpticalDriveFolder(dir.File("does not exist")));
}
