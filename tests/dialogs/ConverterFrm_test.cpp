/*
 * Runs the conversion progress window end to end on real small clips and checks its rows,
 * counters, title, buttons and the files it writes. Each test fills the fixture's file list,
 * builds a window on it (usually through Window()), starts it through its timer slot and pumps the
 * event loop until it closes. TModalUser polls every 10 ms for the active modal window, records it
 * and clicks the next scripted answer, so questions, result boxes and the shutdown countdown never
 * block a test. The fixture owns the profile state, list, output folder, scripted desktop and
 * recorded shutdown that each window takes by reference; the windows made in test bodies are
 * destroyed before them.
 */
#include "dialogs/progress/ConverterFrm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "dialogs/MessageBoxFrm.h"
#include "dialogs/RecordedShutdown.h"
#include "dialogs/ShutDownFrm.h"
#include "dialogs/progress/OutputRowDelegate.h"
#include "jobs/ConversionRun.h"
#include "jobs/filelist/FileListModel.h"
#include "profiles/ProfileState.h"
#include "support/ScriptedDesktop.h"
#include "support/StalledServer.h"
#include "support/TestSupport.h"
#include "widgets/Previewer.h"

namespace {

// A small clip of the given length; the tests convert it up to 640x480 H.264 so that a task
// lasts long enough to report progress, while the files stay tiny.
QString Clip(const QString& name, int seconds) {
    // The length goes to SmallClip as text; the returned path is what Add stores as the entry's
    // file name.
    return testsupport::SmallClip(name, QString::number(seconds));
}

// The list calls this on each entry it adds (see SetApplyOptions), so every task in these tests
// targets the same MP4 output at 640x480.
void ApplyH264(TFileOption& e) {
    e.FormatID = 1001;
    e.FileExt = ".mp4";
    e.FormatName = "MP4 (H.264)";
    e.VideoCodec = "H.264";
    e.AudioCodec = "aac";
    e.Resolution = "640x480";
    e.FrameRate = "Keep original";
    e.VideoBitRate = 600;
    e.AudioBitRate = 64;
    e.SampleRate = 44100;
    e.Channels = 2;
}

// Answers the modal windows the progress window opens, as a user would, and records them:
// "question: ...", "message: ..." and "countdown". Each modal window takes the next answer
// ("OK", "Cancel", "Shut Down"); a message box without one gets OK.
class TModalUser : public QObject {
public:
    // The timer runs for the fixture's whole life, and it also fires inside the nested event loop
    // of a modal window, which is how a click that opens a question can return at all.
    TModalUser() {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, &TModalUser::Poll);
        timer_.start();
    }
    // Consumed front first, one per modal window that gets a click.
    std::deque<QString> Answers;
    QStringList Seen;
    // Called on every 10 ms poll that finds a modal window, before any click, so it runs again and
    // again while a countdown with an empty answer is left to run out.
    std::function<void()> BeforeAnswer;  // runs while a window waits for its answer

    // Leaves out questions and countdowns, so tests can check result boxes on their own.
    QStringList Messages() const { return Seen.filter(QRegularExpression("^message: ")); }

private:
    // A window is recorded only when it differs from the last one seen, so repeated polls of the
    // same window add a single entry; a message box counts as a question when its Cancel button is
    // visible, and line breaks are dropped so the expected texts fit on one line.
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (modal != last_) {
            last_ = modal;
            if (auto* box = qobject_cast<Tmessageboxfrm*>(modal))
                Seen << (box->btncancel->isVisible() ? "question: " : "message: ") +
                            box->lblMessage->text().remove('\n');
            else if (qobject_cast<TShutDownFrm*>(modal))
                Seen << "countdown";
        }
        if (BeforeAnswer) BeforeAnswer();
        // Only the answer "Cancel" clicks Cancel; OK and any other answer, or none, click OK.
        if (auto* box = qobject_cast<Tmessageboxfrm*>(modal)) {
            const QString answer = Take("OK");
            (answer == "Cancel" ? box->btncancel : box->btnok)->click();
        } else if (auto* countdown = qobject_cast<TShutDownFrm*>(modal)) {
            // With no answer, or an empty one, the countdown gets no click and ends on its own
            // timer.
            const QString answer = Take(QString());
            if (answer == "Shut Down") countdown->btnShutDown->click();
            if (answer == "Cancel") countdown->btncancel->click();
        }
    }
    QString Take(const QString& otherwise) {
        if (Answers.empty()) return otherwise;
        QString answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    QTimer timer_;
    // QPointer reads null once the window is deleted, so a later window created at the same
    // address is still seen as new.
    QPointer<QWidget> last_;
};

