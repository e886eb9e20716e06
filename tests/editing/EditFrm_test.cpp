// The edit window driven offscreen on generated media: crop drags, effects while paused, flips
// and watermarks, then real conversions compared with references made by the ffmpeg program.
#include "editing/edit/EditFrm.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QThreadPool>
#include <cstdio>

#include "base/media/MediaLibraries.h"
#include "common/AppPaths.h"
#include "editing/AreaEditor.h"
#include "editing/edit/WaterMarkFiles.h"
#include "engine/encoder/FFEncoder.h"
#include "jobs/ConversionRun.h"
#include "jobs/OutputPlanTracks.h"
#include "jobs/ParamBuilder.h"
#include "jobs/RunTesting.h"
#include "playback/player/CustomPlayer.h"
#include "profiles/ApplyOptions.h"
#include "support/BitmapSubtitleFilm.h"
#include "support/ScriptedDesktop.h"
#include "support/TestSupport.h"
#include "support/TrackFixtures.h"

namespace {

// Polls done and runs pending events in slices of at most 20 ms, so widgets, timers and queued
// signals keep moving while it waits. It returns true at once if done already holds, and false
// once ms have passed without it.
bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// 2 s of moving 640x480 test pictures with sound.
QString MovingClip() {
    // The video is ffv1 with PCM sound. A lossless source means the PSNR comparisons measure only
    // what the conversion itself changes.
    return testsupport::Fixture("edit_moving_640x480.mkv",
                                {"-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25:duration=2", "-f",
                                 "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-c:v",
                                 "ffv1", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"});
}

// The same picture for 2 s: whichever picture the paused player last decoded, it looks the same.
QString StillClip() {
    // select keeps picture 0 alone and loop repeats it 49 more times, giving 50 pictures. setpts
    // renumbers them N/25, so they fill 2 s at a steady 25 fps. The clip has no audio.
    return testsupport::Fixture("edit_still_640x480.mkv",
                                {"-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25:duration=2", "-vf",
                                 "select=eq(n\\,0),loop=loop=49:size=1:start=0,setpts=N/25/TB", "-c:v",
                                 "ffv1", "-pix_fmt", "yuv420p"});
}

QString WaterMarkPicture() {
    // One frame of colour bars, 100x60. The watermark test expects exactly this size back in the
    // width field and in the stored picture.
    return testsupport::Fixture(
        "edit_mark_100x60.png",
        {"-f", "lavfi", "-i", "smptebars=size=100x60:rate=1:duration=1", "-frames:v", "1"});
}

// Average PSNR (dB) of a against b, both read by the ffmpeg program.
double Psnr(const QString& a, const QString& b) {
    int code = -1;
    QString log;
    // The command runs through sh so that 2>&1 folds ffmpeg's stderr, where the psnr filter prints
    // its summary, into the captured text. The paths sit in single quotes inside the command line.
    const QString out = testsupport::RunProgram(
        "sh",
        {"-c",
         QStringLiteral("ffmpeg -hide_banner -nostats -i '%1' -i '%2' -lavfi '[0:v][1:v]psnr' -f null - 2>&1")
             .arg(a, b)},
        &code);
    // Takes the number after "average:" in the psnr summary, or "inf" when the two inputs are
    // identical.
    const QRegularExpressionMatch m = QRegularExpression("average:([0-9.]+|inf)").match(out);
    if (!m.hasMatch()) {
        ADD_FAILURE() << out.toStdString();
        return 0;
    }
    // "inf" becomes 1000, so identical files pass every threshold the tests use (35 dB).
    const double db = m.captured(1) == "inf" ? 1000 : m.captured(1).toDouble();
    // Printed so a run's log shows how close each output came, even when the check passes.
    std::printf("PSNR %s against %s: %.2f dB\n", qPrintable(QFileInfo(a).fileName()),
                qPrintable(QFileInfo(b).fileName()), db);
    return db;
}

// A reference made by ffmpeg from the source with filter, losslessly.
QString Reference(const QString& source, const QString& filter, const QString& out,
                  const QStringList& extraInputs = {}) {
    QStringList args = {"-hide_banner", "-loglevel", "error", "-y", "-i", source};
    for (const QString& in : extraInputs) args << "-i" << in;
    // With extra inputs the filter names them by label ([1:v] and so on), so -filter_complex is
    // needed in place of -vf. -an leaves sound out, and ffv1 keeps the reference itself free of
    // loss.
    args << (extraInputs.isEmpty() ? "-vf" : "-filter_complex") << filter << "-an"
         << "-c:v"
         << "ffv1" << out;
    int code = -1;
    testsupport::RunProgram("ffmpeg", args, &code);
    // A failed reference fails the test, but the path is still returned. The PSNR step then
    // reports its own failure.
    EXPECT_EQ(code, 0) << filter.toStdString();
    return out;
}

class EditFrmTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The data folder stands in as the program folder, so LibAVDir and the other paths resolve
        // inside it.
        AppPaths::Instance().SetExeDir(testsupport::DataDir());
        // As the program does at start: the builder's graphs use the native filters.
        ASSERT_TRUE(LoadMediaLibraries(AppPaths::Instance().LibAVDir(), nullptr));
        // The loader only sets up the player and is destroyed when SetUp returns. The player
        // outlives it as a member.
        TPlayerFrm loader;
        loader.SetPlayer(&player);
        ASSERT_TRUE(loader.InitPlayer());
    }
    void TearDown() override {
        // The window holds the player by reference (see Open), so it is destroyed before the
        // player is stopped.
        window.reset();
        player.Stop(true);
    }

    // Output keeps the source's size and frame rate, with no audio and a bit rate of 20000. Each
    // output can then be compared frame for frame against a silent ffmpeg reference of the same
    // size.
    TFileOption Entry(const QString& source, const QString& size = "640x480") {
        TFileOption e;
        e.Reset(false);
        e.FileName = source;
        e.FileExt = ".mp4";
        e.OutputFileName = out.File("out.mp4");
        e.VideoCodec = "MPEG-4";
        e.DisableAudio = true;
        e.SourceResolution = size;
        e.Resolution = size;
        e.FrameRate = "Keep original";
        e.VideoBitRate = 20000;
        return e;
    }

    // Opens the window on entry and waits until the previews show a picture.
    void Open(TFileOption& entry, bool waitForPicture = true) {
        // The same entry, player, renderer and scripted desktop are passed to every window a test
        // opens. Reopening on one entry therefore shows what the last OK stored.
        window = std::make_unique<TEditFrm>(entry, player, renderer, desktop, nullptr);
        // Messages are collected instead of shown, so tests can count them and read their wording.
        window->ShowMessage = [this](const QString& text) { messages << text; };
        window->show();
        // An ASSERT in a helper returns only from Open; the calling test goes on after a failure
        // here.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        if (waitForPicture) {
            ASSERT_TRUE(WaitFor([this] { return window->Preview().HasPicture(); }));
        }
    }

