#pragma once

// The clip window in a real offscreen window with the real player: generated media, the list as
// the main window hands it over, mouse and keys on the real controls, and conversions of the
// segments with the real encoder, checked with the ffmpeg tools.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <deque>
#include <memory>

#include "common/AppPaths.h"
#include "dialogs/MessageBoxFrm.h"
#include "editing/clip/ClipFrm.h"
#include "editing/clip/ClipListView.h"
#include "editing/clip/ClipRows.h"
#include "editing/clip/ClipThumbnails.h"
#include "jobs/ConversionRun.h"
#include "jobs/FileListTesting.h"
#include "jobs/RunTesting.h"
#include "jobs/filelist/FileListModel.h"
#include "playback/PlayerTestSupport.h"
#include "playback/player/CustomPlayer.h"
#include "support/TestSupport.h"
#include "widgets/PlayerFrm.h"
#include "widgets/ZorbinTrackbar.h"

namespace cliptest {

using playertest::WaitFor;
constexpr int64_t S = 1000000;

// 20 s of 160x120 H.264 at 25 fps whose colours turn all the time (so neighbouring pictures differ
// clearly), a key frame every 2 s, with stereo AAC.
inline QString TwentySeconds() {
    return testsupport::Fixture(
        "clip_20s.mp4",
        {"-f",       "lavfi",     "-i",           "testsrc=size=160x120:rate=25:duration=20,hue=h=t*360",
         "-f",       "lavfi",     "-i",           "sine=frequency=440:sample_rate=44100:duration=20",
         "-ac",      "2",         "-c:v",         "libx264",
         "-preset",  "ultrafast", "-x264-params", "keyint=50:min-keyint=50:scenecut=0",
         "-pix_fmt", "yuv420p",   "-c:a",         "aac",
         "-b:a",     "48k",       "-shortest"});
}

// 10 s with a variable frame rate, as phones record: 30 pictures a second, 10 a second from 3 s to
// 5 s, then every fifth picture left out. A white flash and a 1 kHz beep mark 3.4 s and 6.6 s.
inline QString VariableRateClip() {
    return testsupport::Fixture(
        "clip_vfr.mp4",
        {"-f",
         "lavfi",
         "-i",
         "color=c=black:s=160x120:r=30:d=10,"
         "drawbox=c=white:t=fill:enable='between(t,3.39,3.41)+between(t,6.59,6.61)',"
         "select='if(lt(t,3),1,if(lt(t,5),not(mod(n,3)),mod(n,5)))'",
         "-f",
         "lavfi",
         "-i",
         "aevalsrc='0.5*sin(2*PI*1000*t)*(between(t,3.4,3.5)+between(t,6.6,6.7))':s=44100:d=10",
         "-fps_mode",
         "vfr",
         "-c:v",
         "libx264",
         "-preset",
         "ultrafast",
         "-pix_fmt",
         "yuv420p",
         "-c:a",
         "aac",
         "-b:a",
         "96k",
         "-shortest"});
}

// A picture at pts fitted into a thumbnail, decoded by the ffmpeg program (a real grab, as the main
// window's is, from outside the window); null when it cannot be read.
inline QImage GrabWithFfmpeg(const QString& file, int64_t pts, const QString& folder) {
    const QString png = folder + "grab.png";
    QFile::remove(png);
    int code = 0;
    testsupport::RunProgram(
        "ffmpeg",
        {"-v", "error", "-y", "-ss", QString::number(pts / 1e6, 'f', 6), "-i", file, "-frames:v", "1", png},
        &code);
    QImage picture(png);
    if (code != 0 || picture.isNull()) return {};
    return picture.scaled(kThumbnailWidth, kThumbnailHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// Seconds of a file or of one of its streams, from ffprobe.
inline double ProbeSeconds(const QString& file, const QString& entry, const QString& stream = {}) {
    return testsupport::ProbeValue(file, entry, stream).toDouble();
}

// PSNR (dB) of the first picture of a file against a picture file; 100 for identical pictures.
inline double FirstPicturePsnr(const QString& file, const QString& reference) {
    const QString stats = testsupport::RunProgram(
        "ffmpeg", {"-v", "error", "-i", file, "-i", reference, "-filter_complex",
                   "[0:v]select=eq(n\\,0),format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr=stats_file=-",
                   "-frames:v", "1", "-f", "null", "-"});
    const int at = stats.indexOf("psnr_avg:");
    if (at < 0) return 0;
    const QString value = stats.mid(at + 9).section(' ', 0, 0);
    return value == "inf" ? 100 : value.toDouble();
}

class ClipWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppPaths::Instance().SetExeDir(testsupport::DataDir());
        ASSERT_TRUE(player.LoadAVLib(AppPaths::Instance().LibAVDir().toStdString())) << player.LastError();
        list.SetOutputPath(out.Path());
    }
    void TearDown() override {
        frm.reset();
        // Pictures still being grabbed are given up before the grab's helpers go.
        qDeleteAll(list.findChildren<TClipThumbnails*>());
        player.Stop(true);
    }

    // A probed file as the add-files command makes it, with a thumbnail of its own colour.
    QModelIndex AddFile(const QString& file, int64_t duration) {
        TFileOption e;
        e.Reset(true);
        e.FileName = file;
        e.Duration = duration;
        e.SourceResolution = "160x120";
        e.SourceVideoBitRate = 900;
        e.SourceFrameRate = "25.000000";
        e.Thumbnail.fill(QColor(10, 200, 30));
        return list.AddEntry(e);
    }

    // Segments put straight into the list, as an earlier clip window left them.
    void Cut(const QModelIndex& file, std::initializer_list<std::pair<int64_t, int64_t>> segments) {
        list.FillClipList(file);
        int part = list.NextPartNumber(file);
        for (const auto& [start, length] : segments) {
            TFileOption r = list.Entry(file);
            r.Title = "Part_" + QString::number(part++);
            r.ClipStart = start;
            r.StartTime = start;
            r.Duration = length;
            r.OutputFileName.clear();
            list.PutClip(list.ClipList().size(), r);
        }
        list.WriteBackClips(file);
    }

    // Opens the window as the main window does: the entry's segments copied into the clip list.
    // Waits for the rows the window shows first (none for an entry that cannot be read).
    bool OpenWindow(const QModelIndex& entry, bool expectRows = true) {
        list.SetFocused(entry);
        list.FillClipList(entry);
        frm = std::make_unique<TClipFrm>(list, player, [this](const QString& file, int64_t pts) {
            if (beforeGrab) beforeGrab();
            ++grabs;
            return GrabWithFfmpeg(file, pts, out.Path());
        });
        realAsk = frm->AskOk;
        frm->ShowInformation = [this](const QString& text) { messages << text; };
        frm->AskOk = [this](const QString& text) {
            questions << text;
            const bool ok = !answers.empty() && answers.front();
            if (!answers.empty()) answers.pop_front();
            return ok;
        };
        frm->show();
        frm->activateWindow();
        if (!QTest::qWaitForWindowExposed(frm.get())) return false;
        if (!expectRows)
            return WaitFor([this] { return !frm->Base->FileOpen() && !messages.isEmpty(); }, 5000);
        return WaitFor([this] { return frm->Rows().Count() > 0 && frm->Base->TimelineLength > 0; });
    }
    // As the main window does after the window closed; then the segments' pictures arrive.
    void AfterClose() {
        EXPECT_FALSE(frm->isVisible());
        list.ClearClipList();
        frm.reset();
        EXPECT_TRUE(ThumbnailsIn());
    }
    bool ThumbnailsIn() {
        return WaitFor([this] { return list.findChildren<TClipThumbnails*>().isEmpty(); }, 60000);
    }

    QString Text(int row, int column) const {
        return frm->Rows().data(frm->Rows().index(row, column)).toString();
    }
    TSegmentTimes Segment(int row) const { return frm->Rows().Segment(row); }

    QPoint CellCentre(int row, int column) const {
        return frm->lvCutVideo->visualRect(frm->Rows().index(row, column)).center();
    }
    void ClickCell(int row, int column) {
        QTest::mouseClick(frm->lvCutVideo->viewport(), Qt::LeftButton, {}, CellCentre(row, column));
        QCoreApplication::processEvents();
    }
    // Types digits into the time editor from its first place, as a user does.
    void TypeTime(const QString& digits) {
        frm->ItemEdit->setCursorPosition(0);
        QTest::keyClicks(frm->ItemEdit, digits);
    }
    void Click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QCoreApplication::processEvents();
    }

