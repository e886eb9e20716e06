/*
 * Tests how the list chooses output names: a base name from the source or a rename, the format's
 * extension in place of the old one, and a "(n)" counter on any clash with other entries' outputs
 * or with the list's own source files. It also covers renaming through Rename and setData, the
 * output folder in force when an entry is added, and ApplyToEntries, which changes extensions but
 * keeps names. The default output folder is /out/ and the default extension .mp4.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "FileListTesting.h"
#include "support/TestSupport.h"

namespace {

class FileListNames : public ::testing::Test, public FileListFixture {};

TEST_F(FileListNames, ListUniqueName_AddsCounterOnCollision) {
    Add("/media/a.avi");
    // The third a.avi, though from another folder, clashes with both earlier names and gets "(2)".
    Add("/media/a.avi");
    Add("/other/a.avi");
    EXPECT_EQ(Out(Top(0)), "/out/a.mp4");
    EXPECT_EQ(Out(Top(1)), "/out/a(1).mp4");
    EXPECT_EQ(Out(Top(2)), "/out/a(2).mp4");
    // The entry being named does not collide with itself.
    EXPECT_EQ(List.ListUniqueName("/out/a.avi", ".mp4", Top(0)), "/out/a.mp4");
    EXPECT_EQ(List.ListUniqueName("/out/a.avi", ".mp4"), "/out/a(3).mp4");
    // Whatever extension the candidate has is dropped for the given one.
    EXPECT_EQ(List.ListUniqueName("/out/a.whatever", ".mp4", Top(2)), "/out/a(2).mp4");
    EXPECT_EQ(List.ListUniqueName("/out/b.avi", ".mkv"), "/out/b.mkv");
}

TEST_F(FileListNames, ListUniqueName_ComparesWithLetterCase) {
    Add("/media/Movie.avi");
    Add("/media/movie.avi");
    Add("/media/MOVIE.AVI");
    EXPECT_EQ(Out(Top(0)), "/out/Movie.mp4");
    EXPECT_EQ(Out(Top(1)), "/out/movie.mp4");
    // Letter case of the extension is not kept either: MOVIE.AVI becomes MOVIE.mp4.
    EXPECT_EQ(Out(Top(2)), "/out/MOVIE.mp4");
}

TEST_F(FileListNames, ListUniqueName_OnlyExactCandidatesCollide) {
    // Names that merely look numbered are other names: no leading zeros, signs, blanks, other
    // letter case or doubled extensions.
    for (const QString name :
         {"/out/a.mp4", "/out/a(01).mp4", "/out/a(+1).mp4", "/out/a( 1).mp4", "/out/a(1).MP4",
          "/out/a(1).mp4.mp4", "/out/a(1)(1).mp4", "/out/ba(1).mp4", "/out/a(2).mp4"}) {
        TFileOption e = Source("/media/x.avi", 1);
        e.OutputFileName = name;
        // Nine lookalike names; only "/out/a.mp4" and "/out/a(2).mp4" are exact candidates.
        List.AddEntry(e, false);
    }
    // a.mp4 is taken and nothing exactly equals a(1).mp4, so "(1)" is free.
    EXPECT_EQ(List.ListUniqueName("/out/a.avi", ".mp4"), "/out/a(1).mp4");
    List.Entry(Top(0)).OutputFileName = "/out/a(1).mp4";
    // Moving the first entry to a(1).mp4 frees the plain name.
    EXPECT_EQ(List.ListUniqueName("/out/a.avi", ".mp4"), "/out/a.mp4");
    List.Entry(Top(0)).OutputFileName = "/out/a.mp4";
    TFileOption e = Source("/media/x.avi", 1);
    e.OutputFileName = "/out/a(1).mp4";
    List.AddEntry(e, false);
    // With a, a(1) and a(2) all taken, the counter reaches 3.
    EXPECT_EQ(List.ListUniqueName("/out/a.avi", ".mp4"), "/out/a(3).mp4");
    // The base "a(1)" is kept whole; a(1).mp4 and a(1)(1).mp4 are taken, so the next is
    // a(1)(2).mp4.
    EXPECT_EQ(List.ListUniqueName("/out/a(1).avi", ".mp4"), "/out/a(1)(2).mp4");
}

TEST_F(FileListNames, ListUniqueName_StripsOnlyTheFileNamesExtension) {
    // Dots in folder names are not extensions; a name without any keeps all of its text.
    EXPECT_EQ(List.ListUniqueName("/out.d/clip", ".mp4"), "/out.d/clip.mp4");
    EXPECT_EQ(List.ListUniqueName("/out.d/clip.v2.avi", ".mp4"), "/out.d/clip.v2.mp4");
    Add("/media/Ünïcode name.avi");
    EXPECT_EQ(Out(Top(0)), "/out/Ünïcode name.mp4");
}

TEST_F(FileListNames, SourcesOfTheList_AreNeverOutputNames) {
    // Converting into the sources' folder: a.mkv must not be named after its neighbour a.mp4,
    // in whichever order they come, nor a.mp4 after itself.
    List.SetOutputPath("/media/");
    Add("/media/a.mp4");
    Add("/media/a.mkv");
    EXPECT_EQ(Out(Top(0)), "/media/a(1).mp4");
    EXPECT_EQ(Out(Top(1)), "/media/a(2).mp4");
    List.Clear();
    Add("/media/b.mkv");
    EXPECT_EQ(Out(Top(0)), "/media/b.mp4");
    Add("/media/./b.mp4");
    // Adding the source b.mp4, even written with "./", renames the entry already holding
    // /media/b.mp4 to b(1); the new entry then gets b(2).
    EXPECT_EQ(Out(Top(0)), "/media/b(1).mp4");
    EXPECT_EQ(Out(Top(1)), "/media/b(2).mp4");
}

TEST_F(FileListNames, SourcesOfTheList_ComparedThroughLinks) {
    testsupport::TempDir dir(true);
    QFile(dir.File("real.mp4")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(dir.File("real.mp4"), dir.File("link.mp4")));
    List.SetOutputPath(dir.Path());
    Add(dir.File("real.mp4"));
    Add("/elsewhere/link.avi");
    // link.mp4 resolves to the listed source real.mp4, so the name is taken and "(1)" is added.
    EXPECT_EQ(Out(Top(1)), dir.File("link(1).mp4"));
}

TEST_F(FileListNames, StandardName_TrimsTheOutputFolderAndAddsMissingDelimiter) {
    List.SetOutputPath("  /out/folder/  ");
    Add("/media/a.avi");
    List.SetOutputPath("/plain");
    Add("/media/b.avi");
    // Each entry keeps the folder in force when it was added; later SetOutputPath calls do not
    // move it.
    EXPECT_EQ(Out(Top(0)), "/out/folder/a.mp4");
    EXPECT_EQ(Out(Top(1)), "/plain/b.mp4");
}

TEST_F(FileListNames, Rename_TakesUniqueNameInTheSameFolderKeepingTheExtension) {
    Add("/media/a.avi");
    Add("/media/b.avi");
    // EditName gives the bare name, with no folder and no extension.
    EXPECT_EQ(List.EditName(Top(1)), "b");
    EXPECT_TRUE(List.Rename(Top(1), "a"));
    // Renaming to "a" clashes with Top(0) and so becomes a(1).
    EXPECT_EQ(Out(Top(1)), "/out/a(1).mp4");
    EXPECT_TRUE(List.Rename(Top(1), "holiday 2024.final"));
    // Dots in the new name stay part of it; the extension is added after them.
    EXPECT_EQ(Out(Top(1)), "/out/holiday 2024.final.mp4");
    // Renaming to its own name changes nothing.
    EXPECT_TRUE(List.Rename(Top(0), "a"));
    EXPECT_EQ(Out(Top(0)), "/out/a.mp4");
}

TEST_F(FileListNames, Rename_RefusesEmptyTextAndForbiddenCharacters) {
    Add("/media/a.avi");
    for (const QString text : {"", "a\\b", "a/b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b", "a\nb"}) {
        // Each refused text leaves the output name unchanged.
        EXPECT_FALSE(List.Rename(Top(0), text)) << text.toStdString();
        EXPECT_EQ(Out(Top(0)), "/out/a.mp4");
    }
    for (const char c : QByteArray("\\/:*?\"<>|")) EXPECT_TRUE(TFileListModel::IsRefusedNameChar(QChar(c)));
    EXPECT_FALSE(TFileListModel::IsRefusedNameChar(QChar('.')));
}

TEST_F(FileListNames, Rename_ThroughSetDataOnlyOnNodesWithCheckBox) {
    Add("/media/a.avi");
    Add("/media/b.avi");
    List.Select(Top(0));
    List.Select(Top(1));
    const QModelIndex group = List.MakeMergeGroup("/out/");
    const QModelIndex member = List.index(0, 0, group);
    EXPECT_FALSE(List.flags(member) & Qt::ItemIsEditable);
    EXPECT_FALSE(List.setData(member, "x", Qt::EditRole));
    EXPECT_EQ(Out(member), "/media/a.avi");

    // Only the name column is editable; the format column is not.
    EXPECT_TRUE(List.flags(Top(0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(List.flags(List.index(0, TFileListModel::ColFormat)) & Qt::ItemIsEditable);
    EXPECT_TRUE(List.setData(Top(0), "renamed", Qt::EditRole));
    // The display role shows the file name with its extension, without the folder.
    EXPECT_EQ(List.data(Top(0), Qt::DisplayRole).toString(), "renamed.mp4");
}

TEST_F(FileListNames, ApplyToAll_KeepsEveryNameAndChangesOnlyTheExtension) {
    Add("/media/a.avi");
    Add("/media/b.avi");
    Add("/media/c.avi");
    List.Rename(Top(0), "custom");
    List.Select(Top(1));
    List.Select(Top(2));
    const QModelIndex group = List.MakeMergeGroup("/out/");
    ASSERT_EQ(Out(group), "/out/Merge_1.mp4");
    const struct {
        int Id;
        const char* Ext;
    } formats[] = {{1003, ".mkv"}, {1001, ".mp4"}};
    for (const auto& f : formats) {
        SetFormat(f.Id, f.Ext, "Some format");
        // The false argument applies the format to every entry, not just the selection.
        List.ApplyToEntries(false);
        EXPECT_EQ(Out(Top(0)), QString("/out/custom") + f.Ext);
        EXPECT_EQ(Out(Top(1)), QString("/out/b") + f.Ext);
        EXPECT_EQ(Out(group), QString("/out/Merge_1") + f.Ext) << "a merge keeps its name";
        EXPECT_EQ(List.Entry(Top(0)).FormatID, f.Id);
    }
}

}  // namespace
