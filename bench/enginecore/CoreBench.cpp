// Cost of the engine's core services beside the bare library calls, in the same process:
//  - demuxing and remuxing a file through the "unicode" protocol beside FFmpeg's file protocol;
//  - picture-to-bitmap conversion (1080p yuv420p -> 24-bit bitmap) beside one bare sws_scale,
//    and the direct path of a bgr24 picture;
//  - library log lines through the engine log (whole-line assembly, direct delivery).
//
//   bench_enginecore [work folder]
//
// Makes its media with the ffmpeg program (kept in the work folder for later runs).

#include <QCoreApplication>
#include <QDir>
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
#include "engine/core/FormatConverter.h"
#include "engine/core/FormatIO.h"
#include "engine/core/UnicodeProtocol.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using Clock = std::chrono::steady_clock;

// Converts a steady-clock duration to fractional milliseconds.
double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Runs a and b alternately so that both see the same machine load; medians in ms.
template <typename A, typename B>
std::pair<double, double> AlternatingMedianMs(int runs, A&& a, B&& b) {
    // runs must be above zero. Each iteration times a and then b. With 11 runs, index 5 of each
    // sorted list is the median, returned as (a, b).
    std::vector<double> ta, tb;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        a();
        ta.push_back(Milliseconds(Clock::now() - start));
        start = Clock::now();
        b();
        tb.push_back(Milliseconds(Clock::now() - start));
    }
    std::sort(ta.begin(), ta.end());
    std::sort(tb.begin(), tb.end());
    return {ta[ta.size() / 2], tb[tb.size() / 2]};
}

