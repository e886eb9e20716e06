/*
 * Tests the properties window TPropertiesfrm, which shows the facts of one list entry or of a
 * merge group in text fields. Show builds the window, waits for factsShown if FactsKnown is false
 * once it is shown, and copies the eight field texts into a TShown. A TShown compares as a whole
 * and prints through PrintTo, so a failure lists every field. Probed fills an entry by probing a
 * generated fixture file. The last test checks that the window keeps serving events while a silent
 * server holds back the facts, and that destroying it does not wait for that reading.
 */
#include "intake/Propertiesfrm.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "IntakeTesting.h"
#include "jobs/filelist/EntryProbe.h"
#include "playback/decoder/FFDecoder.h"
#include "support/StalledServer.h"

using namespace intaketest;

namespace {

struct TShown {
    QString Name, Length, Resolution, VideoBitRate, FrameRate, Channel, AudioBitRate, SampleRate;
    bool operator==(const TShown&) const = default;
};

// googletest finds this PrintTo for TShown, so a failed EXPECT_EQ shows the fields joined by " | "
// rather than raw bytes.
void PrintTo(const TShown& s, std::ostream* os) {
    *os << QStringList{s.Name,      s.Length,  s.Resolution,   s.VideoBitRate,
                       s.FrameRate, s.Channel, s.AudioBitRate, s.SampleRate}
               .join(" | ")
               .toStdString();
}

class Properties : public IntakeFixture {
protected:
    TFileOption Probed(const QString& path) {
        TFileOption e;
        TFFDecoder decoder;
        EXPECT_TRUE(ProbeEntry(decoder, path, e)) << path.toStdString();
        return e;
    }

    // The spy is made before show() so an emission caused by showing is recorded; when the facts
    // are already known no wait is made, as no further signal need come.
    static TShown Show(const TFileOption& target, bool mergeGroup) {
        TPropertiesfrm frm(target, mergeGroup);
        QSignalSpy read(&frm, &TPropertiesfrm::factsShown);
        frm.show();
        if (!frm.FactsKnown()) {
            EXPECT_TRUE(read.wait(20000));
        }
        TShown shown{frm.edtFileName->text(),     frm.edtLength->text(),    frm.edtResolution->text(),
                     frm.edtVideoBitRate->text(), frm.edtFrameRate->text(), frm.edtChannel->text(),
                     frm.edtAudioBitRate->text(), frm.edtSampleRate->text()};
        frm.close();
        return shown;
    }
};

}  // namespace

TEST_F(Properties, ShowsTheSourceFactsOfOneEntry) {
    // The paths under /nowhere do not exist, so the window can show only what the entry carries: 7
    // seconds and 320x240 from the fixture, zeros for everything else.
    TFileOption vanished = FileListFixture::Source("/nowhere/gone.avi", 7);
    TFileOption unknownLength = FileListFixture::Source("/nowhere/stream.ts", 0);
    unknownLength.Duration = kNoTime;
    const struct {
        const char* what;
        TFileOption entry;
        TShown shown;
    } cases[] = {
        {"mono audio",
         Probed(Tone(3, 1)),
         {"intake_tone_3s_1ch.wav", "00:00:03", "0x0", "0 kbps", "0 fps", "1 Channel Mono", "352 kbps",
          "22050 Hz"}},
        // Everything that is not mono reads as stereo.
        {"six channels",
         Probed(Tone(3, 6)),
         {"intake_tone_3s_6ch.wav", "00:00:03", "0x0", "0 kbps", "0 fps", "2 Channels Stereo", "2116 kbps",
          "22050 Hz"}},
        {"gone source keeps the first texts",
         vanished,
         {"gone.avi", "00:00:07", "320x240", "0 kbps", "0 fps", "0 channel", "0 kbps", "0 Hz"}},
        {"unknown length",
         unknownLength,
         {"stream.ts", "00:00:00", "320x240", "0 kbps", "0 fps", "0 channel", "0 kbps", "0 Hz"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Show(c.entry, false), c.shown) << c.what;

    // The clip's encoded video rate depends on the encoder, so only its unit and that it is not
    // zero are checked; the frame rate is printed with six decimals.
    const TShown video = Show(Probed(Clip(5)), false);
    EXPECT_EQ(video.Resolution, "160x120");
    EXPECT_EQ(video.FrameRate, "25.000000 fps");
    EXPECT_EQ(video.Channel, "1 Channel Mono");
    EXPECT_TRUE(video.VideoBitRate.endsWith(" kbps"));
    EXPECT_NE(video.VideoBitRate, "0 kbps");
}

// The group's length 00:00:08 is the 3 s tone plus the 5 s clip, while 0x0, 0 fps and mono come
// from the first member, the tone, not from the clip.
TEST_F(Properties, MergeGroup_ShowsTheOutputNameAndTheFirstMembersFacts) {
    const QModelIndex first = List.AddEntry(Probed(Tone(3, 1)));
    const QModelIndex second = List.AddEntry(Probed(Clip(5)));
    List.Select(first);
    List.Select(second);
    const QModelIndex group = List.MakeMergeGroup("/out/");
    ASSERT_TRUE(group.isValid());
    const TShown shown = Show(List.Entry(group), true);
    EXPECT_EQ(shown.Name, "Merge_1.mp4");
    EXPECT_EQ(shown.Length, "00:00:08");
    EXPECT_EQ(shown.Resolution, "0x0");
    EXPECT_EQ(shown.FrameRate, "0 fps");
    EXPECT_EQ(shown.Channel, "1 Channel Mono");
    EXPECT_EQ(shown.SampleRate, "22050 Hz");
}

TEST_F(Properties, FileStillBeingRead_WindowAnswersAndClosingGivesUpTheReading) {
    TStalledServer server;
    ASSERT_TRUE(server.Listening());
    // The server never answers, so the reading of this URL cannot finish while the test runs; the
    // window starts from the entry's 9 seconds and 320x240.
    TFileOption slow = FileListFixture::Source(server.Url("slow.mp4"), 9);
    auto frm = std::make_unique<TPropertiesfrm>(slow, false);
    frm->show();
    // The window is up at once with what the entry knows; the file's facts are still coming.
    EXPECT_EQ(frm->edtFileName->text(), "slow.mp4");
    EXPECT_EQ(frm->edtLength->text(), "00:00:09");
    EXPECT_EQ(frm->edtResolution->text(), "320x240");
    for (QLineEdit* field : {frm->edtVideoBitRate, frm->edtFrameRate, frm->edtChannel, frm->edtAudioBitRate,
                             frm->edtSampleRate}) {
        EXPECT_TRUE(field->text().isEmpty()) << field->objectName().toStdString();
        EXPECT_EQ(field->placeholderText(), TPropertiesfrm::ReadingText);
    }
    // The window thread serves its events while the reading waits for the server.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(5);
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 10, 5000);
    EXPECT_FALSE(frm->FactsKnown());

    // OK accepts and hides the window even though the facts never came.
    QTest::mouseClick(frm->btnok, Qt::LeftButton);
    EXPECT_FALSE(frm->isVisible());
    EXPECT_EQ(frm->result(), QDialog::Accepted);
    // Closing gives up the reading: the window goes although the server still says nothing (a
    // reading that did not give up would keep this for ever).
    frm.reset();
}
