// Picture hooks through the encoder component: what a video or frame hook does to the encoded
// pictures, failures inside hooks, stopping a hook, bitmap depths, previews and stream copy.

#include <gtest/gtest.h>

#include <QPainter>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "HookTestSupport.h"
#include "engine/core/FFLogger.h"
#include "engine/core/FormatConverter.h"
#include "engine/encoder/FFEncoder.h"

using namespace hooktest;

namespace {

// Collects error-level and more severe engine log lines while it exists; lower levels are more
// severe, so anything above llError is ignored. It replaces any other handler and clears the
// handler when destroyed.
struct TLogCapture {
    std::mutex Lock;
    std::vector<std::string> Lines;
    TLogCapture() {
        TFFLogger::Instance().SetOnLog(
            [this](const void*, TThreadID, TLogLevel level, const std::string& text) {
                if (level > llError) return;
                std::lock_guard guard(Lock);
                Lines.push_back(text);
            });
    }
    ~TLogCapture() { TFFLogger::Instance().SetOnLog(nullptr); }
    // A substring match, so only the part that a test names has to appear in a line.
    bool Contains(const std::string& text) {
        std::lock_guard guard(Lock);
        for (const std::string& line : Lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

// The termination reports of one run. Finished and Failure read the first report for the task, and
// "<no termination>" marks a task that never reported.
struct TRun {
    std::vector<TTerminateInfo> Terminations;
    bool Finished(int task = 0) const {
        for (const TTerminateInfo& t : Terminations)
            if (t.TaskIndex == task) return t.Finished;
        return false;
    }
    std::string Failure(int task = 0) const {
        for (const TTerminateInfo& t : Terminations)
            if (t.TaskIndex == task) return t.ExceptionMsg;
        return "<no termination>";
    }
};

// Adds one task per output and runs them all in this thread.
TRun RunTasks(TFFEncoder& encoder, const std::vector<QString>& outputs, TOutputOptions options) {
    // The handler captures run by reference. It is only called while StartTask runs, and StartTask
    // returns after every task has terminated.
    TRun run;
    encoder.SetOnTerminate(
        [&](TFFBaseComponent*, const TTerminateInfo& info) { run.Terminations.push_back(info); });
    for (const QString& output : outputs) {
        const int task = encoder.AddTask(VideoFixture().toStdString());
        EXPECT_GE(task, 0) << encoder.LastError();
        // Each task gets its own copy of the options.
        TOutputOptions copy = options;
        EXPECT_TRUE(encoder.SetOutputFile(task, output.toStdString(), &copy)) << encoder.LastError();
    }
    encoder.StartTask(0);
    return run;
}

// Every conversion here starts from these options, so its output can be compared with the
// baseline.
TOutputOptions RawOptions() {
    TOutputOptions options;
    options.ExtOptions = RawVideoLines();
    return options;
}

// Luma planes of one conversion without hooks. They are made on first use and cached for the rest
// of the run, and each caller gets a copy.
std::vector<std::vector<uint8_t>> Baseline() {
    static std::vector<std::vector<uint8_t>> planes;
    if (planes.empty()) {
        testsupport::TempDir dir;
        TFFEncoder encoder;
        const QString out = dir.File("baseline.nut");
        const TRun run = RunTasks(encoder, {out}, RawOptions());
        EXPECT_TRUE(run.Finished()) << run.Failure();
        planes = LumaPlanes(out);
    }
    return planes;
}

// Planes are kWidth by kHeight with no row padding. The first kWidth/2 samples of each row form
// the left half: with a width of 8, samples 0 to 3 of every row.
double LeftHalfMean(const std::vector<uint8_t>& plane) {
    std::vector<uint8_t> left;
    for (int y = 0; y < kHeight; ++y)
        left.insert(left.end(), plane.begin() + y * kWidth, plane.begin() + y * kWidth + kWidth / 2);
    return Mean(left);
}

}  // namespace

// Each case paints the left half of the output bitmap white. When Update is left unchanged, the
// painting reaches the encoded pictures. With Update set to false, or when the handler throws, the
// pictures match the baseline and the conversion still finishes; the throw only adds an error
// line.
TEST(HookPictures, VideoOutputHookOutcomes) {
    enum class TMode { Draw, DrawWithoutUpdate, Throw };
    struct TCase {
        const char* Name;
        TMode Mode;
        bool Changed;
    } cases[] = {{"draw", TMode::Draw, true},
                 {"no update", TMode::DrawWithoutUpdate, false},
                 {"throws", TMode::Throw, false}};
    const auto baseline = Baseline();
    ASSERT_EQ(baseline.size(), static_cast<size_t>(kFrames));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::TempDir dir;
        TLogCapture log;
        TFFEncoder encoder;
        std::vector<int> frames;
        std::vector<int64_t> times;
        encoder.SetOnVideoOutputHook([&](TFFBaseComponent*, PHookInfo info) {
            frames.push_back(info->FrameNumber);
            times.push_back(info->PTS);
            QPainter painter(info->Bitmap);
            painter.fillRect(0, 0, info->Bitmap->width() / 2, info->Bitmap->height(), Qt::white);
            painter.end();
            if (c.Mode == TMode::DrawWithoutUpdate) info->Update = false;
            if (c.Mode == TMode::Throw) throw std::runtime_error("boom");
        });
        TOutputOptions options = RawOptions();
        options.VideoOutputHook = true;
        const QString out = dir.File("hooked.nut");
        const TRun run = RunTasks(encoder, {out}, options);
        ASSERT_TRUE(run.Finished()) << run.Failure();
        ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));
        EXPECT_EQ(frames.front(), 1);
        EXPECT_EQ(frames.back(), kFrames);
        // Frame numbers start at 1. The PTS step of 100000 between the first two pictures is 0.1 s
        // in microseconds, the spacing of 10 pictures per second.
        EXPECT_EQ(times[1] - times[0], 100000);
        const auto planes = LumaPlanes(out);
        ASSERT_EQ(planes.size(), baseline.size());
        if (c.Changed) {
            // White has luma near 255, so a left-half mean above 225 shows that the painting was
            // kept.
            EXPECT_GT(LeftHalfMean(planes[3]), 225);
            EXPECT_NE(planes[3], baseline[3]);
        } else {
            EXPECT_EQ(planes, baseline);
        }
        EXPECT_EQ(log.Contains("Error occurs VideoHook event: boom"), c.Mode == TMode::Throw);
    }
}

