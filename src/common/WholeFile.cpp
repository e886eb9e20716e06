#include "common/WholeFile.h"

#include <QFile>
#include <QSaveFile>

namespace {

// Earlier damaged copies are evidence of earlier failures; this many are plenty to keep.
constexpr int kMaxDamagedCopies = 999;

}  // namespace

bool SaveWholeFile(const QString& path, const QByteArray& data, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    // Qt 6.4 learns of a full disk only when its buffer reaches the file, and commit() then puts
    // the short temporary file in place of the old one anyway: flush and check before committing.
    if (file.write(data) != data.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        const QString cause = file.errorString();
        file.cancelWriting();
        if (error) *error = QStringLiteral("Cannot write %1: %2").arg(path, cause);
        return false;
    }
    if (!file.commit()) {
        if (error) *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QString SetAsideDamagedFile(const QString& path) {
    auto aside = [&path](int n) {
        return path + QStringLiteral(".bad") + (n == 1 ? QString() : QString::number(n));
    };
    // Numbered past the highest copy there, so the numbers keep the order of the damages.
    int next = 1;
    for (int n = 1; n <= kMaxDamagedCopies; ++n)
        if (QFile::exists(aside(n))) next = n + 1;
    for (int n = next; n <= kMaxDamagedCopies; ++n) {
        // QFile::rename never replaces an existing file, so a copy made meanwhile is kept too.
        if (QFile::rename(path, aside(n))) return aside(n);
        if (!QFile::exists(path)) return QString();
    }
    return QString();
}
