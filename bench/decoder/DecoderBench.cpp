// Probing and picture decoding cost of the decoder component, side by side with the bare library
// calls on the same files in the same process.
//
//   bench_decoder [work folder]
//
// Makes its media with the ffmpeg program (kept in the work folder for later runs), then reports
//  - per-file time of LoadFile + GetFileStreamInfo + Get{Video,Audio}StreamInfo over a few hundred
//    small files of mixed containers, beside avformat_open_input + avformat_find_stream_info +
//    avformat_close_input;
//  - the time to reach the picture 10 s into a 720p H.264 file after a seek, beside seeking and
//    decoding from the preceding key frame with the bare library.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "engine/core/FFLoader.h"
#include "engine/core/FFLogger.h"
#include "playback/decoder/FFDecoder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each of the six sources is copied this many times, so the probe set holds 6 × 50 = 300 files
// with distinct paths.
constexpr int kCopiesPerContainer = 50;
// Timed probe passes per method. MedianCost takes index 5 / 2 = 2 of the sorted values, which is
// the third of five.
constexpr int kProbePasses = 5;
// Timed seek runs per method. With ten values, MedianCost takes index 5, the upper of the two
// middle values.
constexpr int kSeekRuns = 10;
// 10 s in AV_TIME_BASE units. DecoderSeekRun passes it unchanged to Seek and compares FramePTS
// against it, while TBareSeeker rescales it to the stream's time base.
constexpr int64_t kSeekTarget = 10000000;  // µs

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time of the whole process (all decoder threads), ms: steadier than wall time on a busy
// machine.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    // Seconds and nanoseconds are folded into one millisecond value. For example, 2 s plus 500000
    // ns gives 2000.5 ms.
    return t.tv_sec * 1000.0 + t.tv_nsec / 1000000.0;
}

// Wall and CPU time of one measured stretch.
struct TCost {
    double Wall = 0;
    double Cpu = 0;
};

class TStopwatch {
public:
    // Both clocks are read once here. Every later Elapsed call measures from this point, so one
    // stopwatch can be read more than once.
    TStopwatch() : wall_(Clock::now()), cpu_(ProcessCpuMs()) {}
    TCost Elapsed() const { return {Milliseconds(Clock::now() - wall_), ProcessCpuMs() - cpu_}; }

private:
    Clock::time_point wall_;
    double cpu_;
};

