#include "common/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "common/WholeFile.h"

namespace {

// The folder name under the XDG folders: the same for every program of the product, so the
// command-line converter finds the settings the desktop program keeps.
constexpr const char* ProgramFolder = "Zorbin";

// Read and written whole (the files are small), so the copy is the user's own to change whatever
// the installed file allowed, and files of any file system copy alike.
bool CopyFile(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) return false;
    return SaveWholeFile(to, source.readAll());
}

}  // namespace

AppPaths& AppPaths::Instance() {
    static AppPaths instance;
    return instance;
}

AppPaths::AppPaths() {
    if (QCoreApplication::instance())
        exeDir_ = WithTrailingSlash(QCoreApplication::applicationDirPath());
    else
        exeDir_ = WithTrailingSlash(QDir::currentPath());
}

void AppPaths::SetExeDir(const QString& dir) {
    exeDir_ = WithTrailingSlash(QDir(dir).absolutePath());
    exeDirWritable_ = -1;
}

void AppPaths::SetDocumentsDir(const QString& dir) {
    documentsDir_ = dir.isEmpty() ? QString() : WithTrailingSlash(dir);
    documentsOverridden_ = true;
}

QString AppPaths::ExeDir() const { return exeDir_; }

bool AppPaths::ExeDirWritable() const {
    if (exeDirWritable_ < 0) {
        if (QFileInfo::exists(exeDir_ + InstalledMarker)) {
            exeDirWritable_ = 0;
        } else {
            QTemporaryFile probe(exeDir_ + ".zorbin-write-test-XXXXXX");
            exeDirWritable_ = probe.open() ? 1 : 0;
        }
    }
    return exeDirWritable_ == 1;
}

QString AppPaths::XdgConfigDir() {
    return WithTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) +
           ProgramFolder + "/";
}

QString AppPaths::XdgDataDir() {
    return WithTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) +
           ProgramFolder + "/";
}

QString AppPaths::ConfigDir() const { return ExeDirWritable() ? exeDir_ : XdgConfigDir(); }
QString AppPaths::UserDataDir() const { return ExeDirWritable() ? exeDir_ : XdgDataDir(); }
QString AppPaths::LogDir() const { return UserDataDir() + "Log/"; }
QString AppPaths::SettingsFile() const { return UserFileIn(ConfigDir(), "Zorbin.ini"); }
QString AppPaths::UserFile(const QString& name) const { return UserFileIn(UserDataDir(), name); }

QString AppPaths::UserFileIn(const QString& folder, const QString& name) const {
    if (folder == exeDir_) return DataFile(name);
    const QString own = folder + name;
    if (QFileInfo::exists(own)) return own;
    // A read-only install may ship the file or keep one from before it became read-only: the
    // user's copy starts from it, so nothing the user had is lost.
    const QString shipped = FindPathNoCase(exeDir_, name);
    if (shipped.isEmpty()) return own;
    if (QDir().mkpath(folder) && CopyFile(shipped, own)) return own;
    // Nowhere to copy it: read the installed one; whoever writes it reports the failure.
    return shipped;
}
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
