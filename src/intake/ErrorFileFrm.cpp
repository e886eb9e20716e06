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
    resize(ClientWidth, ClientHeight + HeaderHeight);
    connect(btnok, &QPushButton::clicked, this, &QDialog::accept);
}

QString TErrorFileFrm::SummaryText(int succeeded, int failed) {
    return QString::number(succeeded) + QStringLiteral(" files have been loaded successfully,") +
           QString::number(failed) + QStringLiteral(" files failed.");
}

void TErrorFileFrm::SetReport(const QStringList& rejected, int succeeded) {
    lblSummary->setText(SummaryText(succeeded, static_cast<int>(rejected.size())));
    memFiles->setPlainText(rejected.join(QLatin1Char('\n')));
}

void TErrorFileFrm::showEvent(QShowEvent* event) {
    TSkinDialog::showEvent(event);
    btnok->setFocus();
}

void ReportRejected(QWidget* parent, const QStringList& rejected, int succeeded) {
    if (rejected.isEmpty()) return;
    TErrorFileFrm frm(parent);
    frm.SetReport(rejected, succeeded);
    frm.exec();
}