    void Pause() {
        // Clicks only while playing, so calling it on an already paused player is harmless and the
        // assertion holds in both cases.
        if (window->PlayerBase().IsPlaying())
            QTest::mouseClick(window->PlayerBase().btnPause, Qt::LeftButton);
        ASSERT_FALSE(window->PlayerBase().IsPlaying());
    }

    // Runs change and waits until the output preview was drawn again after it.
    bool Rendered(const std::function<void()>& change) {
        // The count is read before the change, so a render that happened earlier cannot satisfy
        // the wait. A change that draws nothing makes this return false after WaitFor's 15 s.
        const uint64_t before = window->Preview().RenderCount();
        change();
        return WaitFor([&] { return window->Preview().RenderCount() > before; });
    }

    // Drags an editor from a point of it by travel in a few steps, as a hand would; the points are
    // taken in the picture below, since a moved editor carries its own coordinates along.
    void Drag(TAreaEditor* editor, QPoint from, QPoint travel) {
        QTest::mousePress(editor, Qt::LeftButton, {}, from);
        // start is the press point in the parent's coordinates. Each move subtracts the editor's
        // current pos, because the editor moves under the cursor while it is dragged. For a travel
        // of (-160, 0) the cursor passes -40, -80, -120 and -160 from start.
        const QPoint start = editor->pos() + from;
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(editor, start + travel * step / 4 - editor->pos());
        QTest::mouseRelease(editor, Qt::LeftButton, {}, start + travel - editor->pos());
    }
    void DragRightEdge(TAreaEditor* editor, int dx) {
        // Presses 2 pixels inside the right edge, halfway down, so the press lands on the edge's
        // handle and not outside the widget.
        Drag(editor, QPoint(editor->width() - 2, editor->height() / 2), QPoint(dx, 0));
    }

