/*
 * Converts decoded sound into signed 16-bit samples at the device rate and feeds them to SDL's
 * audio callback. AudioCallback drains audioBuffer_ and asks DecodeAudioBlock for a new block when
 * it runs out, writing silence when paused, aborting or starved. DecodeAudioBlock takes packets
 * from audioQueue_, decodes them, converts each frame with ConvertAudio into audioBuffer_ and
 * moves audioPts_ to the end of the decoded data. After a stream switch, RejoinBlock trims the
 * first block to what is being heard. The callback then sets the audio clock to audioPts_ minus
 * the bytes not yet heard.
 */
#include <cmath>
#include <cstring>

#include "playback/player/PlayStream.h"
#include "playback/player/PlayerLog.h"

namespace player {

namespace {
// Trimmed to whole frames when used, so silence keeps the channels aligned.
constexpr int SilenceBytes = 1024;
// Seconds of a newly chosen stream decoded before the place it joins, so that its decoder is
// settled there.
constexpr double RejoinDecodeMargin = 0.2;
}  // namespace

// Returns false to drop a block heard entirely too late; otherwise drops its late front. Example:
// 176400 bytes/s and a 4096-byte device buffer put heardAt 0.0232 s after the clock; a block of
// 8192 bytes starting at the clock loses 4096 bytes and starts 0.0232 s later.
bool PlayStream::RejoinBlock(double& blockStart, int& bytes) {
    const double clock = audioClock_.Get();
    // With either time unknown the block plays whole, and the rejoin still ends.
    if (!std::isnan(blockStart) && !std::isnan(clock)) {
        // What is written now is heard about one device buffer later.
        const double heardAt = clock + double(audioSpec_.size) / audioBytesPerSecond_;
        const int frameBytes = 2 * audioSpec_.channels;
        const double late = heardAt - blockStart;
        if (late * audioBytesPerSecond_ >= bytes) return false;
        if (late > 0) {
            // Rounded down to whole frames so no sample is split between channels.
            const int skip = int(late * audioBytesPerSecond_) / frameBytes * frameBytes;
            std::memmove(audioBuffer_.data(), audioBuffer_.data() + skip, bytes - skip);
            bytes -= skip;
            blockStart += double(skip) / audioBytesPerSecond_;
        }
    }
    audioRejoin_ = false;
    // Ends the unlimited run SwitchAudio set: the clock may again run on for only one device
    // buffer.
    audioClock_.SetMaxRun(double(audioSpec_.samples) / audioSpec_.freq);
    return true;
}

void PlayStream::AudioCallbackThunk(void* opaque, Uint8* stream, int len) {
    // Nothing may escape into SDL's audio thread.
    try {
        static_cast<PlayStream*>(opaque)->AudioCallback(stream, len);
    } catch (const std::exception& e) {
        // SDL still plays the buffer, so it is zeroed to give silence.
        std::memset(stream, 0, len);
        Log(llError, "%s", e.what());
    }
}

bool PlayStream::ConvertAudio(const AVFrame* frame, int& bytes) {
    const int channels = audioSpec_.channels;
    // The resampler is rebuilt only when format, rate or layout change; otherwise it is reused
    // with its buffered state.
    if (!resampler_ || frame->format != resamplerFormat_ || frame->sample_rate != resamplerRate_ ||
        av_channel_layout_compare(&frame->ch_layout, &resamplerLayout_) != 0) {
        resampler_.reset();
        AVChannelLayout in{}, out{};
        // A layout without channel order gets the default layout for its channel count.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, frame->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&in, &frame->ch_layout);
        av_channel_layout_default(&out, channels);
        SwrContext* raw = nullptr;
        int ret = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_S16, audioSpec_.freq, &in,
                                      AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        ff::SwrContextPtr resampler(raw);
        if (ret >= 0) ret = swr_init(resampler.get());
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        // resampler_ is already reset, so the next frame tries again.
        if (ret < 0) {
            const char* name = av_get_sample_fmt_name(AVSampleFormat(frame->format));
            Log(llError, "Cannot convert %s sample format to %s sample format", name ? name : "unknown",
                av_get_sample_fmt_name(AV_SAMPLE_FMT_S16));
            return false;
        }
        resampler_ = std::move(resampler);
        resamplerFormat_ = frame->format;
        resamplerRate_ = frame->sample_rate;
        av_channel_layout_uninit(&resamplerLayout_);
        // The frame's own layout is stored so the compare above matches the next frame.
        av_channel_layout_copy(&resamplerLayout_, &frame->ch_layout);
    }
    // The converted count plus headroom for samples the resampler holds. Example: 1024 samples
    // from 48000 to 44100 Hz give 940, so room for 1196.
    const int outCount = int(int64_t(frame->nb_samples) * audioSpec_.freq / frame->sample_rate) + 256;
    const size_t outBytes = size_t(outCount) * channels * 2;
    if (audioBuffer_.size() < outBytes) audioBuffer_.resize(outBytes);  // grows only
    uint8_t* out = audioBuffer_.data();
    const int converted = swr_convert(resampler_.get(), &out, outCount,
                                      const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (converted < 0) {
        Log(llError, "av_audio_convert() failed");
        return false;
    }
    // Bytes of converted samples, all at the start of audioBuffer_.
    bytes = converted * channels * 2;
    return true;
}

// Bytes of converted samples in the buffer, or -1 when nothing can be decoded right now.
int PlayStream::DecodeAudioBlock() {
    AVCodecContext* codec = audioCodec_.get();
    AVFrame* frame = audioFrame_.get();
    const AVStream* stream = audioStream_;
    for (;;) {
        if (abort_) return -1;
        // Frames are taken only from a decoder fed since the latest flush.
        if (audioDecoderSerial_ == audioQueue_.Serial()) {
            const int ret = avcodec_receive_frame(codec, frame);
            if (ret >= 0) {
                const double framePts =
                    frame->pts == AV_NOPTS_VALUE ? NAN : frame->pts * av_q2d(stream->time_base);
                int bytes = 0;
                const bool ok = ConvertAudio(frame, bytes);
                av_frame_unref(frame);
                if (!ok || bytes <= 0) continue;
                // A frame without pts continues from the end of the last one.
                if (!std::isnan(framePts)) audioPts_ = framePts;
                double blockStart = audioPts_;
                if (!std::isnan(audioPts_)) audioPts_ += double(bytes) / audioBytesPerSecond_;
                // A dropped block means decoding the next one.
                if (audioRejoin_ && !RejoinBlock(blockStart, bytes)) continue;
                if (controls_.AudioHook) {
                    const int64_t start = startTime_ == AV_NOPTS_VALUE ? 0 : startTime_;
                    const int64_t pts =
                        std::isnan(blockStart) ? 0 : std::llrint(blockStart * 1000000.0) - start;
                    host_.AudioHook(pts, audioBuffer_.data(), bytes, audioSpec_.freq, audioSpec_.channels);
                }
                return bytes;
            }
            // The flush lets the decoder take packets again after draining.
            if (ret == AVERROR_EOF) avcodec_flush_buffers(codec);
        }
        if (!audioPacketPending_) {
            PacketQueue::Item item;
            // Not blocking: the callback gets silence rather than waiting.
            if (audioQueue_.Get(item, false) != PacketQueue::Got) return -1;
            if (item.Flush) {
                avcodec_flush_buffers(codec);
                audioDecoderSerial_ = item.Serial;
                audioPts_ = NAN;
                const int64_t target = seekTarget_;
                // Packets before the seek target are dropped only in accurate seeking, and not
                // while rejoining.
                audioDropping_ = !audioRejoin_ && controls_.AccurateSeek && target != 0;
                audioDropTarget_ = av_rescale_q(target, AV_TIME_BASE_Q, stream->time_base);
                continue;
            }
            if (item.Serial != audioQueue_.Serial() || !item.Packet || !item.Packet->data) continue;
            audioDecoderSerial_ = item.Serial;
            if (audioRejoin_ && item.Packet->pts != AV_NOPTS_VALUE) {
                // Long before the sound heard: not even worth decoding.
                const double end = (item.Packet->pts + item.Packet->duration) * av_q2d(stream->time_base);
                if (end < audioClock_.Get() - RejoinDecodeMargin) continue;
            }
            if (audioDropping_) {
                const int64_t pts = item.Packet->pts;
                // A packet that ends at or before the target holds no wanted sample.
                if (pts != AV_NOPTS_VALUE && pts + item.Packet->duration <= audioDropTarget_) continue;
                audioDropping_ = false;
            }
            av_packet_unref(audioPacket_.get());
            av_packet_move_ref(audioPacket_.get(), item.Packet.get());
        }
        const int ret = avcodec_send_packet(codec, audioPacket_.get());
        // The packet stays and is sent again after frames are received.
        if (ret == AVERROR(EAGAIN)) {
            audioPacketPending_ = true;
        } else {
            audioPacketPending_ = false;
            av_packet_unref(audioPacket_.get());
            if (ret < 0) Log(llInfo, "avcodec_decode_audio3() failed");
        }
    }
}

void PlayStream::AudioCallback(Uint8* stream, int len) {
    const double callbackTime = NowSeconds();
    lastCallbackTime_ = callbackTime;
    bool& silent = audioBufferSilent_;
    while (len > 0) {
        if (audioBufferIndex_ >= audioBufferSize_) {
            // Paused or aborting plays silence without decoding.
            const int size = (paused_ || abort_) ? -1 : DecodeAudioBlock();
            if (size < 0) {
                const int frameBytes = 2 * audioSpec_.channels;
                if (audioBuffer_.size() < size_t(SilenceBytes)) audioBuffer_.resize(SilenceBytes);
                audioBufferSize_ = SilenceBytes / frameBytes * frameBytes;
                std::memset(audioBuffer_.data(), 0, audioBufferSize_);
                silent = true;
            } else {
                audioBufferSize_ = size;
                silent = false;
                // Fresh data restarts the count of silence written after it.
                silenceSinceData_ = 0;
            }
            audioBufferIndex_ = 0;
        }
        const int n = std::min(audioBufferSize_ - audioBufferIndex_, len);
        const uint8_t* samples = audioBuffer_.data() + audioBufferIndex_;
        // Silence written after real samples pushes those samples through SDL's buffers.
        if (silent) silenceSinceData_ += n;
        // n bytes are n/2 16-bit samples.
        if (showSpectrum_) spectrum_.AddSamples(reinterpret_cast<const int16_t*>(samples), n / 2);
        host_.OutputAudio(stream, samples, n);
        len -= n;
        stream += n;
        audioBufferIndex_ += n;
    }
    if (paused_ || std::isnan(audioPts_)) return;
    // What SDL still holds (about two of its buffers) and what is left of ours has not been heard
    // yet; silence written after the last samples pushes them out.
    const int left = silent ? 0 : audioBufferSize_ - audioBufferIndex_;
    // Example: a 4096-byte device buffer, 1000 bytes left and no silence give 9192 bytes pending,
    // so at 176400 bytes/s the clock stands 0.0521 s before audioPts_.
    const int64_t pending = std::max<int64_t>(0, int64_t(2) * audioSpec_.size + left - silenceSinceData_);
    audioClock_.SetAt(audioPts_ - double(pending) / audioBytesPerSecond_, callbackTime);
    // Played out only once silence has pushed out every real sample.
    audioPlayedOut_ = silent && pending == 0;
}

}  // namespace player
