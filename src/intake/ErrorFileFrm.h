#pragma once

#include <QStringList>

#include "dialogs/SkinDialog.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

// "Information": the files an add run could not use, one name a line, under a summary of the run.
class TErrorFileFrm : public TSkinDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Information";
    static constexpr int ClientWidth = 382;
    static constexpr int ClientHeight = 395;

    explicit TErrorFileFrm(QWidget* parent = nullptr);

    // Fills the summary and the list.
    void SetReport(const QStringList& rejected, int succeeded);
    // "<n> files have been loaded successfully,<m> files failed."
    static QString SummaryText(int succeeded, int failed);

    QLabel* lblUnloaded = nullptr;
    QLabel* lblSummary = nullptr;
    QPlainTextEdit* memFiles = nullptr;
    QPushButton* btnok = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

// Shows the information window modally when rejected is not empty.
void ReportRejected(QWidget* parent, const QStringList& rejected, int succeeded);
