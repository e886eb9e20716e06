// How long the window thread is kept from its events while slow work runs: the clip window's OK
// with 20 segments (their pictures), the progress window starting 200 files (their opening), and
// Properties on a 2 GB file. For each: the longest gap between two ticks of a 5 ms timer while
// the work runs (the window thread's longest busy stretch), the time until the work was done, and
// what the same work costs when it is done on the calling thread (as it once was).
//
//   bench_responsive [clip|start|properties|all] [work folder]   (default: all
//   <temp>/zorbin-bench-responsive)
//
// The media is made with the ffmpeg program once and kept in the work folder for later runs.

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "app/PreviewPictures.h"
#include "common/AppPaths.h"
#include "dialogs/ShutdownRequest.h"
#include "dialogs/progress/ConverterFrm.h"
#include "editing/clip/ClipFrm.h"
#include "editing/clip/ClipThumbnails.h"
#include "engine/core/FFLoader.h"
#include "intake/Propertiesfrm.h"
#include "jobs/ConversionRun.h"
#include "jobs/filelist/FileListModel.h"
#include "playback/decoder/FFDecoder.h"
#include "playback/player/CustomPlayer.h"
#include "profiles/ApplyOptions.h"
#include "profiles/ProfileState.h"
#include "widgets/DesktopServices.h"
#include "widgets/PlayerFrm.h"

namespace {

// Microseconds per second, the unit used for Duration and ClipStart.
constexpr int64_t kSecond = 1000000;
constexpr int kSegments = 20;
constexpr int kFiles = 200;
// Decimal gigabytes: 2,000,000,000 bytes.
constexpr qint64 kBigFileBytes = 2LL * 1000 * 1000 * 1000;

// Waits at most 1,800,000 ms (30 minutes) for ffmpeg to finish.
bool Ffmpeg(const QStringList& args) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    return ffmpeg.waitForFinished(1800000) && ffmpeg.exitCode() == 0;
}

// A 60 s clip with sound (the clip window's file, the batch's file).
QString Clip(const QString& folder) {
    const QString clip = folder + "/clip60.mp4";
    // The file is reused only when it exists and is not empty. A missing or empty file is made
    // again.
    if (QFileInfo(clip).size() > 0) return clip;
    if (!Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=60", "-f", "lavfi", "-i",
                 "sine=frequency=440:sample_rate=44100:duration=60", "-c:v", "libx264", "-preset",
                 "ultrafast", "-g", "250", "-c:a", "aac", "-shortest", clip}))
        return {};
    return clip;
}

// About 2 GB of MPEG transport stream: one high-rate part made once, then repeated (a stream
// of parts plays on).
QString BigFile(const QString& folder) {
    const QString big = folder + "/big.ts";
    // Once big.ts reaches kBigFileBytes it is reused. Otherwise it is rewritten from whole copies
    // of part.ts, so its size ends at the first multiple of the part size at or above 2e9.
    if (QFileInfo(big).size() >= kBigFileBytes) return big;
    const QString part = folder + "/part.ts";
    if (QFileInfo(part).size() == 0 &&
        !Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25:duration=40", "-f", "lavfi", "-i",
                 "sine=frequency=440:sample_rate=48000:duration=40", "-c:v", "mpeg2video", "-q:v", "1", "-g",
                 "12", "-c:a", "mp2", "-shortest", part}))
        return {};
    QFile in(part), out(big);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return {};
    // The whole part is read into memory once and then written repeatedly.
    const QByteArray bytes = in.readAll();
    while (out.size() < kBigFileBytes)
        if (out.write(bytes) != bytes.size()) return {};
    return big;
}

// The longest gap between two ticks of a 5 ms timer while the event loop runs until done() is
// true; the busy stretch of the window thread, timer slack included.
struct TStall {
    // The longest gap between consecutive ticks, including the stretch after the last tick.
    qint64 LongestMs = 0;
    // Time from the start() call until the loop quits.
    qint64 TotalMs = 0;
};
// The ticker runs from the outset, but the work starts from a 20 ms single-shot inside the loop.
// done() is only consulted once started is set. sinceTick restarts just before start(), so a
// start() call that blocks counts as a gap. limitMs (10 minutes by default) ends the loop even if
// done() never becomes true.
TStall RunUntil(const std::function<void()>& start, const std::function<bool()>& done, int limitMs = 600000) {
    TStall stall;
    QElapsedTimer sinceTick, clock;
    bool started = false;
    QTimer ticker;
    ticker.setInterval(5);
    QEventLoop loop;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        stall.LongestMs = std::max(stall.LongestMs, sinceTick.restart());
        if (started && (done() || clock.elapsed() > limitMs)) loop.quit();
    });
    QTimer::singleShot(20, &loop, [&] {
        clock.start();
        sinceTick.restart();
        started = true;
        start();
    });
    sinceTick.start();
    ticker.start();
    loop.exec();
    // This catches a gap that is still open when the loop quits.
    stall.LongestMs = std::max(stall.LongestMs, sinceTick.elapsed());
    stall.TotalMs = clock.elapsed();
    return stall;
}

