#include "common/WholeFile.h"

#include <QSaveFile>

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
