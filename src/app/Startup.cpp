#include "app/Startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QTimer>
#include <memory>

#include "app/MainFrm.h"
#include "app/SingleInstance.h"
#include "app/SystemInfo.h"
#include "app/TerminationSignals.h"
#include "base/HalvLog.h"
#include "base/ProgramGlobals.h"
#include "base/ProgramSettings.h"
#include "base/ProgramVersion.h"
#include "common/AppPaths.h"
#include "dialogs/AboutFrm.h"

namespace {

// Ends the run as if the user closed every window: dialogs first, then the main window, whose
// close step runs and whose closing ends the message loop.
void CloseAllWindows() {
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (!modal->close()) break;
    }
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) window->close();
}

// -1 when the option is absent.
int ParseCommandLine(QApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(TMainFrm::ProductTitle);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption closeAfter(
        "close-after", "Close every window <ms> milliseconds after the main window is created.", "ms");
    parser.addOption(closeAfter);
    parser.process(app);
    if (!parser.isSet(closeAfter)) return -1;
    bool ok = false;
    const int ms = parser.value(closeAfter).toInt(&ok);
    return ok && ms >= 0 ? ms : -1;
}

}  // namespace

void ShowSplash(TAboutfrm& splash, int ms) {
    splash.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    splash.setEnabled(false);
    splash.show();
    splash.repaint();
    QEventLoop wait;
    QTimer::singleShot(ms, &wait, &QEventLoop::quit);
    wait.exec();
}

int RunZorbin(int& argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zorbin");
    QApplication::setApplicationVersion(FullVersionText());
    const int closeAfterMs = ParseCommandLine(app);

    const AppPaths& paths = AppPaths::Instance();
    TProgramGlobals globals(paths);

    // A termination request (logout, kill) ends the run as closing every window does. One that
    // comes before the message loop runs is remembered and honoured once the window exists.
    // Handled from before the instance lock is taken, so whoever sees the lock can end us in order.
    bool terminationRequested = false;
    TTerminationSignals termination([&terminationRequested] {
        terminationRequested = true;
        CloseAllWindows();
        QCoreApplication::quit();
    });

    // The log and the settings are done first, so a second instance still rotates the logs
    // and completes the settings before it leaves without a word.
    TSingleInstance instance;
    if (!instance.Acquire()) return 0;

    auto splash = std::make_unique<TAboutfrm>();
    ShowSplash(*splash, SplashMilliseconds);
    LogSystemInfo();

    if (closeAfterMs >= 0) {
        // Also ends a message box that the create step may be showing.
        QTimer::singleShot(closeAfterMs, &app, CloseAllWindows);
    }

    TMainFrm mainFrm;
    const bool created = mainFrm.FormCreate();
    splash.reset();
    if (!created) return terminationRequested ? 0 : 1;
    if (terminationRequested) {
        mainFrm.close();
        return 0;
    }
    mainFrm.show();
    return app.exec();
}