// Baseline: the longest tick gap over one second with no work, which is the timer's own slack.
qint64 IdleGap() {
    QElapsedTimer clock;
    clock.start();
    return RunUntil([] {}, [&] { return clock.elapsed() > 1000; }).LongestMs;
}

void Report(const char* what, const TStall& stall, qint64 onCallingThreadMs) {
    std::printf(
        "%-34s longest window-thread stall %4lld ms, done after %6lld ms; the same work on the "
        "window thread: %6lld ms\n",
        what, static_cast<long long>(stall.LongestMs), static_cast<long long>(stall.TotalMs),
        static_cast<long long>(onCallingThreadMs));
}

// Returns a black thumbnail-sized picture with the frame drawn in, or a null image when GrabFrame
// fails. It serves both as the clip window's grabber and as the inline comparison.
QImage Grab(const QString& file, int64_t pts) {
    QImage picture(kThumbnailWidth, kThumbnailHeight, QImage::Format_RGB32);
    picture.fill(Qt::black);
    return GrabFrame(file, picture, pts) ? picture : QImage();
}

void ClipBench(const QString& clip, const QString& folder) {
    TProfileState profiles;
    TFileListModel list(profiles);
    TFileOption current;
    current.Reset(false);
    current.FileExt = ".mp4";
    current.VideoCodec = "h.264";
    current.Resolution = kKeepOriginal;
    current.FrameRate = kKeepOriginal;
    list.SetApplyOptions([&](TFileOption& e) { ApplyOptions(current, e); });
    list.SetOutputPath(folder);
    TFileOption source;
    source.Reset(true);
    source.FileName = clip;
    source.Duration = 60 * kSecond;
    source.SourceResolution = "320x240";
    source.SourceFrameRate = "25.000000";
    const QModelIndex entry = list.AddEntry(source);
    list.FillClipList(entry);
    // Twenty 2-second segments start at 1, 4, …, 58 s. The last one, i=19, starts at 58 s and ends
    // at the clip's 60 s.
    for (int i = 0; i < kSegments; ++i) {
        TFileOption r = source;
        r.Title = "Part_" + QString::number(i);
        r.ClipStart = (i * 3 + 1) * kSecond;
        r.Duration = 2 * kSecond;
        list.PutClip(i, r);
    }
    // The segments are written back to the entry, and the list is filled again after focusing it,
    // before the window is made from the list.
    list.WriteBackClips(entry);
    list.SetFocused(entry);
    list.FillClipList(entry);

    TFFPlayer player;
    if (!player.LoadAVLib(AppPaths::Instance().LibAVDir().toStdString())) {
        std::fprintf(stderr, "%s\n", player.LastError().c_str());
        return;
    }
    auto frm = std::make_unique<TClipFrm>(list, player, Grab);
    frm->show();
    QElapsedTimer opening;
    opening.start();
    // Waits up to 30 s for a positive timeline length, so opening the media is not part of the
    // measured stall.
    while (!(frm->Base->TimelineLength > 0) && opening.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The run counts as done once the list has no TClipThumbnails children left.
    const TStall stall = RunUntil([&] { frm->btnok->click(); },
                                  [&] { return list.findChildren<TClipThumbnails*>().isEmpty(); });
    frm.reset();
    player.Stop(true);

    QElapsedTimer inline_;
    inline_.start();
    // Grabs the same 20 positions on this thread for the comparison figure.
    for (int i = 0; i < kSegments; ++i) Grab(clip, (i * 3 + 1) * kSecond);
    Report("clip window OK, 20 segments:", stall, inline_.elapsed());
}

// Desktop calls succeed without doing anything, so the progress window opens no URL, beeps and
// notifies nothing during the run.
class TQuietDesktop : public TSystemDesktop {
public:
    bool OpenUrl(const QUrl&) override { return true; }
    void Beep() override {}
    void Notify(const QString&, const QString&) override {}
};
class TNoShutdown : public IShutdownRequest {
public:
    // Every shutdown request is answered false at once.
    void RequestShutdown(TAnswer answered) override { answered(false); }
};

void FillBatch(TFileListModel& list, const QString& clip, const QString& out) {
    list.SetOutputPath(out);
    // Every added entry gets these fixed MP4 settings, whatever the profile state holds.
    list.SetApplyOptions([](TFileOption& e) {
        e.FormatID = 1001;
        e.FileExt = ".mp4";
        e.FormatName = "MP4 (H.264)";
        e.VideoCodec = "H.264";
        e.AudioCodec = "aac";
        e.Resolution = "320x240";
        e.FrameRate = "Keep original";
        e.VideoBitRate = 600;
        e.AudioBitRate = 64;
        e.SampleRate = 44100;
        e.Channels = 2;
    });
    for (int i = 0; i < kFiles; ++i) {
        TFileOption e;
        e.Reset(true);
        e.FileName = clip;
        e.SourceResolution = "320x240";
        e.SourceFrameRate = "25.000000";
        e.Duration = 60 * kSecond;
        list.AddEntry(e);
    }
}

// The same 200-file batch runs twice: once through the progress window, measuring the stall until
// tasksStarted, and once by calling TConversionRun::Start directly, timing only that call. The
// output folder is emptied before and after each run.
void StartBench(const QString& clip, const QString& folder) {
    const QString out = folder + "/out/";
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    TBuilderSettings settings = TBuilderSettings::FromProgram();
    settings.OverWrite = true;
    TStall stall;
    {
        TProfileState profiles;
        TFileListModel list(profiles);
        FillBatch(list, clip, out);
        TQuietDesktop desktop;
        TNoShutdown shutdown;
        TConverterfrm frm(list, desktop, shutdown);
        frm.SetRunSettings(settings, 2);
        bool started = false;
        QObject::connect(&frm, &TConverterfrm::tasksStarted, [&] { started = true; });
        stall = RunUntil([&] { frm.show(); }, [&] { return started; });
        // Stops the started tasks while the list and window are still in scope.
        frm.Terminate();
    }
    QDir(out).removeRecursively();
    QDir().mkpath(out);

    // The same start on this thread, as the window did it.
    qint64 inlineMs = 0;
    {
        TProfileState profiles;
        TFileListModel list(profiles);
        FillBatch(list, clip, out);
        TFFEncoder encoder;
        TConversionRun run(encoder, settings, 2);
        TRunList nodes = RunListFrom(list);
        QElapsedTimer clock;
        clock.start();
        run.Start(nodes);
        inlineMs = clock.elapsed();
        // Stops the run right after timing Start, so the conversions do not go on.
        run.Quit();
    }
    QDir(out).removeRecursively();
    Report("progress window, 200 files start:", stall, inlineMs);
}

// Drops the file's pages from the page cache, so the next open reads the disk as a first one does.
void Uncache(const QString& file) {
    // If the file cannot be opened, nothing is dropped and the next open may read from the cache.
    const int fd = ::open(file.toLocal8Bit().constData(), O_RDONLY);
    if (fd < 0) return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void PropertiesBench(const QString& big) {
    TFileOption entry;
    entry.Reset(true);
    entry.FileName = big;
    entry.SourceResolution = "1280x720";
    TPropertiesfrm frm(entry, false);
    Uncache(big);
    // The run ends once the window reports FactsKnown.
    const TStall stall = RunUntil([&] { frm.show(); }, [&] { return frm.FactsKnown(); });
    frm.close();

    Uncache(big);
    QElapsedTimer clock;
    clock.start();
    TFFDecoder decoder;
    // The comparison loads and closes the file with a decoder on this thread, after dropping it
    // from the cache again.
    decoder.LoadFile(big.toStdString());
    decoder.CloseFile();
    Report("Properties of a 2 GB file:", stall, clock.elapsed());
}

}  // namespace

int main(int argc, char** argv) {
    // Without settings from outside, the run uses the offscreen platform and a dummy SDL audio
    // driver, so it needs no display and no sound device.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? argv[1] : "all";
    const QString folder = argc > 2 ? argv[2] : QDir::tempPath() + "/zorbin-bench-responsive";
    QDir().mkpath(folder);
    // The media libraries are loaded once, before any measurement.
    if (!TFFLoader::Instance().LoadLibraries(AllLibraries)) {
        std::fprintf(stderr, "%s\n", TFFLoader::Instance().LastLoadError().c_str());
        return 1;
    }
    const QString clip = Clip(folder);
    if (clip.isEmpty()) return 1;
    // The idle baseline is printed first, so the stalls below can be read against it.
    std::printf("idle window thread: longest gap of a 5 ms timer over 1 s: %lld ms\n",
                static_cast<long long>(IdleGap()));
    if (mode == "clip" || mode == "all") ClipBench(clip, folder);
    if (mode == "start" || mode == "all") StartBench(clip, folder);
    if (mode == "properties" || mode == "all") {
        // The 2 GB file is only made in properties or all mode.
        const QString big = BigFile(folder);
        if (big.isEmpty()) return 1;
        PropertiesBench(big);
    }
    return 0;
}
