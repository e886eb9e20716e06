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
#include <string>
#include <vector>

#include "engine/core/FFLoader.h"
#include "engine/core/FFLogger.h"
#include "playback/decoder/FFDecoder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCopiesPerContainer = 50;
constexpr int kProbePasses = 5;
constexpr int kSeekRuns = 10;
constexpr int64_t kSeekTarget = 10000000;  // µs

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool MakeMedia(const QString& path, const QStringList& args) {
    if (QFileInfo(path).size() > 0) return true;
    QProcess ffmpeg;
    QStringList full{"-hide_banner", "-loglevel", "error", "-y"};
    full << args << path;
    ffmpeg.start("ffmpeg", full);
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed for %s\n", qPrintable(path));
        return false;
    }
    return true;
}

struct Source {
    const char* Name;
    QStringList Args;
};

std::vector<std::string> MakeProbeSet(const QString& folder) {
    const QStringList video{"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2"};
    const QStringList audio{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2"};
    const std::vector<Source> sources = {
        {"h264_aac.mp4", video + audio + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
        {"mpeg4_mp2.avi", video + audio + QStringList{"-c:v", "mpeg4", "-c:a", "mp2"}},
        {"h264_flac.mkv", video + audio + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "flac"}},
        {"mpeg2_mp2.ts", video + audio + QStringList{"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpegts"}},
        {"audio.flac", audio + QStringList{"-c:a", "flac"}},
        {"audio.wav", audio + QStringList{"-c:a", "pcm_s16le"}},
    };
    std::vector<std::string> files;
    for (const Source& source : sources) {
        const QString original = folder + "/" + source.Name;
        if (!MakeMedia(original, source.Args)) return {};
        for (int i = 0; i < kCopiesPerContainer; ++i) {
            const QString copy = folder + QString("/copy%1_").arg(i) + source.Name;
            if (!QFileInfo::exists(copy)) QFile::copy(original, copy);
            files.push_back(copy.toStdString());
        }
    }
    return files;
}

// The floor: what any in-process prober must at least do.
double BareProbePass(const std::vector<std::string>& files) {
    const auto start = Clock::now();
    for (const std::string& file : files) {
        AVFormatContext* context = nullptr;
        if (avformat_open_input(&context, file.c_str(), nullptr, nullptr) < 0) continue;
        avformat_find_stream_info(context, nullptr);
        avformat_close_input(&context);
    }
    return Milliseconds(Clock::now() - start) / static_cast<double>(files.size());
}

double DecoderProbePass(const std::vector<std::string>& files, TFFDecoder& decoder, int& failures) {
    const auto start = Clock::now();
    for (const std::string& file : files) {
        if (!decoder.LoadFile(file)) {
            ++failures;
            continue;
        }
        TFileStreamInfo fileInfo;
        decoder.GetFileStreamInfo(fileInfo);
        TVideoStreamInfo video;
        if (decoder.FirstVideoStreamIndex() >= 0) decoder.GetVideoStreamInfo(-1, video);
        TAudioStreamInfo audio;
        if (decoder.FirstAudioStreamIndex() >= 0) decoder.GetAudioStreamInfo(-1, audio);
    }
    decoder.CloseFile();
    return Milliseconds(Clock::now() - start) / static_cast<double>(files.size());
}

// Seeks to the key frame before the target and decodes up to the target's picture.
double BareSeekDecode(const std::string& file, int& pictures) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, file.c_str(), nullptr, nullptr) < 0) return -1;
    ff::InputContextPtr context(raw);
    avformat_find_stream_info(raw, nullptr);
    const int index = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVStream* stream = raw->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    ff::CodecContextPtr codecContext(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(codecContext.get(), stream->codecpar);
    codecContext->pkt_timebase = stream->time_base;
    codecContext->thread_count = 0;
    avcodec_open2(codecContext.get(), codec, nullptr);
    ff::PacketPtr packet = ff::MakePacket();
    ff::FramePtr frame = ff::MakeFrame();
    const int64_t target = av_rescale_q(kSeekTarget, AV_TIME_BASE_Q, stream->time_base) +
                           (stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time);
    std::vector<double> runs;
    for (int run = 0; run < kSeekRuns; ++run) {
        const auto start = Clock::now();
        av_seek_frame(raw, index, target, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codecContext.get());
        pictures = 0;
        bool reached = false;
        while (!reached && av_read_frame(raw, packet.get()) >= 0) {
            if (packet->stream_index == index) avcodec_send_packet(codecContext.get(), packet.get());
            av_packet_unref(packet.get());
            while (avcodec_receive_frame(codecContext.get(), frame.get()) >= 0) {
                ++pictures;
                if (frame->pts >= target) reached = true;
                av_frame_unref(frame.get());
                if (reached) break;
            }
        }
        runs.push_back(Milliseconds(Clock::now() - start));
    }
    return Median(runs);
}

