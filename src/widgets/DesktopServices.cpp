/*
 * TSystemDesktop passes its requests to Qt's standard dialogs and desktop calls. A cancelled
 * dialog comes back as an empty text or an empty optional. The folder chooser builds its own
 * non-native dialog so that it can carry an extra check box, whose state is written back only on
 * acceptance.
 */
#include "widgets/DesktopServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QProcess>
#include <QStandardPaths>

QStringList TSystemDesktop::ChooseOpenFiles(QWidget* parent, const QString& title, const QString& startFolder,
                                            const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, title, startFolder, filter);
}

QString TSystemDesktop::ChooseFolder(QWidget* parent, const QString& title, const QString& startFolder) {
    return QFileDialog::getExistingDirectory(parent, title, startFolder);
}

QString TSystemDesktop::ChooseSourceFolder(QWidget* parent, const QString& title, const QString& startFolder,
                                           bool& includeAudio) {
    // The desktop's own folder picker cannot carry a choice of ours: Qt's dialog can.
    QFileDialog dialog(parent, title, startFolder);
    // The check box is placed in the dialog's layout, which only Qt's own dialog provides.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setFileMode(QFileDialog::Directory);
    // The dialog owns the check box, which is destroyed together with it.
    auto* audio = new QCheckBox(QStringLiteral("Include audio files"), &dialog);
    audio->setObjectName(QStringLiteral("chkIncludeAudio"));
    audio->setChecked(includeAudio);
    // If the layout is not a grid, the box is never shown. Its state is still read afterwards and
    // stays at the value passed in.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(audio, grid->rowCount(), 0, 1, grid->columnCount());
    // On cancel or an empty selection, includeAudio keeps the caller's value.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    includeAudio = audio->isChecked();
    return dialog.selectedFiles().first();
}

QString TSystemDesktop::ChooseSaveFile(QWidget* parent, const QString& title, const QString& startPath,
                                       const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, startPath, filter);
}

std::optional<QFont> TSystemDesktop::ChooseFont(QWidget* parent, const QFont& initial) {
    bool ok = false;
    // A watermark is drawn at any size: bitmap fonts would only offer a few.
    const QFont font = QFontDialog::getFont(&ok, initial, parent, QString(), QFontDialog::ScalableFonts);
    if (!ok) return std::nullopt;
    return font;
}

std::optional<QColor> TSystemDesktop::ChooseColor(QWidget* parent, const QColor& initial) {
    const QColor color = QColorDialog::getColor(initial, parent);
    // QColorDialog returns an invalid colour when the user cancels.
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
    // The process is started detached and never awaited. A failed start is ignored, just like a
    // missing tool.
    QProcess::startDetached(tool, {QStringLiteral("--app-name=Zorbin"), title, text});
}
