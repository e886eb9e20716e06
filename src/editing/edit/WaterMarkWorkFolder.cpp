#include "editing/edit/WaterMarkWorkFolder.h"

#include <QDir>
#include <QRegularExpression>

bool FilterSafePath(const QString& path) {
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9/._-]+$"));
    return safe.match(path).hasMatch();
}

TWaterMarkWorkFolder::TWaterMarkWorkFolder() {
    for (const QString& base : {QDir::tempPath(), QStringLiteral("/tmp")}) {
        if (!FilterSafePath(base)) continue;
        auto dir = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral(".zorbinwmXXXXXX")));
        if (dir->isValid()) {
            dir_ = std::move(dir);
            return;
        }
    }
}

QString TWaterMarkWorkFolder::Path() const { return IsValid() ? dir_->path() + "/" : QString(); }