double DecoderSeekDecode(const std::string& file, int& pictures) {
    TFFDecoder decoder;
    if (!decoder.LoadFile(file)) return -1;
    std::vector<double> runs;
    for (int run = 0; run < kSeekRuns; ++run) {
        const auto start = Clock::now();
        decoder.Seek(kSeekTarget, AVSEEK_FLAG_BACKWARD);
        pictures = 0;
        while (decoder.Decode()) {
            ++pictures;
            if (decoder.FramePTS() >= kSeekTarget) break;
        }
        runs.push_back(Milliseconds(Clock::now() - start));
    }
    return Median(runs);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!TFFLoader::Instance().LoadLibraries(AllLibraries)) {
        std::fprintf(stderr, "%s\n", TFFLoader::Instance().LastLoadError().c_str());
        return 1;
    }
    TFFLogger::Instance().SetLogLevel(llQuiet);

    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(folder);

    const std::vector<std::string> files = MakeProbeSet(folder);
    if (files.empty()) return 1;

    // Warm the page cache and the libraries once before measuring.
    BareProbePass(files);
    TFFDecoder decoder;
    int failures = 0;
    DecoderProbePass(files, decoder, failures);

    std::vector<double> bare;
    std::vector<double> component;
    for (int pass = 0; pass < kProbePasses; ++pass) {
        bare.push_back(BareProbePass(files));
        component.push_back(DecoderProbePass(files, decoder, failures));
    }
    const double bareMs = Median(bare);
    const double componentMs = Median(component);
    std::printf("probe: %zu files (6 containers), median of %d passes\n", files.size(), kProbePasses);
    std::printf("  floor   avformat_open_input+find_stream_info+close : %7.3f ms/file\n", bareMs);
    std::printf("  decoder LoadFile+GetFile/Video/AudioStreamInfo     : %7.3f ms/file  (%.2fx floor)\n", componentMs,
                componentMs / bareMs);
    if (failures) std::printf("  %d loads failed\n", failures);

    const QString hd = folder + "/hd720_h264_20s.mp4";
    if (!MakeMedia(hd, {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=20", "-c:v", "libx264",
                        "-preset", "veryfast", "-x264-params", "keyint=96:min-keyint=96:scenecut=0", "-pix_fmt",
                        "yuv420p"}))
        return 1;
    int barePictures = 0;
    int decoderPictures = 0;
    const double bareSeek = BareSeekDecode(hd.toStdString(), barePictures);
    const double decoderSeek = DecoderSeekDecode(hd.toStdString(), decoderPictures);
    std::printf("seek+decode: picture at 10 s of 720p H.264 (key frames every 3.84 s), median of %d runs\n",
                kSeekRuns);
    std::printf("  floor   av_seek_frame + decode from key frame : %7.2f ms (%d pictures)\n", bareSeek, barePictures);
    std::printf("  decoder Seek + Decode until FramePTS >= 10 s  : %7.2f ms (%d pictures)  (%.2fx floor)\n",
                decoderSeek, decoderPictures, decoderSeek / bareSeek);
    return 0;
}
