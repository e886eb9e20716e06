// The clip window end to end: opening, markers, typed times, transport, OK and Cancel, and the
// segments it leaves in the list converting where they were marked.
#include <QMenu>
#include <QMouseEvent>

#include "ClipTesting.h"
#include "engine/core/ManualResetEvent.h"

using namespace cliptest;

namespace {

using Col = TClipRows::TColumn;

// Opens a 20 s file that has no segments and checks the whole-file row the window makes. It then
// moves that row's markers, adds a second row from typed times and accepts. Finally it checks both
// the list entries and the converted files.
TEST_F(ClipWindowTest, WholeFileRow_MarkersAndTypedTimes_TwoSegmentsConvertWhereMarked) {
    const QString file = TwentySeconds();
    const QModelIndex entry = AddFile(file, 20 * S);
    ASSERT_TRUE(OpenWindow(entry));
    ASSERT_EQ(frm->Rows().Count(), 1);
    EXPECT_EQ(Text(0, Col::ColTitle), "Part_0");
    EXPECT_EQ(Text(0, Col::ColStart), "00:00:00");
    EXPECT_EQ(Text(0, Col::ColEnd), "00:00:20");
    EXPECT_EQ(Text(0, Col::ColDuration), "00:00:20");
    EXPECT_EQ(frm->Base->lblAll->text(), "/00:00:20");
    EXPECT_TRUE(frm->pnlEdit->isVisible()) << "the new row's start cell is open for typing";

    // The markers, dragged with the mouse, carry the selected row with them.
    DragMarker(true, Units(5 * S));
    // Markers are placed with the mouse, so their times are only as exact as the trackbar allows.
    // The checks below give 80 ms of leeway.
    DragMarker(false, Units(10 * S));
    const TSegmentTimes first = Segment(0);
    EXPECT_NEAR(first.ClipStart, 5 * S, 80000);
    EXPECT_NEAR(first.End(), 10 * S, 80000);

    // A new row takes the next title number, here 1 after Part_0.
    Click(frm->btnNewClip);
    ASSERT_EQ(frm->Rows().Count(), 2);
    EXPECT_EQ(Text(1, Col::ColTitle), "Part_1");
    // The end first (a start of 12 s before an end of 10 s would be refused), left by a click
    // elsewhere; then the start, taken with Enter.
    ClickCell(1, Col::ColEnd);
    // Keyboard focus must be in the time editor, or the typed digits would go elsewhere.
    ASSERT_TRUE(frm->ItemEdit->hasFocus());
    TypeTime("000018");
    // Clicking the start cell commits the typed end, as the next check shows.
    ClickCell(1, Col::ColStart);
    EXPECT_EQ(Segment(1).End(), 18 * S);
    // The six digits are hours, minutes and seconds, so 000012 is 12 s.
    TypeTime("000012");
    QTest::keyClick(frm->ItemEdit, Qt::Key_Return);
    EXPECT_EQ(Segment(1).ClipStart, 12 * S);
    EXPECT_EQ(Segment(1).Duration, 6 * S);
    EXPECT_EQ(Text(1, Col::ColDuration), "00:00:06");
    EXPECT_EQ(frm->Trackbar()->StartPos(), Units(12 * S)) << "the markers follow the typed times";
    EXPECT_EQ(frm->Trackbar()->EndPos(), Units(18 * S));
    // Pending events are run so that any message posted after the focus change would be caught.
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();

    Click(frm->btnok);
    EXPECT_EQ(frm->result(), QDialog::Accepted);
    AfterClose();

    ASSERT_EQ(list.rowCount(entry), 2);
    // After OK the parent entry is unchecked and each segment child is checked, so only the
    // segments convert.
    EXPECT_FALSE(list.IsChecked(entry));
    const TSegmentTimes expected[] = {first, {12 * S, 6 * S}};
    for (int i = 0; i < 2; ++i) {
        const QModelIndex child = list.index(i, 0, entry);
        const TFileOption& s = list.Entry(child);
        EXPECT_TRUE(list.IsChecked(child));
        EXPECT_EQ(s.Title, "Part_" + QString::number(i));
        EXPECT_EQ(s.ClipStart, expected[i].ClipStart);
        EXPECT_EQ(s.Duration, expected[i].Duration);
        EXPECT_EQ(s.FileName, file);
        // A thumbnail that is still black here would mean no picture was grabbed for the segment.
        EXPECT_NE(s.Thumbnail.pixelColor(30, 25), QColor(Qt::black)) << "a picture grabbed at the start";
    }
    // Both rows start away from 0, so each one costs one grab.
    EXPECT_EQ(grabs, 2);

    const QStringList outputs = ConvertChecked();
    ASSERT_EQ(outputs.size(), 2);
    for (int i = 0; i < 2; ++i) {
        // Segment times are divided by 1e6 to give seconds for ffprobe.
        const double seconds = expected[i].Duration / 1e6;
        EXPECT_NEAR(ProbeSeconds(outputs[i], "format=duration"), seconds, 0.1) << outputs[i].toStdString();
        // A reference picture is taken straight from the source at the segment's start. A PSNR
        // above 35 against the output's first picture means the output begins on that picture.
        const QString reference = out.File(QString("ref%1.png").arg(i));
        int code = 0;
        testsupport::RunProgram(
            "ffmpeg",
            {"-v", "error", "-y", "-ss", QString::number(expected[i].ClipStart / 1e6, 'f', 6), "-i", file,
             "-frames:v", "1", reference},
            &code);
        ASSERT_EQ(code, 0);
        EXPECT_GT(FirstPicturePsnr(outputs[i], reference), 35.0)
            << "segment " << i << " starts where it was marked";
    }
}

// A segment whose picture is copied can only start at a key frame (every 2 s here): the row says
// where it will really start, and a new start is looked up again.
TEST_F(ClipWindowTest, CopiedSegment_RowSaysWhichKeyFrameItStartsAt) {
    const QString file = TwentySeconds();
    const QModelIndex entry = AddFile(file, 20 * S);
    list.SetApplyOptions([](TFileOption& e) { e.CopyVideo = true; });  // the current format copies
    // The first segment starts at 5.3 s, between the key frames at 4 s and 6 s. The second starts
    // on the 8 s key frame.
    Cut(entry, {{5 * S + 300000, 3 * S}, {8 * S, 2 * S}});
    ASSERT_TRUE(OpenWindow(entry));
    ASSERT_EQ(frm->Rows().Count(), 2);
    // The key frame is looked up after the window opens, so the title is polled until the note
    // appears.
    EXPECT_TRUE(WaitFor([&] { return Text(0, Col::ColTitle).contains("starts"); }, 5000));
    EXPECT_EQ(Text(0, Col::ColTitle), QString::fromUtf8("Part_0 \u2014 starts 00:00:04.00 (key frame)"));
    EXPECT_EQ(Text(1, Col::ColTitle), "Part_1") << "a start on a key frame needs no note";
    ClickCell(0, Col::ColTitle);
    EXPECT_EQ(frm->Trackbar()->KeyFramePos(), Units(4 * S)) << "the second mark on the timeline";

    ClickCell(1, Col::ColStart);
    // A typed 9 s is off the 2 s key-frame grid, so the row's note names the 8 s key frame before
    // it.
    TypeTime("000009");
    QTest::keyClick(frm->ItemEdit, Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return Text(1, Col::ColTitle).contains("starts"); }, 5000));
    EXPECT_EQ(Text(1, Col::ColTitle), QString::fromUtf8("Part_1 \u2014 starts 00:00:08.00 (key frame)"));
    EXPECT_EQ(frm->Trackbar()->KeyFramePos(), Units(8 * S));
}

