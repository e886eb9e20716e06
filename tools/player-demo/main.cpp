// Plays a media file in the player's video widget: zorbin-player-demo FILE [options].
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <cstdio>

#include "engine/core/FFLogger.h"
#include "playback/player/CustomPlayer.h"
#include "playback/widget/VideoWidget.h"

namespace {
// Picks the name by position, so it expects TPlayState values 0..5 in exactly this order.
const char* StateName(TPlayState state) {
    static const char* names[] = {"psPlay", "psPause", "psResume", "psStep", "psStop", "psEnd"};
    return names[state];
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Plays a media file in the player's video widget.");
    parser.addHelpOption();
    parser.addPositionalArgument("file", "Media file to play.");
    QCommandLineOption secondsOption("seconds", "Stop after this many seconds (0: at the end).", "seconds",
                                     "0");
    QCommandLineOption shotOption("screenshot", "Save the window as PNG after --shot-at seconds.", "png");
    QCommandLineOption shotAtOption("shot-at", "When to take the screenshot.", "seconds", "1");
    QCommandLineOption sizeOption("size", "Widget size.", "WxH", "640x360");
    QCommandLineOption pausedOption("paused", "Open paused.");
    QCommandLineOption muteOption("mute", "Mute the sound.");
    QCommandLineOption logOption("log", "Print the engine log.");
    parser.addOptions(
        {secondsOption, shotOption, shotAtOption, sizeOption, pausedOption, muteOption, logOption});
    parser.process(app);
    if (parser.positionalArguments().isEmpty()) parser.showHelp(1);
    const QString file = parser.positionalArguments().first();

    // With --log, each engine log line goes to stderr prefixed by its numeric level.
    if (parser.isSet(logOption)) {
        TFFLogger::Instance().SetOnLog([](const void*, TThreadID, TLogLevel level, const std::string& text) {
            std::fprintf(stderr, "[%d] %s\n", int(level), text.c_str());
        });
    }
    // "WxH" is split at x, so 640x360 gives 640 and 360; a missing or non-numeric part becomes 0.
    const QStringList size = parser.value(sizeOption).split('x');
    TVideoWidget widget;
    widget.setWindowTitle("Zorbin player demo");
    widget.resize(size.value(0).toInt(), size.value(1).toInt());
    widget.show();

    TFFPlayer player;
    // The libraries are looked for in the LibAV folder next to the executable; failing to load
    // them ends the run with exit 1.
    if (!player.LoadAVLib(QCoreApplication::applicationDirPath().toStdString() + "/LibAV")) {
        std::fprintf(stderr, "%s\n", player.LastError().c_str());
        return 1;
    }
    player.SetMute(parser.isSet(muteOption));
    QElapsedTimer clock;
    int64_t firstPictureMs = -1;
    // Each state change is printed with the seconds since Open; psEnd quits 200 ms later only when
    // --seconds is 0 or less, otherwise the --seconds timer ends the run.
    player.SetOnState([&](TCustomPlayer*, TPlayState state) {
        std::printf("%8.3f s  state %s\n", clock.elapsed() / 1000.0, StateName(state));
        if (state == psEnd && parser.value(secondsOption).toDouble() <= 0)
            QTimer::singleShot(200, &app, &QApplication::quit);
    });
    player.SetOnFileOpen([](TCustomPlayer*, int64_t duration, int w, int h, int&, int&) {
        std::printf("open: duration %.3f s, picture %dx%d\n", duration / 1e6, w, h);
    });
    // Time from Open to the first picture on screen.
    QTimer firstPicture;
    // Checks every millisecond whether the widget has presented a picture, records the elapsed
    // time of the first one and then stops; checks run only while an event loop runs.
    QObject::connect(&firstPicture, &QTimer::timeout, [&] {
        if (firstPictureMs < 0 && widget.PresentCount() > 0) {
            firstPictureMs = clock.elapsed();
            std::printf("first picture after %lld ms\n", (long long)firstPictureMs);
            firstPicture.stop();
        }
    });
    firstPicture.start(1);
    // Started just before Open, so every printed time counts from the call to Open.
    clock.start();
    if (!player.Open(file.toStdString(), &widget, parser.isSet(pausedOption))) {
        std::fprintf(stderr, "%s\n", player.LastError().c_str());
        return 1;
    }
    std::printf("Open returned after %lld ms\n", (long long)clock.elapsed());

    // A/V difference: audio clock minus the shown picture's clock, sampled every 50 ms.
    double sum = 0, worst = 0;
    int samples = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const double diff = player.AVDifference();
        // Samples are skipped while the difference is NaN, while paused and during the first
        // second, so start-up does not count; mean and worst use absolute values, so -0.012 counts
        // as 12 ms.
        if (std::isnan(diff) || player.Paused() || clock.elapsed() < 1000) return;
        if (qEnvironmentVariableIsSet("ZORBIN_DEMO_TRACE")) std::printf("diff %+.1f ms\n", diff * 1000);
        sum += std::fabs(diff);
        worst = std::max(worst, std::fabs(diff));
        ++samples;
    });
    sampler.start(50);

    if (parser.isSet(shotOption)) {
        // After --shot-at seconds (1 by default) the widget's own rendering is saved to the given
        // path and, when a primary screen exists, a grab of the whole screen as path.root.png
        // beside it.
        QTimer::singleShot(int(parser.value(shotAtOption).toDouble() * 1000), [&] {
            const QString path = parser.value(shotOption);
            QImage shot = widget.grab().toImage();
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                const QPixmap root = screen->grabWindow(0);
                if (!root.isNull()) root.save(path + ".root.png");
            }
            std::printf("screenshot %s: %s\n", qPrintable(path), shot.save(path) ? "saved" : "failed");
        });
    }
    const double seconds = parser.value(secondsOption).toDouble();
    // With --seconds above 0 the run ends after that time whether or not the file has reached its
    // end.
    if (seconds > 0) QTimer::singleShot(int(seconds * 1000), &app, &QApplication::quit);
    app.exec();
    player.Stop(true);
    // Printed only if at least one sample passed the filters; the sums are in seconds, hence the
    // factor 1000.
    if (samples > 0)
        std::printf("A/V difference over %d samples: mean %.1f ms, worst %.1f ms\n", samples,
                    1000 * sum / samples, 1000 * worst);
    return 0;
}
