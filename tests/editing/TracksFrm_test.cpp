/*
 * Tests the window that picks an entry's audio tracks and subtitle handling. Each test builds an
 * entry with FilmEntry and describes the film's streams, then opens a TTracksFrm on both. It
 * clicks the window's controls, accepts with OK or "apply to all", and reads the choices back
 * through StoreInto. The first test also reopens the window from the stored entry and runs a real
 * conversion, checking the language tags of the output's tracks; the second checks that an AVI
 * output offers only burning subtitles in.
 */
#include "editing/tracks/TracksFrm.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "jobs/ConversionRun.h"
#include "jobs/OutputPlanTracks.h"
#include "support/TestSupport.h"
#include "support/TrackFixtures.h"

namespace {

// FileExt is taken from the output's suffix with a leading dot, so "French.mkv" gives ".mkv" and
// "/out/film.avi" gives ".avi". The second test relies on this to make the window refuse to keep
// subtitles.
TFileOption FilmEntry(const QString& source, const QString& output) {
    TFileOption e;
    e.Reset(false);
    e.FileName = source;
    e.OutputFileName = output;
    e.FileExt = "." + QFileInfo(output).suffix();
    e.VideoCodec = "MPEG-4";
    e.AudioCodec = "aac";
    e.SourceResolution = e.Resolution = "320x240";
    e.FrameRate = "Keep original";
    e.VideoBitRate = 300;
    e.AudioBitRate = 64;
    e.SampleRate = 44100;
    e.Channels = 2;
    e.Duration = 3'000'000;
    return e;
}

// A user keeps the French sound and the French subtitles of a film in an MKV, then converts it.
TEST(TracksFrm, ChosenTracksAreStoredAndConverted) {
    const QString film = testsupport::Film();
    ASSERT_FALSE(film.isEmpty());
    testsupport::TempDir out(true);
    TFileOption entry = FilmEntry(film, out.File("French.mkv"));
    // The same stream description feeds both windows, so the second one maps the stored track
    // numbers back onto the same rows.
    const TSourceStreams source = DescribeSourceStreams(film);
    TTracksFrm frm(entry, source);
    frm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));
    EXPECT_TRUE(frm.rbAudioDefault->isChecked());
    EXPECT_FALSE(frm.lstAudio->isEnabled());
    ASSERT_EQ(frm.lstAudio->count(), 2);
    EXPECT_TRUE(frm.rbSubNone->isChecked());
    EXPECT_FALSE(frm.cbbSubTrack->isEnabled());
    ASSERT_EQ(frm.cbbSubTrack->count(), 3);  // the default, then the two tracks
    EXPECT_FALSE(frm.lblKeepReason->isVisible());

    frm.rbAudioChosen->click();
    EXPECT_TRUE(frm.lstAudio->isEnabled());
    // Row 1 is the second audio track; the stored value at the check below is the 1-based number
    // "2".
    frm.lstAudio->item(1)->setCheckState(Qt::Checked);
    frm.rbSubKeep->click();
    EXPECT_TRUE(frm.cbbSubTrack->isEnabled());
    // Combo index 2 is the second subtitle track, because index 0 is the default entry; it is
    // stored as "2".
    frm.cbbSubTrack->setCurrentIndex(2);
    frm.btnok->click();
    EXPECT_EQ(frm.result(), QDialog::Accepted);
    // OK accepts for this entry only; btnApplyAll in the second test sets ApplyToAll.
    EXPECT_FALSE(frm.ApplyToAll());
    frm.StoreInto(entry);
    EXPECT_EQ(entry.AudioTracks, "2");
    EXPECT_EQ(entry.SubtitleMode, smKeep);
    EXPECT_EQ(entry.SubtitleTrack, "2");

    // Shown again, the window brings back what was chosen.
    TTracksFrm again(entry, source);
    // The window is not shown here, so the constructor alone restores the radio buttons, check
    // states and combo index from the entry.
    EXPECT_TRUE(again.rbAudioChosen->isChecked());
    EXPECT_EQ(again.lstAudio->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(again.lstAudio->item(1)->checkState(), Qt::Checked);
    EXPECT_TRUE(again.rbSubKeep->isChecked());
    EXPECT_EQ(again.cbbSubTrack->currentIndex(), 2);

    TRunList list = {{&entry, true, {}}};
    TFFEncoder encoder;
    TConversionRun run(encoder, TBuilderSettings{false, out.Path()}, 0);
    run.Start(list);
    // Events are pumped in 20 ms slices until the batch ends or 120000 ms pass, so a run that
    // stalls fails at the next assert instead of hanging the test.
    QDeadlineTimer deadline(120000);
    while (!run.BatchFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(run.Rows().at(0).State, kStateFinished) << run.Rows().at(0).Reason.toStdString();
    // The output keeps one track of each kind, and the probe reads their language tags through the
    // "a" and "s" stream selectors; both must be the French ones chosen above.
    EXPECT_EQ(testsupport::ProbeValue(out.File("French.mkv"), "stream_tags=language", "a"), "fra");
    EXPECT_EQ(testsupport::ProbeValue(out.File("French.mkv"), "stream_tags=language", "s"), "fra");
}

TEST(TracksFrm, FormatsWithoutSubtitlesOfferOnlyBurningAndFilesCanBePicked) {
    const QString film = testsupport::Film();
    ASSERT_FALSE(film.isEmpty());
    TFileOption entry = FilmEntry(film, "/out/film.avi");
    // The window must override this stored keep, because AVI cannot hold subtitles: it disables
    // keeping and falls back to none.
    entry.SubtitleMode = smKeep;  // chosen for another format earlier
    const TSourceStreams source = DescribeSourceStreams(film);
    TTracksFrm frm(entry, source);
    // The hook replaces the file dialog. The combo then shows only the returned file's name behind
    // "File: ".
    frm.ChooseSubtitleFile = [](QWidget*, const QString&) {
        return QStringLiteral("/films/other words.srt");
    };
    frm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));
    EXPECT_FALSE(frm.rbSubKeep->isEnabled());
    EXPECT_TRUE(frm.rbSubNone->isChecked());
    EXPECT_TRUE(frm.lblKeepReason->isVisible());
    EXPECT_EQ(frm.lblKeepReason->text(),
              "Not for this format: AVI holds no subtitles (MKV, MP4, MOV and WebM do).");

    frm.rbSubBurn->click();
    frm.btnSubFile->click();
    EXPECT_EQ(frm.cbbSubTrack->currentText(), "File: other words.srt");
    frm.rbAudioAll->click();
    frm.btnApplyAll->click();
    EXPECT_EQ(frm.result(), QDialog::Accepted);
    EXPECT_TRUE(frm.ApplyToAll());
    // Storing into a different entry is what apply-to-all does. A burned file leaves SubtitleTrack
    // empty.
    TFileOption other = FilmEntry("/films/b.mkv", "/out/b.avi");
    frm.StoreInto(other);
    EXPECT_EQ(other.AudioTracks, "all");
    EXPECT_EQ(other.SubtitleMode, smBurn);
    EXPECT_EQ(other.SubtitleFile, "/films/other words.srt");
    EXPECT_TRUE(other.SubtitleTrack.isEmpty());
}

}  // namespace
