// The skinned controls: trackbar, player window base, crop area editor.
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <cstdio>
#include <cstdlib>

#include "Shots.h"
#include "editing/AreaEditor.h"
#include "engine/core/EngineUtils.h"
#include "playback/player/CustomPlayer.h"
#include "widgets/PlayerFrm.h"
#include "widgets/ZorbinTrackbar.h"

namespace {

void TrackbarShots(TShots& shots) {
    // Each state pairs a name suffix with a setup applied to a freshly made bar.
    struct State {
        const char* Name;
        std::function<void(TZorbinTrackbar&)> Set;
    } states[] = {
        {"start", [](TZorbinTrackbar& t) { t.SetShowSegment(false); }},
        {"playing",
         [](TZorbinTrackbar& t) {
             t.SetShowSegment(false);
             t.SetPosition(100);
         }},
        {"segment",
         [](TZorbinTrackbar& t) {
             // With a maximum of 250, the segment spans 60 to 190 and the position of 120 sits
             // inside it.
             t.SetStartPos(60);
             t.SetEndPos(190);
             t.SetPosition(120);
         }},
        {"hover",
         [](TZorbinTrackbar& t) {
             t.SetShowSegment(false);
             t.SetPosition(160);
             // A button-less move to the tick's centre is sent with sendEvent, which runs at once,
             // so the bar is in its hover state before the save.
             QMouseEvent move(QEvent::MouseMove, QPointF(t.Elements().Tick.center()),
                              t.mapToGlobal(QPointF(t.Elements().Tick.center())), Qt::NoButton, Qt::NoButton,
                              Qt::NoModifier);
             QCoreApplication::sendEvent(&t, &move);
         }},
        {"disabled",
         [](TZorbinTrackbar& t) {
             t.SetShowSegment(false);
             t.SetPosition(40);
             t.setEnabled(false);
         }},
    };
    // Every state gets a new panel and bar, so nothing carries over. The bar is a child of the
    // panel and goes with it at the end of each pass.
    for (const State& state : states) {
        QWidget panel;
        Dress(panel);
        // The bar at (12, 6) with size 336×33 leaves equal margins: 12 + 336 + 12 = 360 and 6 + 33
        // + 6 = 45.
        panel.resize(360, 45);
        auto* bar = new TZorbinTrackbar(&panel);
        bar->SetTransParent(true);
        bar->setGeometry(12, 6, 336, 33);
        bar->SetMax(250);
        state.Set(*bar);
        shots.Save(panel, QStringLiteral("TZorbinTrackbar-") + state.Name);
    }
}

bool PlayerShots(TShots& shots, const QString& clip) {
    QWidget window;
    Dress(window);
    window.resize(560, 380);
    TFFPlayer player;
    TPlayerFrm frm;
    frm.CreateControls(&window);
    frm.SetPlayer(&player);
    frm.UseStandardHandlers();
    frm.ShowError = [](const QString&, const QString& text) {
        std::fprintf(stderr, "player: %s\n", qPrintable(text));
    };
    window.show();
    // If the player cannot start, not even the empty shot is taken.
    if (!frm.InitPlayer()) return false;
    shots.Save(window, "TPlayerFrm-empty");
    if (!frm.OpenInPlayer(clip) || !WaitFor([&] { return frm.TimelineLength > 0; }, 10000)) return false;
    // A position past 10 shows that playback has really advanced before it is paused.
    if (!WaitFor([&] { return frm.TrckVideo->Position() > 10; }, 10000)) return false;
    frm.TogglePlay();  // pause
    frm.TrckVideo->SetPosition(frm.TimeToPosition(5000000));
    frm.SeekToTrackbar(true);
    const bool shown = WaitFor(
        [&] {
            const int64_t pts = player.ShownPicturePTS();
            // The wait accepts a frame from 4,960,000 to 5,040,000 µs, ignores NoTime, and
            // requires the seek to be finished.
            return pts != NoTime && std::llabs(pts - 5000000) <= 40000 && !player.Seeking();
        },
        10000);
    Settle(300);  // let the picture reach the screen
    shots.Save(window, "TPlayerFrm-paused5s");
    player.Stop(true);
    frm.DetachPlayer();
    // Both shots are saved whatever happened. The result only tells whether the paused picture
    // landed on 5 s.
    return shown;
}

void AreaEditorShots(TShots& shots, const QString& pictureFile) {
    struct State {
        const char* Name;
        bool Handles;
        QRect Bounds;
    } states[] = {
        {"handles", true, QRect(70, 40, 220, 150)},
        {"nohandles", false, QRect(70, 40, 220, 150)},
    };
    for (const State& state : states) {
        QLabel picture;
        picture.setPixmap(QPixmap(pictureFile));
        // The label takes the picture's natural size. The editor's area is the whole label, but
        // its own geometry is the state's rectangle, from (70, 40) at 220×150.
        picture.resize(picture.sizeHint());
        auto* editor = new TAreaEditor(&picture);
        editor->SetArea(picture.rect());
        editor->SetBorderFrameSize(3);
        editor->setGeometry(state.Bounds);
        editor->ShowHandles(state.Handles);
        shots.Save(picture, QStringLiteral("TAreaEditor-") + state.Name);
    }
}

}  // namespace

// Trackbar and area-editor shots cannot fail, so they always report true.
ZORBIN_SHOTS("TZorbinTrackbar", [](TShots& shots, const TShotMedia&) {
    TrackbarShots(shots);
    return true;
});
ZORBIN_SHOTS("TAreaEditor", [](TShots& shots, const TShotMedia& media) {
    AreaEditorShots(shots, media.Picture);
    return true;
});
ZORBIN_SHOTS("TPlayerFrm",
             [](TShots& shots, const TShotMedia& media) { return PlayerShots(shots, media.Clip); });
