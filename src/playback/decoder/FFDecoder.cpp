#include "playback/decoder/FFDecoder.h"

#include <cinttypes>

#include "engine/core/EngineError.h"

namespace {

constexpr const char* kImageSequenceFormat = "image2";
constexpr const char* kReadOnlyText = "file cannot be seeked, handle is readonly.";
// Only the library's own seek flags (backward, byte, any, frame) are passed on.
constexpr int kSeekFlagMask = 0x0F;
// A seek that lands after its target (demuxers without an index find their place by time stamps)
// is repeated this much earlier, doubling up to the last margin.
constexpr int64_t kFirstLandingMargin = 1000000;
constexpr int64_t kLastLandingMargin = 128000000;

const char* PictureTypeName(int type) {
    switch (type) {
        case 1:
            return "Intra";
        case 2:
            return "Predicted";
        case 3:
            return "Bi-dir predicted";
        case 4:
            return "S(GMC)-VOP MPEG4";
        case 5:
            return "Switching Intra";
        case 6:
            return "Switching Predicted";
        case 7:
            return "BI type";
        default:
            return "Unknown";
    }
}

// Per-picture debug lines are only formatted when someone will read them.
bool DebugLogging() { return TFFLogger::Instance().LogLevel() >= llDebug; }

}  // namespace

TFFDecoder::TFFDecoder() : converter_(std::make_unique<TFormatConverter>()) {
    if (!deinterlaced_ || !picture_ || !packet_ || !frame_) throw EEngineError("out of memory");
}

TFFDecoder::~TFFDecoder() { TFFDecoder::CloseFile(); }

void TFFDecoder::CloseFile() {
    CloseCodecs();
    ClearPicture();
    readingEnded_ = endOfStream_ = false;
    readError_ = 0;
    selectedStreamIndex_ = -1;
    TCustomDecoder::CloseFile();
}

void TFFDecoder::RefreshStreamInfo() {
    TCustomDecoder::RefreshStreamInfo();
    defaultStreamIndex_ = -1;
    startTime_ = -1;
    if (!context_) return;
    defaultStreamIndex_ = FirstVideoStreamIndex() >= 0 ? FirstVideoStreamIndex() : FirstAudioStreamIndex();
    const int64_t start =
        defaultStreamIndex_ >= 0 ? context_->streams[defaultStreamIndex_]->start_time : context_->start_time;
    startTime_ = start == AV_NOPTS_VALUE ? 0 : start;
}

void TFFDecoder::RequireOwnedContext() {
    if (!OwnsContext()) {
        Fail(llWarning, kReadOnlyText);
        throw EEngineError(kReadOnlyText);
    }
}

bool TFFDecoder::IsImageSequence() const {
    return context_ && context_->iformat && std::string(context_->iformat->name) == kImageSequenceFormat;
}

int64_t TFFDecoder::InputPosition() const { return context_ && context_->pb ? avio_tell(context_->pb) : -1; }

void TFFDecoder::CloseCodecs() {
    videoCodec_.reset();
    videoCodecStreamIndex_ = -1;
}

void TFFDecoder::ClearPicture() {
    av_frame_unref(picture_.get());
    pictureReady_ = false;
    pictureHeld_ = false;
    keyFrame_ = false;
    pictureType_ = 0;
    framePTS_ = AV_NOPTS_VALUE;
    packetDTS_ = packetPTS_ = AV_NOPTS_VALUE;
    packetStreamIndex_ = -1;
}

