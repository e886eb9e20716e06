// The preview's audio and subtitle track menu, used with the keyboard in the real main window.
#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "app/MainFrmTesting.h"
#include "widgets/ZorbinTrackbar.h"

using namespace mainfrmtest;
using namespace playertest;

namespace {

class MainFrmPreviewTracks : public MainFrmTest {
protected:
    // Opens the focused "Tracks" button's menu with Space and picks the item named text with the
    // arrow keys and Enter; returns the menu's item texts.
    QStringList PickWithKeys(const QString& text) {
        QStringList items;
        bool picked = false;
        QTimer::singleShot(0, [&] {
            QMenu* menu = nullptr;
            WaitFor(
                [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; },
                5000);
            if (!menu) return;
            for (QAction* action : menu->actions())
                if (!action->isSeparator()) items << action->text();
            auto onIt = [&] { return menu->activeAction() && menu->activeAction()->text() == text; };
            for (int i = 0; i <= menu->actions().size() && !onIt(); ++i) QTest::keyClick(menu, Qt::Key_Down);
            picked = menu->activeAction() && menu->activeAction()->text() == text;
            QTest::keyClick(menu, picked ? Qt::Key_Return : Qt::Key_Escape);
        });
        QTest::keyClick(frm->PlayerBase().btnTracks, Qt::Key_Space);
        EXPECT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() == nullptr; }, 5000));
        EXPECT_TRUE(picked) << text.toStdString() << " in " << items.join(" | ").toStdString();
        return items;
    }
    int Letters() { return BrightPixelsAtBottom(frm->Player().CurrentFrameBitmap()); }
};

}  // namespace

TEST_F(MainFrmPreviewTracks, TheKeyboardSwitchesTheSubtitlesOfThePausedPreview_AndPlainFilesShowNoMenu) {
    const QString film = dir.File("film with tracks.mkv");
    ASSERT_TRUE(QFile::copy(TwoTrackFilm(), film));
    AddFiles({film, Clip5s()});
    ASSERT_EQ(frm->List().rowCount(), 2);
    SelectRows({0});
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
    TPlayerFrm& base = frm->PlayerBase();
    QToolButton* tracks = base.btnTracks;
    ASSERT_TRUE(tracks);
    EXPECT_FALSE(tracks->isVisible()) << "nothing plays yet";

    frm->Play();
    ASSERT_TRUE(frm->PreviewLoaded());
    ASSERT_TRUE(WaitFor([&] { return frm->Player().ShownPicturePTS() > 0; }, 5000));
    QTest::keyClick(frm.get(), Qt::Key_Space);
    ASSERT_TRUE(WaitFor([&] { return frm->Player().Paused(); }, 3000));
    ASSERT_TRUE(tracks->isVisible());
    EXPECT_FALSE(tracks->accessibleName().isEmpty());
    // The shown button leaves the time whole, at the design size and in a narrow window (a
    // 1600x1000 screen at scale 2).
    const auto whole = [](QWidget* w) { return w->width() >= w->sizeHint().width(); };
    for (const int width : {948, 800}) {
        frm->resize(width, 598);
        EXPECT_TRUE(WaitFor([&] { return whole(base.lblPos) && whole(base.lblAll) && whole(tracks); }, 2000))
            << width << ": " << base.lblPos->width() << " " << base.lblAll->width() << " " << tracks->width();
    }

    // Reached with Tab from the picture controls.
    frm->btnNextFrame->setEnabled(true);
    frm->btnNextFrame->setFocus();
    QTest::keyClick(frm->btnNextFrame, Qt::Key_Tab);
    ASSERT_TRUE(tracks->hasFocus()) << (QApplication::focusWidget()
                                            ? QApplication::focusWidget()->objectName().toStdString()
                                            : "none");

    const QStringList items = PickWithKeys("Subtitles 2: fra");
    EXPECT_EQ(items, QStringList({"Audio 1: eng", "Audio 2: fra", "Subtitles off", "Subtitles 1: eng",
                                  "Subtitles 2: fra"}));
    ASSERT_TRUE(WaitFor([&] {
        return frm->Player().SubtitleTrack() >= 0 &&
               frm->Player().SubtitleTrack() == frm->Player().Tracks()[3].StreamIndex;
    }));
    // To the middle of the second track's cue with the timeline's keys: its letters are drawn.
    const int64_t cueB = (kCueBFrom + kCueBTo) / 2;
    base.TrckVideo->setFocus();
    base.TrckVideo->MoveByUser(base.TimeToPosition(cueB));
    ASSERT_TRUE(WaitFor([&] { return std::llabs(frm->Player().ShownPicturePTS() - cueB) < 60000; }))
        << frm->Player().ShownPicturePTS();
    EXPECT_TRUE(WaitFor([&] { return Letters() > kLettersShown; }, 3000));

    // Subtitles off: the paused picture loses them.
    tracks->setFocus();
    PickWithKeys("Subtitles off");
    EXPECT_TRUE(WaitFor([&] { return Letters() == 0; }, 3000));
    EXPECT_EQ(frm->Player().SubtitleTrack(), -1);

    // A file with one sound track and no subtitles offers no choice.
    frm->StopPreview();
    EXPECT_FALSE(tracks->isVisible());
    SelectRows({1});
    frm->Play();
    ASSERT_TRUE(WaitFor([&] { return frm->Player().ShownPicturePTS() > 0; }, 5000));
    EXPECT_FALSE(tracks->isVisible());
}
