// The edit window: each page in a representative state, over a paused picture.
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <cstdio>

#include "Shots.h"
#include "editing/AreaEditor.h"
#include "editing/edit/EditFrm.h"
#include "editing/edit/WaterMarkFiles.h"
#include "playback/player/CustomPlayer.h"
#include "widgets/DesktopServices.h"
#include "widgets/PlayerFrm.h"

namespace {

// Answers the picture dialog with one file and cancels everything else.
class TShotDesktop : public TSystemDesktop {
public:
    // This is the single path returned for every open-files request.
    QString Picture;
    QStringList ChooseOpenFiles(QWidget*, const QString&, const QString&, const QString&) override {
        return {Picture};
    }
};

bool EditShots(TShots& shots, const TShotMedia& media) {
    TFFPlayer player;
    {
        TPlayerFrm loader;
        loader.SetPlayer(&player);
        if (!loader.InitPlayer()) return false;
    }
    TFileOption entry;
    entry.Reset(false);
    entry.FileName = media.Clip;
    entry.SourceResolution = "480x270";
    entry.Resolution = "640x480";
    TWaterMarkFiles renderer(media.Folder);
    TShotDesktop desktop;
    desktop.Picture = media.Picture;
    TEditFrm window(entry, player, renderer, desktop, nullptr);
    window.ShowMessage = [](const QString& text) { std::fprintf(stderr, "edit: %s\n", qPrintable(text)); };
    window.show();
    // The shots wait up to 10 s for the preview's first picture, then pause it with the window's
    // own button.
    if (!WaitFor([&] { return window.Preview().HasPicture(); }, 10000)) return false;
    Settle(600);
    window.PlayerBase().btnPause->click();
    Settle(300);

    // Crop: the right half's middle part, dragged by the handles.
    window.edtLeft->setValue(120);
    window.edtWidth->setValue(300);
    window.edtTop->setValue(30);
    window.edtHeight->setValue(200);
    Settle(300);
    shots.Save(window, "TEditFrm-crop");

    // Page 1 holds the watermark settings. Page 2, set further down, holds the effects.
    window.pgcEdit->setCurrentIndex(1);
    window.chkWaterMark->setChecked(true);
    window.btnImage->click();
    window.edtTransparency->setValue(30);
    window.edtHorizontal->setValue(400);
    window.edtVertical->setValue(40);
    Settle(300);
    shots.Save(window, "TEditFrm-watermark-picture");

    // The same watermark switches from picture to text and moves lower, from vertical 40 to 380.
    window.rbText->setChecked(true);
    window.edtText->setText("Zorbin preview");
    window.edtVertical->setValue(380);
    Settle(300);
    shots.Save(window, "TEditFrm-watermark-text");

    window.pgcEdit->setCurrentIndex(2);
    window.trkBrightness->setValue(35);
    window.trkSaturation->setValue(-60);
    window.btnHFlip->setChecked(true);
    window.chkDeinterlace->setChecked(true);
    Settle(500);
    shots.Save(window, "TEditFrm-effect");
    // The window is closed with reject, not accept.
    window.reject();
    return true;
}

}  // namespace

ZORBIN_SHOTS("TEditFrm", EditShots);