// Wall and CPU values are sorted separately, so the two halves of the result may come from
// different runs. Costs must not be empty, because the middle index is read without a check.
TCost MedianCost(const std::vector<TCost>& costs) {
    std::vector<double> wall, cpu;
    for (const TCost& c : costs) {
        wall.push_back(c.Wall);
        cpu.push_back(c.Cpu);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

bool MakeMedia(const QString& path, const QStringList& args) {
    // A non-empty file at the path counts as already made, so reruns in a kept work folder skip
    // ffmpeg.
    if (QFileInfo(path).size() > 0) return true;
    QProcess ffmpeg;
    // Quiet output and -y go before the caller's arguments, and the output path goes last, where
    // ffmpeg expects it.
    QStringList full{"-hide_banner", "-loglevel", "error", "-y"};
    full << args << path;
    ffmpeg.start("ffmpeg", full);
    // Waits up to 600000 ms (10 minutes). A timeout or a nonzero exit code both count as failure.
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed for %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// One probe input: the output file name, whose extension ffmpeg uses to choose the container (the
// .ts entry also forces mpegts), and the ffmpeg arguments.
struct Source {
    const char* Name;
    QStringList Args;
};

std::vector<std::string> MakeProbeSet(const QString& folder) {
    // Two-second lavfi test inputs shared by the sources. The audio-only sources use just the sine
    // input.
    const QStringList video{"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2"};
    const QStringList audio{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2"};
    const std::vector<Source> sources = {
        {"h264_aac.mp4",
         video + audio + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
        {"mpeg4_mp2.avi", video + audio + QStringList{"-c:v", "mpeg4", "-c:a", "mp2"}},
        {"h264_flac.mkv",
         video + audio + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "flac"}},
        {"mpeg2_mp2.ts", video + audio + QStringList{"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpegts"}},
        {"audio.flac", audio + QStringList{"-c:a", "flac"}},
        {"audio.wav", audio + QStringList{"-c:a", "pcm_s16le"}},
    };
    std::vector<std::string> files;
    for (const Source& source : sources) {
        const QString original = folder + "/" + source.Name;
        // If any source cannot be made, the whole set is empty, and main then exits with 1.
        if (!MakeMedia(original, source.Args)) return {};
        for (int i = 0; i < kCopiesPerContainer; ++i) {
            // Names look like copy3_h264_aac.mp4. Copies that already exist are kept, so reruns
            // reuse them.
            const QString copy = folder + QString("/copy%1_").arg(i) + source.Name;
            if (!QFileInfo::exists(copy)) QFile::copy(original, copy);
            files.push_back(copy.toStdString());
        }
    }
    return files;
}

// The floor: what any in-process prober must at least do.
TCost BareProbePass(const std::vector<std::string>& files) {
    // Returns the average wall and CPU time per file: the pass total divided by files.size().
    // Files that fail to open are skipped but still counted in that divisor.
    const TStopwatch watch;
    for (const std::string& file : files) {
        AVFormatContext* context = nullptr;
        if (avformat_open_input(&context, file.c_str(), nullptr, nullptr) < 0) continue;
        // The result of the stream-info call is ignored. Its time is counted either way.
        avformat_find_stream_info(context, nullptr);
        avformat_close_input(&context);
    }
    const TCost cost = watch.Elapsed();
    return {cost.Wall / files.size(), cost.Cpu / files.size()};
}

// The same decoder loads each file in turn and is closed once after the loop. failures keeps
// adding across calls, including the warm-up pass in main.
TCost DecoderProbePass(const std::vector<std::string>& files, TFFDecoder& decoder, int& failures) {
    const TStopwatch watch;
    for (const std::string& file : files) {
        if (!decoder.LoadFile(file)) {
            ++failures;
            continue;
        }
        TFileStreamInfo fileInfo;
        decoder.GetFileStreamInfo(fileInfo);
        TVideoStreamInfo video;
        // Video info is requested only when the decoder reports a video stream. The -1 index is
        // passed as given. The audio query below works the same way.
        if (decoder.FirstVideoStreamIndex() >= 0) decoder.GetVideoStreamInfo(-1, video);
        TAudioStreamInfo audio;
        if (decoder.FirstAudioStreamIndex() >= 0) decoder.GetAudioStreamInfo(-1, audio);
    }
    // Closing is inside the timed stretch, once per pass rather than once per file.
    decoder.CloseFile();
    const TCost cost = watch.Elapsed();
    return {cost.Wall / files.size(), cost.Cpu / files.size()};
}

// The floor: seek to the key frame before the target and decode up to the target's picture with
// the bare library, same codec settings as the decoder.
class TBareSeeker {
public:
    // Opens the file, picks the best video stream and opens a single-threaded decoder for it.
    // Valid reports only whether the input and codec contexts were allocated.
    explicit TBareSeeker(const std::string& file) {
        AVFormatContext* raw = nullptr;
        if (avformat_open_input(&raw, file.c_str(), nullptr, nullptr) < 0) return;
        context_.reset(raw);
        avformat_find_stream_info(raw, nullptr);
        index_ = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        AVStream* stream = raw->streams[index_];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        codec_.reset(avcodec_alloc_context3(codec));
        avcodec_parameters_to_context(codec_.get(), stream->codecpar);
        codec_->pkt_timebase = stream->time_base;
        // One decoding thread, matching the decoder's settings as the comment above the class
        // states, so both sides do the same decoding work.
        codec_->thread_count = 1;
        avcodec_open2(codec_.get(), codec, nullptr);
        // The target is 10 s in the stream's time base plus the stream's start time, if known. For
        // example, a 1/12800 time base with start 0 gives 128000.
        target_ = av_rescale_q(kSeekTarget, AV_TIME_BASE_Q, stream->time_base) +
                  (stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time);
    }
    bool Valid() const { return context_ && codec_; }

    int Run() {
        // The backward flag lands on the key frame at or before target_. Flushing drops pictures
        // held from the previous run, so each run counts from that key frame.
        av_seek_frame(context_.get(), index_, target_, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec_.get());
        int pictures = 0;
        bool reached = false;
        while (!reached && av_read_frame(context_.get(), packet_.get()) >= 0) {
            // Packets of other streams are read but not sent. Every packet is unreferenced so
            // packet_ can be reused by the next read.
            if (packet_->stream_index == index_) avcodec_send_packet(codec_.get(), packet_.get());
            av_packet_unref(packet_.get());
            // Drains the pictures the decoder has ready, counting the target picture itself. With
            // key frames at frames 0, 96 and 192 and the target at frame 250, about 250 − 192 + 1
            // = 59 pictures are decoded.
            while (!reached && avcodec_receive_frame(codec_.get(), frame_.get()) >= 0) {
                ++pictures;
                reached = frame_->pts >= target_;
                av_frame_unref(frame_.get());
            }
        }
        return pictures;
    }

private:
    ff::InputContextPtr context_;
    ff::CodecContextPtr codec_;
    ff::PacketPtr packet_ = ff::MakePacket();
    ff::FramePtr frame_ = ff::MakeFrame();
    // Stays -1 until the constructor's stream search sets it.
    int index_ = -1;
    int64_t target_ = 0;
};

// Seeks the component to the same 10 s target and counts Decode calls up to and including the
// first picture whose FramePTS reaches it. It stops earlier if Decode returns false.
int DecoderSeekRun(TFFDecoder& decoder) {
    decoder.Seek(kSeekTarget, AVSEEK_FLAG_BACKWARD);
    int pictures = 0;
    while (decoder.Decode()) {
        ++pictures;
        if (decoder.FramePTS() >= kSeekTarget) break;
    }
    return pictures;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Every later library call depends on this load. On failure, the loader's own message is
    // printed.
    if (!TFFLoader::Instance().LoadLibraries(AllLibraries)) {
        std::fprintf(stderr, "%s\n", TFFLoader::Instance().LastLoadError().c_str());
        return 1;
    }
    TFFLogger::Instance().SetLogLevel(llQuiet);

    // The temporary directory is deleted when main returns. A folder given on the command line is
    // kept, which lets later runs reuse its media.
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(folder);

    const std::vector<std::string> files = MakeProbeSet(folder);
    if (files.empty()) return 1;

    // Warm the page cache and the libraries once before measuring.
    BareProbePass(files);
    TFFDecoder decoder;
    int failures = 0;
    // The warm-up result is discarded, but its load failures still go into failures.
    DecoderProbePass(files, decoder, failures);

    std::vector<TCost> bare;
    std::vector<TCost> component;
    // Bare and decoder passes alternate within each iteration, so both see the same machine load
    // and cache state.
    for (int pass = 0; pass < kProbePasses; ++pass) {
        bare.push_back(BareProbePass(files));
        component.push_back(DecoderProbePass(files, decoder, failures));
    }
    const TCost bareCost = MedianCost(bare);
    const TCost componentCost = MedianCost(component);
    std::printf("probe: %zu files (6 containers), median of %d alternating passes; wall / CPU per file\n",
                files.size(), kProbePasses);
    std::printf("  floor   avformat_open_input+find_stream_info+close : %7.3f / %7.3f ms\n", bareCost.Wall,
                bareCost.Cpu);
    std::printf(
        "  decoder LoadFile+GetFile/Video/AudioStreamInfo     : %7.3f / %7.3f ms  (%.2fx / %.2fx floor)\n",
        componentCost.Wall, componentCost.Cpu, componentCost.Wall / bareCost.Wall,
        componentCost.Cpu / bareCost.Cpu);
    // failures covers the warm-up and all five timed decoder passes, so one file that never loads
    // shows as 6.
    if (failures) std::printf("  %d loads failed\n", failures);

    const QString hd = folder + "/hd720_h264_20s.mp4";
    // keyint=96 with scenecut=0 puts key frames every 96 frames (3.84 s at 25 fps). So 10 s, frame
    // 250, follows the key frame at frame 192 (7.68 s).
    if (!MakeMedia(hd, {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=20", "-c:v", "libx264",
                        "-preset", "veryfast", "-x264-params", "keyint=96:min-keyint=96:scenecut=0",
                        "-pix_fmt", "yuv420p"}))
        return 1;
    TBareSeeker bareSeeker(hd.toStdString());
    TFFDecoder seekDecoder;
    if (!bareSeeker.Valid() || !seekDecoder.LoadFile(hd.toStdString())) return 1;
    // These untimed first runs warm both paths. Their picture counts are overwritten by the timed
    // runs.
    int barePictures = bareSeeker.Run();
    int decoderPictures = DecoderSeekRun(seekDecoder);
    std::vector<TCost> bareSeek;
    std::vector<TCost> decoderSeek;
    for (int run = 0; run < kSeekRuns; ++run) {
        const TStopwatch bareWatch;
        // Each timed run reassigns the count, so the printout shows the last run's picture count.
        barePictures = bareSeeker.Run();
        bareSeek.push_back(bareWatch.Elapsed());
        const TStopwatch decoderWatch;
        decoderPictures = DecoderSeekRun(seekDecoder);
        decoderSeek.push_back(decoderWatch.Elapsed());
    }
    const TCost bareCost2 = MedianCost(bareSeek);
    const TCost decoderCost = MedianCost(decoderSeek);
    std::printf(
        "seek+decode: picture at 10 s of 720p H.264 (key frames every 3.84 s), median of %d alternating "
        "runs; wall / CPU\n",
        kSeekRuns);
    std::printf("  floor   av_seek_frame + decode from key frame : %7.2f / %7.2f ms (%d pictures)\n",
                bareCost2.Wall, bareCost2.Cpu, barePictures);
    std::printf(
        "  decoder Seek + Decode until FramePTS >= 10 s  : %7.2f / %7.2f ms (%d pictures)  (%.2fx / %.2fx "
        "floor)\n",
        decoderCost.Wall, decoderCost.Cpu, decoderPictures, decoderCost.Wall / bareCost2.Wall,
        decoderCost.Cpu / bareCost2.Cpu);
    return 0;
}
