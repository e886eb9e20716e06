/*
 * Builds the "Information" window and the texts it shows after an add run. SetReport fills the
 * summary from the counts and the list from the rejected names. When nothing was refused, it hides
 * the list and shrinks the window to fit the summary. ReportRejected opens the window modally only
 * when there is something to report.
 */
#include "intake/ErrorFileFrm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TErrorFileFrm::TErrorFileFrm(QWidget* parent) : TSkinDialog(Caption, DialogCorner, parent) {
    setObjectName("ErrorFileFrm");
    lblUnloaded = new QLabel("unloaded files:", Client());
    lblUnloaded->setObjectName("lblUnloaded");
    lblSummary = new QLabel(Client());
    lblSummary->setObjectName("lblSummary");
    lblSummary->setAccessibleName("Summary");
    lblSummary->setWordWrap(true);
    memFiles = new QPlainTextEdit(Client());
    memFiles->setObjectName("memFiles");
    memFiles->setAccessibleName("Unloaded files");
    memFiles->setReadOnly(true);
    memFiles->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Long paths stay on one line; the bars come only when the list needs them.
    memFiles->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    memFiles->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    btnok = new QPushButton("OK", Client());
    btnok->setObjectName("btnok");
    btnok->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnok);
    auto* body = new QVBoxLayout(Client());
    body->setContentsMargins(14, 12, 14, 12);
    body->setSpacing(8);
    body->addWidget(lblSummary);
    body->addWidget(lblUnloaded);
    body->addWidget(memFiles, 1);
    body->addLayout(buttons);
    // The window's height is the client area plus the skin's header.
    resize(ClientWidth, ClientHeight + HeaderHeight);
    connect(btnok, &QPushButton::clicked, this, &QDialog::accept);
}

namespace {

// Adds the singular or plural noun: 1 gives "1 file", and 0 or 2 give "0 files" or "2 files".
QString Files(int count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

}  // namespace

// For example, SummaryText(3, 1) gives "3 files have been loaded successfully, 1 file failed."
QString TErrorFileFrm::SummaryText(int succeeded, int failed) {
    return Files(succeeded) + (succeeded == 1 ? QStringLiteral(" has") : QStringLiteral(" have")) +
           QStringLiteral(" been loaded successfully, ") + Files(failed) + QStringLiteral(" failed.");
}

// Zero or negative counts give an empty string, so SetReport can always append the result.
QString SkippedAudioText(int skippedAudio) {
    if (skippedAudio <= 0) return QString();
    // The leading line break puts the sentence under the summary; for 2 it reads "2 audio files
    // were left out: …".
    return QStringLiteral(
               "\n%1 audio %2 left out: tick \"Include audio files\" in the Add Folder dialog "
               "to add them.")
        .arg(skippedAudio)
        .arg(skippedAudio == 1 ? QStringLiteral("file was") : QStringLiteral("files were"));
}

void TErrorFileFrm::SetReport(const QStringList& rejected, int succeeded, int skippedAudio) {
    lblSummary->setText(SummaryText(succeeded, static_cast<int>(rejected.size())) +
                        SkippedAudioText(skippedAudio));
    memFiles->setPlainText(rejected.join(QLatin1Char('\n')));
    // With nothing refused there is no list to show.
    lblUnloaded->setVisible(!rejected.isEmpty());
    memFiles->setVisible(!rejected.isEmpty());
    // Only the height shrinks to the size hint without the list; the width stays as set in the
    // constructor.
    if (rejected.isEmpty()) resize(width(), sizeHint().height());
}

void TErrorFileFrm::showEvent(QShowEvent* event) {
    TSkinDialog::showEvent(event);
    // Focus goes to OK once the window is shown, so the keyboard closes it straight away.
    btnok->setFocus();
}

void ReportRejected(QWidget* parent, const QStringList& rejected, int succeeded, int skippedAudio) {
    // A run that only succeeded opens no window; refused files or left-out audio files are needed.
    if (rejected.isEmpty() && skippedAudio <= 0) return;
    TErrorFileFrm frm(parent);
    frm.SetReport(rejected, succeeded, skippedAudio);
    frm.exec();
}
