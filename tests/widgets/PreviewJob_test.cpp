// Running jobs show their pictures in preview windows; closing one window stops that task's
// previews only, and both conversions go on to their end.

#include <gtest/gtest.h>

#include <QMetaObject>
#include <atomic>
#include <memory>

#include "engine/HookTestSupport.h"
#include "engine/job/FFmpeg.h"
#include "widgets/Previewer.h"

namespace {

// The real window, counting what reaches it; the first picture makes the user close it.
class TCountingPreviewer : public IPreviewer {
public:
    TCountingPreviewer(std::atomic<int>& shown, bool closeAtFirst)
        : shown_(shown), closeAtFirst_(closeAtFirst) {}
    bool ShowBitmap(const QImage& bitmap, int64_t pts) override {
        const bool result = window_.ShowBitmap(bitmap, pts);
        if (result) ++shown_;
        if (result && closeAtFirst_) {
            closeAtFirst_ = false;
            TPreviewWindow* window = window_.Window();
            QMetaObject::invokeMethod(
                window, [window] { window->close(); }, Qt::BlockingQueuedConnection);
        }
        return result;
    }

private:
    TPreviewer window_;
    std::atomic<int>& shown_;
    bool closeAtFirst_;
};

}  // namespace

TEST(PreviewJob, ClosingOneWindowStopsOnlyThatTasksPreviews) {
    testsupport::TempDir dir;
    std::atomic<int> shown[2] = {0, 0};
    std::unique_ptr<TFFmpeg> jobs[2];
    for (int i = 0; i < 2; ++i) {
        jobs[i] = std::make_unique<TFFmpeg>();
        TFFmpeg& job = *jobs[i];
        job.SetOption("re", "1");  // one second of pictures takes one second
        ASSERT_TRUE(job.OpenInput(hooktest::VideoFixture().toStdString())) << job.LastError();
        job.SetOption("vcodec", "rawvideo");
        ASSERT_EQ(job.OpenOutput(dir.File(QString("preview%1.nut").arg(i)).toStdString(), false), 0);
        job.SetPreviewFlags(true, false);
        job.SetPreviewerFactory(
            [&shown, i] { return std::make_unique<TCountingPreviewer>(shown[i], i == 0); });
    }
    for (auto& job : jobs)
        if (job->Start(true)) job->ResumeWorker();
    for (auto& job : jobs) job->WaitForTermination();
    for (auto& job : jobs) EXPECT_TRUE(job->Finished()) << job->FailureText();
    EXPECT_EQ(shown[0], 1);
    EXPECT_GE(shown[1], 4);
    EXPECT_LE(shown[1], 10);
    EXPECT_EQ(jobs[0]->State().PreviewFlags, 0);
    EXPECT_EQ(jobs[1]->State().PreviewFlags, 1);
}