// Twenty pictures take seconds to decode: OK puts the segments into the list at once, showing
// the file's picture, and each segment's own picture follows when it has been grabbed.
TEST_F(ClipWindowTest, Ok_SegmentsAtOnceTheirPicturesAfterwards) {
    const QString file = TwentySeconds();
    const QModelIndex entry = AddFile(file, 20 * S);
    Cut(entry, {{2 * S, 3 * S}, {8 * S, 3 * S}, {14 * S, 3 * S}});
    // The gate holds back every grab, so the list can be inspected while no segment picture exists
    // yet.
    TManualResetEvent gate;
    std::atomic<bool> gateTimedOut = false;
    // Runs ahead of each grab. A timeout is recorded instead of failing there, and the flag is
    // atomic so that the hook and the test can touch it from different threads.
    beforeGrab = [&] {
        if (!gate.WaitFor(std::chrono::seconds(10))) gateTimedOut = true;
    };
    ASSERT_TRUE(OpenWindow(entry));
    Click(frm->btnok);
    EXPECT_EQ(frm->result(), QDialog::Accepted);
    ASSERT_EQ(list.rowCount(entry), 3);
    // No grab has run yet, so OK did not wait for them.
    EXPECT_EQ(grabs, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.Entry(list.index(i, 0, entry)).Thumbnail.pixelColor(5, 5), QColor(10, 200, 30)) << i;
    // Releasing the gate lets all three grabs run. The checks after AfterClose require them to
    // have finished by then.
    gate.Set();
    AfterClose();
    EXPECT_FALSE(gateTimedOut) << "OK waited for the pictures";
    EXPECT_EQ(grabs, 3);
    for (int i = 0; i < 3; ++i) {
        const QImage& picture = list.Entry(list.index(i, 0, entry)).Thumbnail;
        EXPECT_NE(picture.pixelColor(30, 25), QColor(10, 200, 30)) << i;
        // Each finished thumbnail must match, pixel for pixel, a picture grabbed by ffmpeg at the
        // segment's start.
        EXPECT_EQ(picture, GrabWithFfmpeg(file, list.Entry(list.index(i, 0, entry)).ClipStart, out.Path()))
            << i;
    }
}