// Both input hooks run on every frame. The frame hook writes the right half of the YUV picture and
// the video hook paints the left half of the bitmap white, and picture 5 must show both.
TEST(HookPictures, InputHooksChangeWhatIsEncoded) {
    testsupport::TempDir dir;
    TFFEncoder encoder;
    int frameHookCalls = 0;
    encoder.SetOnFrameInputHook([&](TFFBaseComponent*, PFrameHookInfo info) {
        ++frameHookCalls;
        EXPECT_EQ(info->Width, kWidth);
        EXPECT_EQ(info->Height, kHeight);
        EXPECT_EQ(info->PixFmt, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(info->FrameNumber, frameHookCalls);
        // The right half becomes dark grey.
        AVFrame* p = info->Picture;
        // In YUV420P the chroma planes have half the width and height. Their right half therefore
        // starts at Width/4 and spans Width/4 samples over Height/2 rows: with a width of 8,
        // columns 2 and 3. A chroma value of 128 is neutral, so the right half becomes plain grey.
        for (int y = 0; y < info->Height; ++y)
            memset(p->data[0] + y * p->linesize[0] + info->Width / 2, 40, info->Width / 2);
        for (int plane = 1; plane < 3; ++plane)
            for (int y = 0; y < info->Height / 2; ++y)
                memset(p->data[plane] + y * p->linesize[plane] + info->Width / 4, 128, info->Width / 4);
    });
    encoder.SetOnVideoInputHook([&](TFFBaseComponent*, PHookInfo info) {
        QPainter painter(info->Bitmap);
        painter.fillRect(0, 0, info->Bitmap->width() / 2, info->Bitmap->height(), Qt::white);
    });
    TOutputOptions options = RawOptions();
    options.FrameInputHook = true;
    options.VideoInputHook = true;
    const QString out = dir.File("input hooks.nut");
    const TRun run = RunTasks(encoder, {out}, options);
    ASSERT_TRUE(run.Finished()) << run.Failure();
    EXPECT_EQ(frameHookCalls, kFrames);
    const auto planes = LumaPlanes(out);
    ASSERT_EQ(planes.size(), static_cast<size_t>(kFrames));
    // Luma samples from column kWidth/2 to the end of each row, the half that the frame hook
    // wrote.
    std::vector<uint8_t> right;
    for (int y = 0; y < kHeight; ++y)
        right.insert(right.end(), planes[5].begin() + y * kWidth + kWidth / 2,
                     planes[5].begin() + (y + 1) * kWidth);
    EXPECT_GT(LeftHalfMean(planes[5]), 225);
    EXPECT_NEAR(Mean(right), 40, 4);
}

// Task 0 stops its hook on the first call and gets no more calls. Task 1 shares the handler and
// still receives all kFrames calls.
TEST(HookPictures, StopHookSilencesThatTaskOnly) {
    testsupport::TempDir dir;
    TFFEncoder encoder;
    std::map<int, int> calls;
    encoder.SetOnVideoOutputHook([&](TFFBaseComponent*, PHookInfo info) {
        ++calls[info->TaskIndex];
        if (info->TaskIndex == 0) info->StopHook = true;
    });
    TOutputOptions options = RawOptions();
    options.VideoOutputHook = true;
    const TRun run = RunTasks(encoder, {dir.File("a.nut"), dir.File("b.nut")}, options);
    ASSERT_TRUE(run.Finished(0) && run.Finished(1)) << run.Failure(0) << run.Failure(1);
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(calls[1], kFrames);
}

// HookBitsPixel chooses the format of the bitmap handed to the hook. For each depth, a white
// bitmap must come back as bright luma, which shows that the picture survives conversion to that
// format and back.
TEST(HookPictures, EveryBitmapDepthRoundTrips) {
    for (int bits : {8, 15, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        testsupport::TempDir dir;
        TFFEncoder encoder;
        QImage::Format format = QImage::Format_Invalid;
        encoder.SetOnVideoOutputHook([&](TFFBaseComponent*, PHookInfo info) {
            format = info->Bitmap->format();
            // The 8-bit bitmap has a colour table: its brightest entry is index 255.
            if (format == QImage::Format_Indexed8)
                info->Bitmap->fill(255u);
            else
                info->Bitmap->fill(Qt::white);
        });
        TOutputOptions options = RawOptions();
        options.VideoOutputHook = true;
        options.HookBitsPixel = bits;
        const QString out = dir.File("depth.nut");
        const TRun run = RunTasks(encoder, {out}, options);
        ASSERT_TRUE(run.Finished()) << run.Failure();
        EXPECT_EQ(format, TFormatConverter::BitmapFormat(bits));
        const auto planes = LumaPlanes(out);
        ASSERT_FALSE(planes.empty());
        EXPECT_GT(Mean(planes[0]), 225);
    }
}

// 12 is not among the accepted depths, so SetOutputFile refuses it and sets LastError.
TEST(HookPictures, InvalidBitsPixelIsRefused) {
    testsupport::TempDir dir;
    TFFEncoder encoder;
    const int task = encoder.AddTask(VideoFixture().toStdString());
    ASSERT_GE(task, 0);
    TOutputOptions options = RawOptions();
    options.HookBitsPixel = 12;
    EXPECT_FALSE(encoder.SetOutputFile(task, dir.File("x.nut").toStdString(), &options));
    EXPECT_EQ(encoder.LastError(), "Invalid BitsPixel 12");
}

// Each case combines a copied video stream with one feature that needs decoded pictures. The
// options are accepted, but the task terminates unfinished with the matching text. The lambdas
// capture nothing, so they convert to the Set function pointer.
TEST(HookPictures, StreamCopyRefusesHooksAndPreviews) {
    struct TCase {
        const char* Name;
        void (*Set)(TOutputOptions&, TFFEncoder&);
        const char* Text;
    } cases[] = {
        {"video input hook", [](TOutputOptions& o, TFFEncoder&) { o.VideoInputHook = true; },
         "-vcodec copy and VideoHook are incompatible (frames are not decoded)"},
        {"video output hook", [](TOutputOptions& o, TFFEncoder&) { o.VideoOutputHook = true; },
         "-vcodec copy and VideoHook are incompatible (frames are not decoded)"},
        {"frame output hook", [](TOutputOptions& o, TFFEncoder&) { o.FrameOutputHook = true; },
         "-vcodec copy and FrameHook are incompatible (frames are not decoded)"},
        {"preview", [](TOutputOptions&, TFFEncoder& e) { e.SetPreview(true); },
         "-vcodec copy and PostHooks are incompatible (frames are not decoded)"},
        {"preview bitmap", [](TOutputOptions&, TFFEncoder& e) { e.SetPreviewBitmap(true); },
         "-vcodec copy and PostHooks are incompatible (frames are not decoded)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::TempDir dir;
        TFFEncoder encoder;
        TOutputOptions options;
        options.VideoCodec = "copy";
        c.Set(options, encoder);
        const TRun run = RunTasks(encoder, {dir.File("copy.nut")}, options);
        EXPECT_FALSE(run.Finished());
        EXPECT_EQ(run.Failure(), c.Text);
    }
}

// Previews come at most every 100 ms, so a one-second input gives at most 10 of them; the minimum
// of 3 leaves room for timing. Frame numbers start at 1 and only grow.
TEST(HookPictures, PreviewBitmapsAtMostEvery100ms) {
    testsupport::TempDir dir;
    TFFEncoder encoder;
    encoder.SetPreviewBitmap(true);
    std::vector<int> frames;
    QSize size;
    encoder.SetOnPreviewBitmap([&](TFFBaseComponent*, const TPreviewInfo& info) {
        frames.push_back(info.FrameNumber);
        size = info.Bitmap->size();
    });
    TRun run;
    encoder.SetOnTerminate(
        [&](TFFBaseComponent*, const TTerminateInfo& info) { run.Terminations.push_back(info); });
    // Read at the pictures' own pace: 10 pictures over one second.
    TInputOptions input;
    input.ExtOptions = "re=1";
    const int task = encoder.AddTask(VideoFixture().toStdString(), &input);
    ASSERT_GE(task, 0) << encoder.LastError();
    TOutputOptions options = RawOptions();
    ASSERT_TRUE(encoder.SetOutputFile(task, dir.File("preview.nut").toStdString(), &options));
    encoder.StartTask(0);
    ASSERT_TRUE(run.Finished()) << run.Failure();
    EXPECT_EQ(size, QSize(kWidth, kHeight));
    ASSERT_GE(frames.size(), 3u);
    EXPECT_LE(frames.size(), 10u);
    EXPECT_EQ(frames.front(), 1);
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_GT(frames[i], frames[i - 1]);
}

// Join encodes the second input after the first into one output. Without stopping, numbering
// continues: index kFrames, the first picture of the second input, has number kFrames + 1. With
// StopHook set on the first call, the hook stays off through the second input as well, one call in
// all.
TEST(HookPictures, OutputHookCountsOnAcrossJoinedInputsAndStopsForGood) {
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop);
        testsupport::TempDir dir;
        TFFEncoder encoder;
        std::vector<int> frames;
        encoder.SetOnVideoOutputHook([&](TFFBaseComponent*, PHookInfo info) {
            frames.push_back(info->FrameNumber);
            info->StopHook = stop;
        });
        TRun run;
        encoder.SetOnTerminate(
            [&](TFFBaseComponent*, const TTerminateInfo& info) { run.Terminations.push_back(info); });
        const int task = encoder.AddTask(VideoFixture().toStdString());
        ASSERT_TRUE(encoder.AddInputFile(task, VideoFixture().toStdString()));
        TOutputOptions options = RawOptions();
        options.VideoOutputHook = true;
        options.Join = true;
        ASSERT_TRUE(encoder.SetOutputFile(task, dir.File("joined.nut").toStdString(), &options))
            << encoder.LastError();
        encoder.StartTask(0);
        ASSERT_TRUE(run.Finished()) << run.Failure();
        if (stop) {
            EXPECT_EQ(frames.size(), 1u);
        } else {
            ASSERT_EQ(frames.size(), static_cast<size_t>(2 * kFrames));
            EXPECT_EQ(frames[kFrames], kFrames + 1);
        }
    }
}

// Turning the hook switches on without setting handlers must leave every picture exactly as in the
// baseline.
TEST(HookPictures, SwitchWithoutHandlerLeavesPicturesExact) {
    testsupport::TempDir dir;
    TFFEncoder encoder;
    TOutputOptions options = RawOptions();
    options.VideoOutputHook = true;
    options.VideoInputHook = true;
    const QString out = dir.File("unhandled.nut");
    const TRun run = RunTasks(encoder, {out}, options);
    ASSERT_TRUE(run.Finished()) << run.Failure();
    EXPECT_EQ(LumaPlanes(out), Baseline());
}
