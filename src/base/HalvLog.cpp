/*
 * Writes timestamped lines to the program log, or to standard error when no log is set or its file
 * cannot be written. Each line is formatted before the mutex is taken, so only the open, write and
 * flush run under the lock. RotateLogs and LogFileName manage the numbered log files in the log
 * folder.
 */
#include "base/HalvLog.h"

#include <QDir>
#include <QFile>
#include <cstdio>

#include "common/AppPaths.h"

THalvLog* ProgramLog = nullptr;

namespace {

void WriteToStderr(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

THalvLog::THalvLog(const QString& fileName) : fileName_(fileName) {
    QFile file(fileName_);
    // Opening for writing creates the empty file; a failure is ignored because Append falls back
    // to standard error.
    if (!file.exists()) (void)file.open(QIODevice::WriteOnly);  // unwritable: lines go to stderr
}

QByteArray THalvLog::FormatLine(const QDateTime& localTime, const char* separator, const QString& text) {
    QByteArray line = localTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    line += separator;
    line += text.toUtf8();
    line += "\r\n";
    return line;
}

void THalvLog::LogInfo(const QString& text) { Append(InfoSeparator, text); }

void THalvLog::LogError(const QString& text) { Append(ErrorSeparator, text); }

void THalvLog::Append(const char* separator, const QString& text) {
    const QByteArray line = FormatLine(QDateTime::currentDateTime(), separator, text);
    std::lock_guard<std::mutex> lock(mutex_);
    QFile file(fileName_);
    // A failed open, a short write or a failed flush each send the line to standard error.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(line) == line.size() &&
        file.flush())
        return;
    WriteToStderr(line);
}

void LogInfo(const QString& text) {
    if (ProgramLog)
        ProgramLog->LogInfo(text);
    else
        WriteToStderr(THalvLog::FormatLine(QDateTime::currentDateTime(), THalvLog::InfoSeparator, text));
}

void LogError(const QString& text) {
    if (ProgramLog)
        ProgramLog->LogError(text);
    else
        WriteToStderr(THalvLog::FormatLine(QDateTime::currentDateTime(), THalvLog::ErrorSeparator, text));
}

QString LogFileName(const QString& logDir, int n) {
    return WithTrailingSlash(logDir) + QStringLiteral("log%1.txt").arg(n);
}

bool RotateLogs(const QString& logDir) {
    if (!QDir().mkpath(logDir)) return false;
    // Counts down so each rename goes to a name already removed or moved: with all ten files
    // present, log10 is removed, log9 becomes log10, and so on until log1 becomes log2. Results of
    // remove and rename are ignored.
    for (int n = LogFileCount; n >= 1; --n) {
        const QString name = LogFileName(logDir, n);
        if (!QFile::exists(name)) continue;
        if (n == LogFileCount)
            QFile::remove(name);
        else
            QFile::rename(name, LogFileName(logDir, n + 1));
    }
    return true;
}