bool TFFDecoder::Seek(int64_t position, uint8_t flags) {
    if (!context_) return Fail(llWarning, "file not loaded.");
    RequireOwnedContext();
    if (IsImageSequence()) return Fail(llInfo, "\"image2\" format cannot to be seeked.");
    if (DebugLogging()) LogText(llDebug, FormatText("current position %" PRId64 " bytes", InputPosition()));

    const int seekFlags = flags & kSeekFlagMask;
    const bool byteMode = (seekFlags & AVSEEK_FLAG_BYTE) != 0;
    int64_t target = position < 0 ? 0 : position;
    if (!byteMode) {
        if (defaultStreamIndex_ >= 0)
            target =
                av_rescale_q(target, AV_TIME_BASE_Q, StreamTimeBase(context_->streams[defaultStreamIndex_]));
        if (startTime_ > 0) target += startTime_;
    }

    ClearPicture();
    int ret;
    if (position > 0) {
        ret = SeekInput(target, seekFlags);
    } else {
        // The start: some demuxers refuse a backward seek before their first index entry, so a
        // forward seek to the same place is the fallback.
        ret = SeekInput(0, seekFlags | AVSEEK_FLAG_BACKWARD);
        if (ret < 0) ret = SeekInput(position, seekFlags & ~AVSEEK_FLAG_BACKWARD);
    }
    if (ret < 0) {
        return Fail(llError,
                    byteMode ? FormatText("could not seek to position %" PRId64 " bytes", position)
                             : FormatText("could not seek to position %0.3f seconds", position / 1000000.0));
    }
    if (!byteMode && !(seekFlags & (AVSEEK_FLAG_ANY | AVSEEK_FLAG_FRAME)) && FirstVideoStreamIndex() >= 0 &&
        !IsImageSequence())
        FindPictureAt(position < 0 ? 0 : position, target);
    if (DebugLogging()) LogText(llDebug, FormatText("seek to position %" PRId64 " bytes", InputPosition()));
    return true;
}

int TFFDecoder::SeekInput(int64_t target, int flags) {
    if (videoCodec_) avcodec_flush_buffers(videoCodec_.get());
    readingEnded_ = endOfStream_ = false;
    readError_ = 0;
    return av_seek_frame(context_, defaultStreamIndex_, target, flags);
}

bool TFFDecoder::PictureBefore(int64_t position) const {
    return pictureReady_ && framePTS_ != AV_NOPTS_VALUE && framePTS_ < position;
}

// Decodes from where the seek landed to the first picture at or after position and holds it for
// the next Decode. When the landing was after position, or nothing came before the end (the last
// GOP of a stream without an index), the seek is repeated further back.
void TFFDecoder::FindPictureAt(int64_t position, int64_t target) {
    const std::string errorBefore = LastError();
    AVStream* stream = context_->streams[defaultStreamIndex_];
    const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    int64_t margin = 0;  // how far before the target the last seek went, µs
    for (;;) {
        const bool landed = Decode();
        const bool late = !landed || (framePTS_ != AV_NOPTS_VALUE && framePTS_ > position);
        const int64_t before = av_rescale_q(margin, AV_TIME_BASE_Q, StreamTimeBase(stream));
        // A failure other than the end is not mended by seeking elsewhere; once a seek reached the
        // start there is nothing earlier to try.
        const bool giveUp = (!landed && !endOfStream_) || (margin > 0 && target - before <= start) ||
                            margin >= kLastLandingMargin;
        if (!late || giveUp) {
            while (PictureBefore(position) && Decode()) {
            }
            break;
        }
        margin = margin == 0 ? kFirstLandingMargin : 2 * margin;
        if (DebugLogging())
            LogText(llDebug, FormatText("seek landed late, again %0.3f seconds earlier", margin / 1000000.0));
        ClearPicture();
        // Not clamped to the start: a demuxer seeking by clock references lands after its target.
        if (SeekInput(target - av_rescale_q(margin, AV_TIME_BASE_Q, StreamTimeBase(stream)),
                      AVSEEK_FLAG_BACKWARD) < 0)
            break;
    }
    if (!pictureReady_) return;
    pictureReady_ = false;
    pictureHeld_ = true;
    // The end the search met on its way is not the caller's error.
    FailSilently(errorBefore);
}

