/*
 * Checks the log writer. Each line is a timestamp, a separator and the text, ended by CR LF; the
 * information separator is four spaces and the error separator two. A line goes to standard error
 * when the file cannot be written or, for the free functions, when ProgramLog is null. Because the
 * file is found by name again for each line, a rename between two lines starts a new file.
 * RotateLogs is checked as well: it makes the folder, shifts numbered files up one step, and keeps
 * ten of them.
 */
#include "base/HalvLog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "support/TestSupport.h"

namespace {

// A missing or unreadable file reads as an empty array, on which the startsWith and endsWith
// checks then fail.
QByteArray ReadAll(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT here ends only this helper, not the test that called it.
void WriteText(const QString& fileName, const QByteArray& text) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

}  // namespace

TEST(HalvLog, FormatLine_TimeSeparatorTextAndCrLf) {
    // A fixed time keeps the expected lines exact. The month, day and hour are single digits, so
    // the zero padding is checked.
    const QDateTime time(QDate(2024, 3, 7), QTime(9, 5, 4));
    const struct {
        const char* separator;
        QString text;
        QByteArray line;
    } cases[] = {
        {THalvLog::InfoSeparator, "Open file", "2024-03-07 09:05:04    Open file\r\n"},
        {THalvLog::ErrorSeparator, "Cannot open", "2024-03-07 09:05:04  Cannot open\r\n"},
        {THalvLog::InfoSeparator, "", "2024-03-07 09:05:04    \r\n"},
        // The text is written as it is: its own line breaks give continuation lines.
        {THalvLog::InfoSeparator, "first\r\nsecond", "2024-03-07 09:05:04    first\r\nsecond\r\n"},
        {THalvLog::ErrorSeparator, QString::fromUtf8("vidéo ünïcode"),
         QString::fromUtf8("2024-03-07 09:05:04  vidéo ünïcode\r\n").toUtf8()},
    };
    // The expected line is printed on failure, which shows its spaces and line breaks.
    for (const auto& c : cases)
        EXPECT_EQ(THalvLog::FormatLine(time, c.separator, c.text), c.line) << c.line.data();
    // 24-hour clock.
    EXPECT_TRUE(THalvLog::FormatLine(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)), "  ", "x")
                    .startsWith("2024-12-31 23:59:59  x"));
}

TEST(HalvLog, Construction_CreatesEmptyFileAndKeepsExisting) {
    testsupport::TempDir dir(true);
    THalvLog fresh(dir.File("fresh.txt"));
    EXPECT_TRUE(QFile::exists(dir.File("fresh.txt")));
    EXPECT_EQ(QFile(dir.File("fresh.txt")).size(), 0);

    WriteText(dir.File("old.txt"), "kept\r\n");
    THalvLog old(dir.File("old.txt"));
    old.LogInfo("added");
    // The line that was already there stays first, so constructing the log adds to an existing
    // file instead of emptying it.
    EXPECT_TRUE(ReadAll(dir.File("old.txt")).startsWith("kept\r\n"));
}

TEST(HalvLog, LogInfoAndLogError_AppendOneLineEach) {
    testsupport::TempDir dir(true);
    THalvLog log(dir.File("log1.txt"));
    log.LogInfo("information");
    log.LogError("error text");
    log.LogInfo("");
    // Splitting on LF leaves each line's CR at its end, which is why every pattern below ends with
    // \r$.
    const QList<QByteArray> lines = ReadAll(dir.File("log1.txt")).split('\n');
    ASSERT_EQ(lines.size(), 4);  // three lines and what follows the last LF
    EXPECT_TRUE(lines[3].isEmpty());
    const QRegularExpression info(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d    information\r$)");
    const QRegularExpression error(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  error text\r$)");
    const QRegularExpression empty(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d    \r$)");
    EXPECT_TRUE(info.match(QString::fromUtf8(lines[0])).hasMatch()) << lines[0].data();
    EXPECT_TRUE(error.match(QString::fromUtf8(lines[1])).hasMatch()) << lines[1].data();
    EXPECT_TRUE(empty.match(QString::fromUtf8(lines[2])).hasMatch()) << lines[2].data();
}

TEST(HalvLog, FileNotHeldOpenBetweenLines) {
    testsupport::TempDir dir;
    THalvLog log(dir.File("log1.txt"));
    log.LogInfo("one");
    // Another writer (a second instance rotating the logs) may move the file between lines.
    ASSERT_TRUE(QFile::rename(dir.File("log1.txt"), dir.File("log2.txt")));
    log.LogInfo("two");
    // log2 ends with the first line and the newly made log1 with the second. That holds only if
    // the log opens the file by name for each line.
    EXPECT_TRUE(ReadAll(dir.File("log2.txt")).endsWith("    one\r\n"));
    EXPECT_TRUE(ReadAll(dir.File("log1.txt")).endsWith("    two\r\n"));
}