// A list of files to convert to H.264 in a temporary output folder, and the window on it.
class ConverterFrmTest : public ::testing::Test {
protected:
    // Every entry added to the list gets the H.264 options and writes into the temporary folder.
    ConverterFrmTest() : list(profiles), out(true) {
        list.SetApplyOptions(ApplyH264);
        list.SetOutputPath(out.Path());
    }
    // Duration is in microseconds: 3'000'000 is the 3 s that the rows show as 00:00:03.
    void Add(const QString& file, int64_t duration) {
        TFileOption e;
        e.Reset(true);
        e.FileName = file;
        e.SourceResolution = "160x120";
        e.SourceFrameRate = "25.000000";
        e.Duration = duration;
        list.AddEntry(e);
    }
    // The window, set up as the main window does, with the program's presets.
    std::unique_ptr<TConverterfrm> Window(int threadCount = 0) {
        // The first settings field is the flag the cancel test passes as overwrite, off here; the
        // short progress interval lets a 3 s task report several times before it ends.
        auto frm = std::make_unique<TConverterfrm>(list, desktop, shutdown);
        frm->SetRunSettings(TBuilderSettings{false, testsupport::DataDir() + "/"}, threadCount);
        frm->Encoder().SetProgressInterval(100);
        return frm;
    }
    // Shows the window and lets it run until it has closed.
    static bool RunToClose(TConverterfrm& frm, int ms = 120000) {
        frm.show();
        return WaitClosed(frm, ms);
    }
    static bool WaitClosed(TConverterfrm& frm, int ms) {
        // Pumps events in 10 ms slices; returning false instead of waiting on lets the caller fail
        // the test at the deadline rather than hang.
        QDeadlineTimer deadline(ms);
        while (frm.isVisible() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return !frm.isVisible();
    }
    // The start as the window's timer makes it; the tasks' files are then opened off the window
    // thread, and the tasks start once they are.
    static void Start(TConverterfrm& frm) {
        // Calling the timer slot directly starts the batch at once; the loop below then sleeps
        // until events arrive and returns only when every file has been opened, or has failed to
        // open.
        frm.tmrConvertTimer();
        while (frm.Opening()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    static QString State(const TConverterfrm& frm, int row) {
        // Column 2 holds the state text: "Ready", a percentage such as "100%", or "Failed".
        return frm.lvOutput->topLevelItem(row)->text(2);
    }

    TProfileState profiles;
    TFileListModel list;
    testsupport::TempDir out;
    TScriptedDesktop desktop;
    TRecordedShutdown shutdown;
    TModalUser user;
};

TEST_F(ConverterFrmTest, TwoFiles_ReadyThenPercentThenFinished) {
    Add(Clip("dialogs_conv_a_3s.mkv", 3), 3'000'000);
    Add(Clip("dialogs_conv_b_3s.mkv", 3), 3'000'000);
    // Thread count 1 keeps the second task queued while the first runs, so both rows go through
    // Ready.
    auto frm = Window(1);  // one after the other: the second row stays Ready while the first runs
    frm->ChkOpenFolder->setChecked(true);
    std::map<int, QStringList> states;
    // Only the first index of each change is read; columns past 2 and child rows are ignored, and
    // a state is appended only when it differs from the row's last one, so the list holds the
    // sequence of distinct states.
    QObject::connect(frm->lvOutput->model(), &QAbstractItemModel::dataChanged, [&](const QModelIndex& index) {
        if (index.column() > 2 || index.parent().isValid()) return;
        const QString state = State(*frm, index.row());
        if (!state.isEmpty() && (states[index.row()].isEmpty() || states[index.row()].last() != state))
            states[index.row()] << state;
    });
    // The total bar follows the batch's share done, as the title's percentage does.
    QList<int> totals;
    QStringList titlesOffBar;
    QObject::connect(frm->prgtotal, &QProgressBar::valueChanged, [&](int value) { totals << value; });
    QObject::connect(frm.get(), &QWidget::windowTitleChanged, [&](const QString& title) {
        // The title's percentage is compared with the bar's value at the moment the title changes;
        // any mismatch is collected to show in the failure.
        const QRegularExpressionMatch percent = QRegularExpression(" - (\\d+)%").match(title);
        if (percent.hasMatch() && percent.captured(1).toInt() != frm->prgtotal->value())
            titlesOffBar << title;
    });
    ASSERT_TRUE(RunToClose(*frm));

    EXPECT_EQ(frm->windowTitle(), "Converting");
    EXPECT_EQ(frm->result(), QDialog::Accepted);
    EXPECT_EQ(frm->prgtotal->value(), 100);
    EXPECT_TRUE(titlesOffBar.isEmpty()) << titlesOffBar.join(" | ").toStdString();
    // Values strictly between 0 and 100; at least two of them show the bar moved in steps, not
    // only from empty to full.
    const auto between = std::count_if(totals.begin(), totals.end(), [](int v) { return v > 0 && v < 100; });
    EXPECT_GE(between, 2) << "the bar moves during the batch";
    EXPECT_TRUE(std::is_sorted(totals.begin(), totals.end()));
    EXPECT_EQ(frm->lblstate->text().toStdString(), "Total tasks: 2, Completed: 2, Failed: 0, Remaining: 0");
    EXPECT_EQ(user.Seen, QStringList{"message: File conversion is completed!"});
    ASSERT_EQ(frm->lvOutput->topLevelItemCount(), 2);
    for (int row = 0; row < 2; ++row) {
        const QStringList& seen = states[row];
        ASSERT_GE(seen.size(), 3) << row << " " << seen.join(",").toStdString();
        EXPECT_EQ(seen.first(), "Ready");
        EXPECT_EQ(seen.last(), "100%");
        // BarPercent gives a non-negative result for a percentage state, so the second state is an
        // intermediate percentage between Ready and 100%.
        EXPECT_TRUE(TOutputRowDelegate::BarPercent(seen[1]) >= 0) << seen[1].toStdString();
        EXPECT_EQ(TOutputRowDelegate::StateWord(seen.last()), "Finished");
        EXPECT_EQ(frm->lvOutput->topLevelItem(row)->text(1), "00:00:03");
    }
    for (const char* name : {"dialogs_conv_a_3s.mp4", "dialogs_conv_b_3s.mp4"}) {
        const QString file = out.File(name);
        EXPECT_EQ(testsupport::ProbeValue(file, "stream=codec_name", "v:0"), "h264") << name;
        EXPECT_EQ(testsupport::ProbeValue(file, "stream=width", "v:0"), "640");
        EXPECT_NEAR(testsupport::ProbeValue(file, "format=duration").toDouble(), 3.0, 0.2) << name;
    }
    // Open folder is checked, so the output folder is opened exactly once at the end.
    ASSERT_EQ(desktop.OpenedUrls.size(), 1);
    EXPECT_EQ(desktop.OpenedUrls[0], QUrl::fromLocalFile(out.Path()));
}

TEST_F(ConverterFrmTest, SlowInput_RowsAtOnceAndTheWindowAnswersWhileItIsOpened) {
    // The server holds its connection open until Release, so opening the first file stays pending.
    TStalledServer server;
    ASSERT_TRUE(server.Listening());
    Add(server.Url("remote.mkv"), 3'000'000);
    Add(Clip("dialogs_conv_a_3s.mkv", 3), 3'000'000);
    auto frm = Window();
    frm->show();
    frm->tmrConvertTimer();
    // Both rows at once, while the first file still waits for its server.
    EXPECT_TRUE(frm->Opening());
    ASSERT_EQ(frm->lvOutput->topLevelItemCount(), 2);
    EXPECT_EQ(frm->lvOutput->topLevelItem(0)->text(0), "remote.mp4");
    EXPECT_EQ(frm->lvOutput->topLevelItem(1)->text(0), "dialogs_conv_a_3s.mp4");
    EXPECT_EQ(frm->lvOutput->topLevelItem(1)->text(1), "00:00:03");
    EXPECT_EQ(State(*frm, 0), "Ready");
    EXPECT_FALSE(frm->btnOK->isEnabled()) << "nothing to pause yet";
    // A 5 ms timer that reaches ten ticks within 5 s shows the event loop keeps running while the
    // first file is still being opened.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(5);
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 10, 5000);

    // The server gives up: that file fails, the other one converts.
    server.Release();
    ASSERT_TRUE(RunToClose(*frm));
    EXPECT_EQ(frm->result(), QDialog::Accepted);
    EXPECT_EQ(State(*frm, 0), "Failed");
    EXPECT_TRUE(frm->lvOutput->topLevelItem(0)->toolTip(0).contains("remote.mkv"))
        << frm->lvOutput->topLevelItem(0)->toolTip(0).toStdString();
    EXPECT_EQ(State(*frm, 1), "100%");
    EXPECT_EQ(frm->lblstate->text().toStdString(), "Total tasks: 2, Completed: 1, Failed: 1, Remaining: 0");
    ASSERT_EQ(user.Messages().size(), 1);
    EXPECT_TRUE(user.Messages()[0].startsWith("message: " + kResultFailed))
        << user.Messages()[0].toStdString();
    EXPECT_NEAR(testsupport::ProbeValue(out.File("dialogs_conv_a_3s.mp4"), "format=duration").toDouble(), 3.0,
                0.2);
}

TEST_F(ConverterFrmTest, QuitWhileTheFilesAreOpened_StartsNothing) {
    TStalledServer server;
    ASSERT_TRUE(server.Listening());
    Add(server.Url("remote.mkv"), 3'000'000);
    Add(Clip("dialogs_conv_a_3s.mkv", 3), 3'000'000);
    auto frm = Window();
    frm->show();
    frm->tmrConvertTimer();
    ASSERT_TRUE(frm->Opening());
    user.Answers = {"OK"};
    // The server gives up while the question is open; the opening ends but nothing starts.
    user.BeforeAnswer = [&server] { server.Release(); };
    // The click returns only after TModalUser has answered the question inside its modal loop.
    frm->btnCancel->click();
    EXPECT_FALSE(frm->isVisible());
    EXPECT_EQ(frm->result(), QDialog::Rejected);
    EXPECT_EQ(user.Seen, QStringList{"question: Do you want to stop the conversion?"});
    EXPECT_FALSE(frm->Encoder().Working());
    EXPECT_TRUE(QDir(out.Path()).entryList({"*.mp4"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ConverterFrmTest, DeletedInput_CountedAtTheStartAndNamedAtTheEnd) {
    Add(Clip("dialogs_conv_a_3s.mkv", 3), 3'000'000);
    // The copy exists when it is added and is removed before the window opens, so the list holds
    // an entry whose file is gone.
    const QString doomed = out.File("b copy.mkv");
    ASSERT_TRUE(QFile::copy(Clip("dialogs_conv_b_3s.mkv", 3), doomed));
    Add(doomed, 3'000'000);
    ASSERT_TRUE(QFile::remove(doomed));
    auto frm = Window();
    frm->show();
    // The missing file is counted Failed here, at the start, before any task reports.
    Start(*frm);  // the start, before any task has reported
    EXPECT_EQ(frm->lblstate->text().toStdString(), "Total tasks: 2, Completed: 0, Failed: 1, Remaining: 1");
    EXPECT_EQ(State(*frm, 1), "Failed");
    EXPECT_TRUE(frm->lvOutput->topLevelItem(1)->toolTip(0).startsWith("Could not read \"b copy.mkv\""));
    // Once the batch is finishing, quitting is no longer asked.
    user.BeforeAnswer = [&] { frm->reject(); };
    ASSERT_TRUE(RunToClose(*frm));
    EXPECT_EQ(frm->result(), QDialog::Accepted);

    EXPECT_EQ(frm->lblstate->text().toStdString(), "Total tasks: 2, Completed: 1, Failed: 1, Remaining: 0");
    ASSERT_EQ(user.Seen.size(), 1);
    const QString message = user.Seen[0];
    EXPECT_TRUE(
        message.startsWith("message: Conversion finished, but one or more files failed in conversion! "
                           "Could not read \"b copy.mkv\""))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith("the file does not exist any more.")) << message.toStdString();
    EXPECT_FALSE(QFile::exists(out.File("b copy.mp4")));
}

TEST_F(ConverterFrmTest, Quit_CancelResumesThenOkClosesWithoutResult) {
    // An 8 s clip keeps the task running while the quit question is answered several times.
    Add(Clip("dialogs_conv_long_8s.mkv", 8), 8'000'000);
    auto frm = Window();
    frm->show();
    Start(*frm);
    ASSERT_TRUE(frm->Encoder().Working());

    user.Answers = {"Cancel"};
    frm->btnCancel->click();
    EXPECT_EQ(user.Seen, QStringList{"question: Do you want to stop the conversion?"});
    EXPECT_FALSE(frm->Encoder().Paused());
    EXPECT_TRUE(frm->isVisible());

    // Paused by the user, Cancel keeps it paused.
    frm->btnOK->click();
    EXPECT_EQ(frm->btnOK->text(), "Resume");
    user.Answers = {"Cancel"};
    frm->btnCancel->click();
    EXPECT_TRUE(frm->Encoder().Paused());
    EXPECT_EQ(frm->btnOK->text(), "Resume");
    frm->btnOK->click();
    EXPECT_FALSE(frm->Encoder().Paused());

    user.Answers = {"OK"};
    // Three questions in all by now: two answered Cancel and this one answered OK.
    frm->btnclose->click();  // the title-bar close asks the same
    EXPECT_FALSE(frm->isVisible());
    EXPECT_EQ(frm->result(), QDialog::Rejected);
    const QString state = State(*frm, 0);
    // Waiting 300 ms checks that no late progress report updates the row after the window has
    // closed.
    QTest::qWait(300);
    EXPECT_EQ(State(*frm, 0), state) << "no row changes after quitting";
    EXPECT_NE(state, "100%");
    EXPECT_EQ(user.Seen.size(), 3);
    EXPECT_TRUE(user.Messages().isEmpty());
    EXPECT_TRUE(frm->ResultMessage().isEmpty());
}

TEST_F(ConverterFrmTest, Terminate_StopsWithoutAskingAlsoWhenTheQuestionIsUp) {
    // Both cases reuse the fixture's list, so it is cleared and refilled each round.
    for (const bool questionUp : {false, true}) {
        SCOPED_TRACE(questionUp);
        list.Clear();
        Add(Clip("dialogs_conv_long_8s.mkv", 8), 8'000'000);
        auto frm = Window();
        frm->show();
        Start(*frm);
        ASSERT_TRUE(frm->Encoder().Working());
        user.Seen.clear();
        if (questionUp) {
            // The request comes while the user looks at the question; closing it answers no.
            user.Answers = {"Cancel"};
            // Terminate is called while the question waits; TModalUser's Cancel then closes the
            // question, and the window still ends rejected.
            user.BeforeAnswer = [&frm] { frm->Terminate(); };
            frm->btnCancel->click();
            // Cleared so later modal windows do not call Terminate on a window that is gone.
            user.BeforeAnswer = nullptr;
            EXPECT_EQ(user.Seen, QStringList{"question: Do you want to stop the conversion?"});
        } else {
            frm->Terminate();
            EXPECT_TRUE(user.Seen.isEmpty());
        }
        EXPECT_FALSE(frm->isVisible());
        EXPECT_EQ(frm->result(), QDialog::Rejected);
        const QString state = State(*frm, 0);
        EXPECT_NE(state, "100%");
        QTest::qWait(200);
        EXPECT_EQ(State(*frm, 0), state) << "the run has stopped";
        EXPECT_TRUE(user.Messages().isEmpty());
    }
}

// Cancel while the first of two tasks writes, with earlier results of the same names in the
// folder: the earlier results stay as they were, the queued task never held a file, and the
// stopped output is kept only under a name that says it is incomplete.
TEST_F(ConverterFrmTest, Cancel_KeepsEarlierResultsAndNoPartialUnderAFinalName) {
    const QString earlier = Clip("dialogs_conv_a_3s.mkv", 3);
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "overwrite" : "no overwrite");
        // Each round gets its own folder, state and list, so the two settings cannot see each
        // other's files.
        testsupport::TempDir folder(true);
        TProfileState states;
        TFileListModel batch(states);
        batch.SetApplyOptions(ApplyH264);
        batch.SetOutputPath(folder.Path());
        std::map<QString, QByteArray> before;
        for (const QString& source :
             {Clip("dialogs_conv_long_8s.mkv", 8), Clip("dialogs_conv_long2_8s.mkv", 8)}) {
            const QString name = QFileInfo(source).completeBaseName() + ".mp4";
            // A 3 s result sits under each final output name beforehand; its bytes are kept to
            // check later that neither cancel setting changes them.
            ASSERT_TRUE(QFile::copy(earlier, folder.File(name)));
            QFile f(folder.File(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            before[name] = f.readAll();
            TFileOption e;
            e.Reset(true);
            e.FileName = source;
            e.SourceResolution = "160x120";
            e.SourceFrameRate = "25.000000";
            e.Duration = 8'000'000;
            batch.AddEntry(e);
        }
        const auto visible = [&] { return QDir(folder.Path()).entryList(QDir::Files); };
        // Size of the largest hidden ".*.part" file, the output a task is writing at that moment.
        const auto writing = [&] {
            qint64 size = 0;
            for (const QFileInfo& part :
                 QDir(folder.Path()).entryInfoList({".*.part"}, QDir::Files | QDir::Hidden))
                size = std::max(size, part.size());
            return size;
        };
        auto frm = std::make_unique<TConverterfrm>(batch, desktop, shutdown);
        // Thread count 1 keeps the second task queued, so it never opens an output file.
        frm->SetRunSettings(TBuilderSettings{overwrite, testsupport::DataDir() + "/"}, 1);
        frm->Encoder().SetProgressInterval(100);
        frm->show();
        Start(*frm);
        QDeadlineTimer deadline(60000);
        // Waiting until a .part file passes 20000 bytes makes sure the cancel falls while the
        // first task is really writing.
        while (!deadline.hasExpired() && writing() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(deadline.hasExpired());
        // The .part file is hidden, so only the two earlier results are listed while the task
        // writes.
        EXPECT_EQ(visible().size(), 2) << "placeholders: " << visible().join(' ').toStdString();

        user.Answers = {"OK"};
        frm->btnCancel->click();
        ASSERT_TRUE(WaitClosed(*frm, 60000));
        EXPECT_TRUE(QDir(folder.Path()).entryList({".*.part"}, QDir::Files | QDir::Hidden).isEmpty());
        int incomplete = 0;
        for (const QString& name : visible()) {
            SCOPED_TRACE(name.toStdString());
            QFile f(folder.File(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            if (before.count(name)) {
                EXPECT_EQ(f.readAll(), before[name]) << "an earlier result was changed";
            } else {
                // Any new visible file must carry ".incomplete." in its name and still hold a
                // readable video stream.
                EXPECT_TRUE(name.contains(".incomplete.")) << "a stopped output under a final name";
                EXPECT_FALSE(
                    testsupport::ProbeValue(folder.File(name), "stream=codec_name", "v:0").isEmpty());
                ++incomplete;
            }
        }
        EXPECT_LE(incomplete, 1);
    }
}

TEST_F(ConverterFrmTest, EndOfBatchDuringTheQuitQuestion_WaitsForTheAnswer) {
    for (const char* answer : {"Cancel", "OK"}) {
        TProfileState states;
        TFileListModel missing(states);
        missing.SetOutputPath(out.Path());
        TFileOption e;
        e.Reset(true);
        e.FileName = out.File("gone.mkv");
        // An unknown duration (-1) and a missing file give no task at all, and the row's time
        // shows 00:00:00.
        e.Duration = -1;
        missing.AddEntry(e);
        TConverterfrm frm(missing, desktop, shutdown);
        frm.show();
        Start(frm);  // no task: the end of the batch is already on its way
        user.Seen.clear();
        user.Answers = {answer};
        // Calling the slot directly opens the question while the end of the batch is already
        // queued; the end must wait for the answer instead of showing its result box inside the
        // question.
        frm.btnCancelClick();  // the question's loop delivers the end; it must wait
        ASSERT_FALSE(user.Seen.isEmpty());
        EXPECT_EQ(user.Seen[0], "question: Do you want to stop the conversion?");
        EXPECT_EQ(user.Seen.size(), 1) << answer;  // no result box inside the question
        EXPECT_EQ(frm.lvOutput->topLevelItem(0)->text(1), "00:00:00");
        ASSERT_TRUE(WaitClosed(frm, 10000));
        // Cancel continues the window, which then shows its final message and closes Accepted; OK
        // quits, which shows nothing and ends Rejected.
        if (QString(answer) == "Cancel") {
            EXPECT_EQ(user.Messages(), QStringList{"message: " + frm.FinalMessage()});
            EXPECT_EQ(frm.result(), QDialog::Accepted);
        } else {
            EXPECT_TRUE(user.Messages().isEmpty());
            EXPECT_EQ(frm.result(), QDialog::Rejected);
        }
    }
}

TEST_F(ConverterFrmTest, Shutdown_CountdownThenResultOnlyWhenCancelledOrRefused) {
    const QString clip = Clip("dialogs_conv_a_3s.mkv", 3);
    Add(clip, 3'000'000);
    const QString refused = "message: The computer could not be shut down: the system refused the request.";
    const QString completed = "message: File conversion is completed!";
    // Succeeds and AnswersLater are handed to the recorded shutdown; Seen is the expected record
    // of modal windows in order.
    struct Case {
        const char* Name;
        bool Succeeds, AnswersLater;
        std::deque<QString> Answers;  // an empty answer lets the countdown run out
        QStringList Seen;
    } cases[] = {
        // Shut down, nothing happens yet (the system takes its time), then the user cancels.
        {"accepted, then cancelled", true, false, {"Shut Down", "Cancel"}, {"countdown", completed}},
        {"refused at once", false, false, {"Shut Down"}, {"countdown", refused, completed}},
        {"refused after a while", false, true, {"Shut Down"}, {"countdown", refused, completed}},
        {"countdown ran out, refused after a while", false, true, {""}, {"countdown", refused, completed}},
    };
    for (Case& c : cases) {
        TRecordedShutdown recorder(c.Succeeds, c.AnswersLater);
        TConverterfrm frm(list, desktop, recorder);
        frm.SetRunSettings(TBuilderSettings{true, testsupport::DataDir() + "/"}, 0);
        frm.ChkShutdown->setChecked(true);
        frm.ChkOpenFolder->setChecked(true);  // not with a shutdown
        user.Seen.clear();
        user.Answers = c.Answers;
        // Shortening the countdown's interval lets an unanswered countdown run out almost at once;
        // Answer is called on every poll, so a delayed system answer is delivered while the
        // windows are up.
        user.BeforeAnswer = [&recorder] {
            // The countdown runs out at once; the system answers a poll after the request.
            if (auto* countdown = qobject_cast<TShutDownFrm*>(QApplication::activeModalWidget()))
                countdown->tmrCountdown->setInterval(1);
            recorder.Answer();
        };
        const int beeps = desktop.Beeps;
        ASSERT_TRUE(RunToClose(frm)) << c.Name;
        user.BeforeAnswer = nullptr;
        EXPECT_EQ(user.Seen, c.Seen) << c.Name;
        // Each case makes exactly one shutdown request and leaves none pending.
        EXPECT_EQ(recorder.Requests, 1) << c.Name;
        EXPECT_FALSE(recorder.Waiting()) << c.Name;
        EXPECT_EQ(desktop.Beeps, beeps + 1) << c.Name;
        // Open folder is checked but must not act when a shutdown is asked for.
        EXPECT_TRUE(desktop.OpenedUrls.isEmpty()) << c.Name;
        EXPECT_EQ(frm.result(), QDialog::Accepted) << c.Name;
        // mid(9) removes the nine characters of "message: ", leaving the result text itself.
        EXPECT_EQ(frm.ResultMessage(), completed.mid(9)) << c.Name;
    }
}

TEST_F(ConverterFrmTest, FinishedWhileAway_Notifies) {
    Add(Clip("dialogs_conv_a_3s.mkv", 3), 3'000'000);
    for (bool minimise : {true, false}) {
        TConverterfrm frm(list, desktop, shutdown);
        frm.SetRunSettings(TBuilderSettings{true, testsupport::DataDir() + "/"}, 0);
        QWidget other;
        if (minimise) {
            // 50 ms after the start the window is minimised, or in the other round another window
            // takes the focus; either way the end must raise one desktop notification.
            QTimer::singleShot(50, &frm, [&] { frm.btnmin->click(); });
        } else {
            QTimer::singleShot(50, &frm, [&] {
                other.show();
                other.activateWindow();
            });
        }
        desktop.Notifications.clear();
        ASSERT_TRUE(RunToClose(frm));
        ASSERT_EQ(desktop.Notifications.size(), 1) << minimise;
        EXPECT_EQ(desktop.Notifications[0].first, "Halvane Zorbin");
        EXPECT_TRUE(desktop.Notifications[0].second.startsWith("File conversion is completed!"));
    }
}

TEST_F(ConverterFrmTest, PicturePreview_ShowsTheTaskInThePreviewWindow) {
    Add(Clip("dialogs_conv_a_3s.mkv", 3), 3'000'000);
    auto frm = Window();
    frm->SetRunSettings(TBuilderSettings{true, testsupport::DataDir() + "/"}, 0);
    frm->Encoder().SetPreview(true);
    bool shown = false;
    QTimer watch;
    // Every 10 ms, any visible preview window with a non-null picture sets shown, which then stays
    // true.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* preview = qobject_cast<TPreviewWindow*>(window))
                shown |= preview->isVisible() && !preview->Picture().isNull();
    });
    watch.start(10);
    ASSERT_TRUE(RunToClose(*frm));
    EXPECT_TRUE(shown);
}

TEST_F(ConverterFrmTest, Estimate_AtHalfTheBatchWithinThirtyPercent) {
    for (const char* name :
         {"dialogs_eta_a_4s.mkv", "dialogs_eta_b_4s.mkv", "dialogs_eta_c_4s.mkv", "dialogs_eta_d_4s.mkv"})
        Add(Clip(name, 4), 4'000'000);
    // The machine's load may jump while a timed batch runs; further batches tell a wrong
    // estimate (wrong every time) from a load spike.
    QStringList tries;
    bool close = false;
    // Up to three batches; the loop stops at the first whose estimate is close enough.
    for (int attempt = 0; attempt < 3 && !close; ++attempt) {
        auto frm = Window(2);
        frm->SetRunSettings(TBuilderSettings{true, testsupport::DataDir() + "/"}, 2);
        frm->show();
        std::optional<int64_t> estimate;
        QString title, counters;
        QElapsedTimer sinceHalf;
        QDeadlineTimer deadline(180000);
        while (frm->isVisible() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // The estimate is taken once, at the first moment half the batch's work is done,
            // together with the title and counters shown then.
            if (!estimate && frm->Estimate().Done() >= 0.5) {
                estimate = frm->Estimate().BatchLeft(frm->NowMs());
                title = frm->windowTitle();
                counters = frm->lblstate->text();
                sinceHalf.start();
            }
        }
        ASSERT_FALSE(frm->isVisible());
        ASSERT_TRUE(estimate.has_value());
        EXPECT_TRUE(title.contains(" left")) << title.toStdString();
        EXPECT_TRUE(counters.contains(" left")) << counters.toStdString();
        const double real = static_cast<double>(sinceHalf.elapsed());
        tries << QString("estimate %1 ms, real %2 ms").arg(*estimate).arg(real);
        // Close means within 30% of the real remaining time: an estimate of 5000 ms against a real
        // 4000 ms is off by 1000, under the 1200 allowed.
        close = std::abs(static_cast<double>(*estimate) - real) <= 0.3 * real;
    }
    EXPECT_TRUE(close) << tries.join("; ").toStdString();
    // Printed even on success, so the spread of estimates can be read from the test output.
    std::fprintf(stderr, "batch estimate at half: %s\n", qPrintable(tries.join("; ")));
}

}  // namespace
