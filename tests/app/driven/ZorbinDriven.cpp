// The program as it ships, driven as a user would drive it: once the files named on the command
// line are in the list, Convert is clicked; when the program asks to continue a batch that was
// cut short, OK is clicked instead. Tests that need a batch under way in a process of its own
// (termination signals, kills) run it.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "app/MainFrm.h"
#include "app/Startup.h"
#include "dialogs/MessageBoxFrm.h"
#include "jobs/filelist/FileListModel.h"

int main(int argc, char** argv) {
    return RunZorbin(argc, argv, [](TMainFrm& frm) {
        auto* poll = new QTimer(&frm);
        poll->setInterval(50);
        auto answered = std::make_shared<bool>(false);
        QObject::connect(poll, &QTimer::timeout, &frm, [&frm, poll, answered] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* question = qobject_cast<Tmessageboxfrm*>(modal)) {
                // The box may not take a click at once: it is clicked until it has gone.
                *answered = true;
                question->btnok->click();
                return;
            }
            if (*answered) {  // the question was answered: the program goes on by itself
                poll->stop();
                return;
            }
            if (modal || frm.List().rowCount() == 0 || !frm.btnConverter->isEnabled()) return;
            poll->stop();
            frm.btnConverter->click();
        });
        poll->start();
    });
}
