// Start to a shown main window: the program's own start-up (log, settings, instance lock, splash,
// libraries, catalogue, remembered settings), ending the process the moment the window is on
// screen. Time the whole process from outside, warm:
//
//   farm-bench -n 10 -- bench_startup      (with HOME and XDG_* pointing at a scratch folder)
//
// It also prints the milliseconds from main() to the shown window.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

#include "app/MainFrm.h"
#include "app/Startup.h"

int main(int argc, char** argv) {
    QElapsedTimer sinceMain;
    sinceMain.start();
    return RunZorbin(argc, argv, [&sinceMain](TMainFrm&) {
        QCoreApplication::processEvents();
        std::printf("shown after %lld ms\n", static_cast<long long>(sinceMain.elapsed()));
        std::fflush(stdout);
        // The measurement ends here; the close step is not part of it.
        std::_Exit(0);
    });
}
