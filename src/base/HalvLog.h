#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <mutex>

// The program log: one text file that every part of the program appends lines to. Each line is
// the local time "YYYY-MM-DD HH:NN:SS", a separator (four blanks for information, two for errors),
// the text as it is, and CR LF. The file is opened for every line and closed again, so it is
// never held open between lines. When the file cannot be written (read-only folder, full disk)
// the line goes to standard error instead, so the program keeps running and nothing is lost.
class THalvLog {
public:
    // Creates the file empty when it does not exist yet.
    explicit THalvLog(const QString& fileName);

    QString FileName() const { return fileName_; }

    void LogInfo(const QString& text);
    void LogError(const QString& text);

    static constexpr const char* InfoSeparator = "    ";
    static constexpr const char* ErrorSeparator = "  ";

    // One complete line as it is written to the file.
    static QByteArray FormatLine(const QDateTime& localTime, const char* separator, const QString& text);

private:
    void Append(const char* separator, const QString& text);

    QString fileName_;
    std::mutex mutex_;  // keeps lines from different threads whole and in order
};

// The log of the whole run; null before start-up has opened it.
extern THalvLog* ProgramLog;

// Write to ProgramLog, or to standard error while there is none (tools and tests that run
// without the program's start-up).
void LogInfo(const QString& text);
void LogError(const QString& text);

// Number of log files kept: log1.txt (this run) to log10.txt (the oldest).
inline constexpr int LogFileCount = 10;

// Creates the log folder when missing and shifts log<n>.txt to log<n+1>.txt, dropping log10.txt,
// so that log1.txt is free for this run. Failures are not fatal: the program starts anyway.
// False when the folder cannot be made.
bool RotateLogs(const QString& logDir);

// logDir + "log<n>.txt".
QString LogFileName(const QString& logDir, int n);