    // Converts entry with the batch logic and returns the output file.
    QString Convert(TFileOption& entry) {
        // A one-entry run with the entry checked.
        TRunList list = {{&entry, true, {}}};
        TFFEncoder encoder;
        TConversionRun run(encoder, TBuilderSettings{false, testsupport::DataDir() + "/"}, 0);
        QStringList failures;
        // Failure texts are collected so a failed count reports why.
        run.OnTaskFailed = [&](int, const QString& message) { failures << message; };
        run.Start(list);
        EXPECT_TRUE(WaitForEnd(run, 120000));
        EXPECT_EQ(run.FailedCount(), 0) << failures.join("; ").toStdString();
        EXPECT_FALSE(run.TaskList().empty());
        // The first task's output, or an empty string when the run made no task.
        return run.TaskList().empty() ? QString() : run.TaskList().front().OutputFile;
    }

    // out holds the outputs and the references. work is the renderer's folder, and the watermark
    // test checks the stored picture lives there.
    testsupport::TempDir out;
    testsupport::TempDir work;
    TWaterMarkFiles renderer{work.Path()};
    TScriptedDesktop desktop;
    TFFPlayer player;
    std::unique_ptr<TEditFrm> window;
    QStringList messages;
};

}  // namespace

TEST_F(EditFrmTest, CropDraggedToTheLeftHalfConvertsLikeCropAndPad) {
    const QString source = MovingClip();
    TFileOption entry = Entry(source);
    Open(entry);
    TAreaEditor* crop = window->CropEditor;
    // A 320x240 editor over a 640x480 source gives 2 source pixels per preview pixel.
    ASSERT_EQ(crop->geometry(), QRect(20, 0, 320, 240)) << "the editor starts over the whole picture";
    EXPECT_FALSE(window->CropOn());

    // 160 preview pixels to the left moves the right edge 320 source pixels: 640 - 320 = 320,
    // within 2 for rounding.
    DragRightEdge(crop, -160);
    EXPECT_TRUE(window->CropOn());
    const TRect r = window->CropRect();
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Top, 0);
    EXPECT_NEAR(r.Right, 320, 2);
    EXPECT_EQ(r.Bottom, 480);
    EXPECT_EQ(window->edtWidth->value(), r.Width());

    DragRightEdge(crop, 160);
    EXPECT_FALSE(window->CropOn()) << "the whole picture means no crop";
    EXPECT_EQ(window->edtWidth->value(), 640);

    // The fields set an exact rectangle: a height past the bottom takes what is left.
    window->edtTop->setValue(100);
    window->edtHeight->setValue(470);
    EXPECT_EQ(window->CropRect().Height(), 380);
    window->btnCropReset->click();
    EXPECT_FALSE(window->CropOn());

    DragRightEdge(crop, -160);
    const TRect dragged = window->CropRect();
    QTest::mouseClick(window->btnOK, Qt::LeftButton);
    EXPECT_TRUE(entry.CropEnabled);
    EXPECT_EQ(entry.CropRect, dragged);

    const QString output = Convert(entry);
    const int w = dragged.Width();
    // The expected result keeps the left w columns, pads them back to 640 centred, then scales to
    // 640x480.
    const QString reference =
        Reference(source, QStringLiteral("crop=%1:480:0:0,pad=640:480:(640-%1)/2:0,scale=640:480").arg(w),
                  out.File("crop_ref.mkv"));
    EXPECT_GT(Psnr(output, reference), 35.0);
}

