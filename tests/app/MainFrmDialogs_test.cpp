// Where the main window's dialogs open, what they offer and how the window tells the user what
// happened, driven in the real window.
#include <QCheckBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include "app/MainFrmTesting.h"
#include "app/filelist/FileListView.h"
#include "base/IniFile.h"
#include "intake/AddFilter.h"

using namespace mainfrmtest;

namespace {

// Adds to MainFrmTest a folder of mixed media and a drop that goes through the window, as a
// desktop drop does.
class MainFrmDialogs : public MainFrmTest {
protected:
    // A folder with one video and two sound files.
    QString MixedFolder() {
        // Copies are checked with EXPECT, so a failed copy is reported but the test still runs and
        // fails later on the row counts.
        const QString folder = dir.File("Mixed");
        EXPECT_TRUE(QDir().mkpath(folder));
        // One video and two WAV files: adding the folder without audio should give 1 row and
        // report 2 files left out.
        EXPECT_TRUE(QFile::copy(Clip5s(), folder + "/film.mp4"));
        EXPECT_TRUE(QFile::copy(Wav3s(), folder + "/one.wav"));
        EXPECT_TRUE(QFile::copy(Wav3s(), folder + "/two.wav"));
        return folder;
    }
    // Drops files as the desktop does: on the window, at the place of target, so that the window
    // finds the control under the mouse that takes the drop.
    void DropOn(QWidget* target, const QStringList& files) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& file : files) urls << QUrl::fromLocalFile(file);
        data.setUrls(urls);
        // The events go to the window handle, not to the target, so the target's centre is mapped
        // into window coordinates. The window then finds the control under that point.
        const QPoint at = target->mapTo(frm.get(), target->rect().center());
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frm->windowHandle(), &enter);
        // The drop is sent only if the enter was accepted, the same order a real drag follows.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frm->windowHandle(), &drop);
    }
};

}  // namespace

TEST_F(MainFrmDialogs, AddDialogsOpenWhereTheUserWasNeverInTheProgramFolder) {
    const QString music = dir.File("Music");
    ASSERT_TRUE(QDir().mkpath(music));
    // The source path names a folder that does not exist. The Add Files dialog is expected to open
    // where AddStartFolder points with no path and the user's media folders, not in the program
    // folder.
    settings->SetSourcePath(dir.File("gone/"));
    settings->SetSourceFolder(music);
    // No file answer is queued, so the dialog returns nothing, but its start folder is still
    // recorded.
    frm->AddFiles();  // cancelled
    frm->AddFolder();
    ASSERT_EQ(desktop.StartFolders.size(), 2);
    EXPECT_EQ(desktop.StartFolders[0], AddStartFolder(QString(), UserMediaFolders()));
    EXPECT_NE(desktop.StartFolders[0], AppPaths::Instance().ExeDir());
    EXPECT_EQ(desktop.StartFolders[1], music);
    // Asked records each dialog's kind and title, in the order they opened.
    EXPECT_EQ(desktop.Asked, QStringList({"ChooseOpenFiles: Add Files", "ChooseFolder: Add Folder"}));
}

TEST_F(MainFrmDialogs, AddFolderLeavesAudioOutSaysHowManyAndRemembersTheChoice) {
    const QString folder = MixedFolder();
    // A queued answer is used by the next Add Folder.
    desktop.FolderAnswers.push_back(folder);
    frm->AddFolder();
    ASSERT_EQ(frm->List().rowCount(), 1);
    ASSERT_EQ(messages.Messages.size(), 1);
    EXPECT_TRUE(messages.Messages[0].contains("2 audio files were left out"))
        << messages.Messages[0].toStdString();
    EXPECT_FALSE(settings->AddFolderAudio());

    // Ticked in the dialog: the sound files come too, and the choice is kept for the next time.
    frm->ClearAll();
    desktop.FolderAnswers.push_back(folder);
    desktop.IncludeAudioAnswer = true;
    frm->AddFolder();
    EXPECT_EQ(frm->List().rowCount(), 3);
    // The single message is still the earlier one, so this add added none.
    EXPECT_EQ(messages.Messages.size(), 1) << "nothing was left out";
    EXPECT_TRUE(settings->AddFolderAudio());
    // The choice is written to the ini file under Output / AddFolderAudio.
    EXPECT_TRUE(TIniFile(dir.File("Zorbin.ini")).ReadBool("Output", "AddFolderAudio", false));
    // With no tick answer and no folder queued, this third dialog is cancelled, yet it records the
    // state it offered.
    desktop.IncludeAudioAnswer.reset();
    frm->AddFolder();  // cancelled
    // The first two dialogs offered the box unticked. The third offered it ticked, from the choice
    // saved by the second.
    EXPECT_EQ(desktop.IncludeAudioOffered, QList<bool>({false, false, true}));
}

