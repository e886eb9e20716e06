/*
 * Writes an encoder's first-pass statistics to a log file, loads a finished log into an encoder
 * for the second pass, and writes one readable line per encoded video picture. A TPassLog is used
 * either through OpenForWriting followed by Write for each packet, or through one LoadInto call.
 * Its destructor frees the loaded buffer through the encoder it was attached to, so that encoder
 * context must still exist when the TPassLog is destroyed. TVideoStats creates its file at the
 * first Line call.
 */
#include "engine/pipeline/StatsFiles.h"

#include <cstring>

#include "engine/core/EngineError.h"
#include "engine/core/EngineUtils.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

namespace pipeline {

TPassLog::~TPassLog() {
    // The library never frees the second pass's statistics it was handed.
    if (loadedInto_) av_freep(&loadedInto_->stats_in);
}

void TPassLog::OpenForWriting(const std::string& name) {
    file_.reset(fopen(name.c_str(), "wb"));
    if (!file_) throw EEngineError(FormatText("Cannot write log file %s for pass-1 encoding", name.c_str()));
}

void TPassLog::LoadInto(AVCodecContext* enc, const std::string& name) {
    FilePtr f(fopen(name.c_str(), "rb"));
    if (!f)
        throw EEngineError(
            FormatText("Cannot read file: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
    // The whole file is gathered in 64 KiB reads, so a log of any length ends up in one string.
    std::string content;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f.get())) > 0) content.append(buffer, n);
    // One extra byte holds the terminating NUL, because stats_in is read as a C string. The buffer
    // comes from av_malloc so that av_freep can release it.
    char* stats = static_cast<char*>(av_malloc(content.size() + 1));
    if (!stats)
        throw EEngineError(
            FormatText("Could not allocate file buffer: Error reading log file \"%s\" for pass-2 encoding",
                       name.c_str()));
    memcpy(stats, content.data(), content.size());
    stats[content.size()] = 0;
    // Releases any buffer already attached, so loading twice replaces the old statistics instead
    // of keeping two.
    av_freep(&enc->stats_in);
    enc->stats_in = stats;
    loadedInto_ = enc;
}

void TPassLog::Write(const char* stats) {
    // Does nothing for a second-pass log, which has no open file, and nothing for null statistics.
    if (file_ && stats) fputs(stats, file_.get());
}

void TVideoStats::Line(int64_t frameNumber, int quality, int frameSize, int64_t videoSize, double timeBase,
                       int pictureType) {
    if (!file_) {
        file_.reset(fopen(fileName_.c_str(), "w"));
        if (!file_) throw EEngineError("fopen fail: " + fileName_);
    }
    FILE* f = file_.get();
    // Converts lambda units to a quantiser. With FF_QP2LAMBDA at 118, a quality of 236 prints q=
    // 2.0.
    const double q = quality >= 0 ? quality / static_cast<double>(FF_QP2LAMBDA) : 0.0;
    // The picture's time in seconds. Frame 50 at a time base of 1/25 gives 2.000.
    const double ti = frameNumber * timeBase;
    // Treats one packet as lasting one tick. A 5000-byte packet at 1/25 gives 40000 bits × 25 /
    // 1000 = 1000.0 kbit/s. The ti > 0 guard prints 0 for frame 0.
    const double bitrate = ti > 0 ? (frameSize * 8) / timeBase / 1000.0 : 0.0;
    // The average over all video bytes written so far.
    const double avgBitrate = ti > 0 ? videoSize * 8 / ti / 1000.0 : 0.0;
    // The stored frame number is 0-based, so it is printed 1-based.
    fprintf(f, "frame= %5d q= %2.1f ", static_cast<int>(frameNumber + 1), q);
    fprintf(f, "f_size= %6d ", frameSize);
    fprintf(f, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ", videoSize / 1024.0, ti,
            bitrate, avgBitrate);
    fprintf(f, "type= %c\n", av_get_picture_type_char(static_cast<AVPictureType>(pictureType)));
}

}  // namespace pipeline