TEST_F(EditFrmTest, BrightnessWhilePausedNeverAccumulatesAndConvertsLikeTheNativeFilter) {
    const QString source = StillClip();
    TFileOption entry = Entry(source);
    Open(entry);
    Pause();
    const QImage input = window->Preview().InputImage();
    QImage first;
    // Each round sets 50 and then 0 and must show the same picture as the first. An effect drawn
    // onto the previous output, and not onto the source, would grow brighter with every round.
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(Rendered([&] { window->trkBrightness->setValue(50); }));
        const QImage shown = window->Preview().OutputImage();
        if (round == 0) first = shown;
        EXPECT_EQ(shown, first) << "round " << round;
        ASSERT_TRUE(Rendered([&] { window->trkBrightness->setValue(0); }));
    }
    EXPECT_EQ(window->Preview().InputImage(), input) << "the input preview shows the source";
    // Brighter than the untouched picture, but only once.
    const QRgb bright = first.pixel(180, 120);
    const QRgb plain = window->Preview().OutputImage().pixel(180, 120);
    EXPECT_GT(qGray(bright), qGray(plain));
    // Applying 127 twice would add 254, so the brighter pixel must stay under plain + 254.
    EXPECT_LT(qGray(bright), qGray(plain) + 2 * 127) << "applied once, not twice";

    window->trkBrightness->setValue(50);
    QTest::mouseClick(window->btnOK, Qt::LeftButton);
    EXPECT_EQ(entry.Brightness, 50);
    const QString output = Convert(entry);
    // Brightness 50 with contrast 0 adds ((150 * 511) div 200) - 128 - 128 = 127 to every luma value.
    const QString reference = Reference(source, "lutyuv=y='clip(val+127,0,255)'", out.File("bright_ref.mkv"));
    EXPECT_GT(Psnr(output, reference), 35.0);
}

TEST_F(EditFrmTest, FlipsConvertLikeHflipAndVflip) {
    const QString source = MovingClip();
    struct Case {
        const char* Name;
        bool Horizontal;
        const char* Filter;
    } cases[] = {{"horizontal", true, "hflip"}, {"vertical", false, "vflip"}};
    // Each case gets its own output name and a fresh window. The window is reset before
    // converting, so each case starts from the stored flags alone.
    for (const Case& c : cases) {
        TFileOption entry = Entry(source);
        entry.OutputFileName = out.File(QStringLiteral("flip_%1.mp4").arg(c.Name));
        Open(entry);
        Pause();
        ASSERT_TRUE(Rendered([&] {
            QTest::mouseClick(c.Horizontal ? window->btnHFlip : window->btnVFlip, Qt::LeftButton);
        })) << c.Name;
        QTest::mouseClick(window->btnOK, Qt::LeftButton);
        window.reset();
        EXPECT_EQ(entry.FlipHorizontal, c.Horizontal);
        EXPECT_EQ(entry.FlipVertical, !c.Horizontal);
        const QString output = Convert(entry);
        EXPECT_GT(
            Psnr(output, Reference(source, c.Filter, out.File(QStringLiteral("ref_%1.mkv").arg(c.Name)))),
            35.0)
            << c.Name;
    }
}

