/*
 * Tests the help opener, which takes a callback standing in for the desktop's URL opener and
 * returns whether a page was opened. The exe directory set on the AppPaths singleton decides where
 * the Help folder is looked for, so each test that calls OpenHelp sets it first. The last test
 * reads every shipped page and checks that each local href or src target names an existing file
 * beside it.
 */
#include "dialogs/HelpFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "common/AppPaths.h"
#include "support/TestSupport.h"

TEST(HelpFile, OpensTheWelcomePageBesideTheProgram) {
    // Instance() is shared by every test in the process, so the directory must be set here rather
    // than relied on from an earlier test.
    AppPaths::Instance().SetExeDir(testsupport::DataDir());
    QList<QUrl> opened;
    EXPECT_TRUE(OpenHelp([&opened](const QUrl& url) {
        opened << url;
        return true;
    }));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].isLocalFile());
    // Comparing canonical paths makes the check hold even when the data directory path has
    // symlinks or relative parts.
    EXPECT_EQ(QFileInfo(opened[0].toLocalFile()).canonicalFilePath(),
              QFileInfo(testsupport::DataDir() + "/Help/welcome.html").canonicalFilePath());

    // The desktop's failure to open it is passed on.
    EXPECT_FALSE(OpenHelp([](const QUrl&) { return false; }));
}

TEST(HelpFile, MissingHelpOpensNothing) {
    testsupport::TempDir dir(true);
    AppPaths::Instance().SetExeDir(dir.Path());
    int opened = 0;
    // The callback counts its calls, so a count of 0 shows OpenHelp gives up without asking the
    // desktop when no welcome page exists.
    EXPECT_FALSE(OpenHelp([&opened](const QUrl&) { return ++opened > 0; }));
    EXPECT_EQ(opened, 0);

    // Found whatever the letter case of its folder and name.
    QDir().mkpath(dir.File("help"));
    // An empty file is enough, since only finding it under differently cased names is tested.
    QFile page(dir.File("help/Welcome.HTML"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    EXPECT_TRUE(OpenHelp([&opened](const QUrl&) { return ++opened > 0; }));
    EXPECT_EQ(opened, 1);
}

TEST(HelpFile, EveryShippedPageLinksOnlyToPagesThatExist) {
    const QDir help(testsupport::DataDir() + "/Help");
    const QStringList pages = help.entryList({"*.html"}, QDir::Files);
    ASSERT_TRUE(pages.contains("welcome.html"));
    ASSERT_GE(pages.size(), 7);
    // Group 1 is the attribute value up to any '#', so "guide.html#top" captures "guide.html" and
    // "#top" captures nothing.
    const QRegularExpression reference(R"((?:href|src)="([^"#]*)(?:#[^"]*)?")");
    for (const QString& name : pages) {
        SCOPED_TRACE(name.toStdString());
        QFile page(help.filePath(name));
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        EXPECT_TRUE(html.startsWith("<!DOCTYPE html>"));
        EXPECT_TRUE(html.contains("<title>"));
        int local = 0;
        for (const auto& match : reference.globalMatch(html)) {
            const QString target = match.captured(1);
            if (target.isEmpty() || target.contains(':')) continue;  // in-page or web links
            ++local;
            EXPECT_TRUE(QFileInfo(help.filePath(target)).isFile()) << target.toStdString();
        }
        // Every page carries the style sheet and the navigation to all the others.
        EXPECT_GE(local, pages.size() + 1);
    }
}
