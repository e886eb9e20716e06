#pragma once

#include <QElapsedTimer>
#include <QString>
#include <cstdio>
#include <map>
#include <vector>

#include "engine/encoder/EncoderEvents.h"

// Shows the tasks of a run on a terminal: one live line per task (state, percent, speed, time
// left) redrawn in place; or, when the output is not a terminal, a plain line whenever a task
// starts, passes a quarter, or ends.
class TProgressPrinter {
public:
    TProgressPrinter(std::FILE* out, bool live);

    // One row per task (and per failed set-up), in the run's row order.
    void SetRows(const std::vector<QString>& captions, const std::vector<QString>& states);
    void Progress(int row, const TProgressInfo& info);
    void State(int row, const QString& state);
    // The row's output got another name than the one first shown (taken meanwhile).
    void Caption(int row, const QString& caption);
    // Why the task of row failed; shown on its "Failed" line (may come before SetRows).
    void Reason(int row, const QString& reason);
    void Message(const QString& text);
    // Leaves the live block so that later output goes below it.
    void Finish();

private:
    struct TRowView {
        int Index = 0;
        QString Caption;
        QString State;
        QString Detail;  // speed and time left
        int LastQuarter = -1;
        QElapsedTimer Clock;
    };
    void Redraw();
    void Plain(const TRowView& row);
    QString StateText(int row) const;

    std::FILE* out_;
    bool live_;
    std::vector<TRowView> rows_;
    std::map<int, QString> reasons_;
    int drawnLines_ = 0;
    QElapsedTimer lastDraw_;
};