TEST_F(EditFrmTest, PictureWaterMarkRendersIntoTheWorkFolderAndConvertsLikeOverlay) {
    const QString source = MovingClip();
    const QString picture = WaterMarkPicture();
    TFileOption entry = Entry(source);
    Open(entry);
    window->chkWaterMark->setChecked(true);
    // The scripted desktop answers the file dialog that btnImage opens, with this picture.
    desktop.OpenFilesAnswers.push_back({picture});
    QTest::mouseClick(window->btnImage, Qt::LeftButton);
    EXPECT_EQ(window->edtImage->text(), picture);
    EXPECT_TRUE(window->WaterMarkEditor->isVisible());
    EXPECT_EQ(window->edtImageWidth->value(), 100);
    // Dragging the editor moves the picture; the fields follow in output pixels (2 per preview pixel).
    TAreaEditor* mark = window->WaterMarkEditor;
    // 30 and 20 preview pixels move the picture 60 and 40 output pixels.
    Drag(mark, QPoint(mark->width() / 2, mark->height() / 2), QPoint(30, 20));
    EXPECT_EQ(window->edtHorizontal->value(), 60);
    EXPECT_EQ(window->edtVertical->value(), 40);
    EXPECT_EQ(window->trkHorizontal->value(), 60);
    // 640 - 100 = 540.
    EXPECT_EQ(window->trkHorizontal->maximum(), 540) << "output width less the picture's";
    // Typed down to a dot, the picture keeps a size that still shows.
    window->edtImageWidth->setValue(1);
    EXPECT_EQ(window->WaterMarkRect().Width(), 8);
    window->edtImageWidth->setValue(100);
    window->edtTransparency->setValue(30);
    window->edtHorizontal->setValue(20);
    window->edtVertical->setValue(20);
    // Left 20, top 20, right 20 + 100, bottom 20 + 60.
    EXPECT_EQ(window->WaterMarkRect(), (TRect{20, 20, 120, 80}));
    QTest::mouseClick(window->btnOK, Qt::LeftButton);

    EXPECT_EQ(entry.WaterMarkKind, 1);
    EXPECT_EQ(entry.WaterMark.Kind, 1);
    EXPECT_EQ(entry.WaterMark.Rect, (TRect{20, 20, 120, 80}));
    EXPECT_EQ(entry.WaterMark.PictureTransparency, 30);
    EXPECT_TRUE(entry.WaterMark.PictureImage.startsWith(work.Path()));
    EXPECT_EQ(QImage(entry.WaterMark.PictureImage).size(), QSize(100, 60));
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();

    const QString output = Convert(entry);
    const QString reference =
        Reference(source, "[1:v]format=rgba,colorchannelmixer=aa=0.7[w];[0:v][w]overlay=20:20",
                  out.File("mark_ref.mkv"), {picture});
    EXPECT_GT(Psnr(output, reference), 35.0);

    // A later format of another size keeps the placement and makes the image again, with the
    // window's renderer, at the output's own rectangle.
    const QString old = entry.WaterMark.PictureImage;
    TZorbinOutPutOptions smaller = entry.Output();
    smaller.Resolution = "320x240";
    // Halving the output to 320x240 leaves the stored rectangle in source pixels. Building the
    // parameters remakes the image at 50x30 and places it at 10:10, half of 100x60 and of 20:20.
    ApplyOptions(smaller, entry);
    EXPECT_EQ(entry.WaterMark.Rect, (TRect{20, 20, 120, 80})) << "source pixels stay";
    TBuilderSettings settings{false, out.Path()};
    settings.WaterMarkRenderer = &renderer;
    TOutputOptions o;
    SetEncodeParam(entry, o, settings);
    EXPECT_NE(entry.WaterMark.PictureImage, old);
    EXPECT_EQ(QImage(entry.WaterMark.PictureImage).size(), QSize(50, 30));
    EXPECT_NE(o.VideoFilters.find("overlay=10:10 [out]"), std::string::npos) << o.VideoFilters;
}

TEST_F(EditFrmTest, TextWaterMarkRendersAndAnOffWaterMarkStampsNothing) {
    const QString source = MovingClip();
    TFileOption entry = Entry(source);
    Open(entry, false);
    window->chkWaterMark->setChecked(true);
    window->rbText->setChecked(true);
    TWaterMarkFont font = DefaultWaterMarkFont();
    font.Font.setPointSize(30);
    // Queued answers for the font and colour dialogs, asked in that order when btnFont is clicked.
    desktop.FontAnswers.push_back(font.Font);
    desktop.ColorAnswers.push_back(QColor(255, 255, 0));
    window->edtText->setText("Zorbin");
    QTest::mouseClick(window->btnFont, Qt::LeftButton);
    EXPECT_EQ(desktop.Asked, (QStringList{"ChooseFont", "ChooseColor"}));
    EXPECT_TRUE(window->WaterMarkEditor->isVisible());
    EXPECT_FALSE(window->WaterMarkEditor->HandlesVisible()) << "a text is only moved";
    QTest::mouseClick(window->btnOK, Qt::LeftButton);
    EXPECT_EQ(entry.WaterMarkKind, 2);
    ASSERT_TRUE(entry.WaterMark.Font.has_value());
    EXPECT_EQ(entry.WaterMark.Font->Color, QColor(255, 255, 0));
    const QImage text(entry.WaterMark.TextImage);
    ASSERT_FALSE(text.isNull());
    // The text picture is rendered at exactly the stored rectangle's size.
    EXPECT_EQ(text.size(), QSize(entry.WaterMark.Rect.Width(), entry.WaterMark.Rect.Height()));

    // Switched off: the choices stay, nothing is stamped.
    window.reset();
    // A new window on the same entry shows the stored text and the checked watermark box.
    Open(entry, false);
    EXPECT_TRUE(window->chkWaterMark->isChecked());
    EXPECT_EQ(window->edtText->text(), "Zorbin");
    window->chkWaterMark->setChecked(false);
    QTest::mouseClick(window->btnOK, Qt::LeftButton);
    EXPECT_EQ(entry.WaterMarkKind, -1);
    EXPECT_EQ(entry.WaterMark.Text, "Zorbin");
    TOutputOptions options;
    // SetEncodeParam is called here without settings. With the watermark off, its filters must
    // hold no overlay.
    SetEncodeParam(entry, options);
    EXPECT_EQ(options.VideoFilters.find("overlay"), std::string::npos) << options.VideoFilters;
}