TEST(HalvLog, UnwritableFile_LinesGoToStandardError) {
    testsupport::TempDir dir;
    // A folder standing where the file should be cannot be opened for writing, not even by root.
    ASSERT_TRUE(QDir().mkpath(dir.File("log1.txt")));
    THalvLog log(dir.File("log1.txt"));
    // Capture starts after construction, so only the output of the two log calls is searched.
    testing::internal::CaptureStderr();
    log.LogInfo("still reported");
    log.LogError("and this");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("    still reported\r\n"), std::string::npos) << err;
    EXPECT_NE(err.find("  and this\r\n"), std::string::npos) << err;
}

TEST(HalvLog, FreeFunctions_UseProgramLogOrStandardError) {
    testsupport::TempDir dir;
    // The test needs no program log at the start and sets the pointer back to null before it ends,
    // so later tests find it as it was.
    ASSERT_EQ(ProgramLog, nullptr);
    testing::internal::CaptureStderr();
    LogError("no log yet");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("  no log yet"), std::string::npos);

    THalvLog log(dir.File("log1.txt"));
    // log lives in this function, so the global pointer is cleared before log is destroyed.
    ProgramLog = &log;
    LogInfo("to the file");
    LogError("also to the file");
    ProgramLog = nullptr;
    const QByteArray text = ReadAll(dir.File("log1.txt"));
    EXPECT_TRUE(text.contains("    to the file\r\n"));
    EXPECT_TRUE(text.contains("  also to the file\r\n"));
}

TEST(RotateLogs, ElevenRunsKeepTenFilesNewestFirst) {
    testsupport::TempDir dir(true);
    const QString logDir = dir.File("Log/");
    for (int run = 1; run <= 11; ++run) {
        // Rotation runs before each new log1 is made, so right after it log1 must be gone.
        RotateLogs(logDir);
        EXPECT_FALSE(QFile::exists(LogFileName(logDir, 1)));
        THalvLog log(LogFileName(logDir, 1));
        log.LogInfo(QStringLiteral("run %1").arg(run));
    }
    for (int n = 1; n <= 10; ++n) {
        // log1 is run 11, log10 is run 2; run 1 was dropped.
        EXPECT_TRUE(
            ReadAll(LogFileName(logDir, n)).endsWith(QStringLiteral("    run %1\r\n").arg(12 - n).toUtf8()))
            << n;
    }
    // An eleventh file is never kept.
    EXPECT_FALSE(QFile::exists(LogFileName(logDir, 11)));
}

TEST(RotateLogs, CreatesFolderAndShiftsAroundGaps) {
    testsupport::TempDir dir;
    const QString logDir = dir.File("a/b/Log");
    // The folder and its missing parents a/b are made, for a path given without a trailing slash.
    RotateLogs(logDir);
    EXPECT_TRUE(QDir(logDir).exists());

    WriteText(LogFileName(logDir, 1), "one");
    WriteText(LogFileName(logDir, 3), "three");
    WriteText(LogFileName(logDir, 10), "ten");
    // Each existing file moves up one number: 1 to 2 and 3 to 4. File 10 would become 11, past the
    // ten kept, so it is dropped. Numbers with nothing below them, here 1 and 3, are left empty.
    RotateLogs(logDir);
    EXPECT_FALSE(QFile::exists(LogFileName(logDir, 1)));
    EXPECT_EQ(ReadAll(LogFileName(logDir, 2)), "one");
    EXPECT_FALSE(QFile::exists(LogFileName(logDir, 3)));
    EXPECT_EQ(ReadAll(LogFileName(logDir, 4)), "three");
    EXPECT_FALSE(QFile::exists(LogFileName(logDir, 10)));
    EXPECT_FALSE(QFile::exists(LogFileName(logDir, 11)));
}

TEST(RotateLogs, LogFolderCannotBeMade_NoCrash) {
    testsupport::TempDir dir;
    WriteText(dir.File("Log"), "a file where the folder should be");
    // A plain file named Log stands where the folder should be. RotateLogs must return anyway, and
    // a log made afterwards must still accept lines.
    RotateLogs(dir.File("Log/"));
    THalvLog log(LogFileName(dir.File("Log/"), 1));
    testing::internal::CaptureStderr();
    log.LogInfo("kept");
    // The line that cannot reach the file is written to standard error instead.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("    kept"), std::string::npos);
}
