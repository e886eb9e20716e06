#include "common/WholeFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "support/TestSupport.h"

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(WholeFile, Save_ReplacesTheFileOrLeavesItAlone) {
    testsupport::TempDir dir(true);
    const QString path = dir.File("list.json");
    QString error;
    ASSERT_TRUE(SaveWholeFile(path, "first", &error)) << error.toStdString();
    ASSERT_TRUE(SaveWholeFile(path, "second, longer", &error)) << error.toStdString();
    EXPECT_EQ(ReadAll(path), "second, longer");
    // A folder that does not exist takes no file; the text says which file and why.
    EXPECT_FALSE(SaveWholeFile(dir.File("gone/list.json"), "x", &error));
    EXPECT_TRUE(error.contains(dir.File("gone/list.json"))) << error.toStdString();
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.json"});
}
