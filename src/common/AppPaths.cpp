#include "common/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

AppPaths& AppPaths::Instance() {
    static AppPaths instance;
    return instance;
}

AppPaths::AppPaths() {
    if (QCoreApplication::instance()) exeDir_ = WithTrailingSlash(QCoreApplication::applicationDirPath());
    else exeDir_ = WithTrailingSlash(QDir::currentPath());
}

void AppPaths::SetExeDir(const QString& dir) { exeDir_ = WithTrailingSlash(QDir(dir).absolutePath()); }

void AppPaths::SetDocumentsDir(const QString& dir) {
    documentsDir_ = dir.isEmpty() ? QString() : WithTrailingSlash(dir);
    documentsOverridden_ = true;
}

QString AppPaths::ExeDir() const { return exeDir_; }
QString AppPaths::LogDir() const { return exeDir_ + "Log/"; }
QString AppPaths::SettingsFile() const { return exeDir_ + "Zorbin.ini"; }
QString AppPaths::LibAVDir() const { return exeDir_ + "LibAV"; }
QString AppPaths::SkinDir() const { return DataFile("skin") + "/"; }

QString AppPaths::DocumentsDir() const {
    if (documentsOverridden_) return documentsDir_;
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? QString() : WithTrailingSlash(docs);
}

QString AppPaths::DataFile(const QString& relativePath) const {
    const QString found = FindPathNoCase(exeDir_, relativePath);
    return found.isEmpty() ? exeDir_ + relativePath : found;
}

QString FindPathNoCase(const QString& base, const QString& relativePath) {
    QString current = QDir(base).absolutePath();
    const QStringList parts = QString(relativePath).replace('\\', '/').split('/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString exact = current + "/" + part;
        if (QFileInfo::exists(exact)) {
            current = exact;
            continue;
        }
        const QStringList entries =
            QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        QString match;
        for (const QString& entry : entries) {
            if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                match = entry;
                break;
            }
        }
        if (match.isEmpty()) return QString();
        current += "/" + match;
    }
    return current;
}

QString WithTrailingSlash(const QString& path) {
    if (path.isEmpty() || path.endsWith('/')) return path;
    return path + '/';
}