TEST_F(MainFrmDialogs, ConvertFollowsTheListAfterAnAddThatRefusedEverything) {
    const QString text = dir.File("notes.txt");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a media file\n");
    file.close();
    AddFiles({text});
    EXPECT_EQ(frm->List().rowCount(), 0);
    EXPECT_FALSE(frm->btnConverter->isEnabled());
    AddFiles({Clip5s()});
    // A refused add after a good one must leave Convert enabled, since the enabled state follows
    // the list, which still has one row.
    AddFiles({text});
    EXPECT_TRUE(frm->btnConverter->isEnabled());
    EXPECT_TRUE(frm->actConvert->isEnabled());
}

TEST_F(MainFrmDialogs, AFormatChosenWithNothingSelectedReachesTheRowsInView) {
    AddFiles({Clip5s(), Wav3s()});
    ASSERT_EQ(frm->List().rowCount(), 2);
    // The click toggles the box from its starting state, and the assertion confirms that it ended
    // up off.
    frm->chkApply->click();  // "Apply to all" off
    ASSERT_FALSE(frm->chkApply->isChecked());
    frm->List().ClearSelection();
    const int item = frm->btnFormat->findText("AVI", Qt::MatchContains);
    ASSERT_GE(item, 0);
    // Each combo item holds its format ID as item data.
    const int id = frm->btnFormat->itemData(item).toInt();
    frm->ChooseFormat(id);
    for (int row : {0, 1}) EXPECT_EQ(frm->List().Entry(Row(row)).FormatID, id) << row;
}

TEST_F(MainFrmDialogs, TheGroupBadgeNamesTheGroupOfTheFormat) {
    const struct {
        const char* Format;
        const char* Group;
    } cases[] = {{"WebM", "Web Video"}, {"MP3", "Audio"}, {"AVI", "General Video"}};
    for (const auto& c : cases) {
        int id = -1;
        for (const TFormatInfo& f : profiles->Catalogue)
            if (!f.Skip && f.Name.startsWith(c.Format) && id < 0) id = f.ID;
        ASSERT_GE(id, 0) << c.Format;
        frm->ChooseFormat(id);
        TFormatInfo format;
        ASSERT_TRUE(profiles->FindFormat(id, format));
        QString expected;
        for (const TGroupFormat& g : profiles->Groups)
            if (g.order == format.GroupID) expected = g.Name;
        // This first confirms where the catalogue files the format, so a failure on the badge
        // checks below points at the badge itself.
        EXPECT_EQ(expected, c.Group) << c.Format << " is filed in " << expected.toStdString();
        EXPECT_EQ(frm->imgGroup->toolTip(), c.Group) << c.Format;
        EXPECT_FALSE(frm->imgGroup->pixmap().isNull()) << c.Format;
    }
}

TEST_F(MainFrmDialogs, BrowseMakesAMissingOutputFolderOrSaysWhyNot) {
    // Both levels are missing and the name has a space. Browse must create the whole path before
    // opening it.
    const QString fresh = dir.File("Not yet/Output/");
    settings->SetOutputPath(fresh);
    frm->btnBrowse->click();
    EXPECT_TRUE(QFileInfo(fresh).isDir());
    ASSERT_EQ(desktop.OpenedUrls.size(), 1);
    EXPECT_EQ(desktop.OpenedUrls[0], QUrl::fromLocalFile(fresh));

    // A plain file named blocker makes blocker/Output impossible to create.
    QFile blocker(dir.File("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    settings->SetOutputPath(dir.File("blocker/Output/"));
    frm->btnBrowse->click();
    // No second folder was opened. A message explains the failure instead.
    EXPECT_EQ(desktop.OpenedUrls.size(), 1);
    ASSERT_EQ(messages.Messages.size(), 1);
    EXPECT_TRUE(messages.Messages[0].contains("cannot be created")) << messages.Messages[0].toStdString();
}

TEST_F(MainFrmDialogs, FilesDroppedAnywhereOnTheWindowAreAdded) {
    const struct {
        const char* Name;
        QWidget* Target;
    } cases[] = {{"the list", frm->VSTFile->viewport()},
                 {"the output folder field", frm->btnDir},
                 {"the bottom band", frm->btnConverter->parentWidget()},
                 {"the preview", frm->lblFileName}};
    int rows = 0;
    for (const auto& c : cases) {
        // The same clip is dropped each time and each drop adds a row, so the count grows 1 to 4.
        // WaitFor allows the add to finish after the drop returns.
        DropOn(c.Target, {Clip5s()});
        ++rows;
        EXPECT_TRUE(WaitFor([&] { return frm->List().rowCount() == rows; })) << c.Name;
    }
}

TEST_F(MainFrmDialogs, TheOutputFolderFieldIsShownReadOnly) {
    EXPECT_TRUE(frm->btnDir->isReadOnly());
    // With drops refused by the field itself, a drop over it falls to the window, as the drop test
    // relies on.
    EXPECT_FALSE(frm->btnDir->acceptDrops());
    // Not the white of the fields the user types in.
    const QImage field = frm->btnDir->grab().toImage();
    // Samples one pixel 4 px below the top edge at the horizontal middle, and compares it only
    // against pure white.
    EXPECT_NE(field.pixelColor(field.width() / 2, 4), QColor(Qt::white));
}
