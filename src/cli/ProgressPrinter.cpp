/*
 * Keeps one view per row and prints it in one of two ways. Live mode draws a block of terminal
 * lines redrawn in place with ANSI cursor codes. Plain mode prints separate lines at a task's
 * start, at each quarter and at its end. Each row's speed and time left come from that row's own
 * clock. Live redraws are limited to one per 200 ms, except when a task ends. Message prints above
 * the block by erasing it and drawing it again, and Finish leaves the block so that later output
 * follows it.
 */
#include "cli/ProgressPrinter.h"

#include "jobs/ConversionRun.h"

namespace {

constexpr int kRedrawMs = 200;

// Rounds to whole seconds before splitting: 3725.4 s becomes 3725, shown as "01:02:05".
QString TimeLeftText(double seconds) {
    const long long s = static_cast<long long>(seconds + 0.5);
    return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
}

}  // namespace

TProgressPrinter::TProgressPrinter(std::FILE* out, bool live) : out_(out), live_(live) {}

// states must hold at least as many entries as captions; in plain mode each row is printed here
// once, as its starting line.
void TProgressPrinter::SetRows(const std::vector<QString>& captions, const std::vector<QString>& states) {
    rows_.clear();
    rows_.resize(captions.size());
    for (size_t i = 0; i < captions.size(); ++i) {
        rows_[i].Caption = captions[i];
        rows_[i].State = states[i];
        rows_[i].Index = static_cast<int>(i);
        if (!live_) Plain(rows_[i]);
    }
    Redraw();
}

void TProgressPrinter::Progress(int row, const TProgressInfo& info) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    TRowView& r = rows_[row];
    // The clock starts at a row's first progress report, so speed is measured from then, not from
    // SetRows.
    if (!r.Clock.isValid()) r.Clock.start();
    const double elapsed = r.Clock.elapsed() / 1000.0;
    const double done = info.CurrentDuration / 1e6;
    // Worked numbers: 30 s converted after 10 s gives "3.00x"; with 90 s in total, the 60 s left
    // take 20 s, shown as "ETA 00:00:20".
    if (elapsed > 0.2 && done > 0) {
        const double speed = done / elapsed;
        r.Detail = QString::asprintf("%.2fx", speed);
        if (info.TotalDuration > 0)
            r.Detail += "  ETA " + TimeLeftText(std::max(0.0, (info.TotalDuration / 1e6 - done) / speed));
    }
    if (live_) {
        if (!lastDraw_.isValid() || lastDraw_.elapsed() >= kRedrawMs) Redraw();
    } else if (info.TotalDuration > 0) {
        // Plain mode prints each quarter once: 45 of 100 gives quarter 1; quarter 4, the end, is
        // left to State.
        const int quarter = static_cast<int>(info.CurrentDuration * 4 / info.TotalDuration);
        if (quarter > r.LastQuarter && quarter < 4) {
            r.LastQuarter = quarter;
            Plain(r);
        }
    }
}

void TProgressPrinter::State(int row, const QString& state) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    TRowView& r = rows_[row];
    // A finished or failed row is drawn at once, whatever the time since the last draw.
    const bool ended = state == kStateFinished || state == kStateFailed;
    r.State = state;
    if (live_) {
        if (ended || !lastDraw_.isValid() || lastDraw_.elapsed() >= kRedrawMs) Redraw();
    } else if (ended) {
        Plain(r);
    }
}

void TProgressPrinter::Caption(int row, const QString& caption) {
    if (row >= 0 && row < static_cast<int>(rows_.size())) rows_[row].Caption = caption;
}

// Stored by row number even when that row does not exist yet, so a reason can arrive before
// SetRows.
void TProgressPrinter::Reason(int row, const QString& reason) { reasons_[row] = reason; }

QString TProgressPrinter::StateText(int row) const {
    const TRowView& r = rows_[row];
    if (r.State == kStateFinished) return QStringLiteral("Finished");
    if (r.State == kStateFailed) {
        const auto reason = reasons_.find(row);
        return reason == reasons_.end() ? r.State : r.State + " (" + reason->second + ")";
    }
    return r.State;
}

void TProgressPrinter::Message(const QString& text) {
    if (live_) {
        // Above the live block: clear it, print, draw it again below.
        if (drawnLines_ > 0) std::fprintf(out_, "\x1b[%dA\x1b[J", drawnLines_);
        drawnLines_ = 0;
    }
    std::fprintf(out_, "%s\n", qUtf8Printable(text));
    Redraw();
}

void TProgressPrinter::Finish() {
    Redraw();
    // Forgetting the drawn lines keeps the next draw from moving up over this block.
    drawnLines_ = 0;
    std::fflush(out_);
}

void TProgressPrinter::Plain(const TRowView& row) {
    QString state = StateText(row.Index);
    if (row.State.endsWith('%') && row.State != kStateFinished && !row.Detail.isEmpty())
        state += "  " + row.Detail;
    std::fprintf(out_, "%s: %s\n", qUtf8Printable(row.Caption), qUtf8Printable(state));
    std::fflush(out_);
}

void TProgressPrinter::Redraw() {
    if (!live_) return;
    lastDraw_.start();
    if (drawnLines_ > 0) std::fprintf(out_, "\x1b[%dA", drawnLines_);
    for (const TRowView& r : rows_) {
        const QString state = StateText(r.Index);
        QString line =
            QString::asprintf("%-40s %-9s", qUtf8Printable(r.Caption.left(40)), qUtf8Printable(state));
        if (r.State.endsWith('%') && r.State != kStateFinished) line += " " + r.Detail;
        // Clearing each line before writing it removes leftovers of a longer earlier text.
        std::fprintf(out_, "\x1b[2K%s\n", qUtf8Printable(line));
    }
    drawnLines_ = static_cast<int>(rows_.size());
    std::fflush(out_);
}