    int64_t Units(int64_t us) const { return frm->Base->TimeToPosition(us); }

    // Drags a segment marker to value with the mouse.
    void DragMarker(bool start, int64_t value) {
        TZorbinTrackbar* bar = frm->Trackbar();
        const trackbar::TElements& e = bar->Elements();
        const QRect marker = start ? e.Start : e.End;
        const QPoint from(marker.center().x(), marker.bottom() - 1);
        const int x = trackbar::XForValue(value, bar->Min(), bar->Max(), e.Track.Left, e.Track.Right);
        QTest::mousePress(bar, Qt::LeftButton, {}, from);
        QTest::mouseMove(bar, QPoint((from.x() + x) / 2, from.y()));
        QTest::mouseMove(bar, QPoint(x, from.y()));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(x, from.y()));
        QCoreApplication::processEvents();
    }

    // Answers the next system message box with OK or Cancel and keeps its text.
    void AnswerMessageBox(bool ok) {
        auto* timer = new QTimer(frm.get());
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [this, timer, ok] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<Tmessageboxfrm*>(w);
                if (!box || !box->isVisible()) continue;
                boxTexts << box->lblMessage->text();
                timer->stop();
                (ok ? box->btnok : box->btncancel)->click();
                return;
            }
        });
        timer->start();
    }

    // Converts every checked entry of the list; returns the outputs in task order.
    QStringList ConvertChecked() {
        TRunList nodes = RunListFrom(list);
        TFFEncoder encoder;
        TConversionRun run(encoder, TBuilderSettings{false, out.Path()}, 1);
        run.Start(nodes);
        EXPECT_TRUE(WaitForEnd(run, 180000));
        EXPECT_EQ(run.FailedCount(), 0) << run.ResultText().toStdString();
        QStringList outputs;
        for (const TaskProgress& task : run.TaskList()) outputs << task.OutputFile;
        return outputs;
    }

    testsupport::TempDir out{true};
    FileListFixture lists;  // MP4 H.264 at the source's size, rate and bit rate
    TFileListModel& list = lists.List;
    TFFPlayer player;
    std::unique_ptr<TClipFrm> frm;
    std::function<bool(const QString&)> realAsk;
    QStringList messages;
    QStringList questions;
    std::deque<bool> answers;
    QStringList boxTexts;
    std::atomic<int> grabs = 0;        // counted on the grabbing thread
    std::function<void()> beforeGrab;  // runs on the grabbing thread
};

}  // namespace cliptest