void TFFDecoder::OpenVideoCodec(int streamIndex) {
    if (videoCodec_ && videoCodecStreamIndex_ == streamIndex) return;
    CloseCodecs();
    AVStream* stream = context_->streams[streamIndex];
    const AVCodecParameters* par = stream->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_VIDEO)
        throw EEngineError(FormatText("stream #%d is not video stream.", streamIndex));
    if (par->width == 0 || par->height == 0) throw EEngineError("frame size of codec is invalid.");
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) {
        throw EEngineError(FormatText("Unsupported codec (id=%d) for input file stream #%d",
                                      static_cast<int>(par->codec_id), streamIndex));
    }
    const std::string openError =
        FormatText("Error while opening codec for input file stream #%d", streamIndex);
    ff::CodecContextPtr codecContext(avcodec_alloc_context3(codec));
    if (!codecContext || avcodec_parameters_to_context(codecContext.get(), par) < 0)
        throw EEngineError(openError);
    codecContext->pkt_timebase = StreamTimeBase(stream);
    // One thread: codec worker threads log through the engine log, which hands lines to the main
    // thread and waits; with the decoder itself running on the main thread (probing,
    // thumbnails) that would wait forever.
    codecContext->thread_count = 1;
    if (avcodec_open2(codecContext.get(), codec, nullptr) < 0) throw EEngineError(openError);
    videoCodec_ = std::move(codecContext);
    videoCodecStreamIndex_ = streamIndex;
}

bool TFFDecoder::Decode(int videoStreamIndex) {
    if (!context_) return Fail(llWarning, "file not loaded.");
    RequireOwnedContext();

    int index;
    if (videoStreamIndex == -1) {
        index = selectedStreamIndex_ >= 0 ? selectedStreamIndex_ : FirstVideoStreamIndex();
        if (index < 0) return Fail(llError, "no video stream.");
    } else {
        index = ResolveStreamIndex(videoStreamIndex, AVMEDIA_TYPE_VIDEO);
        if (index < 0) return false;
    }
    if (index != selectedStreamIndex_) {
        ClearPicture();
        selectedStreamIndex_ = index;
    }

    // A still image is decoded once and reused; a picture a seek found is handed out once.
    if (pictureReady_ && IsImageSequence()) return true;
    if (pictureHeld_) {
        pictureHeld_ = false;
        pictureReady_ = true;
        return true;
    }
    if (readingEnded_ && endOfStream_) return Fail(llInfo, "stream eof reached.");

    try {
        OpenVideoCodec(index);
    } catch (const EEngineError& error) {
        return Fail(llError, error.what());
    }

    const int64_t positionBeforeRead = InputPosition();
    AVCodecContext* codec = videoCodec_.get();
    for (;;) {
        // Pictures the codec already holds (reordering, frame threads, draining) come first.
        int ret = avcodec_receive_frame(codec, frame_.get());
        if (ret >= 0) return StorePicture(positionBeforeRead);
        if (ret == AVERROR_EOF || (readingEnded_ && ret == AVERROR(EAGAIN))) {
            // Drained: every delayed picture has been handed out.
            const bool endOfFile = readError_ == AVERROR_EOF || readError_ == AVERROR(EPIPE) ||
                                   (context_->pb && avio_feof(context_->pb));
            if (!endOfFile) {
                LogText(llInfo, FormatText("unknown error #%d.", readError_));
                return FailSilently(FormatText("unknown error #%d.", readError_));
            }
            endOfStream_ = true;
            return Fail(llInfo, "stream eof reached.");
        }
        if (readingEnded_) continue;  // a damaged picture while draining; ask for the next one

        ret = av_read_frame(context_, packet_.get());
        if (ret == AVERROR(EAGAIN)) return Fail(llInfo, "no data, please try again.");
        if (ret < 0) {
            // The input is exhausted (or broken): let the codec hand out what it holds back.
            readingEnded_ = true;
            readError_ = ret;
            avcodec_send_packet(codec, nullptr);
            continue;
        }
        if (packet_->stream_index != index) {
            av_packet_unref(packet_.get());
            continue;
        }
        lastPacketDTS_ = packet_->dts;
        lastPacketPTS_ = packet_->pts;
        lastPacketFlags_ = packet_->flags;
        // A damaged packet is skipped like the reference player does; the next one may decode.
        avcodec_send_packet(codec, packet_.get());
        av_packet_unref(packet_.get());
    }
}