// After a format of half the size, the window shows the text where it was and at the size it had
// on the frame, and OK without a change stores it as it was (in source pixels).
TEST_F(EditFrmTest, TextKeepsItsPlaceAndSizeOnTheFrameAcrossAnOutputSizeChange) {
    TFileOption entry = Entry(MovingClip());
    Open(entry, false);
    window->chkWaterMark->setChecked(true);
    window->rbText->setChecked(true);
    window->edtText->setText("Zorbin");
    // 100 and 60 at the 640x480 output become 50 and 30 once the output is 320x240.
    window->edtHorizontal->setValue(100);
    window->edtVertical->setValue(60);
    QTest::mouseClick(window->btnOK, Qt::LeftButton);
    ASSERT_EQ(entry.WaterMarkKind, 2);
    const TRect placed = entry.WaterMark.Rect;

    TZorbinOutPutOptions smaller = entry.Output();
    smaller.Resolution = "320x240";
    ApplyOptions(smaller, entry);
    window.reset();
    Open(entry, false);
    EXPECT_EQ(window->edtHorizontal->value(), 50);
    EXPECT_EQ(window->edtVertical->value(), 30);
    QTest::mouseClick(window->btnOK, Qt::LeftButton);
    EXPECT_EQ(entry.WaterMark.Rect.Left, placed.Left);
    EXPECT_EQ(entry.WaterMark.Rect.Top, placed.Top);
    EXPECT_NEAR(entry.WaterMark.Rect.Height(), placed.Height(), 4);
    // The width is allowed a tenth of itself plus 2 pixels, the height 4 pixels.
    EXPECT_NEAR(entry.WaterMark.Rect.Width(), placed.Width(), placed.Width() / 10 + 2);
}

TEST_F(EditFrmTest, AWaterMarkThatCannotBeMadeWarnsAndIsNotStored) {
    TFileOption entry = Entry(MovingClip());
    TWaterMarkFont missing = DefaultWaterMarkFont();
    // A font family the system cannot provide makes the text picture impossible to render.
    missing.Font.setFamily("No Such Family Zorbin");
    entry.WaterMark.Font = missing;
    entry.WaterMark.Text = "Zorbin";
    entry.WaterMark.Kind = 2;
    entry.WaterMarkKind = 2;
    Open(entry, false);
    QTest::mouseClick(window->btnOK, Qt::LeftButton);
    EXPECT_EQ(entry.WaterMarkKind, -1);
    EXPECT_TRUE(entry.WaterMark.TextImage.isEmpty());
    // Exactly one message, and it names the font.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().contains("font"));
}

