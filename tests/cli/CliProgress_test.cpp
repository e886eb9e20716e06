/*
 * Drives the progress printer into a temporary file and reads back everything it wrote. In plain
 * mode each row change becomes its own line with no escape codes. In live mode the block of rows
 * is redrawn in place with cursor-up and line-clear sequences.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <cstdio>

#include "cli/ProgressPrinter.h"
#include "jobs/ConversionRun.h"

namespace {

// Everything the printer wrote.
QString Written(std::FILE* f) {
    // Flushing first pushes buffered output into the file, and rewinding reads it from the start;
    // the caller still closes the file.
    std::fflush(f);
    std::rewind(f);
    QByteArray bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, static_cast<qsizetype>(n));
    return QString::fromUtf8(bytes);
}

// Only the two durations are set, both in the same unit; every other field keeps its default.
TProgressInfo Report(int64_t current, int64_t total) {
    TProgressInfo info;
    info.CurrentDuration = current;
    info.TotalDuration = total;
    return info;
}

TEST(CliProgress, Plain_OneLinePerQuarterAndEnd) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    TProgressPrinter printer(f, false);
    printer.SetRows({"a.mp4", "b.mp4"}, {kStateReady, kStateFailed});
    for (int64_t t = 0; t <= 1000; t += 100) printer.Progress(0, Report(t, 1000));
    printer.State(0, "50%");
    printer.State(0, kStateFinished);
    printer.Finish();
    const QString text = Written(f);
    std::fclose(f);
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    // Eleven progress reports, two state changes and Finish give seven lines: the two initial
    // rows, then the lines for row 0.
    ASSERT_EQ(lines.size(), 7) << lines.join('|').toStdString();
    EXPECT_EQ(lines[0], "a.mp4: Ready");
    EXPECT_EQ(lines[1], "b.mp4: Failed");
    EXPECT_TRUE(lines[2].startsWith("a.mp4: "));
    EXPECT_FALSE(text.contains('\x1b'));
    EXPECT_EQ(lines.last(), "a.mp4: Finished");
}

TEST(CliProgress, Live_RedrawsTheBlockInPlace) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    TProgressPrinter printer(f, true);
    printer.SetRows({"a.mp4", "b.mp4"}, {kStateReady, kStateReady});
    printer.Progress(1, Report(0, 1000));
    QThread::msleep(300);
    printer.State(1, "40%");
    printer.Progress(1, Report(400, 1000));
    printer.State(1, kStateFinished);
    printer.Message("done");
    printer.Finish();
    const QString text = Written(f);
    std::fclose(f);
    // Each redraw moves up over the two rows and clears each line before writing it.
    EXPECT_TRUE(text.contains("\x1b[2A")) << text.toStdString();
    EXPECT_TRUE(text.contains("\x1b[2K")) << text.toStdString();
    EXPECT_TRUE(text.contains("Finished"));
    EXPECT_TRUE(text.contains("done\n"));
}

}  // namespace
