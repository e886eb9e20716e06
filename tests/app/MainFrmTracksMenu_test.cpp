// "Edit -> Tracks and Subtitles..." driven from the main window with the keyboard on a film with two
// sound tracks: the second is chosen, stays the entry's choice, and is the one the output keeps.
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QRegularExpression>

#include "MainFrmTesting.h"
#include "editing/tracks/TracksFrm.h"
#include "support/TrackFixtures.h"

namespace mainfrmtest {
namespace {

// Loudness (RMS, dB) of a file's sound after filter, measured by the ffmpeg program.
double SoundLevel(const QString& file, const QString& filter) {
    // The statistics go to the log: through a shell, into the standard output.
    const QString out = testsupport::RunProgram(
        "sh", {"-c", QStringLiteral("ffmpeg -hide_banner -nostats -i '%1' -map 0:a:0 -af "
                                    "'%2,astats=measure_perchannel=none' -f null - 2>&1")
                         .arg(file, filter)});
    const QRegularExpressionMatch m = QRegularExpression("RMS level dB: (-?[0-9.]+|-inf)").match(out);
    if (!m.hasMatch()) {
        ADD_FAILURE() << out.toStdString();
        return 0;
    }
    return m.captured(1) == "-inf" ? -1000 : m.captured(1).toDouble();
}

QMenu* EditMenu(TMainFrm& frm) {
    for (QAction* a : frm.mnuMain->actions())
        if (a->menu() && a->menu()->title().remove('&').trimmed() == "Edit") return a->menu();
    return nullptr;
}

TEST_F(MainFrmTest, TracksChosenFromTheEditMenuHoldInTheEntryAndTheOutput) {
    const QString film = testsupport::Film();
    AddFiles({film});
    ASSERT_EQ(frm->List().rowCount(), 1);
    SelectRows({0});
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));

    bool seen = false;
    int tracksShown = 0;
    WhenModal<TTracksFrm>(seen, [&tracksShown](TTracksFrm* tracks) {
        tracksShown = tracks->lstAudio->count();
        tracks->rbAudioChosen->click();
        tracks->lstAudio->item(0)->setCheckState(Qt::Unchecked);
        tracks->lstAudio->item(1)->setCheckState(Qt::Checked);
        tracks->btnok->click();
    });
    // Alt+E opens the Edit menu; T is the command's letter there.
    QTest::keyClick(frm.get(), Qt::Key_E, Qt::AltModifier);
    QMenu* edit = EditMenu(*frm);
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(WaitFor([edit] { return edit->isVisible(); }, 5000)) << "Alt+E opens the Edit menu";
    QTest::keyClick(edit, Qt::Key_T);
    ASSERT_TRUE(WaitFor([&seen] { return seen; }, 15000)) << "the Tracks window opened";
    EXPECT_EQ(tracksShown, 2);
    EXPECT_EQ(frm->List().Entry(Row(0)).AudioTracks, "2");

    const QString output = frm->List().Entry(Row(0)).OutputFileName;
    ConvertWatchingRows();
    EXPECT_EQ(messages.Messages, QStringList("File conversion is completed!")) << Log();
    ASSERT_TRUE(QFileInfo::exists(output)) << output.toStdString();
    // The film's second track is a 1 kHz tone, its first 440 Hz: above 700 Hz the kept sound
    // loses little.
    const double all = SoundLevel(output, "anull");
    const double high = SoundLevel(output, "highpass=f=700:poles=2,highpass=f=700:poles=2");
    EXPECT_GT(high, all - 6) << "the output sounds like the second track";
    EXPECT_EQ(testsupport::ProbeValue(output, "stream=index", "a:1"), "") << "one sound track only";
}

}  // namespace
}  // namespace mainfrmtest