TEST_F(EditFrmTest, OddAndFourTwoTwoSourcesPreviewWithEffectsAndCrop) {
    struct Case {
        const char* Name;
        const char* Size;
        const char* PixFmt;
    } cases[] = {{"odd", "641x481", "yuv420p"}, {"422", "640x480", "yuv422p"}};
    for (const Case& c : cases) {
        // Each case makes its own fixture file from its size and pixel format. 641x481 has odd
        // sides, and yuv422p keeps full-height chroma.
        const QString source = testsupport::Fixture(
            QStringLiteral("edit_%1.mkv").arg(c.Name),
            {"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1:rate=25:duration=1").arg(c.Size), "-c:v",
             "ffv1", "-pix_fmt", c.PixFmt});
        TFileOption entry = Entry(source, c.Size);
        Open(entry);
        Pause();
        // Crop, saturation, flip and brightness are all applied together before the output picture
        // is checked.
        DragRightEdge(window->CropEditor, -100);
        window->trkSaturation->setValue(40);
        window->btnHFlip->click();
        ASSERT_TRUE(Rendered([&] { window->trkBrightness->setValue(-30); })) << c.Name;
        EXPECT_FALSE(window->Preview().OutputImage().isNull());
        window.reset();
    }
}

TEST_F(EditFrmTest, BurnedSubtitlesShowInTheOutputPreviewWhilePlaying) {
    TFileOption entry = Entry(testsupport::Film(), "320x240");
    entry.SubtitleMode = smBurn;  // the default track: "A" from 0.5 to 1 s
    Open(entry);
    const TRect area = window->Preview().Settings().OutputArea;
    // Counts pixels with a grey level above 180 inside the output area of the current output
    // picture.
    auto letters = [&] {
        const QImage output = window->Preview().OutputImage();
        int bright = 0;
        for (int y = area.Top; y < area.Bottom; ++y)
            for (int x = area.Left; x < area.Right; ++x) bright += qGray(output.pixel(x, y)) > 180;
        return bright;
    };
    // The player is left running, so the cue comes and goes on its own. The first wait needs the
    // letters on screen, the second their removal.
    EXPECT_TRUE(WaitFor([&] { return letters() > 10; })) << "the cue shows while it is on";
    EXPECT_TRUE(WaitFor([&] { return letters() == 0; })) << "and goes after its end";
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}

TEST_F(EditFrmTest, BurnedPictureSubtitlesShowInTheOutputPreviewAtTheOutputsPlace) {
    testsupport::TempDir dir, work;
    TFileOption entry = Entry(testsupport::BitmapFilm(dir), "320x240");
    ASSERT_FALSE(entry.FileName.isEmpty());
    entry.SubtitleMode = smBurn;  // a white box from 1 to 2 s
    // The rendered subtitles' work folder, in a temp folder of the test's own.
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // The subtitle renderer's work folder is created under TMPDIR, here a folder of the test's
    // own. It can then be counted, and its removal checked.
    qputenv("TMPDIR", work.Path().toUtf8());
    const QStringList workFolders = {QStringLiteral("zorbin-subpictures-*")};
    Open(entry);
    const QRect area = window->Preview().Settings().OutputArea.ToQRect();
    // Film coordinates are given at 320 pixels wide; scale maps them into the preview's output
    // area.
    const double scale = area.width() / 320.0;
    auto bright = [&](int x, int y, int w, int h) {
        const QImage output = window->Preview().OutputImage();
        const QRect part(area.x() + qRound(x * scale), area.y() + qRound(y * scale), qRound(w * scale),
                         qRound(h * scale));
        int count = 0;
        for (int py = part.top(); py <= part.bottom(); ++py)
            for (int px = part.left(); px <= part.right(); ++px) count += qGray(output.pixel(px, py)) > 180;
        // The count of bright pixels in the region and the region's pixel count; equal means the
        // whole region is bright.
        return std::make_pair(count, part.width() * part.height());
    };
    using testsupport::kBoxH, testsupport::kBoxW, testsupport::kBoxX, testsupport::kBoxY;
    // Inside the box a margin off its edges for the scaler's blur; left of it nothing.
    auto boxShown = [&] {
        // The box shrinks by 4 on each side, and the strip to its left stops 4 short of it, so
        // blur at the box's edges cannot tip either test.
        const auto inside = bright(kBoxX + 4, kBoxY + 4, kBoxW - 8, kBoxH - 8);
        return inside.first == inside.second && bright(0, 0, kBoxX - 4, 240).first == 0;
    };
    auto nothingShown = [&] { return bright(0, 0, 320, 240).first == 0; };
    EXPECT_TRUE(WaitFor(boxShown)) << "the box shows while its cue is on";
    EXPECT_EQ(QDir(work.Path()).entryList(workFolders, QDir::Dirs).size(), 1);
    EXPECT_TRUE(WaitFor(nothingShown)) << "and goes after its end";
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();

    QTest::mouseClick(window->btnCancel, Qt::LeftButton);
    window.reset();
    // Work queued on the global pool is allowed to finish before the folder's removal is checked.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(QDir(work.Path()).entryList(workFolders, QDir::Dirs).isEmpty()) << "the work folder goes";
    // Puts TMPDIR back as it was, unsetting it when it was empty.
    if (oldTemp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemp);
}

