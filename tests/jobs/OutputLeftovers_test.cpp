// What killed runs leave behind is found through the record of output folders and removed only
// when its process is gone; the record itself survives two programs noting at once.
#include "jobs/OutputLeftovers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include "engine/job/OutputTarget.h"
#include "support/TestSupport.h"

namespace {

// True only when the file opened and every byte was written.
bool Write(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Runs a process that exits at once, so the pid returned belongs to a process that has ended; it
// is read before waitForFinished because of the comment below.
pid_t GonePid() {
    QProcess p;
    p.start("true");
    p.waitForStarted();
    const pid_t pid = static_cast<pid_t>(p.processId());  // 0 once the end is seen
    p.waitForFinished();
    return pid;
}

// The temporary output name TOutputTarget gives name under pid, placed in folder.
QString Temp(const QString& folder, const char* name, pid_t pid) {
    return QDir(folder).filePath(
        QString::fromStdString(TOutputTarget::TempName(name, pid, 0xabcdef01u, 255)));
}

TEST(OutputLeftovers, RecordKeepsTheMostRecentFoldersOnce) {
    testsupport::TempDir dir;
    TOutputLeftovers record(TOutputLeftovers::RecordFileIn(dir.Path() + "data"));
    EXPECT_TRUE(record.RecordedFolders().isEmpty());
    // Two notes repeat or differ only by a trailing slash. The next line expects b, c, a: newest
    // first, each folder once, without its trailing slash.
    ASSERT_TRUE(record.NoteFolders({dir.Path() + "a", dir.Path() + "b/", dir.Path() + "a"}));
    ASSERT_TRUE(record.NoteFolders({dir.Path() + "c"}));
    ASSERT_TRUE(record.NoteFolders({dir.Path() + "b"}));
    EXPECT_EQ(record.RecordedFolders(), (QStringList{dir.Path() + "b", dir.Path() + "c", dir.Path() + "a"}));
    // kMaxFolders + 5 more notes: only kMaxFolders are kept, led by the newest, number kMaxFolders
    // + 4.
    for (int i = 0; i < TOutputLeftovers::kMaxFolders + 5; ++i)
        ASSERT_TRUE(record.NoteFolders({dir.Path() + QString::number(i)}));
    EXPECT_EQ(record.RecordedFolders().size(), TOutputLeftovers::kMaxFolders);
    EXPECT_EQ(record.RecordedFolders().first(),
              dir.Path() + QString::number(TOutputLeftovers::kMaxFolders + 4));
}

TEST(OutputLeftovers, CleanRemovesOnlyWhatGoneProcessesLeft) {
    testsupport::TempDir dir(true);
    const QString out = dir.Path() + "out", extra = dir.Path() + "extra", temp = dir.Path() + "tmp";
    for (const QString& folder : {out, extra, temp}) ASSERT_TRUE(QDir().mkpath(folder));
    const pid_t gone = GonePid();
    const QString leftover = Temp(out, "a.mp4", gone);
    const QString extraLeftover = Temp(extra, "b.mp4", gone);
    const QString running = Temp(out, "c.mp4", ::getpid());
    // Neither this name nor e.part follows the TempName pattern, so both must be kept.
    const QString oldStyle = out + "/.d.mp4.1234abcd.part";
    const QString userFile = out + "/e.part";
    for (const QString& file : {leftover, extraLeftover, running, oldStyle, userFile})
        ASSERT_TRUE(Write(file, "partial"));
    // Work folders: one of a gone process (with a link to a file that must survive), one of ours.
    const QString goneWork = temp + "/.zorbinwm" + QString::number(gone) + "-AbC123";
    // This work folder carries this process's pid, so it is still in use and must be kept.
    const QString ownWork = temp + "/zorbin-cli-names-" + QString::number(::getpid()) + "-XyZ789";
    ASSERT_TRUE(QDir().mkpath(goneWork) && QDir().mkpath(ownWork));
    ASSERT_TRUE(Write(dir.Path() + "source.mkv", "source"));
    // A link inside the gone work folder; removing that folder must leave the file it points to in
    // place.
    ASSERT_TRUE(QFile::link(dir.Path() + "source.mkv", goneWork + "/link.mkv"));

    TOutputLeftovers record(TOutputLeftovers::RecordFileIn(dir.Path() + "data"));
    // A folder that no longer exists is recorded too, and Clean must go past it.
    ASSERT_TRUE(record.NoteFolders({out, dir.Path() + "removed meanwhile"}));
    // Clean searches the recorded folders, the extra folder and the work folder, and returns
    // exactly the three items whose pid has ended.
    const QStringList removed = record.Clean({extra}, temp);
    EXPECT_EQ(QSet<QString>(removed.begin(), removed.end()),
              (QSet<QString>{leftover, extraLeftover, goneWork}));
    for (const QString& kept : {running, oldStyle, userFile, ownWork, dir.Path() + "source.mkv"})
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
    // The report counts the removed items; an empty list gives no text.
    EXPECT_TRUE(TOutputLeftovers::Report(removed).startsWith("Removed 3 temporary file(s)"));
    EXPECT_TRUE(TOutputLeftovers::Report({}).isEmpty());
}

}  // namespace
