// zorbin-task: runs one conversion task (optionally several copies of it) through the encoder
// component, from option lines given on the command line or in files, printing progress and the
// engine log. Used for debugging and by the transcoding benchmark.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>

#include "base/NumberLocale.h"
#include "base/media/MediaLibraries.h"
#include "engine/core/FFLogger.h"
#include "engine/encoder/FFEncoder.h"

namespace {

// Option lines from repeated "-x name=value" arguments and option files, in that order.
std::string OptionLines(const QStringList& lines, const QStringList& files, bool* ok) {
    // Command-line lines come first, then each file's trimmed text, all joined with newlines; an
    // unreadable file sets ok false and returns nothing, and ok is never set back to true, so one
    // flag collects the failures of both calls.
    QString text = lines.join('\n');
    for (const QString& file : files) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read option file %s\n", qPrintable(file));
            *ok = false;
            return {};
        }
        if (!text.isEmpty()) text += '\n';
        text += QString::fromUtf8(f.readAll()).trimmed();
    }
    return text.toStdString();
}

// "out.mp4" -> "out-2.mp4" for the copies of a repeated task.
QString CopyName(const QString& output, int copy, int copies) {
    // A bare name has path ".", so copy 1 of 3 of "out.mp4" becomes "./out-2.mp4";
    // completeBaseName keeps everything up to the last dot, so "a.b.mp4" gives "a.b-2.mp4".
    if (copies <= 1) return output;
    QFileInfo info(output);
    const QString suffix = info.suffix().isEmpty() ? QString() : "." + info.suffix();
    return info.path() + "/" + info.completeBaseName() + QString("-%1").arg(copy + 1) + suffix;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    KeepNumbersInCLocale();
    QCoreApplication::setApplicationName("zorbin-task");
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Runs a conversion task through the Zorbin encoder component.\n"
        "Option lines are name=value pairs of the engine's option vocabulary (e.g. vcodec=mpeg4).");
    parser.addHelpOption();
    QCommandLineOption inputOpt({"i", "input"}, "Input file (repeat for more inputs).", "file");
    QCommandLineOption outputOpt({"o", "output"}, "Output file.", "file");
    QCommandLineOption inLineOpt("ix", "Option line for every input (repeatable).", "name=value");
    QCommandLineOption inFileOpt("ifile", "File of option lines for every input.", "file");
    QCommandLineOption outLineOpt({"x", "option"}, "Option line for the output (repeatable).", "name=value");
    QCommandLineOption outFileOpt({"f", "options-file"}, "File of option lines for the output.", "file");
    QCommandLineOption copiesOpt("copies", "Run this many copies of the task (outputs numbered).", "n", "1");
    QCommandLineOption parallelOpt(
        "parallel", "Tasks at once; 0 runs them one after the other in this thread.", "n", "0");
    QCommandLineOption intervalOpt("interval", "Progress interval in ms.", "ms", "500");
    QCommandLineOption logLevelOpt("loglevel", "Engine log level (quiet ... debug).", "level", "info");
    QCommandLineOption quietOpt({"q", "quiet"}, "No progress lines.");
    parser.addOptions({inputOpt, outputOpt, inLineOpt, inFileOpt, outLineOpt, outFileOpt, copiesOpt,
                       parallelOpt, intervalOpt, logLevelOpt, quietOpt});
    parser.process(app);

    const QStringList inputs = parser.values(inputOpt);
    const QString output = parser.value(outputOpt);
    // Usage errors exit 2; a task that cannot be set up exits 1.
    if (inputs.isEmpty() || output.isEmpty()) {
        std::fprintf(stderr, "zorbin-task: at least one --input and an --output are needed\n");
        return 2;
    }
    bool ok = true;
    const std::string inputLines = OptionLines(parser.values(inLineOpt), parser.values(inFileOpt), &ok);
    // Both calls share ok, so a bad file in either list stops the run before any library is
    // loaded.
    const std::string outputLines = OptionLines(parser.values(outLineOpt), parser.values(outFileOpt), &ok);
    if (!ok) return 2;
    // A copies value that is not a number, or is below 1, runs the task once.
    const int copies = std::max(1, parser.value(copiesOpt).toInt());
    const bool quiet = parser.isSet(quietOpt);

    TFFLogger& logger = TFFLogger::Instance();
    logger.SetTriggerEventInMainThread(false);
    // Any std::exception from setting the level by name ends the run with exit 2.
    try {
        logger.SetLogLevelByName(parser.value(logLevelOpt).toStdString());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zorbin-task: %s\n", e.what());
        return 2;
    }
    // Each log line goes to stderr prefixed by the id of the thread that logged it.
    logger.SetOnLog([](const void*, TThreadID thread, TLogLevel, const std::string& message) {
        std::fprintf(stderr, "[%u] %s\n", thread, message.c_str());
    });

    QString error;
    if (!LoadMediaLibraries(QCoreApplication::applicationDirPath() + "/LibAV", &error)) {
        std::fprintf(stderr, "zorbin-task: %s\n", qPrintable(error));
        return 2;
    }
    TFFEncoder encoder;
    encoder.SetProgressInterval(parser.value(intervalOpt).toInt());
    // Each copy builds one task: the first input creates it with AddTask, whose index must be
    // non-negative, and every further input joins that task; all inputs get the same input option
    // lines.
    for (int copy = 0; copy < copies; ++copy) {
        int task = -1;
        for (const QString& input : inputs) {
            TInputOptions options;
            options.ExtOptions = inputLines;
            const bool added = task < 0 ? (task = encoder.AddTask(input.toStdString(), &options)) >= 0
                                        : encoder.AddInputFile(task, input.toStdString(), &options);
            if (!added) {
                std::fprintf(stderr, "zorbin-task: %s: %s\n", qPrintable(input), encoder.LastError().c_str());
                return 1;
            }
        }
        TOutputOptions options;
        options.ExtOptions = outputLines;
        // Copies differ only in the output name that CopyName numbers.
        const QString name = CopyName(output, copy, copies);
        if (!encoder.SetOutputFile(task, name.toStdString(), &options)) {
            std::fprintf(stderr, "zorbin-task: %s: %s\n", qPrintable(name), encoder.LastError().c_str());
            return 1;
        }
    }

    // Skipped with --quiet; percent is -1 when the total duration is not positive, durations are
    // in microseconds (3510000000 prints as 3510.00s) and the size is shown in whole kB.
    if (!quiet)
        encoder.SetOnProgress([](TFFBaseComponent*, PProgressInfo p) {
            const double percent =
                p->TotalDuration > 0 ? p->CurrentDuration * 100.0 / p->TotalDuration : -1.0;
            std::fprintf(
                stderr,
                "task %d: file=%d frame=%d fps=%d q=%.1f size=%lldkB time=%.2fs bitrate=%.1fkbit/s %.0f%%\n",
                p->TaskIndex, p->FileIndex, p->FrameNumber, p->FPS, p->Quality,
                static_cast<long long>(p->CurrentSize / 1024), p->CurrentDuration / 1e6, p->BitRate, percent);
        });
    int failed = 0;
    encoder.SetOnTerminate([&](TFFBaseComponent*, const TTerminateInfo& info) {
        // Events with a negative task index describe no task and are ignored; a task that did not
        // finish, failed or stopped, counts against the exit code.
        if (info.TaskIndex < 0) return;
        if (!info.Finished) ++failed;
        std::fprintf(stderr, "task %d: %s%s%s\n", info.TaskIndex,
                     info.Finished ? "finished" : (info.Exception ? "failed" : "stopped"),
                     info.ExceptionMsg.empty() ? "" : ": ", info.ExceptionMsg.c_str());
    });

    QElapsedTimer timer;
    timer.start();
    encoder.StartTask(parser.value(parallelOpt).toInt());
    // When tasks are still running after StartTask returns, a local loop keeps this thread
    // delivering their events, checking AllDone every 10 ms and quitting once it holds.
    if (!encoder.AllDone()) {
        // Parallel runs hand their events to this thread; keep its loop going until the end.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (encoder.AllDone()) loop.quit();
        });
        poll.start(10);
        loop.exec();
    }
    if (!quiet) std::fprintf(stderr, "elapsed %.3f s\n", timer.elapsed() / 1000.0);
    // Exit 0 only when every task reported itself finished.
    return failed == 0 ? 0 : 1;
}