TEST_F(EditFrmTest, ClosingDuringPlaybackReturnsPromptly) {
    TFileOption entry = Entry(MovingClip());
    Open(entry);
    // Open waited for a picture without pausing, so playback is still running when Cancel is
    // clicked.
    ASSERT_TRUE(window->PlayerBase().IsPlaying());
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(window->btnCancel, Qt::LeftButton);
    // A guard against a deadlock between the hook and the close, not a speed figure.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(player.Playing());
    EXPECT_FALSE(entry.CropEnabled) << "Cancel changes nothing";
}

TEST_F(EditFrmTest, ChoicesWithoutPictures_AspectLockPictureFailureAndRestore) {
    const QString source = MovingClip();
    TFileOption entry = Entry(source, "720x480");
    entry.CropEnabled = true;
    entry.CropRect = {100, 40, 500, 440};
    entry.Brightness = -20;
    entry.FlipVertical = true;
    entry.Deinterlace = 1;
    entry.AspectIndex = 1;
    TFileOption audio = entry;
    // A 0x0 size marks an entry with no video, which CanEdit refuses.
    audio.SourceResolution = "0x0";
    EXPECT_FALSE(TEditFrm::CanEdit(audio)) << "the opener refuses with kEditNotVideoMessage";
    EXPECT_TRUE(TEditFrm::CanEdit(entry));
    // The stored crop, effects and aspect index must come back into the controls as the window
    // opens.
    Open(entry, false);
    EXPECT_DOUBLE_EQ(window->CropEditor->ChangeWHScale(), 0.75);
    window->cbbAspect->setCurrentIndex(3);
    // 480 / 720 = 0.6667.
    EXPECT_NEAR(window->CropEditor->ChangeWHScale(), 0.6667, 1e-4) << "Keep Aspect Ratio of 720x480";
    // The stored crop comes back to the pixel, the effects with it.
    EXPECT_TRUE(window->CropOn());
    EXPECT_EQ(window->CropRect(), (TRect{100, 40, 500, 440}));
    EXPECT_EQ(window->edtLeft->value(), 100);
    EXPECT_EQ(window->edtHeight->value(), 400);
    EXPECT_EQ(window->trkBrightness->value(), -20);
    EXPECT_TRUE(window->btnVFlip->isChecked());
    EXPECT_TRUE(window->chkDeinterlace->isChecked());

    // A file that is no picture: the message, and the field keeps what it had.
    window->chkWaterMark->setChecked(true);
    // The dialog answers with the video source, which cannot be read as a picture.
    desktop.OpenFilesAnswers.push_back({source});
    QTest::mouseClick(window->btnImage, Qt::LeftButton);
    EXPECT_EQ(messages, QStringList{kEditOpenFailedMessage});
    EXPECT_TRUE(window->edtImage->text().isEmpty());
    EXPECT_FALSE(window->WaterMarkEditor->isVisible());

    // Resets the effects, clearing brightness and deinterlace, while the aspect choice of 3 stays.
    window->btnEffectReset->click();
    EXPECT_EQ(window->trkBrightness->value(), 0);
    EXPECT_FALSE(window->chkDeinterlace->isChecked());
    QTest::mouseClick(window->btnOK, Qt::LeftButton);
    EXPECT_EQ(entry.Deinterlace, -1);
    EXPECT_EQ(entry.AspectIndex, 3);
    EXPECT_EQ(entry.WaterMarkKind, -1) << "on, but nothing chosen";
    // One message for the unreadable picture and one for the watermark left on with nothing
    // chosen.
    EXPECT_EQ(messages.size(), 2) << "and the user is told";
}
