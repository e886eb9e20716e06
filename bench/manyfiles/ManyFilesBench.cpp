// Memory of a big queue: N one-second clips added to the file list as the main window adds them
// (thumbnails included), then converted in one run, several times. Prints the resident memory
// with the list empty, with the files queued (the idle figure), the peak of each batch and what
// stays after it, from /proc/self/status.
//
//   bench_manyfiles [--count N] [--batches B] [--cache DIR] [--no-thumbnails] [--jobs N]
//   (MANYFILES_DEFAULT_HEAP=1 keeps the C library's default heap behaviour, for comparison)
//
// The clips are made once with the ffmpeg program into the cache folder (default
// build/bench-cache/manyfiles) and reused; the outputs go to a temporary folder.

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "base/HeapRetention.h"
#include "base/ProgramGlobals.h"
#include "base/ProgramSettings.h"
#include "base/media/MediaLibraries.h"
#include "common/AppPaths.h"
#include "engine/encoder/FFEncoder.h"
#include "jobs/ConversionRun.h"
#include "jobs/RunList.h"
#include "jobs/filelist/EntryProbe.h"
#include "jobs/filelist/FileListModel.h"
#include "playback/decoder/FFDecoder.h"
#include "profiles/ProfileState.h"

namespace {

// A /proc/self/status figure in MB.
double StatusMb(const char* key) {
    QFile file("/proc/self/status");
    if (!file.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

// Starts the peak (VmHWM) afresh from the present resident size.
void ResetPeak() {
    QFile file("/proc/self/clear_refs");
    if (file.open(QIODevice::WriteOnly)) file.write("5");
}

QStringList MakeClips(const QString& cache, int count) {
    QDir().mkpath(cache);
    const QString first = cache + "/clip-0000.mkv";
    if (!QFile::exists(first)) {
        const int code = QProcess::execute(
            "ffmpeg",
            {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1", "-f",
             "lavfi", "-i", "sine=duration=1", "-c:v", "mpeg4", "-c:a", "mp2", "-shortest", first});
        if (code != 0) return {};
    }
    QStringList clips{first};
    for (int i = 1; i < count; ++i) {
        const QString clip = cache + QStringLiteral("/clip-%1.mkv").arg(i, 4, 10, QLatin1Char('0'));
        // Links: the same bytes under 2,000 names cost no disk space.
        if (!QFile::exists(clip) &&
            ::link(QFile::encodeName(first).constData(), QFile::encodeName(clip).constData()) != 0)
            return {};
        clips << clip;
    }
    return clips;
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("MANYFILES_DEFAULT_HEAP")) LimitHeapRetention();  // as the programs do
    QGuiApplication app(argc, argv);  // the list's thumbnails are QImages, as in the window
    const QStringList args = app.arguments();
    auto value = [&](const QString& name, const QString& def) {
        const int at = args.indexOf(name);
        return at > 0 && at + 1 < args.size() ? args[at + 1] : def;
    };
    const int count = value("--count", "2000").toInt();
    const int batches = value("--batches", "3").toInt();
    const int jobs = value("--jobs", "0").toInt();
    const bool thumbnails = !args.contains("--no-thumbnails");
    const QString programDir = QCoreApplication::applicationDirPath() + "/../bin/";
    const QString cache =
        value("--cache", QCoreApplication::applicationDirPath() + "/../bench-cache/manyfiles");

    QTemporaryDir home;
    AppPaths& paths = AppPaths::Instance();
    paths.SetExeDir(home.path() + "/");
    paths.SetDocumentsDir(QString());
    TProgramGlobals globals(paths);
    ProgramSettings->SetOverWrite(true);
    ProgramSettings->SetThreadCount(jobs);

    QString error;
    if (!LoadMediaLibraries(programDir + "LibAV", &error)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
        return 1;
    }
    const QStringList clips = MakeClips(cache, count);
    if (clips.size() != count) {
        std::fprintf(stderr, "cannot make the clips in %s\n", qUtf8Printable(cache));
        return 1;
    }
    TProfileFiles files;
    files.Catalogue = programDir + "Format.dat";
    files.Groups = programDir + "Group.dat";
    files.UserFormats = home.path() + "/UserFormat.dat";
    files.Defaults = home.path() + "/FormatDefault.ini";
    TProfileState profiles(files, false);
    QStringList errors;
    profiles.LoadProfiles(&errors);
    profiles.FindFormat(1002, profiles.CurrentFormat);
    profiles.FormatToOptions(1002, profiles.CurrentOptions);

    const double empty = StatusMb("VmRSS:");
    TFileListModel list(profiles);
    list.SetOutputPath(home.path() + "/out/");
    QDir().mkpath(home.path() + "/out");
    TFFDecoder probe;
    QElapsedTimer clock;
    clock.start();
    for (const QString& clip : clips) {
        if (!AddFileEntry(list, probe, clip, nullptr, &error, QImage(),
                          thumbnails ? TThumbnail::Make : TThumbnail::Skip)
                 .isValid()) {
            std::fprintf(stderr, "%s: %s\n", qUtf8Printable(clip), qUtf8Printable(error));
            return 1;
        }
    }
    const double queued = StatusMb("VmRSS:");
    std::printf(
        "files %d, thumbnails %s: empty list %.1f MB; queued %.1f MB (added in %.1f s, peak %.1f MB)\n",
        list.rowCount(), thumbnails ? "yes" : "no", empty, queued, clock.elapsed() / 1000.0,
        StatusMb("VmHWM:"));
    std::fflush(stdout);

    for (int batch = 1; batch <= batches; ++batch) {
        ResetPeak();
        clock.restart();
        int failed = 0, completed = 0;
        {
            TFFEncoder encoder;
            TBuilderSettings settings = TBuilderSettings::FromProgram();
            TConversionRun run(encoder, settings, jobs);
            TRunList nodes = RunListFrom(list);
            run.Start(nodes);
            while (!run.BatchFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            failed = run.FailedCount();
            completed = run.CompletedCount();
        }
        QCoreApplication::processEvents();
        const double after = StatusMb("VmRSS:");
        const double peak = StatusMb("VmHWM:");
        ReturnFreedMemory();  // as the window does once the progress window is gone
        std::printf(
            "batch %d: %d done, %d failed in %.1f s; peak %.1f MB, after %.1f MB (freed memory returned: "
            "%.1f MB)\n",
            batch, completed, failed, clock.elapsed() / 1000.0, peak, after, StatusMb("VmRSS:"));
        std::fflush(stdout);
    }
    return 0;
}