TEST_F(ClipWindowTest, TypedTimes_RefusedWithMessageAndTheOldValueKept) {
    ASSERT_TRUE(OpenWindow(AddFile(TwentySeconds(), 20 * S)));
    ClickCell(0, Col::ColEnd);
    // 30 s lies past the 20 s file.
    TypeTime("000030");
    QTest::keyClick(frm->ItemEdit, Qt::Key_Return);
    EXPECT_EQ(messages, QStringList{kEndBeyondLength});
    EXPECT_EQ(Segment(0).End(), 20 * S);
    EXPECT_EQ(frm->ItemEdit->text(), "00:00:20") << "the box shows the end that was kept";

    // Left by a click elsewhere, the message comes after the focus change, once.
    messages.clear();
    TypeTime("000130");  // 1 min 30 s
    ClickCell(0, Col::ColStart);
    QCoreApplication::processEvents();
    EXPECT_EQ(messages, QStringList{kEndBeyondLength});
    EXPECT_EQ(Segment(0).End(), 20 * S);

    // A start equal to the 20 s end is refused, just like one after it. 19 s leaves one second and
    // is accepted.
    const struct {
        const char* Typed;
        bool Refused;
    } starts[] = {{"000020", true}, {"000025", true}, {"000019", false}};
    for (const auto& c : starts) {
        messages.clear();
        ClickCell(0, Col::ColStart);
        TypeTime(c.Typed);
        QTest::keyClick(frm->ItemEdit, Qt::Key_Return);
        EXPECT_EQ(messages.size(), c.Refused ? 1 : 0) << c.Typed;
        if (c.Refused) {
            EXPECT_EQ(messages.value(0), kStartNotBeforeEnd);
            // A refused start leaves the earlier start of 0 in place.
            EXPECT_EQ(Segment(0).ClipStart, 0);
        } else {
            EXPECT_EQ(Segment(0).ClipStart, 19 * S);
        }
    }
    // A refusal pending when OK is pressed is shown, and the window stays for a correction.
    messages.clear();
    // The end is typed but not committed when OK is clicked.
    ClickCell(0, Col::ColEnd);
    TypeTime("000099");
    Click(frm->btnok);
    EXPECT_EQ(messages, QStringList{kEndBeyondLength});
    EXPECT_TRUE(frm->isVisible());
}

