/*
 * Tests the parameter builder that turns a TFileOption job entry into the engine's TOutputOptions
 * through SetEncodeParam, along with its parts: codec name mapping, picture fitting with scale and
 * pad filters, crop and watermark filter texts, output naming with overwrite, reservations and
 * batch sources, per-encoder picture size rounding, input options and the log block. Most tests
 * start from WorkedExampleEntry, change a few fields and compare option or filter strings exactly.
 * PresetFolder supplies the x264 preset files that the builder looks for below the settings
 * folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include "base/HalvLog.h"
#include "jobs/CodecMap.h"
#include "jobs/ParamBuilder.h"
#include "support/TestSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// A folder with the three x264 preset files, as the program folder holds them.
struct PresetFolder {
    testsupport::TempDir dir{true};
    PresetFolder() {
        // The preset names lie below LibAV, where the expected PresetFile paths point, so the
        // folder must exist before the files are written.
        QDir().mkpath(dir.Path() + "LibAV");
        for (const QString& name : {kX264BasePreset, kX264Mp4Preset, kX264OtherPreset}) {
            QFile f(dir.Path() + name);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            // The tests check only which preset paths are chosen, never what the files hold.
            f.write("# preset\n");
        }
    }
    // The temp folder serves as the program folder in which the builder looks for the presets.
    TBuilderSettings Settings(bool overWrite = false) const { return {overWrite, dir.Path()}; }
};

// 720x576 is 5:4 and the 640x480 target is 4:3. Fitting the height gives 720*480/576 = 600 wide,
// bordered by (640-600)/2 = 20 on each side. Duration 12'500'000 µs is the 12.5 s that the log
// test prints.
TFileOption WorkedExampleEntry(const QString& outputFolder) {
    TFileOption e;
    e.Reset(false);
    e.FileName = "/media/in.avi";
    e.FileExt = ".mp4";
    e.OutputFileName = outputFolder + "in.mp4";
    e.VideoCodec = "h.264";
    e.AudioCodec = "aac";
    e.SourceResolution = "720x576";
    e.Resolution = "640x480";
    e.FrameRate = "25";
    e.VideoBitRate = 768;
    e.AudioBitRate = 128;
    e.SampleRate = 44100;
    e.Channels = 2;
    e.Duration = 12'500'000;
    return e;
}

// Every output field is derived from the entry. Bit rates given in kbit go out multiplied by 1000,
// e.g. 768 becomes 768000. A stale FrameSize is reset to empty.
TEST(BuilderParams, WorkedExample_ComesOutCharacterForCharacter) {
    // The expected audio codec and strict line hold only when the engine has no libfaac encoder.
    ASSERT_EQ(avcodec_find_encoder_by_name("libfaac"), nullptr) << "the example assumes no libfaac";
    PresetFolder presets;
    testsupport::TempDir out;
    TFileOption e = WorkedExampleEntry(out.Path());
    TOutputOptions o;
    o.FrameSize = "1x1";  // must be cleared
    SetEncodeParam(e, o, presets.Settings());

    EXPECT_EQ(o.FileName, (out.Path() + "in.mp4").toStdString());
    EXPECT_EQ(o.FileFormat, "");
    EXPECT_EQ(o.AudioCodec, "aac");
    EXPECT_EQ(o.AudioChannels, 2);
    EXPECT_EQ(o.AudioSampleRate, 44100);
    EXPECT_EQ(o.AudioBitrate, 128000);
    EXPECT_EQ(o.VideoCodec, "libx264");
    EXPECT_EQ(o.PresetFile, (presets.dir.Path() + "LibAV/lib-base.dll").toStdString());
    EXPECT_EQ(o.FrameRate, "25");
    EXPECT_EQ(o.VideoBitrate, 768000);
    EXPECT_EQ(o.Duration, 12'500'000);
    EXPECT_TRUE(o.DisableSubtitle);
    EXPECT_EQ(o.FrameSize, "");
    EXPECT_EQ(o.Target, 0);
    // ExtOptions lines end in \r\n, while the vpre value carries its own <CRLF> markers. The -u
    // preset goes with mp4 output, and the -v one with the others.
    EXPECT_EQ(o.ExtOptions,
              "astrict=experimental\r\nvpre=" + (presets.dir.Path() + "LibAV/lib-base-u.dll").toStdString() +
                  "<CRLF>coder=0<CRLF>threads=0");
    EXPECT_EQ(o.VideoFilters, "scale=600:480,pad=640:480:20:0");
    // With no crop set, the builder writes the whole 720x576 source back into the entry as its
    // crop rect.
    EXPECT_EQ(e.CropRect, (TRect{0, 0, 720, 576}));
}

// The container test ignores case, so "in.MKV" picks the -v preset. With the other-container
// preset file removed, no preset is written at all: PresetFile is empty and only the audio strict
// line is left.
TEST(BuilderParams, X264PresetLines_NeedBothFilesAndFollowTheContainer) {
    PresetFolder presets;
    testsupport::TempDir out;
    TFileOption e = WorkedExampleEntry(out.Path());
    e.OutputFileName = out.Path() + "in.MKV";
    TOutputOptions o;
    SetEncodeParam(e, o, presets.Settings());
    EXPECT_NE(o.ExtOptions.find("lib-base-v.dll<CRLF>coder=0"), std::string::npos) << o.ExtOptions;

    QFile::remove(presets.dir.Path() + kX264OtherPreset);
    SetEncodeParam(e, o, presets.Settings());
    EXPECT_EQ(o.PresetFile, "");
    EXPECT_EQ(o.ExtOptions, "astrict=experimental\r\n");
}

// The lines come in a fixed order: deinterlace, then the video strict line, then the audio strict
// line.
TEST(BuilderParams, ExtOptionLines_KeepTheirOrder) {
    PresetFolder presets;
    testsupport::TempDir out;
    TFileOption e = WorkedExampleEntry(out.Path());
    // DIVX maps to the mpeg4 encoder with the DX50 tag; xvid maps to the same encoder with the
    // Xvid tag.
    e.VideoCodec = "DIVX";
    e.AudioCodec = "AAC";
    e.Deinterlace = 1;
    TOutputOptions o;
    SetEncodeParam(e, o, presets.Settings());
    EXPECT_EQ(o.VideoCodec, "mpeg4");
    EXPECT_EQ(o.VideoTag, "DX50");
    EXPECT_EQ(o.ExtOptions, "deinterlace=1\r\nvstrict=unofficial\r\nastrict=experimental\r\n");

    e.VideoCodec = "xvid";
    SetEncodeParam(e, o, presets.Settings());
    EXPECT_EQ(o.VideoTag, "Xvid");

    // Without a picture there is no deinterlace line.
    e.DisableVideo = true;
    SetEncodeParam(e, o, presets.Settings());
    EXPECT_EQ(o.ExtOptions, "vstrict=unofficial\r\nastrict=experimental\r\n");
    EXPECT_EQ(o.VideoFilters, "");
    EXPECT_TRUE(o.DisableVideo);
}

// MapVideoCodec returns the engine encoder name and sets Target and TargetNorm only for the DVD
// and DV items. Names it does not know give an empty encoder.
TEST(BuilderParams, VideoCodecMapping_FollowsNormAndTable) {
    struct Case {
        const char* name;
        const char* engine;
        int target;
        int norm;
    } cases[] = {
        {"MPEG-2 PAL", "mpeg2video", kTargetDvd, kTargetNormPal},
        {"dvvideo NTSC", "dvvideo", kTargetDv, kTargetNormNtsc},
        {"dvvideo PAL", "dvvideo", kTargetDv, kTargetNormPal},
        {"pal mpeg", "", 0, 0},  // the norm test is case-sensitive
        {"H.264", "libx264", 0, 0},
        {"msmpegv3", "msmpeg4", 0, 0},
        {"h.265", "libx265", 0, 0},
        {"AV1", "libsvtav1", 0, 0},
        {"Cinepak", "", 0, 0},
    };
    for (const Case& c : cases) {
        TOutputOptions o;
        EXPECT_EQ(MapVideoCodec(c.name, o.Target, o.TargetNorm), c.engine) << c.name;
        EXPECT_EQ(o.Target, c.target) << c.name;
        EXPECT_EQ(o.TargetNorm, c.norm) << c.name;
    }
    // Audio names map without regard to case; an unknown name such as speex gives empty.
    EXPECT_EQ(MapAudioCodec("Vorbis"), "libvorbis");
    EXPECT_EQ(MapAudioCodec("wma8"), "wmav2");
    EXPECT_EQ(MapAudioCodec("opus"), "libopus");
    EXPECT_EQ(MapAudioCodec("speex"), "");
}

// For MPEG-2, rates under 20 are raised to 20; e.g. 15 becomes 20. With "Keep original", the
// source rate decides: 12.000000 becomes 20, while an unknown source rate leaves the rate empty.
// MPEG-1 with a 25 source also stays empty, and h.264 at 15 is left alone.
TEST(BuilderParams, FrameRateFloor_AppliesToMpegVideoOnly) {
    struct Case {
        const char* codec;
        const char* rate;
        const char* source;
        const char* expected;
    } cases[] = {
        {"MPEG-2", "15", "", "20"},
        {"MPEG-2", "Keep original", "12.000000", "20"},
        {"MPEG-1", "Keep original", "25.000000", ""},
        {"MPEG-2", "Keep original", "", ""},
        {"MPEG-2", "25", "", "25"},
        {"h.264", "15", "", "15"},
    };
    testsupport::TempDir out;
    for (const Case& c : cases) {
        TFileOption e = WorkedExampleEntry(out.Path());
        e.VideoCodec = c.codec;
        e.FrameRate = c.rate;
        e.SourceFrameRate = c.source;
        TOutputOptions o;
        SetEncodeParam(e, o, TBuilderSettings{false, out.Path()});
        EXPECT_EQ(o.FrameRate, c.expected) << c.codec << " " << c.rate;
    }
}

// nativeeq takes brightness:contrast and appears when either is nonzero; nativehue takes 0 and the
// saturation. Flips follow the pad. A merge entry gets only a scale to the full target, with no
// pad.
TEST(BuilderParams, FilterChain_EffectsFlipsAndMerges) {
    struct Case {
        int brightness, contrast, saturation;
        bool vflip, hflip, merge;
        const char* expected;
    } cases[] = {
        // The effects come before the borders, which stay black.
        {10, -20, 0, false, false, false, "scale=600:480,nativeeq=10:-20,pad=640:480:20:0"},
        {0, 5, -30, false, false, false, "scale=600:480,nativeeq=0:5,nativehue=0:-30,pad=640:480:20:0"},
        {0, 0, 0, true, true, false, "scale=600:480,pad=640:480:20:0,vflip,hflip"},
        {0, 0, 0, false, false, true, "scale=640:480"},
    };
    testsupport::TempDir out;
    for (const Case& c : cases) {
        TFileOption e = WorkedExampleEntry(out.Path());
        e.Brightness = c.brightness;
        e.Contrast = c.contrast;
        e.Saturation = c.saturation;
        e.FlipVertical = c.vflip;
        e.FlipHorizontal = c.hflip;
        e.IsMerge = c.merge;
        TOutputOptions o;
        SetEncodeParam(e, o, TBuilderSettings{false, out.Path()});
        EXPECT_EQ(o.VideoFilters, c.expected);
    }
}

// An empty, zero or non-numeric source size cannot be fitted, so only the scale to the target is
// written and CropRect stays empty.
TEST(BuilderParams, UnreadableSourceSize_OnlyScales) {
    testsupport::TempDir out;
    for (const char* source : {"", "0x0", "big"}) {
        TFileOption e = WorkedExampleEntry(out.Path());
        e.SourceResolution = source;
        TOutputOptions o;
        SetEncodeParam(e, o, TBuilderSettings{false, out.Path()});
        EXPECT_EQ(o.VideoFilters, "scale=640:480") << source;
        EXPECT_EQ(e.CropRect, TRect{}) << source;
    }
}

TEST(BuilderParams, CropAndPad_FilterTexts) {
    // PadFilter widens or heightens the picture, without scaling, to the target's aspect. 720x576
    // to 4:3 becomes 576*4/3 = 768 wide, with (768-720)/2 = 24 on the left. 640x360 becomes 480
    // high with 60 above. 600x400 becomes 450 high with 25 above. A picture that already matches,
    // or a zero size, gets 0 offsets, and "Keep original" gives no filter.
    EXPECT_EQ(PadFilter(720, 576, "640x480"), "pad=768:576:24:0");
    EXPECT_EQ(PadFilter(640, 360, "640x480"), "pad=640:480:0:60");
    EXPECT_EQ(PadFilter(320, 240, "640x480"), "pad=320:240:0:0");
    EXPECT_EQ(PadFilter(600, 400, "640x480"), "pad=600:450:0:25");
    EXPECT_EQ(PadFilter(0, 0, "640x480"), "pad=0:0:0:0");
    EXPECT_EQ(PadFilter(100, 100, "Keep original"), "");
    // CropRect is left, top, right, bottom: 620-20 = 600 wide and 440-40 = 400 high, placed at
    // 20,40.
    EXPECT_EQ(CropFilter(TRect{20, 40, 620, 440}), "crop=600:400:20:40");
    EXPECT_EQ(CropFilter(TRect{}), "");

    // AppendFilter drops empty parts and joins the rest with commas.
    std::string chain;
    AppendFilter(chain, "");
    AppendFilter(chain, "a");
    AppendFilter(chain, "");
    AppendFilter(chain, "b");
    EXPECT_EQ(chain, "a,b");
}

// FitPicture scales the picture, keeping its aspect, into the target and then centres it with a
// pad. 600x400 into 640x480 gives 640 wide and 400*640/600 = 426.67, cut to 426 high. The border
// above is (480-426)/2 = 27, which goes down to the even 26. 1080x1920 gives 1080*480/1920 = 270
// wide and (640-270)/2 = 185, which goes down to 184.
TEST(BuilderParams, SizeFit_ScalesFirstAndBordersTheSmallPicture) {
    const struct {
        int CropW, CropH;
        const char* Target;
        const char* Scale;
        const char* Pad;
    } cases[] = {
        {1280, 720, "640x480", "640:360", "pad=640:480:0:60"},
        {720, 576, "640x480", "600:480", "pad=640:480:20:0"},
        {600, 400, "640x480", "640:426", "pad=640:480:0:26"},
        // Enlarged to fill, and the same aspect: no borders.
        {320, 240, "640x480", "640:480", ""},
        {1920, 1080, "1280x720", "1280:720", ""},
        // A tall picture; odd offsets go down to even ones.
        {1080, 1920, "640x480", "270:480", "pad=640:480:184:0"},
        // An odd target keeps its own size on the side the picture fills.
        {1280, 720, "641x481", "641:360", "pad=641:481:0:60"},
        // Nothing to fit: only scaled.
        {0, 0, "640x480", "640:480", ""},
        {100, 100, "Keep original", "", ""},
    };
    for (const auto& c : cases) {
        const TSizeFit fit = FitPicture(c.CropW, c.CropH, c.Target);
        EXPECT_EQ(fit.Scale, c.Scale) << c.CropW << "x" << c.CropH << " " << c.Target;
        EXPECT_EQ(fit.Pad, c.Pad) << c.CropW << "x" << c.CropH << " " << c.Target;
    }
}

// The pictures of the scale-first chain against the chain that bordered the full-size picture
// before scaling: the same picture, up to the scaler's rounding at the picture's edges.
TEST(BuilderParams, SizeFit_PictureMatchesBorderingBeforeScaling) {
    // Fixture makes the 1280x720 clip with ffmpeg's testsrc2 lavfi source; an empty path means it
    // could not be made.
    const QString source = testsupport::Fixture(
        "builder_fit_1280x720.mkv", {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=0.4",
                                     "-c:v", "ffv1", "-pix_fmt", "yuv420p"});
    ASSERT_FALSE(source.isEmpty());
    testsupport::TempDir out;
    TFileOption e = WorkedExampleEntry(out.Path());
    e.SourceResolution = "1280x720";
    TOutputOptions o;
    SetEncodeParam(e, o, TBuilderSettings{false, out.Path()});
    // 1280x720 scales to 640x360, then gets 60 rows above and below.
    ASSERT_EQ(o.VideoFilters, "scale=640:360,pad=640:480:0:60");
    const auto run = [&](const std::string& chain, const QString& name) {
        int code = -1;
        testsupport::RunProgram("ffmpeg",
                                {"-hide_banner", "-loglevel", "error", "-y", "-i", source, "-vf",
                                 QString::fromStdString(chain), "-c:v", "ffv1", out.File(name)},
                                &code);
        EXPECT_EQ(code, 0) << chain;
        return out.File(name);
    };
    const QString now = run(o.VideoFilters, "now.mkv");
    // The earlier order: crop, then border the full picture to 1280x960 (4:3), then scale to
    // 640x480.
    const QString before = run("crop=1280:720:0:0,pad=1280:960:0:120,scale=640:480", "before.mkv");
    int code = -1;
    // ffmpeg's psnr filter compares the two outputs. Its log goes through the shell so stderr can
    // be merged into the captured text.
    const QString log = testsupport::RunProgram(
        "sh",
        {"-c", QStringLiteral("ffmpeg -hide_banner -nostats -i '%1' -i '%2' -lavfi psnr -f null - 2>&1")
                   .arg(now, before)},
        &code);
    const QRegularExpressionMatch m = QRegularExpression("average:([0-9.]+|inf)").match(log);
    ASSERT_TRUE(m.hasMatch()) << log.toStdString();
    // "inf" means the two pictures are identical, counted here as 1000 dB.
    const double db = m.captured(1) == "inf" ? 1000 : m.captured(1).toDouble();
    // Above 40 dB the two chains differ only by rounding at the picture's edges.
    EXPECT_GT(db, 40.0) << log.toStdString();
}

// A crop that covers the whole 720x576 source is dropped, and a real crop stays in front of the
// scale. 704x576 into 640x480 gives 704*480/576 = 586.67, cut to 586 wide, and (640-586)/2 = 27,
// which goes down to 26.
TEST(BuilderParams, SizeFit_CropOnlyWhenItRemovesSomething) {
    testsupport::TempDir out;
    const struct {
        TRect Crop;
        const char* Expected;
    } cases[] = {
        {TRect{0, 0, 720, 576}, "scale=600:480,pad=640:480:20:0"},
        {TRect{0, 0, 720, 540}, "crop=720:540:0:0,scale=640:480"},
        {TRect{8, 0, 712, 576}, "crop=704:576:8:0,scale=586:480,pad=640:480:26:0"},
    };
    for (const auto& c : cases) {
        TFileOption e = WorkedExampleEntry(out.Path());
        e.CropEnabled = true;
        e.CropRect = c.Crop;
        TOutputOptions o;
        SetEncodeParam(e, o, TBuilderSettings{false, out.Path()});
        EXPECT_EQ(o.VideoFilters, c.Expected);
    }
}

// The watermark's movie source and overlay wrap the crop, scale and pad chain between [in] and
// [out].
TEST(BuilderParams, Watermark_WrapsTheChain) {
    testsupport::TempDir out;
    TFileOption e = WorkedExampleEntry(out.Path());
    e.CropEnabled = true;
    e.CropRect = TRect{20, 40, 620, 440};
    e.WaterMarkKind = 1;
    e.WaterMark.PictureImage = "/tmp/wm.png";
    // Source pixels of the 720x576 source; the 640x480 output places it at 9,17 (10 x 8/9, 20 x 5/6).
    e.WaterMark.Rect = TRect{10, 20, 110, 70};
    TOutputOptions o;
    SetEncodeParam(e, o, TBuilderSettings{false, out.Path()});
    EXPECT_EQ(o.VideoFilters,
              "movie=/tmp/wm.png [watermark1]; [in] crop=600:400:20:40,scale=640:426,pad=640:480:0:26, "
              "[watermark1] overlay=9:17 [out]");

    // With an empty chain, the overlay follows [in] directly and the rect's left and top are used
    // as given.
    EXPECT_EQ(WatermarkFilter("/tmp/t.png", "", TRect{3, 4, 5, 6}),
              "movie=/tmp/t.png [watermark1]; [in] [watermark1] overlay=3:4 [out]");

    // A text watermark without its rendered image leaves the chain alone.
    e.WaterMarkKind = 2;
    SetEncodeParam(e, o, TBuilderSettings{false, out.Path()});
    EXPECT_EQ(o.VideoFilters, "crop=600:400:20:40,scale=640:426,pad=640:480:0:26");
}

// Without overwrite, an existing a.mp4 leads to a(1).mp4 and OverWrite stays false. With
// overwrite, the wanted name is kept and OverWrite is set.
TEST(BuilderParams, OutputName_OverWriteOrNumbered) {
    testsupport::TempDir out(true);
    TFileOption e = WorkedExampleEntry(out.Path());
    e.OutputFileName = out.File("a.mp4");
    TOutputOptions o;
    SetEncodeParam(e, o, TBuilderSettings{false, out.Path()});
    EXPECT_EQ(QString::fromStdString(o.FileName), out.File("a.mp4"));

    // Opening for writing creates the empty file, which makes the name taken on disk.
    QFile(out.File("a.mp4")).open(QIODevice::WriteOnly);
    SetEncodeParam(e, o, TBuilderSettings{false, out.Path()});
    EXPECT_EQ(QString::fromStdString(o.FileName), out.File("a(1).mp4"));
    // An unclaimed free name must still be free when the engine places the output.
    EXPECT_FALSE(o.OverWrite);
    SetEncodeParam(e, o, TBuilderSettings{true, out.Path()});
    EXPECT_EQ(QString::fromStdString(o.FileName), out.File("a.mp4"));
    EXPECT_TRUE(o.OverWrite);

    QFile(out.File("a(1).mp4")).open(QIODevice::WriteOnly);
    // UniqueOutputName counts up past every number already taken: with a.mp4 and a(1).mp4 present
    // it gives a(2).mp4.
    EXPECT_EQ(UniqueOutputName(out.File("a.mp4")), out.File("a(2).mp4"));
}

TEST(BuilderParams, OverWrite_NeverPicksASourceOfTheBatch) {
    // Overwriting may replace an old result; a file the batch reads is skipped however it is named.
    testsupport::TempDir out(true);
    for (const char* name : {"src.mp4", "old.mp4"}) QFile(out.File(name)).open(QIODevice::WriteOnly);
    // A symbolic link and, through the POSIX link call, a hard link both reach the same source
    // file under other names.
    ASSERT_TRUE(QFile::link(out.File("src.mp4"), out.File("sym.mp4")));
    ASSERT_EQ(::link(QFile::encodeName(out.File("src.mp4")).constData(),
                     QFile::encodeName(out.File("hard.mp4")).constData()),
              0);
    // TBatchSources holds the files the batch reads. Only src.mp4 is added, yet its links and a ./
    // path are numbered too.
    TBatchSources sources;
    sources.Add(out.File("src.mp4"));
    const struct {
        QString Wanted;
        QString Chosen;
    } cases[] = {
        {out.File("old.mp4"), out.File("old.mp4")},
        {out.File("src.mp4"), out.File("src(1).mp4")},
        {out.File("sym.mp4"), out.File("sym(1).mp4")},
        {out.File("hard.mp4"), out.File("hard(1).mp4")},
        {out.Path() + "./src.mp4", out.Path() + "./src(1).mp4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OverwriteOutputName(c.Wanted, sources), c.Chosen);
        // Without a run's list the entry's own source is still protected.
        TFileOption e = WorkedExampleEntry(out.Path());
        e.FileName = out.File("src.mp4");
        e.OutputFileName = c.Wanted;
        TOutputOptions o;
        // Here no Sources pointer is set in the settings, so only the entry's own FileName guards
        // the source.
        SetEncodeParam(e, o, TBuilderSettings{true, out.Path()});
        EXPECT_EQ(QString::fromStdString(o.FileName), c.Chosen);
    }
}

// Without overwrite: a.mp4 is free, a(1).mp4 exists so a(2).mp4 follows, then a(3).mp4 is a
// dangling link that counts as taken, so a(4).mp4. With overwrite, the old a(1).mp4 may be chosen.
// Afterwards the folder holds only the two files made here.
TEST(BuilderParams, Reservations_DistinctNamesWithoutFilesOnDisk) {
    // Tasks of one run never share a name, and choosing one puts nothing on disk: a killed run
    // leaves no empty placeholder. With overwrite an old result may be chosen, a source never.
    testsupport::TempDir out(true);
    QFile old(out.File("a(1).mp4"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    // QFile::link makes a symbolic link to a missing file, so the name exists even though its
    // target does not.
    ASSERT_TRUE(QFile::link(out.File("nowhere.mp4"), out.File("a(3).mp4")));  // a dangling link
    const struct {
        bool OverWrite;
        QStringList Chosen;
    } cases[] = {
        {false, {out.File("a.mp4"), out.File("a(2).mp4"), out.File("a(4).mp4")}},
        {true, {out.File("a.mp4"), out.File("a(1).mp4"), out.File("a(2).mp4")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.OverWrite);
        TFileOption e = WorkedExampleEntry(out.Path());
        e.OutputFileName = out.File("a.mp4");
        // Each case starts with fresh reservations and sources, so the three picks of one case
        // depend only on each other and the disk.
        TOutputReservations reservations;
        TBatchSources sources;
        TBuilderSettings settings{c.OverWrite, out.Path()};
        settings.Reservations = &reservations;
        settings.Sources = &sources;
        QStringList chosen;
        for (int i = 0; i < 3; ++i) {
            TOutputOptions o;
            SetEncodeParam(e, o, settings);
            chosen << QString::fromStdString(o.FileName);
            EXPECT_EQ(o.OverWrite, c.OverWrite) << "the engine may replace a file only when asked";
        }
        EXPECT_EQ(chosen, c.Chosen);
        EXPECT_EQ(QDir(out.Path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  (QStringList{"a(1).mp4", "a(3).mp4"}));
    }
}

// Negative, zero and kNoTime lengths all become kNoTime, in the output options and in the input
// options even with a clip start.
TEST(BuilderParams, UnknownLength_IsNoRecordingTime) {
    testsupport::TempDir out;
    for (const int64_t length : {int64_t(-1), int64_t(0), kNoTime}) {
        TFileOption e = WorkedExampleEntry(out.Path());
        e.Duration = length;
        TOutputOptions o;
        SetEncodeParam(e, o, TBuilderSettings{false, out.Path()});
        EXPECT_EQ(o.Duration, kNoTime) << length;
        e.ClipStart = 2'000'000;
        EXPECT_EQ(MakeInputOptions(e).Duration, kNoTime) << length;
    }
}

// For the 4:2:0 encoders shown, odd sizes go down to even ones, e.g. 720x405 becomes 720x404, and
// png keeps 85x33. Some encoders raise small sizes instead: 84x33 becomes 164x64 for libsvtav1,
// and 2x2 becomes 16x16 for libx265. A device box turns to the source's orientation, and the
// source shrinks into it keeping its aspect but never grows: 2000x1000 into 1280x720 gives
// 1280x640, and 2160x3840 into the turned 1080x1920 gives 1080x1920.
TEST(BuilderParams, PictureSize_RoundedForTheEncoderAndFittedForDevices) {
    const struct {
        const char* Source;
        const char* Resolution;
        const char* SizeLimit;  // the format's device box, empty for other formats
        bool KeepOriginal;
        const char* Encoder;
        const char* Expected;
    } cases[] = {
        // Odd sizes: to the nearest size a 4:2:0 encoder opens with; others as they are.
        {"720x405", "720x405", "", true, "libx264", "720x404"},
        {"84x33", "84x33", "", true, "libx265", "84x32"},
        {"85x33", "85x33", "", true, "mpeg4", "84x32"},
        {"85x33", "85x33", "", true, "png", "85x33"},
        {"320x240", "321x241", "", false, "libvpx-vp9", "320x240"},
        {"176x144", "130x98", "", false, "h263", "128x96"},
        {"84x33", "84x33", "", true, "libsvtav1", "164x64"},
        {"2x2", "2x2", "", true, "libx265", "16x16"},
        // Device boxes: orientation and aspect of the source, never enlarged, rounded down.
        {"720x1280", "1920x1080", "1920x1080", false, "libx264", "720x1280"},
        {"2160x3840", "1920x1080", "1920x1080", false, "libx264", "1080x1920"},
        {"1080x1920", "1280x720", "1280x720", false, "libx264", "720x1280"},
        {"3840x2160", "1280x720", "1280x720", false, "libx264", "1280x720"},
        {"2000x1000", "1280x720", "1280x720", false, "libx264", "1280x640"},
        {"320x240", "1920x1080", "1920x1080", false, "libx264", "320x240"},
        {"84x33", "3840x2160", "3840x2160", false, "libx265", "84x32"},
        // Another size picked in the advanced settings is exact.
        {"720x1280", "640x480", "1920x1080", false, "libx264", "640x480"},
    };
    for (const auto& c : cases) {
        TFileOption e;
        e.Reset(false);
        e.SourceResolution = c.Source;
        e.Resolution = c.Resolution;
        e.SizeLimit = c.SizeLimit;
        e.KeepOriginalResolution = c.KeepOriginal;
        EXPECT_EQ(OutputPictureSize(e, c.Encoder), c.Expected)
            << c.Source << " " << c.Resolution << " " << c.Encoder;
    }
}

// The kept original 720x405 rounds to 720x404. That rounded size is the target, so the chain is a
// plain scale.
TEST(BuilderParams, OddSourceKeptOriginal_ScalesToTheRoundedSize) {
    testsupport::TempDir out;
    TFileOption e = WorkedExampleEntry(out.Path());
    e.SourceResolution = "720x405";
    e.Resolution = "720x405";
    e.KeepOriginalResolution = true;
    TOutputOptions o;
    SetEncodeParam(e, o, TBuilderSettings{false, out.Path()});
    // A border under a chroma sample wide is taken up by the scale.
    EXPECT_EQ(o.VideoFilters, "scale=720:404");
}

// The NTSC items give 720x480 at 30000/1001 although the entry asks for 720x576 at 25. Fitting
// 720x576 into 720x480 gives 600 wide and (720-600)/2 = 60 on each side.
TEST(BuilderParams, TargetNorm_DecidesPictureSizeAndRate) {
    testsupport::TempDir out;
    const struct {
        const char* Codec;
        const char* Picture;  // the filter that sets the output's size
        const char* Rate;
    } cases[] = {
        // The 5:4 source is scaled into the 3:2 picture and bordered.
        {"MPEG-2 NTSC", "scale=600:480,pad=720:480:60:0", "30000/1001"},
        {"dvvideo NTSC", "scale=600:480,pad=720:480:60:0", "30000/1001"},
        {"MPEG-2 PAL", "scale=720:576", "25"},
        {"dvvideo PAL", "scale=720:576", "25"},
    };
    for (const auto& c : cases) {
        // The DVD format's PAL defaults stay in the entry; the encoder item's norm wins.
        TFileOption e = WorkedExampleEntry(out.Path());
        e.VideoCodec = c.Codec;
        e.Resolution = "720x576";
        e.FrameRate = "25";
        TOutputOptions o;
        SetEncodeParam(e, o, TBuilderSettings{false, out.Path()});
        EXPECT_NE(o.VideoFilters.find(c.Picture), std::string::npos) << c.Codec << " " << o.VideoFilters;
        EXPECT_EQ(o.FrameRate, c.Rate) << c.Codec;
    }
}

// The format follows the extension in any case, so x.WebM gives webm, and IsPSP turns mp4 into the
// psp format. H.265 in mp4 gets the hvc1 tag and a preset= line, but in mkv no tag.
TEST(BuilderParams, ContainerAndEncoderExtras) {
    testsupport::TempDir out;
    TFileOption e = WorkedExampleEntry(out.Path());
    e.OutputFileName = out.File("x.WebM");
    e.IsPSP = true;
    TOutputOptions o;
    SetEncodeParam(e, o, TBuilderSettings{false, out.Path()});
    EXPECT_EQ(o.FileFormat, "webm");
    e.OutputFileName = out.File("x.mp4");
    SetEncodeParam(e, o, TBuilderSettings{false, out.Path()});
    EXPECT_EQ(o.FileFormat, "psp");

    e.VideoCodec = "h.265";
    SetEncodeParam(e, o, TBuilderSettings{false, out.Path()});
    EXPECT_EQ(o.VideoTag, "hvc1");
    EXPECT_NE(o.ExtOptions.find("preset="), std::string::npos);
    e.OutputFileName = out.File("x.mkv");
    SetEncodeParam(e, o, TBuilderSettings{false, out.Path()});
    EXPECT_EQ(o.VideoTag, "");

    // A negative audio rate is multiplied like any other, -1 giving -1000, and mp3 adds no astrict
    // line.
    e.AudioCodec = "mp3";
    e.AudioBitRate = -1;
    SetEncodeParam(e, o, TBuilderSettings{false, out.Path()});
    EXPECT_EQ(o.AudioBitrate, -1000);
    EXPECT_EQ(o.ExtOptions.find("astrict"), std::string::npos);
}

// The file name passes through unchanged, with its spaces and non-ASCII letters, and ClipStart
// becomes the input start in µs.
TEST(BuilderParams, InputOptions_TakeTheSegmentStartAndLength) {
    TFileOption e;
    e.Reset(false);
    e.FileName = "/a b/ü.mkv";
    e.ClipStart = 5'000'000;
    const TInputOptions in = MakeInputOptions(e);
    EXPECT_EQ(in.FileName, "/a b/ü.mkv");
    EXPECT_EQ(in.StartTime, 5'000'000);
    e.Duration = 3'000'000;
    EXPECT_EQ(MakeInputOptions(e).Duration, 3'000'000);  // a segment ends where it ends, also when joined
    e.ClipStart = kNoTime;
    EXPECT_EQ(MakeInputOptions(e).StartTime, kNoTime);
    EXPECT_EQ(MakeInputOptions(e).Duration, kNoTime);  // a whole file plays to its end
}

// ProgramLog is pointed at a log in the temp folder and restored right after, so later tests write
// to the program's own log again.
TEST(BuilderParams, LogEncodeParam_WritesTheBlock) {
    testsupport::TempDir dir;
    THalvLog log(dir.File("log1.txt"));
    THalvLog* saved = ProgramLog;
    ProgramLog = &log;
    TFileOption e = WorkedExampleEntry(dir.Path());
    e.StartTime = 1'500'000;
    LogEncodeParam(e);
    ProgramLog = saved;

    QFile f(dir.File("log1.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList texts;
    for (const QString& line : QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts))
        texts << (line.size() > 23 && line[19] == ' ' ? line.mid(23) : line);
    // Rates are the entry's kbit values followed by "bps", and times are seconds with five
    // decimals: 1'500'000 µs becomes 1.50000. The block opens and closes with the same tag.
    const QStringList expected = {
        "[SetEncodeParam]",
        "Success to Load File: /media/in.avi",
        "File Format[.mp4]  VideoCodec[h.264]  [640x480]  25 fps ,768 bps",
        "AudioCodec[aac] 44100 Hz, 2 Channels, 128 bps",
        "TimeStart: 1.50000, TimeLength: 12.50000",
        "OutPutName: " + dir.Path() + "in.mp4",
        "[SetEncodeParam]",
    };
    EXPECT_EQ(texts, expected);
}

}  // namespace
