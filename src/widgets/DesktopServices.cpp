#include "widgets/DesktopServices.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDialog>
#include <QProcess>
#include <QStandardPaths>

QStringList TSystemDesktop::ChooseOpenFiles(QWidget* parent, const QString& title, const QString& startFolder,
                                            const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, title, startFolder, filter);
}

QString TSystemDesktop::ChooseFolder(QWidget* parent, const QString& title, const QString& startFolder) {
    return QFileDialog::getExistingDirectory(parent, title, startFolder);
}

QString TSystemDesktop::ChooseSaveFile(QWidget* parent, const QString& title, const QString& startPath,
                                       const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, startPath, filter);
}

std::optional<QFont> TSystemDesktop::ChooseFont(QWidget* parent, const QFont& initial) {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, parent);
    if (!ok) return std::nullopt;
    return font;
}

std::optional<QColor> TSystemDesktop::ChooseColor(QWidget* parent, const QColor& initial) {
    const QColor color = QColorDialog::getColor(initial, parent);
    if (!color.isValid()) return std::nullopt;
    return color;
}

bool TSystemDesktop::OpenUrl(const QUrl& address) { return QDesktopServices::openUrl(address); }

void TSystemDesktop::Beep() { QApplication::beep(); }

void TSystemDesktop::Notify(const QString& title, const QString& text) {
    // notify-send talks to whichever notification service the desktop runs; without it the
    // notification is simply not shown, which is harmless.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("notify-send"));
    if (tool.isEmpty()) return;
    QProcess::startDetached(tool, {QStringLiteral("--app-name=Zorbin"), title, text});
}
