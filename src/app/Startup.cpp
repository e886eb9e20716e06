#include "app/Startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <memory>

#include "app/InstanceChannel.h"
#include "app/MainFrm.h"
#include "app/SingleInstance.h"
#include "app/SystemInfo.h"
#include "app/TerminationSignals.h"
#include "base/HalvLog.h"
#include "base/NumberLocale.h"
#include "base/ProgramGlobals.h"
#include "base/ProgramSettings.h"
#include "base/ProgramVersion.h"
#include "common/AppPaths.h"
#include "dialogs/AboutFrm.h"
#include "dialogs/DialogSkin.h"
#include "dialogs/MessageBoxFrm.h"
#include "dialogs/ShutdownRequest.h"
#include "dialogs/progress/ConverterFrm.h"
#include "jobs/OutputLeftovers.h"
#include "profiles/ProfileState.h"
#include "widgets/ColorScheme.h"
#include "widgets/DesktopServices.h"
#include "widgets/SchemeFollower.h"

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

struct TCommandLine {
    int CloseAfterMs = -1;  // -1 when the option is absent
    QStringList Files;      // absolute paths
};

TCommandLine ParseCommandLine(QApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(TMainFrm::ProductTitle);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption closeAfter(
        "close-after", "Close every window <ms> milliseconds after the main window is created.", "ms");
    parser.addOption(closeAfter);
    parser.addPositionalArgument("files", "Files or folders to add to the list.", "[FILE...]");
    parser.process(app);
    TCommandLine line;
    for (const QString& file : parser.positionalArguments()) line.Files << QFileInfo(file).absoluteFilePath();
    if (!parser.isSet(closeAfter)) return line;
    bool ok = false;
    const int ms = parser.value(closeAfter).toInt(&ok);
    line.CloseAfterMs = ok && ms >= 0 ? ms : -1;
    return line;
}

// Folders are searched; files are taken as they are.
bool AnyFolder(const QStringList& paths) {
    for (const QString& path : paths)
        if (QFileInfo(path).isDir()) return true;
    return false;
}

void WaitPumping(qint64 ms) {
    if (ms <= 0) return;
    QEventLoop wait;
    QTimer::singleShot(ms, &wait, &QEventLoop::quit);
    wait.exec();
}

}  // namespace

void ShowSplash(TAboutfrm& splash, int ms) {
    splash.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    splash.setEnabled(false);
    splash.show();
    splash.repaint();
    WaitPumping(ms);
}

int RunZorbin(int& argc, char** argv, const std::function<void(TMainFrm&)>& shown) {
    // The splash time counts from here: the toolkit's own start and the loading behind the splash
    // are part of it, not added to it.
    QElapsedTimer splashTime;
    splashTime.start();
    QApplication app(argc, argv);
    KeepNumbersInCLocale();
    QApplication::setApplicationName("Zorbin");
    QApplication::setApplicationVersion(FullVersionText());
    ApplyColorScheme(DesktopColorScheme());
    // The desktop turning dark or light while we run: the open dialogs get the scheme's frame.
    TSchemeFollower schemeFollower;
    schemeFollower.Restyle = [](TColorScheme) { ApplySkinToOpenDialogs(); };
    const TCommandLine commandLine = ParseCommandLine(app);
    const int closeAfterMs = commandLine.CloseAfterMs;

    const AppPaths& paths = AppPaths::Instance();
    TProgramGlobals globals(paths);

    // A termination request (logout, kill) ends the run as closing every window does. One that
    // comes before the message loop runs is remembered and honoured once the window exists.
    // Handled from before the instance lock is taken, so whoever sees the lock can end us in order.
    bool terminationRequested = false;
    TTerminationSignals termination([&terminationRequested] {
        terminationRequested = true;
        // A batch under way stops without its quit question: nobody is there to answer it.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<TConverterfrm*>(window)) progress->Terminate();
        CloseAllWindows();
        QCoreApplication::quit();
    });

    // The log and the settings are done first, so a second instance still rotates the logs
    // and completes the settings before it leaves without a word.
    TSingleInstance instance;
    if (!instance.Acquire()) {
        // A second start with files hands them to the running instance; without, it leaves silently.
        if (!commandLine.Files.isEmpty() && !TInstanceChannel::Send(commandLine.Files))
            LogError("The running instance did not take the files: " + commandLine.Files.join(", "));
        return 0;
    }

    // What an interrupted earlier run left (hidden partial outputs, work folders) goes first; the
    // user is told once the window is up.
    const QString cleaned =
        TOutputLeftovers::Report(TOutputLeftovers(TOutputLeftovers::RecordFileIn(paths.UserDataDir()))
                                     .Clean({ProgramSettings->OutputPath()}));
    if (!cleaned.isEmpty()) LogInfo(cleaned);

    // The splash stays up for the rest of its time while the window is made and its state loaded
    // behind it.
    auto splash = std::make_unique<TAboutfrm>();
    ShowSplash(*splash, 0);
    LogSystemInfo();

    // A close that comes before the window is shown is honoured once it exists, as a termination is.
    bool closeRequested = false;
    if (closeAfterMs >= 0) {
        // Also ends a message box that the create step may be showing.
        QTimer::singleShot(closeAfterMs, &app, [&closeRequested] {
            closeRequested = true;
            CloseAllWindows();
        });
    }

    TProfileState profiles;
    TSystemDesktop desktop;
    TSystemShutdown shutdown;
    TMainFrm mainFrm(*ProgramSettings, profiles, desktop, shutdown);
    const bool created = mainFrm.FormCreate();
    if (created && !terminationRequested) mainFrm.LoadState();
    if (created && !terminationRequested) WaitPumping(SplashMilliseconds - splashTime.elapsed());
    splash.reset();
    if (!created) return terminationRequested ? 0 : 1;
    if (terminationRequested || closeRequested) {
        mainFrm.close();
        return 0;
    }
    TInstanceChannel channel;
    channel.Listen();
    QObject::connect(&channel, &TInstanceChannel::PathsReceived, &mainFrm,
                     [&mainFrm](const QStringList& paths) {
                         mainFrm.raise();
                         mainFrm.activateWindow();
                         mainFrm.AddPaths(paths, AnyFolder(paths));
                     });
    mainFrm.show();
    if (shown) QTimer::singleShot(0, &mainFrm, [&mainFrm, &shown] { shown(mainFrm); });
    if (!cleaned.isEmpty())
        QTimer::singleShot(0, &mainFrm,
                           [&mainFrm, cleaned] { ShowMessageBox(mkInformation, cleaned, &mainFrm); });
    if (!commandLine.Files.isEmpty()) {
        const QStringList files = commandLine.Files;
        QTimer::singleShot(0, &mainFrm, [&mainFrm, files] { mainFrm.AddPaths(files, AnyFolder(files)); });
    }
    return app.exec();
}
