// Wall time of joining two inputs and of picture hooks, next to the ffmpeg program on the same
// settings (concat demuxer for the join). Inputs are made with ffmpeg in a temporary folder.
//
//   bench_joinhooks [seconds per input]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "engine/encoder/FFEncoder.h"

namespace {

// Runs the ffmpeg program with errors-only logging and forced overwrite, and waits with no time
// limit. It returns true only when the process finished and exited with code 0, so a program that
// cannot be started also counts as a failure.
bool Ffmpeg(const QStringList& args) {
    QProcess p;
    p.start("ffmpeg", QStringList{"-v", "error", "-y"} + args);
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

// Gives the wall seconds of one ffmpeg run. A failed run is reported on stderr, but its time is
// still returned and printed.
double TimeFfmpeg(const QStringList& args) {
    QElapsedTimer t;
    t.start();
    if (!Ffmpeg(args)) std::fprintf(stderr, "ffmpeg failed\n");
    return t.elapsed() / 1000.0;
}

// None leaves the hook off in the options. Untouched clears Update on each picture and returns
// without painting. Drawing paints a white 100x40 rectangle at (10,10) on each picture.
enum class THook { None, Untouched, Drawing };

// Builds one task from inputs[0] plus the other inputs, sets its output and times StartTask(0). It
// returns -1 when SetOutputFile fails. finished is read right after StartTask returns, so a run
// only counts as complete if the terminate callback for task 0 has already fired by then.
double TimeEngine(const QStringList& inputs, const QString& out, bool join, THook hook) {
    TFFEncoder encoder;
    bool finished = false;
    encoder.SetOnTerminate([&](TFFBaseComponent*, const TTerminateInfo& i) {
        if (i.TaskIndex == 0) finished = i.Finished;
    });
    // The callback is installed in every mode. For None only options.VideoOutputHook stays false.
    encoder.SetOnVideoOutputHook([&](TFFBaseComponent*, PHookInfo info) {
        if (hook == THook::Untouched) {
            info->Update = false;
            return;
        }
        QPainter painter(info->Bitmap);
        painter.fillRect(10, 10, 100, 40, Qt::white);
    });
    // inputs must hold at least one file; an empty list would index out of range here.
    const int task = encoder.AddTask(inputs[0].toStdString());
    for (int i = 1; i < inputs.size(); ++i) encoder.AddInputFile(task, inputs[i].toStdString());
    TOutputOptions options;
    options.Join = join;
    options.VideoOutputHook = hook != THook::None;
    // These are the same codecs and bit rate as the ffmpeg arguments in main (mpeg4 at 2 Mbit/s
    // with aac), so the two times compare like with like.
    options.ExtOptions = "vcodec=mpeg4\nb=2000000\nacodec=aac";
    if (!encoder.SetOutputFile(task, out.toStdString(), &options)) {
        std::fprintf(stderr, "%s\n", encoder.LastError().c_str());
        return -1;
    }
    QElapsedTimer t;
    t.start();
    encoder.StartTask(0);
    if (!finished) std::fprintf(stderr, "engine run failed\n");
    return t.elapsed() / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The seconds text is pasted unchecked into both lavfi duration options.
    const QString seconds = argc > 1 ? argv[1] : "10";
    QTemporaryDir dir;
    const QString a = dir.filePath("a.mp4"), b = dir.filePath("b.mp4"), list = dir.filePath("list.txt");
    for (const QString& f : {a, b})
        if (!Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=640x480:rate=25:duration=" + seconds, "-f", "lavfi",
                     "-i", "sine=sample_rate=44100:duration=" + seconds, "-ac", "2", "-c:v", "mpeg4", "-b:v",
                     "2M", "-c:a", "aac", "-shortest", f}))
            return 1;
    QFile file(list);
    file.open(QIODevice::WriteOnly);
    // Paths are single-quoted for the concat demuxer. They are absolute, which is why the ffmpeg
    // join passes -safe 0.
    file.write(("file '" + a + "'\nfile '" + b + "'\n").toUtf8());
    file.close();
    const QString out = dir.filePath("out.mp4");
    const QStringList codecs{"-c:v", "mpeg4", "-b:v", "2M", "-c:a", "aac"};

    std::printf("two inputs of %s s, 640x480 25 fps, mpeg4 2 Mbit/s + aac, wall seconds\n",
                qPrintable(seconds));
    // C++ leaves the order of argument evaluation unspecified, so either run may go first. Both
    // write the same out file, which each run overwrites.
    std::printf(
        "join:          engine %.2f   ffmpeg concat %.2f\n", TimeEngine({a, b}, out, true, THook::None),
        TimeFfmpeg(QStringList{"-f", "concat", "-safe", "0", "-i", list} + codecs + QStringList{out}));
    // The ffmpeg single-input run is taken before the printf, so on this row it always runs before
    // the engine.
    const double single = TimeFfmpeg(QStringList{"-i", a} + codecs + QStringList{out});
    std::printf("one input:     engine %.2f   ffmpeg %.2f\n", TimeEngine({a}, out, false, THook::None),
                single);
    std::printf("output hook, Update off: engine %.2f\n", TimeEngine({a}, out, false, THook::Untouched));
    std::printf("output hook, drawing:    engine %.2f\n", TimeEngine({a}, out, false, THook::Drawing));
    return 0;
}