AVFrame* TFFDecoder::DeinterlacedOrOriginal() {
    if (!deinterlace_) return frame_.get();
    try {
        deinterlacer_.Run(*frame_, *deinterlaced_);
        return deinterlaced_.get();
    } catch (const std::bad_alloc&) {
        LogText(llError, "deinterlace buffer malloc error.");
    } catch (const EEngineError&) {
        LogText(llError, "deinterlacing failed.");
    }
    deinterlace_ = false;
    return frame_.get();
}

bool TFFDecoder::StorePicture(int64_t positionBeforeRead) {
    keyFrame_ = frame_->key_frame == 1;
    pictureType_ = frame_->pict_type;
    // The codec carries each packet's pts through reordering; that is the picture's own time.
    // Pictures without one fall back to their decode time, then to the last packet read.
    // Program streams leave many packets without one; the codec's best guess fills those in.
    int64_t raw = frame_->pts;
    if (raw == AV_NOPTS_VALUE) raw = frame_->best_effort_timestamp;
    if (raw == AV_NOPTS_VALUE) raw = frame_->pkt_dts;
    if (raw == AV_NOPTS_VALUE && !readingEnded_) raw = lastPacketPTS_;

    AVFrame* picture = DeinterlacedOrOriginal();
    av_frame_unref(picture_.get());
    av_frame_move_ref(picture_.get(), picture);
    av_frame_unref(frame_.get());
    pictureFormat_ = picture_->format;
    pictureWidth_ = picture_->width;
    pictureHeight_ = picture_->height;

    int64_t extrapolated = AV_NOPTS_VALUE;
    if (raw == AV_NOPTS_VALUE && readingEnded_ && previousFramePTS_ != AV_NOPTS_VALUE &&
        framePTS_ != AV_NOPTS_VALUE)
        extrapolated = 2 * framePTS_ - previousFramePTS_;
    if (framePTS_ != AV_NOPTS_VALUE) previousFramePTS_ = framePTS_;

    AVStream* stream = context_->streams[selectedStreamIndex_];
    const bool debug = DebugLogging();
    if (debug) {
        LogText(llDebug,
                FormatText("pkt.st_idx=%d, dts=%" PRId64 ", pts=%" PRId64 ", flags=%d, pict_type=%d(%s)",
                           selectedStreamIndex_, lastPacketDTS_, lastPacketPTS_, lastPacketFlags_,
                           pictureType_, PictureTypeName(pictureType_)));
    }
    if (raw != AV_NOPTS_VALUE) {
        if (stream->start_time != AV_NOPTS_VALUE) raw -= stream->start_time;
        framePTS_ = av_rescale_q(raw, StreamTimeBase(stream), AV_TIME_BASE_Q);
        if (debug) LogText(llDebug, FormatText("decode PTS: %0.3f", framePTS_ / 1000000.0));
    } else {
        framePTS_ = extrapolated;
    }

    packetDTS_ = readingEnded_ ? AV_NOPTS_VALUE : lastPacketDTS_;
    packetPTS_ = readingEnded_ ? AV_NOPTS_VALUE : lastPacketPTS_;
    packetStreamIndex_ = selectedStreamIndex_;
    if (bytePosition_ != -1) previousBytePosition_ = bytePosition_;
    bytePosition_ = positionBeforeRead;
    pictureReady_ = true;
    return true;
}

bool TFFDecoder::CopyToBitmap(QImage& bitmap) {
    if (!pictureReady_) return Fail(llError, "picture not ready, please decode first");
    if (converter_->PictureToBitmap(picture_->data, picture_->linesize,
                                    static_cast<AVPixelFormat>(pictureFormat_), true, pictureHeight_,
                                    pictureWidth_)) {
        bitmap = converter_->Bitmap();
        return true;
    }
    // The caller still gets a picture of the right size, so layouts built on it hold.
    bitmap = QImage(pictureWidth_, pictureHeight_, QImage::Format_BGR888);
    bitmap.fill(Qt::black);
    return Fail(llError, converter_->LastError());
}
