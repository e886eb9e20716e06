// The program as it ships, driven as a user would drive it: once the files named on the command
// line are in the list, Convert is clicked. Tests that need a batch under way in a process of its
// own (termination signals) run it.
#include <QPushButton>
#include <QTimer>

#include "app/MainFrm.h"
#include "app/Startup.h"
#include "jobs/filelist/FileListModel.h"

int main(int argc, char** argv) {
    return RunZorbin(argc, argv, [](TMainFrm& frm) {
        auto* poll = new QTimer(&frm);
        poll->setInterval(50);
        QObject::connect(poll, &QTimer::timeout, &frm, [&frm, poll] {
            if (frm.List().rowCount() == 0 || !frm.btnConverter->isEnabled()) return;
            poll->stop();
            frm.btnConverter->click();
        });
        poll->start();
    });
}
