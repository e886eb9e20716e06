// The Tracks window's "Apply to all" from the main window: every file takes the choices, and the
// rule of them stays with the format for the files added later.
#include <QPushButton>
#include <QRadioButton>

#include "app/MainFrmTesting.h"
#include "editing/tracks/TracksFrm.h"
#include "profiles/FormatDefaults.h"
#include "support/TrackFixtures.h"

using namespace mainfrmtest;

namespace {

class MainFrmTracks : public MainFrmTest {};

}  // namespace

TEST_F(MainFrmTracks, ChoicesForAllAreRememberedForFilesAddedLater) {
    const QString film = testsupport::Film();
    ASSERT_FALSE(film.isEmpty());
    const QString first = dir.File("first.mkv"), later = dir.File("later.mkv");
    ASSERT_TRUE(QFile::copy(film, first));
    ASSERT_TRUE(QFile::copy(film, later));
    AddFiles({first});
    ASSERT_EQ(frm->List().rowCount(), 1);
    frm->List().Entry(Row(0)).SubtitleTrack = "2";  // a track of that file, chosen before
    SelectRows({0});
    bool seen = false;
    WhenModal<TTracksFrm>(seen, [](TTracksFrm* tracks) {
        tracks->rbAudioAll->click();
        tracks->rbSubBurn->click();
        tracks->btnApplyAll->click();
    });
    frm->ShowTracks();
    ASSERT_TRUE(seen);
    EXPECT_EQ(frm->List().Entry(Row(0)).AudioTracks, "all");
    EXPECT_EQ(frm->List().Entry(Row(0)).SubtitleMode, 2);

    TZorbinOutPutOptions none, remembered;
    ReadFormatDefaults(dir.File("FormatDefault.ini"), none, remembered);
    EXPECT_EQ(remembered.AudioTracks, "all");
    EXPECT_EQ(remembered.SubtitleMode, 2);

    AddFiles({later});
    ASSERT_EQ(frm->List().rowCount(), 2);
    EXPECT_EQ(frm->List().Entry(Row(1)).AudioTracks, "all");
    EXPECT_EQ(frm->List().Entry(Row(1)).SubtitleMode, 2);
    EXPECT_EQ(frm->List().Entry(Row(1)).SubtitleTrack, "") << "a track number stays with its file";
}