TEST_F(ClipWindowTest, MarkInAndOut_KeepOneSecond) {
    ASSERT_TRUE(OpenWindow(AddFile(TwentySeconds(), 20 * S)));
    TZorbinTrackbar* bar = frm->Trackbar();
    // One second in trackbar units, the shortest span the marks keep.
    const int64_t second = Units(S);
    // The playhead is five units before the end. The checks require the end at Max and a span of
    // one second, give or take a unit, so the start cannot stay at the playhead.
    bar->SetPosition(bar->Max() - 5);
    Click(frm->btnMarkIn);
    EXPECT_EQ(bar->EndPos(), bar->Max());
    EXPECT_GE(bar->EndPos() - bar->StartPos(), second);
    EXPECT_LE(bar->EndPos() - bar->StartPos(), second + 1);
    EXPECT_EQ(Segment(0).End(), 20 * S);
    EXPECT_GE(Segment(0).Duration, S);

    // Three units in, Mark Out would leave less than a second, and the checks require the span to
    // stay at least a second.
    bar->SetPosition(3);
    Click(frm->btnMarkOut);  // before the start: the start goes back to the file's start
    EXPECT_GE(bar->EndPos() - bar->StartPos(), second);
    EXPECT_LE(bar->EndPos(), bar->Max());
    EXPECT_GE(Segment(0).Duration, S);
    // The segment's start is the start marker's time, converted with the window's own
    // PositionToTime.
    EXPECT_EQ(Segment(0).ClipStart, frm->Base->PositionToTime(bar->StartPos()));
}

