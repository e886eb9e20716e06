#include "editing/edit/WaterMarkWorkFolder.h"

#include <QDir>
#include <QRegularExpression>

#include "jobs/OutputLeftovers.h"

bool FilterSafePath(const QString& path) {
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9/._-]+$"));
    return safe.match(path).hasMatch();
}

TWaterMarkWorkFolder::TWaterMarkWorkFolder() {
    for (const QString& base : {QDir::tempPath(), QStringLiteral("/tmp")}) {
        if (!FilterSafePath(base)) continue;
        // Named with the process number, so that a later start can remove it once we are gone.
        auto dir = std::make_unique<QTemporaryDir>(TOutputLeftovers::WorkFolderTemplate(base, ".zorbinwm"));
        if (dir->isValid()) {
            dir_ = std::move(dir);
            return;
        }
    }
}

QString TWaterMarkWorkFolder::Path() const { return IsValid() ? dir_->path() + "/" : QString(); }
