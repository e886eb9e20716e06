// Player measurements: CPU use, A/V sync and time to the first picture while playing a file
// into the video widget, and repeated open/stop cycles.
//   bench_player play FILE SECONDS [WxH]
//   bench_player cycles FILE COUNT
#include <malloc.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "playback/player/CustomPlayer.h"
#include "playback/widget/VideoWidget.h"

namespace {

// Returns the user plus system CPU time of the whole process, all threads included, in seconds.
// The two microsecond fields are added before dividing by 1e6.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// "Threads:" is 8 characters long, so mid(8) leaves just the count. Returns -1 when the status
// file cannot be read or has no such line.
int ThreadCount() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:")) return line.mid(8).trimmed().toInt();
    return -1;
}

// Heap bytes in use according to glibc's mallinfo2: uordblks, the allocated space in the arenas,
// plus hblkhd, the space in mmapped blocks.
int64_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks + info.hblkhd);
}

// Keeps events flowing for ms milliseconds. Each round allows at most 1 ms of event processing and
// then sleeps 1 ms, so work delivered through the event loop keeps running while this waits.
void Pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::msleep(1);
    }
}

// Opens the file, waits up to 10 s for the first picture, lets one more second pass and then
// samples for the given seconds.
int Play(TFFPlayer& player, TVideoWidget& widget, const QString& file, double seconds) {
    QElapsedTimer clock;
    int pictures = 0;
    clock.start();
    if (!player.Open(file.toStdString(), &widget, false)) {
        std::fprintf(stderr, "%s\n", player.LastError().c_str());
        return 1;
    }
    const double openMs = clock.nsecsElapsed() / 1e6;
    // If no picture is presented within 10 s the wait ends anyway, and firstPictureMs then shows
    // about 10000.
    while (widget.PresentCount() == 0 && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    const double firstPictureMs = clock.nsecsElapsed() / 1e6;
    // Skip the start-up second, then measure.
    Pump(1000);
    const double cpuStart = CpuSeconds();
    const int presentsStart = widget.PresentCount();
    QElapsedTimer wall;
    wall.start();
    std::vector<double> differences;
    double last = NAN;
    while (wall.elapsed() < seconds * 1000) {
        Pump(10);
        const double diff = player.AVDifference();
        // A value is only recorded when it differs from the previous sample, so one shown picture
        // seen across several 10 ms samples counts once. last starts as NAN, so the first real
        // value is always kept. The factor 1000 gives the milliseconds that get printed.
        if (!std::isnan(diff) && diff != last) differences.push_back(diff * 1000);
        last = diff;
    }
    const double cpu = CpuSeconds() - cpuStart;
    const double elapsed = wall.elapsed() / 1000.0;
    pictures = widget.PresentCount() - presentsStart;
    player.Stop(true);
    std::printf("open returned: %.1f ms\nfirst picture shown: %.1f ms after Open\n", openMs, firstPictureMs);
    std::printf("CPU: %.1f %% of one core over %.1f s (%.1f pictures/s shown)\n", 100 * cpu / elapsed,
                elapsed, pictures / elapsed);
    if (!differences.empty()) {
        std::vector<double> absolute(differences.size());
        std::transform(differences.begin(), differences.end(), absolute.begin(),
                       [](double d) { return std::fabs(d); });
        // The mean uses the signed values, so it shows which way the offset leans, while the
        // median and percentile use the sorted magnitudes. For example, with 200 samples the
        // median is index 100 and the 95th percentile is index 190.
        std::sort(absolute.begin(), absolute.end());
        double mean = 0;
        for (double d : differences) mean += d;
        mean /= differences.size();
        const size_t within =
            std::count_if(absolute.begin(), absolute.end(), [](double d) { return d <= 40; });
        std::printf(
            "A/V (audio clock - shown picture pts) over %zu pictures: mean %+.1f ms, median |d| %.1f ms, "
            "95th percentile |d| %.1f ms, max |d| %.1f ms, within 40 ms: %.1f %%\n",
            differences.size(), mean, absolute[absolute.size() / 2], absolute[absolute.size() * 95 / 100],
            absolute.back(), 100.0 * within / absolute.size());
    }
    return 0;
}

// Each cycle opens the file, alternating the third Open argument (true for even i, false for odd),
// waits until one more picture is presented and then stops. That wait has no time limit.
int Cycles(TFFPlayer& player, TVideoWidget& widget, const QString& file, int count) {
    auto cycle = [&](int i) {
        const int presents = widget.PresentCount();
        if (!player.Open(file.toStdString(), &widget, i % 2 == 0)) {
            std::fprintf(stderr, "%s\n", player.LastError().c_str());
            return false;
        }
        while (widget.PresentCount() == presents) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QThread::usleep(500);
        }
        player.Stop(true);
        return true;
    };
    // Five warm-up cycles run before the baseline is taken, so threads and heap that are created
    // once and kept do not show up as growth.
    for (int i = 0; i < 5; ++i)
        if (!cycle(i)) return 1;
    const int threads = ThreadCount();
    const int64_t heap = HeapInUse();
    int lateThreads = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        if (!cycle(i)) return 1;
        // Counts the cycles after which the thread count differs from the baseline.
        if (ThreadCount() != threads) ++lateThreads;
    }
    std::printf(
        "%d open/stop cycles: %.1f ms each, threads before %d after %d, cycles ending with an extra thread "
        "%d, "
        "heap in use grew by %lld bytes\n",
        count, timer.elapsed() / double(count), threads, ThreadCount(), lateThreads,
        (long long)(HeapInUse() - heap));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: bench_player play FILE SECONDS [WxH] | cycles FILE COUNT\n");
        return 2;
    }
    TVideoWidget widget;
    // The optional fourth argument is WxH, with 960x540 as the default. Parts that are missing or
    // not numbers give 0.
    const QStringList size = args.value(4, "960x540").split('x');
    widget.resize(size.value(0).toInt(), size.value(1).toInt());
    widget.show();
    TFFPlayer player;
    if (!player.LoadAVLib((QCoreApplication::applicationDirPath() + "/LibAV").toStdString())) {
        std::fprintf(stderr, "%s\n", player.LastError().c_str());
        return 1;
    }
    if (args[1] == "play") return Play(player, widget, args[2], args[3].toDouble());
    if (args[1] == "cycles") return Cycles(player, widget, args[2], args[3].toInt());
    return 2;
}