// Median in ms of runs timings of body. With 7 runs this is sorted index 3; with 5 runs it is
// index 2.
template <typename F>
double MedianMs(int runs, F&& body) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        body();
        times.push_back(Milliseconds(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool MakeMedia(const QString& path, const QStringList& args) {
    // A non-empty existing file is reused, so ffmpeg runs only once per kept work folder.
    if (QFileInfo(path).size() > 0) return true;
    QProcess ffmpeg;
    QStringList full{"-hide_banner", "-loglevel", "error", "-y"};
    full << args << path;
    ffmpeg.start("ffmpeg", full);
    // waitForFinished(-1) waits with no timeout. Success needs the wait to end and the exit code
    // to be 0.
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitCode() == 0;
}

// Returns the summed packet payload size, or -1 when the input cannot be opened. main checks only
// the unicode run's total.
int64_t Demux(const std::string& address) {
    ff::InputContextPtr input;
    if (OpenInputContext(input, address, nullptr, nullptr) < 0) return -1;
    ff::PacketPtr packet = ff::MakePacket();
    int64_t bytes = 0;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        bytes += packet->size;
        av_packet_unref(packet.get());
    }
    return bytes;
}

// Stream copy: each input stream gets an output stream with copied codec parameters. The function
// returns false at the first failing step.
bool Remux(const std::string& from, const std::string& to) {
    ff::InputContextPtr input;
    if (OpenInputContext(input, from, nullptr, nullptr) < 0) return false;
    ff::OutputContextPtr output;
    if (AllocOutputContext(output, nullptr, nullptr, to) < 0) return false;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* stream = avformat_new_stream(output.get(), nullptr);
        avcodec_parameters_copy(stream->codecpar, input->streams[i]->codecpar);
        // The codec tag is zeroed so the mp4 muxer chooses its own tag instead of the Matroska one
        // copied from the input.
        stream->codecpar->codec_tag = 0;
    }
    if (OpenOutputFile(output.get(), to, nullptr) < 0 || avformat_write_header(output.get(), nullptr) < 0)
        return false;
    ff::PacketPtr packet = ff::MakePacket();
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        AVStream* in = input->streams[packet->stream_index];
        // Output stream i was created for input stream i, so the packet's index is valid in both
        // contexts.
        av_packet_rescale_ts(packet.get(), in->time_base, output->streams[packet->stream_index]->time_base);
        // av_interleaved_write_frame takes over the packet's data, so the loop needs no unref
        // before the next read.
        if (av_interleaved_write_frame(output.get(), packet.get()) < 0) return false;
    }
    return av_write_trailer(output.get()) >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TFFLoader::Instance().LoadLibraries(AllLibraries);
    TFFLogger::Instance().SetLogLevel(llError);

    QTemporaryDir temporary;
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    // The folder and file names carry a space and an accented letter, so both protocols must
    // handle non-ASCII paths.
    const QString folder = work + QString::fromUtf8("/dossier vidéo/");
    QDir().mkpath(folder);
    const QString source = folder + QString::fromUtf8("source é.mkv");
    std::printf("making media in %s\n", folder.toLocal8Bit().constData());
    if (!MakeMedia(source, {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=20", "-c:v",
                            "mpeg4", "-q:v", "1", "-g", "30"})) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    const std::string path = source.toStdString();
    // Size in decimal megabytes. For example, 50 MB read in 100 ms prints 50 / 100 × 1000 = 500
    // MB/s.
    const double megabytes = QFileInfo(source).size() / 1e6;

    std::printf("\n%-44s %12s %12s\n", "I/O (median of 11, alternating, warm cache)", "engine",
                "bare library");
    int64_t bytes = 0;
    // Only the unicode run stores its byte count, which is checked after the remux.
    const auto [demuxUnicode, demuxFile] = AlternatingMedianMs(
        11, [&] { bytes = Demux(UnicodeAddress(path)); }, [&] { Demux(path); });
    std::printf("%-44s %9.1f ms %9.1f ms   (%.0f MB, %.0f / %.0f MB/s)\n",
                "demux whole file (unicode: / file)", demuxUnicode, demuxFile, megabytes,
                megabytes / demuxUnicode * 1000, megabytes / demuxFile * 1000);
    const std::string target = (folder + QString::fromUtf8("sortie é.mp4")).toStdString();
    // A separate target for the bare remux, so the two alternating runs never write the same file.
    const std::string target2 = (folder + QString::fromUtf8("sortie 2.mp4")).toStdString();
    const auto [remuxUnicode, remuxFile] = AlternatingMedianMs(
        11, [&] { Remux(UnicodeAddress(path), UnicodeAddress(target)); }, [&] { Remux(path, target2); });
    std::printf("%-44s %9.1f ms %9.1f ms\n", "remux mkv -> mp4 (unicode: / file)", remuxUnicode, remuxFile);
    if (bytes <= 0) std::fprintf(stderr, "demux failed\n");

    std::printf("\n%-44s %12s %12s\n", "Pictures 1920x1080 (median of 7 x 100)", "engine", "bare sws");
    ff::FramePtr yuv = ff::MakeFrame();
    yuv->format = AV_PIX_FMT_YUV420P;
    yuv->width = 1920;
    yuv->height = 1080;
    av_frame_get_buffer(yuv.get(), 32);
    av_frame_make_writable(yuv.get());
    // The planes are filled flat with 100, 120 and 140. The chroma planes have 540 rows, and
    // linesize covers each row's padding.
    for (int p = 0; p < 3; ++p)
        std::fill(yuv->data[p], yuv->data[p] + yuv->linesize[p] * (p ? 540 : 1080), uint8_t(100 + p * 20));
    TFormatConverter converter;
    const double toBitmap = MedianMs(7, [&] {
        // 100 conversions per timed run. The printed figures divide by 100 to give ms per picture.
        for (int i = 0; i < 100; ++i) converter.PictureToBitmap(yuv.get(), true);
    });
    ff::SwsContextPtr sws(sws_getContext(1920, 1080, AV_PIX_FMT_YUV420P, 1920, 1080, AV_PIX_FMT_BGR24,
                                         SWS_BICUBIC, nullptr, nullptr, nullptr));
    // One packed BGR24 picture of 1920 × 3 = 5760-byte lines, plus 64 bytes of slack.
    std::vector<uint8_t> rgb(1920 * 1080 * 3 + 64);
    uint8_t* rgbData[4] = {rgb.data(), nullptr, nullptr, nullptr};
    int rgbLines[4] = {1920 * 3, 0, 0, 0};
    const double bare = MedianMs(7, [&] {
        for (int i = 0; i < 100; ++i)
            sws_scale(sws.get(), yuv->data, yuv->linesize, 0, 1080, rgbData, rgbLines);
    });
    std::printf("%-44s %9.2f ms %9.2f ms   per picture\n", "yuv420p -> 24-bit bitmap", toBitmap / 100,
                bare / 100);
    ff::FramePtr back = ff::MakeFrame();
    back->format = AV_PIX_FMT_YUV420P;
    back->width = 1920;
    back->height = 1080;
    av_frame_get_buffer(back.get(), 32);
    const double roundTrip = MedianMs(7, [&] {
        for (int i = 0; i < 100; ++i) {
            converter.PictureToBitmap(yuv.get(), true);
            // Converts the bitmap made by the previous call back into the yuv420p frame back.
            converter.BitmapToPicture(back.get());
        }
    });
    ff::SwsContextPtr swsBack(sws_getContext(1920, 1080, AV_PIX_FMT_BGR24, 1920, 1080, AV_PIX_FMT_YUV420P,
                                             SWS_BICUBIC, nullptr, nullptr, nullptr));
    const double bareRoundTrip = MedianMs(7, [&] {
        for (int i = 0; i < 100; ++i) {
            sws_scale(sws.get(), yuv->data, yuv->linesize, 0, 1080, rgbData, rgbLines);
            sws_scale(swsBack.get(), rgbData, rgbLines, 0, 1080, back->data, back->linesize);
        }
    });
    std::printf("%-44s %9.2f ms %9.2f ms   per picture\n", "yuv420p -> bitmap -> yuv420p", roundTrip / 100,
                bareRoundTrip / 100);
    int bgrLines[4] = {1920 * 3, 0, 0, 0};
    // Feeds the bare conversion's BGR24 bytes straight in, with the same 5760-byte line size.
    const double direct = MedianMs(7, [&] {
        for (int i = 0; i < 100; ++i)
            converter.PictureToBitmap(rgbData, bgrLines, AV_PIX_FMT_BGR24, true, 1080, 1920);
    });
    std::printf("%-44s %9.2f ms %12s   per picture (row copy only)\n", "bgr24 -> 24-bit bitmap (direct)",
                direct / 100, "-");

    std::printf("\n%-44s %12s\n", "Engine log (median of 5 x 100000 lines)", "engine");
    TFFLogger& logger = TFFLogger::Instance();
    logger.SetLogLevel(llInfo);
    logger.SetTriggerEventInMainThread(false);
    size_t delivered = 0;
    // The handler sums the delivered text lengths. main returns 1 if nothing arrived.
    logger.SetOnLog(
        [&](const void*, TThreadID, TLogLevel, const std::string& text) { delivered += text.size(); });
    const double logging = MedianMs(5, [&] {
        for (int i = 0; i < 100000; ++i) {
            // Each line comes from two calls, and only the second ends it with a newline. There
            // are 100000 such lines per timed run.
            av_log(nullptr, AV_LOG_INFO, "frame=%5d fps=%.1f ", i, 25.0);
            av_log(nullptr, AV_LOG_INFO, "size=%8dkB\n", i * 3);
        }
    });
    // ms × 1e6 / 100000 gives ns per line. For example, a 50 ms run prints 500 ns.
    std::printf("%-44s %9.0f ns   per line (two calls)\n", "library line to OnLog", logging * 1e6 / 100000);
    // The handler is cleared before delivered, which it captures, goes out of scope.
    logger.SetOnLog(nullptr);
    return delivered > 0 ? 0 : 1;
}
