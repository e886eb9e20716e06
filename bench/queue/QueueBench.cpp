// What a queued task costs before it runs: sets up N conversion tasks (AddTask + SetOutputFile)
// without starting them, then prints the process's open descriptors. Time and peak memory are
// measured from outside (run it for two values of N and compare).
//
//   bench_queue N [work folder]
//
// Makes its clip with the ffmpeg program (kept in the work folder for later runs).

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/encoder/FFEncoder.h"

namespace {

int OpenDescriptors() {
    return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_queue N [work folder]\n");
        return 2;
    }
    const int tasks = std::atoi(argv[1]);
    const QString work =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath() + "/zorbin-bench-queue";
    QDir().mkpath(work + "/out");
    const QString clip = work + "/clip.mp4";
    if (!QFileInfo::exists(clip)) {
        const int code = QProcess::execute(
            "ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25:duration=10",
                       "-f", "lavfi", "-i", "sine=duration=10", "-c:v", "libx264", "-c:a", "aac", clip});
        if (code != 0) return 1;
    }
    const int before = OpenDescriptors();
    TFFEncoder encoder;
    for (int i = 0; i < tasks; ++i) {
        const int index = encoder.AddTask(clip.toStdString());
        const std::string out = (work + QString("/out/%1.mp4").arg(i)).toStdString();
        if (index < 0 || !encoder.SetOutputFile(index, out)) {
            std::fprintf(stderr, "task %d: %s\n", i, encoder.LastError().c_str());
            return 1;
        }
    }
    std::printf("tasks %d, descriptors opened by the queue %d\n", tasks, OpenDescriptors() - before);
    return 0;
}
