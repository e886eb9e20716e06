// Adding many short files: the add command ("Loading Progress" with its probe workers, entries
// added to a list on the window thread) against probing the same files in a bare loop with one
// decoder. Prints the wall time of both, the longest the window thread went without handling
// its events during the add, and what saving the resulting list costs.
//
//   bench_intake [bare|add|both] [count] [work folder]   (default: both 1000 <temp>/zorbin-bench-intake)
//
// The media (one 1 s clip with sound, copied count times) is made with the ffmpeg program once
// and kept in the work folder for later runs.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <cstdio>

#include "base/HalvLog.h"
#include "engine/core/FFLoader.h"
#include "intake/AddFileFrm.h"
#include "intake/SavedFileList.h"
#include "jobs/filelist/EntryProbe.h"
#include "jobs/filelist/FileListModel.h"
#include "playback/decoder/FFDecoder.h"
#include "profiles/ApplyOptions.h"
#include "profiles/ProfileState.h"

namespace {

QStringList MakeFiles(const QString& folder, int count) {
    QDir().mkpath(folder);
    const QString original = folder + "/original.mp4";
    if (QFileInfo(original).size() == 0) {
        QProcess ffmpeg;
        ffmpeg.start(
            "ffmpeg",
            {"-hide_banner", "-loglevel", "error",     "-y",
             "-f",           "lavfi",     "-i",        "testsrc=size=320x240:rate=25:duration=1",
             "-f",           "lavfi",     "-i",        "sine=frequency=440:sample_rate=44100:duration=1",
             "-c:v",         "libx264",   "-preset",   "ultrafast",
             "-c:a",         "aac",       "-shortest", original});
        if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
            std::fprintf(stderr, "ffmpeg failed for %s\n", qPrintable(original));
            return {};
        }
    }
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString copy = QStringLiteral("%1/clip%2.mp4").arg(folder).arg(i, 5, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(copy) && !QFile::copy(original, copy)) return {};
        files << copy;
    }
    return files;
}

double Bare(const QStringList& files) {
    QElapsedTimer clock;
    clock.start();
    TFFDecoder decoder;
    int accepted = 0;
    for (const QString& file : files) {
        TFileOption entry;
        QString description;
        accepted += ProbeEntry(decoder, file, entry, &description);
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf("bare probe loop: %d files (%d accepted) in %.3f s\n", int(files.size()), accepted, seconds);
    return seconds;
}

// The longest the window thread waits for the processor while it has nothing to do: the floor
// under the stall figure on a busy machine.
qint64 IdleGap(int ms) {
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    sinceTick.start();
    ticker.start();
    loop.exec();
    return longest;
}

double Add(const QStringList& files, const QString& folder) {
    TProfileState profiles;
    TFileListModel list(profiles);
    TFileOption current;
    current.Reset(false);
    current.FormatID = 1001;
    current.FileExt = ".mp4";
    current.FormatName = "MP4";
    current.Resolution = kKeepOriginal;
    list.SetOutputPath("/out/");
    list.SetApplyOptions([&](TFileOption& e) { ApplyOptions(current, e); });

    // The longest gap between two ticks of a 5 ms timer is the longest the window thread was busy.
    QElapsedTimer sinceTick, sinceStart;
    qint64 longestStall = 0, stallAt = 0;
    int longGaps = 0;  // gaps over 50 ms
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.restart();
        longGaps += gap > 50;
        if (gap > longestStall) {
            longestStall = gap;
            stallAt = sinceStart.elapsed();
        }
    });

    // The program keeps its list saved while files are added.
    QDir(folder + "/settings").removeRecursively();
    TSavedFileList saved(list, folder + "/settings");
    QElapsedTimer clock;
    clock.start();
    TAddFileFrm frm(list, files, false);
    sinceTick.start();
    sinceStart.start();
    ticker.start();
    frm.exec();
    ticker.stop();
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf(
        "add command:     %d files (%d added) in %.3f s, longest window-thread stall %lld ms (at %lld ms), "
        "%d stalls over 50 ms\n",
        int(files.size()), frm.AddedCount(), seconds, static_cast<long long>(longestStall),
        static_cast<long long>(stallAt), longGaps);

    // At close the program writes a waiting save on the window thread.
    list.SetChecked(list.index(0, 0), false);
    QElapsedTimer saveClock;
    saveClock.start();
    saved.Flush();
    std::printf("saving the list of %d entries at close: %lld ms (%lld KiB)\n", list.rowCount(),
                static_cast<long long>(saveClock.elapsed()),
                static_cast<long long>(QFileInfo(saved.Path()).size() / 1024));
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? argv[1] : "both";
    const int count = argc > 2 ? std::atoi(argv[2]) : 1000;
    const QString folder = argc > 3 ? argv[3] : QDir::tempPath() + "/zorbin-bench-intake";
    if (!TFFLoader::Instance().LoadLibraries(AllLibraries)) {
        std::fprintf(stderr, "%s\n", TFFLoader::Instance().LastLoadError().c_str());
        return 1;
    }
    const QStringList files = MakeFiles(folder, count);
    if (files.isEmpty()) return 1;
    // The program writes one log line per added file; so does the bench, into its work folder.
    QFile::remove(folder + "/bench-log.txt");
    THalvLog log(folder + "/bench-log.txt");
    ProgramLog = &log;

    double bare = 0, add = 0;
    if (mode == "bare" || mode == "both") bare = Bare(files);
    if (mode == "add" || mode == "both") {
        std::printf("idle window thread: longest gap of a 5 ms timer over 2 s %lld ms\n",
                    static_cast<long long>(IdleGap(2000)));
        add = Add(files, folder);
    }
    if (mode == "both") std::printf("add / bare: %.2f\n", add / bare);
    ProgramLog = nullptr;
    return 0;
}
