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

    // Fills the summary and the list; skippedAudio counts the audio files a folder search left out.
    void SetReport(const QStringList& rejected, int succeeded, int skippedAudio = 0);
    // "<n> files have been loaded successfully, <m> files failed." (one file in the singular)
    static QString SummaryText(int succeeded, int failed);

    QLabel* lblUnloaded = nullptr;
    QLabel* lblSummary = nullptr;
    QPlainTextEdit* memFiles = nullptr;
    QPushButton* btnok = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

// Shows the information window modally when rejected is not empty or audio files were left out.
void ReportRejected(QWidget* parent, const QStringList& rejected, int succeeded, int skippedAudio = 0);

// The line that names the audio files a folder search left out, starting with a line break; empty
// for none.
QString SkippedAudioText(int skippedAudio);
