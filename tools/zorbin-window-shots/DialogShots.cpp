// The small dialogs: options, about, the message box in both kinds and the shutdown countdown.
#include <QDir>

#include "Shots.h"
#include "base/ProgramSettings.h"
#include "dialogs/AboutFrm.h"
#include "dialogs/MessageBoxFrm.h"
#include "dialogs/OptionFrm.h"
#include "dialogs/ShutDownFrm.h"
#include "dialogs/ShutdownRequest.h"

namespace {

// The countdown is only shown here: nothing may ever power the machine off.
class TNoShutdown : public IShutdownRequest {
public:
    void RequestShutdown(TAnswer answered) override { answered(false); }
};

}  // namespace

ZORBIN_SHOTS("TOptionfrm", [](TShots& shots, const TShotMedia& media) {
    // As the program sets them up on a first start.
    TProgramSettings settings(QDir(media.Folder).filePath("Zorbin.ini"));
    settings.SetSnapshotPath("/home/user/Pictures/Zorbin/");
    settings.SetSnapshotExt("jpg");
    TOptionfrm frm(settings);
    return shots.Save(frm, "TOptionfrm-defaults");
});

ZORBIN_SHOTS("TAboutfrm", [](TShots& shots, const TShotMedia&) {
    TAboutfrm frm;
    return shots.Save(frm, "TAboutfrm-shown");
});

ZORBIN_SHOTS("Tmessageboxfrm", [](TShots& shots, const TShotMedia&) {
    Tmessageboxfrm information;
    information.Prepare(mkInformation, "File conversion is completed!");
    Tmessageboxfrm question;
    question.Prepare(mkQuestion,
                     "Are you sure you want to stop converting and quit? The files not yet "
                     "converted will be left as they are.");
    return shots.Save(information, "Tmessageboxfrm-information") &&
           shots.Save(question, "Tmessageboxfrm-question");
});

ZORBIN_SHOTS("TShutDownFrm", [](TShots& shots, const TShotMedia&) {
    TNoShutdown recorder;
    TShutDownFrm frm(recorder);
    return shots.Save(frm, "TShutDownFrm-countdown");
});
