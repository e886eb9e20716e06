/*
 * Checks two whole-file helpers: SaveWholeFile, which writes a file in one piece and reports any
 * failure through an error text, and SetAsideDamagedFile, which renames a damaged file to a
 * numbered ".bad" name and returns that new name. Each test works in its own temporary folder. The
 * two small helpers below only set up and inspect files for the checks.
 */
#include "common/WholeFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "support/TestSupport.h"

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares like an empty
// one.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An ASSERT inside a void helper ends only the helper, not the calling test.
void WriteText(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

}  // namespace

TEST(WholeFile, Save_ReplacesTheFileOrLeavesItAlone) {
    testsupport::TempDir dir(true);
    const QString path = dir.File("list.json");
    QString error;
    ASSERT_TRUE(SaveWholeFile(path, "first", &error)) << error.toStdString();
    ASSERT_TRUE(SaveWholeFile(path, "second, longer", &error)) << error.toStdString();
    // Only the second text is left after two saves.
    EXPECT_EQ(ReadAll(path), "second, longer");
    // A folder that does not exist takes no file; the text says which file and why.
    EXPECT_FALSE(SaveWholeFile(dir.File("gone/list.json"), "x", &error));
    EXPECT_TRUE(error.contains(dir.File("gone/list.json"))) << error.toStdString();
    // Listing hidden files too shows the failed save left no temporary or partial file beside
    // list.json.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.json"});
}

TEST(WholeFile, SetAside_NeverReplacesAnEarlierDamagedCopy) {
    // Each case: the damaged copies already there, and the name the next one gets.
    testsupport::TempDir dir(true);
    const QString path = dir.File("UserFormat.dat");
    const struct {
        QStringList before;
        QString expected;
    } cases[] = {
        {{}, ".bad"},
        {{".bad"}, ".bad2"},
        {{".bad", ".bad2", ".bad3"}, ".bad4"},
        {{".bad2"}, ".bad3"},  // numbers keep the order of the damages
    };
    // Clearing the folder first makes each case start from only its listed copies plus the one
    // damaged file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        for (const QString& name : QDir(dir.Path()).entryList(QDir::Files)) QFile::remove(dir.File(name));
        for (const QString& suffix : c.before) WriteText(path + suffix, "older " + suffix.toUtf8());
        WriteText(path, "damaged");
        // Example: with only ".bad2" present the next name is ".bad3", not ".bad", so the number
        // follows the highest existing copy.
        EXPECT_EQ(SetAsideDamagedFile(path), path + c.expected);
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(ReadAll(path + c.expected), "damaged");
        for (const QString& suffix : c.before) EXPECT_EQ(ReadAll(path + suffix), "older " + suffix.toUtf8());
    }
    // A file that does not exist is not set aside, and the returned name is empty.
    EXPECT_TRUE(SetAsideDamagedFile(dir.File("missing")).isEmpty());
}
