// Seeking from the timeline of the clip and edit windows on media with key frames far apart: a
// click or a tick released on the bar ends on the picture of the position shown, and "Next frame"
// steps on from that picture.
#include "ClipTesting.h"
#include "editing/edit/EditFrm.h"
#include "editing/edit/WaterMarkFiles.h"
#include "support/ScriptedDesktop.h"
#include "widgets/TimelineTesting.h"

using namespace cliptest;
using namespace timelinetest;

namespace {

// Every other place by a click, the rest by dragging the tick there.
void SeekAround(TPlayerFrm& frm, TCustomPlayer& player, QAbstractButton* nextFrame) {
    for (size_t i = 0; i < std::size(kTargets); ++i) {
        const bool click = i % 2 == 0;
        if (click)
            ClickBar(frm.TrckVideo, kTargets[i]);
        else
            DragTick(frm.TrckVideo, kTargets[i]);
        EXPECT_NEAR(frm.TrckVideo->Position(), kTargets[i], 3) << "the bar went where it was pointed";
        EXPECT_TRUE(OnTheShownPosition(frm, player)) << (click ? "click at " : "drag to ") << kTargets[i];
        EXPECT_FALSE(frm.IsPlaying());
        if (nextFrame) {
            EXPECT_TRUE(StepsOnFromThere(frm, player, nextFrame)) << "after " << kTargets[i];
        }
    }
}

TEST_F(ClipWindowTest, TimelineSeeksShowTheExactPicture_NextFrameStepsOnFromIt) {
    ASSERT_TRUE(OpenWindow(AddFile(SparseKeyFrames(), 30 * S)));
    if (frm->Base->IsPlaying()) Click(frm->Base->btnPause);
    ASSERT_TRUE(WaitFor([this] { return player.Paused(); }, 3000));
    SeekAround(*frm->Base, player, frm->btnNextFrame);
}

TEST(EditWindowTimeline, SeeksShowTheExactPicture) {
    AppPaths::Instance().SetExeDir(testsupport::DataDir());
    TFFPlayer player;
    {
        TPlayerFrm loader;
        loader.SetPlayer(&player);
        ASSERT_TRUE(loader.InitPlayer());
    }
    testsupport::TempDir work;
    TWaterMarkFiles renderer{work.Path()};
    TScriptedDesktop desktop;
    TFileOption entry;
    entry.Reset(false);
    entry.FileName = SparseKeyFrames();
    entry.SourceResolution = "160x32";
    entry.Resolution = "160x32";
    {
        TEditFrm window(entry, player, renderer, desktop, nullptr);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(WaitFor([&] { return window.Preview().HasPicture(); }));
        TPlayerFrm& frm = window.PlayerBase();
        if (frm.IsPlaying()) QTest::mouseClick(frm.btnPause, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return player.Paused(); }, 3000));
        SeekAround(frm, player, nullptr);
        window.reject();
    }
    player.Stop(true);
}

}  // namespace