TEST_F(ClipWindowTest, MarkBeyondTheOtherMarker_MovesItToTheNeighbourAndTheRowSaysSo) {
    const QModelIndex entry = AddFile(TwentySeconds(), 20 * S);
    // The segments are 2..5 s and 12..15 s.
    Cut(entry, {{2 * S, 3 * S}, {12 * S, 3 * S}});
    ASSERT_TRUE(OpenWindow(entry));
    TZorbinTrackbar* bar = frm->Trackbar();
    // Playback is paused so that the playhead stays where each case puts it.
    if (frm->Base->IsPlaying()) Click(frm->Base->btnPause);
    const struct {
        int Row;
        // A pointer to member, applied to the window at the click.
        QPushButton* TClipFrm::*Button;
        int64_t At;
        TSegmentTimes Expected;
        QString Note;
        int NoteColumn;
    } cases[] = {
        {0, &TClipFrm::btnMarkIn, 8 * S, {8 * S, 4 * S}, "End moved to the next segment", Col::ColEnd},
        {0, &TClipFrm::btnMarkIn, 17 * S, {17 * S, 3 * S}, "End moved to the end of the file", Col::ColEnd},
        {0, &TClipFrm::btnMarkIn, 18 * S, {18 * S, 2 * S}, "", -1},  // inside the segment now
        {1, &TClipFrm::btnMarkOut, 9 * S, {0, 9 * S}, "Start moved to the start of the file", Col::ColStart},
        {0,
         &TClipFrm::btnMarkOut,
         15 * S,
         {9 * S, 6 * S},
         "Start moved to the previous segment",
         Col::ColStart},
    };
    // The cases run in order on the same rows. Row 0 (2..5 s), marked in at 8 s, is past its own
    // end, so the end goes to row 1's start at 12 s. Later row 1 becomes 0..9 s, and that is the
    // previous segment row 0's start meets at 9 s.
    for (const auto& c : cases) {
        ClickCell(c.Row, Col::ColTitle);
        bar->SetPosition(Units(c.At));
        Click((*frm).*c.Button);
        EXPECT_EQ(Segment(c.Row).ClipStart, c.Expected.ClipStart) << c.At;
        EXPECT_EQ(Segment(c.Row).End(), c.Expected.End()) << c.At;
        // The note is the duration cell's tooltip, and NoteColumn names the cell it concerns, or
        // -1 for none. The third case shows that a later mark clears an earlier note.
        const QModelIndex cell = frm->Rows().index(c.Row, Col::ColDuration);
        EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), c.Note) << c.At;
        EXPECT_EQ(frm->Rows().Row(c.Row).NoteColumn, c.NoteColumn) << c.At;
    }
    // A marker moved beyond its partner is moved on, not refused, so no message appears.
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ClipWindowTest, TypedStartStaysAsTypedWhenOnlyTheEndMoves) {
    // 29.97 pictures a second: no picture starts at 7 s.
    const QString file = testsupport::Fixture(
        "clip_ntsc_10s.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30000/1001:duration=10", "-c:v",
                              "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    ASSERT_TRUE(OpenWindow(AddFile(file, 10010000)));
    if (frm->Base->IsPlaying()) Click(frm->Base->btnPause);
    ClickCell(0, Col::ColStart);
    TypeTime("000007");
    QTest::keyClick(frm->ItemEdit, Qt::Key_Return);
    // The start is kept as typed, although no picture begins exactly at 7 s.
    ASSERT_EQ(Segment(0).ClipStart, 7 * S);
    // Moving only the end marker must not snap the start to a picture time.
    DragMarker(false, Units(9 * S));
    EXPECT_EQ(Segment(0).ClipStart, 7 * S) << "the end marker moved, not the start";
    // The end follows the dragged marker, hence the 40 ms leeway.
    EXPECT_NEAR(Segment(0).End(), 9 * S, 40000);
    frm->Trackbar()->SetPosition(Units(9500000));
    // Mark Out at 9.5 s likewise changes only the end.
    Click(frm->btnMarkOut);
    EXPECT_EQ(Segment(0).ClipStart, 7 * S);
    EXPECT_EQ(Text(0, Col::ColStart), "00:00:07");
}

TEST_F(ClipWindowTest, PlayClip_PausesOnTheEndMarker_NextFrameStepsOnePicture) {
    ASSERT_TRUE(OpenWindow(AddFile(TwentySeconds(), 20 * S)));
    // The window starts playing on opening, and the tick leaving 0 shows that it is running.
    ASSERT_TRUE(WaitFor([this] { return frm->Trackbar()->Position() > 0; })) << "playing";
    Click(frm->Base->btnPause);
    DragMarker(true, Units(2 * S));
    DragMarker(false, Units(3 * S));
    TZorbinTrackbar* bar = frm->Trackbar();
    // Released, a marker seeks exactly: the picture of the end marker, not the key frame before.
    EXPECT_TRUE(
        WaitFor([&] { return player.ShownPicturePTS() == frm->Base->PositionToTime(bar->EndPos()); }, 5000))
        << player.ShownPicturePTS();
    EXPECT_FALSE(frm->Base->IsPlaying());
    Click(frm->btnPlayClip);
    EXPECT_TRUE(frm->PlayClipMode());
    ASSERT_TRUE(WaitFor([this] { return frm->Base->IsPlaying(); }, 5000)) << "the timer resumes playback";
    // The 2..3 s span plays in about a second; 15 s is only the upper limit.
    ASSERT_TRUE(WaitFor([this] { return !frm->PlayClipMode(); }, 15000));
    EXPECT_FALSE(frm->Base->IsPlaying());
    EXPECT_EQ(bar->Position(), bar->EndPos()) << "the tick sits on the end marker";
    ASSERT_TRUE(WaitFor([this] { return player.Paused(); }, 3000));
    // The 200 ms leeway, five pictures at 25 fps, allows for where the player comes to rest.
    EXPECT_NEAR(player.ShownPicturePTS(), frm->Base->PositionToTime(bar->EndPos()), 200000);

    const int64_t before = player.ShownPicturePTS();
    const int64_t position = bar->Position();
    // One step must advance the shown picture by one 25 fps picture and the tick by one trackbar
    // unit, without resuming playback.
    Click(frm->btnNextFrame);
    ASSERT_TRUE(WaitFor([&] { return player.ShownPicturePTS() != before; }, 5000));
    EXPECT_EQ(player.ShownPicturePTS() - before, 40000) << "one picture at 25 fps";
    EXPECT_TRUE(WaitFor([&] { return bar->Position() == position + 1; }, 3000));
    EXPECT_FALSE(frm->Base->IsPlaying());
}

TEST_F(ClipWindowTest, Reopen_ContinuesNumbering_DeletingAnEarlierRowLeavesEverySegmentConvertible) {
    const QString file = TwentySeconds();
    const QModelIndex entry = AddFile(file, 20 * S);
    // The two existing segments become the window's rows, so numbering continues at 2.
    Cut(entry, {{2 * S, 3 * S}, {6 * S, 2 * S}});
    ASSERT_TRUE(OpenWindow(entry));
    ASSERT_EQ(frm->Rows().Count(), 2);
    EXPECT_EQ(frm->NextPart(), 2);
    // Loading existing segments counts as no change.
    EXPECT_FALSE(frm->Modified());
    DragMarker(true, Units(10 * S));
    DragMarker(false, Units(12 * S));
    Click(frm->btnNewClip);
    EXPECT_EQ(Text(2, Col::ColTitle), "Part_2");
    // The close column of the first row deletes it.
    ClickCell(0, Col::ColClose);
    ASSERT_EQ(frm->Rows().Count(), 2);
    // The remaining rows move up, so the former Part_1 is now row 0.
    EXPECT_EQ(Text(0, Col::ColTitle), "Part_1");
    Click(frm->btnok);
    AfterClose();

    // The new row replaced an existing segment and still reads the file.
    ASSERT_EQ(list.rowCount(entry), 2);
    // Besides the file name, the replacement must carry the source resolution and an output name.
    const TFileOption& replaced = list.Entry(list.index(1, 0, entry));
    EXPECT_EQ(replaced.Title, "Part_2");
    EXPECT_EQ(replaced.FileName, file);
    EXPECT_EQ(replaced.SourceResolution, "160x120");
    EXPECT_FALSE(replaced.OutputFileName.isEmpty());
    const QStringList outputs = ConvertChecked();
    ASSERT_EQ(outputs.size(), 2);
    // Output 0 is Part_1, the 6..8 s segment, hence 2 s.
    EXPECT_NEAR(ProbeSeconds(outputs[0], "format=duration"), 2.0, 0.1);
    EXPECT_NEAR(ProbeSeconds(outputs[1], "format=duration"),
                list.Entry(list.index(1, 0, entry)).Duration / 1e6, 0.1);

    // Opening once more continues after the largest number.
    ASSERT_TRUE(OpenWindow(entry));
    // The largest number left is 2, so the next is 3.
    EXPECT_EQ(frm->NextPart(), 3);
}

TEST_F(ClipWindowTest, Cancel_AsksOnlyAfterAChange_OkInTheQuestionSaves) {
    const QModelIndex entry = AddFile(TwentySeconds(), 20 * S);
    // The whole-file segment the window makes at opening is no change of the user's.
    ASSERT_TRUE(OpenWindow(entry));
    // AskOk is set to realAsk so that the question goes through the system message box the test
    // answers.
    frm->AskOk = realAsk;
    AnswerMessageBox(false);  // would answer a question that must not come
    Click(frm->btncancel);
    EXPECT_TRUE(boxTexts.isEmpty());
    AfterClose();
    // Cancel leaves the entry without segments.
    EXPECT_EQ(list.rowCount(entry), 0);

    // A marker moved and moved back leaves nothing to save either.
    ASSERT_TRUE(OpenWindow(entry));
    frm->AskOk = realAsk;
    DragMarker(true, Units(4 * S));
    // Back at 0, the segment equals the one the window made at opening.
    DragMarker(true, 0);
    AnswerMessageBox(false);
    Click(frm->btncancel);
    EXPECT_TRUE(boxTexts.isEmpty());
    AfterClose();

    // The system message box, answered Cancel: nothing is written.
    ASSERT_TRUE(OpenWindow(entry));
    frm->AskOk = realAsk;
    DragMarker(true, Units(4 * S));
    AnswerMessageBox(false);
    Click(frm->btncancel);
    EXPECT_EQ(boxTexts, QStringList{"Do you want to save changes?"});
    EXPECT_EQ(frm->result(), QDialog::Rejected);
    AfterClose();
    EXPECT_EQ(list.rowCount(entry), 0);
    // The entry stays checked, since nothing was written.
    EXPECT_TRUE(list.IsChecked(entry));

    // Answered OK, the title-bar close saves as OK does: whole-file segments from 0 keep the
    // entry's own thumbnail instead of a grab.
    ASSERT_TRUE(OpenWindow(entry));
    frm->AskOk = realAsk;
    // A new row next to the whole-file row gives two segments, both from 0, since no marker moved.
    Click(frm->btnNewClip);
    AnswerMessageBox(true);
    // The title-bar close takes the same path as Cancel: it asks first, and the OK answer saves.
    Click(frm->btnclose);
    AfterClose();
    ASSERT_EQ(list.rowCount(entry), 2);
    EXPECT_EQ(list.Entry(list.index(0, 0, entry)).Thumbnail.pixelColor(5, 5), QColor(10, 200, 30));
    EXPECT_EQ(grabs, 0);

    // Without a change nothing is asked.
    ASSERT_TRUE(OpenWindow(entry));
    // Reopened over the two saved segments with nothing changed, Cancel must ask nothing and leave
    // both segments.
    Click(frm->btncancel);
    EXPECT_TRUE(questions.isEmpty());
    AfterClose();
    EXPECT_EQ(list.rowCount(entry), 2);
}

TEST_F(ClipWindowTest, DeletingEveryRow_OkRemovesTheSegments) {
    const QModelIndex entry = AddFile(TwentySeconds(), 20 * S);
    // The segments are 0..3 s and 5..8 s.
    Cut(entry, {{0, 3 * S}, {5 * S, 3 * S}});
    ASSERT_TRUE(OpenWindow(entry));
    // Deleting row 0 moves the other row under the same close cell.
    ClickCell(0, Col::ColClose);
    // The next close picture sits where the first was: a quick second click arrives as a double click.
    const QPoint close = CellCentre(0, Col::ColClose);
    QMouseEvent twice(QEvent::MouseButtonDblClick, close, frm->lvCutVideo->viewport()->mapToGlobal(close),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The event is sent straight to the viewport so that it arrives as one double click rather
    // than as two presses.
    QCoreApplication::sendEvent(frm->lvCutVideo->viewport(), &twice);
    // The double click alone deleted the second row.
    EXPECT_EQ(frm->Rows().Count(), 0);
    EXPECT_TRUE(frm->Modified());
    Click(frm->btnok);
    AfterClose();
    EXPECT_EQ(list.rowCount(entry), 0);
    EXPECT_FALSE(list.IsChecked(entry)) << "the check stays as the cut left it";
}

TEST_F(ClipWindowTest, UnreadableSource_OkKeepsTheSegments) {
    // A private copy with a non-ASCII name, so it can be broken without touching the shared
    // fixture.
    const QString file = out.File("gone é.mp4");
    ASSERT_TRUE(QFile::copy(TwentySeconds(), file));
    const QModelIndex cut = AddFile(file, 20 * S);
    Cut(cut, {{2 * S, 3 * S}, {6 * S, 4 * S}});
    // A second entry for the same file, this one without segments.
    const QModelIndex plain = AddFile(file, 20 * S);
    // The file went bad after it was added.
    QFile broken(file);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a video any more");
    broken.close();

    ASSERT_TRUE(OpenWindow(cut, false));
    EXPECT_EQ(frm->Rows().Count(), 2) << "the segments are listed whatever the player says";
    EXPECT_TRUE(frm->Loaded());
    // Without a readable picture, no new segment can be made.
    EXPECT_FALSE(frm->btnNewClip->isEnabled());
    Click(frm->btnok);
    AfterClose();
    ASSERT_EQ(list.rowCount(cut), 2);
    EXPECT_EQ(list.Entry(list.index(1, 0, cut)).ClipStart, 6 * S);
    EXPECT_EQ(list.Entry(list.index(1, 0, cut)).Duration, 4 * S);
    EXPECT_EQ(list.Entry(list.index(1, 0, cut)).FileName, file);

    // Nothing could be read at all: OK writes nothing.
    messages.clear();
    ASSERT_TRUE(OpenWindow(plain, false));
    // With no segments and no picture, there is no whole-file row either.
    EXPECT_EQ(frm->Rows().Count(), 0);
    EXPECT_FALSE(frm->Loaded());
    Click(frm->btnok);
    AfterClose();
    EXPECT_EQ(list.rowCount(plain), 0);
    // The entry keeps its check, since nothing was written.
    EXPECT_TRUE(list.IsChecked(plain));
}

}  // namespace

// The film's second audio and subtitle tracks are labelled fra. Picking Audio 2 in the menu must
// switch the player to the second track's stream index.
TEST_F(ClipWindowTest, AFileWithSeveralTracksOffersThemInTheTracksMenu) {
    ASSERT_TRUE(OpenWindow(AddFile(playertest::TwoTrackFilm(), 3200000)));
    ASSERT_TRUE(frm->Base->btnTracks);
    EXPECT_TRUE(frm->Base->btnTracks->isVisible());
    const QList<QAction*> items = frm->Base->btnTracks->menu()->actions();
    // Exactly one subtitles entry names the second track; its text only has to start that way.
    const int subtitles = int(std::count_if(
        items.begin(), items.end(), [](QAction* a) { return a->text().startsWith("Subtitles 2: fra"); }));
    ASSERT_EQ(subtitles, 1);
    for (QAction* a : items)
        if (a->text() == "Audio 2: fra") a->trigger();
    EXPECT_TRUE(WaitFor([this] { return player.AudioTrack() == player.Tracks()[1].StreamIndex; }, 5000));
}
