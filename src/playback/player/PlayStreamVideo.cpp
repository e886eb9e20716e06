#include <chrono>
#include <cmath>

#include "engine/core/DisplayRotation.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineUtils.h"
#include "playback/player/PlayStream.h"
#include "playback/player/PlayerLog.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
}

namespace player {

namespace {
constexpr int ScalerFlags = 4;  // bicubic
}

void PlayStream::SetupFrameDuration() {
    const AVStream* stream = videoStream_;
    const AVRational codecRate = videoCodec_->framerate;
    const AVRational baseRate = stream->r_frame_rate;
    const bool codecValid = codecRate.num > 0 && codecRate.den > 0;
    const bool baseValid = baseRate.num > 0 && baseRate.den > 0;
    if (!options_.ForcedFrameRate.empty()) {
        AVRational forced{0, 1};
        if (av_parse_video_rate(&forced, options_.ForcedFrameRate.c_str()) >= 0 && forced.num > 0 &&
            forced.den > 0) {
            Log(llInfo, "Force stream %d frame rate: %2.2f (%d/%d) -> %2.2f (%d/%d)", videoIndex_,
                codecValid ? av_q2d(codecRate) : 0.0, codecRate.num, codecRate.den, av_q2d(forced),
                forced.num, forced.den);
            frameDuration_ = double(forced.den) / forced.num;
            return;
        }
    }
    if (baseValid && (!codecValid || av_cmp_q(codecRate, baseRate) != 0)) {
        if (codecValid)
            Log(llInfo,
                "Seems stream %d codec frame rate differs from container frame rate: %2.2f (%d/%d) -> %2.2f "
                "(%d/%d)",
                videoIndex_, av_q2d(codecRate), codecRate.num, codecRate.den, av_q2d(baseRate), baseRate.num,
                baseRate.den);
        frameDuration_ = double(baseRate.den) / baseRate.num;
    } else if (codecValid) {
        frameDuration_ = double(codecRate.den) / codecRate.num;
    }
    if (!(frameDuration_ > 0 && frameDuration_ < 10)) frameDuration_ = 0.04;
}

void PlayStream::OnVideoFlush() {
    avcodec_flush_buffers(videoCodec_.get());
    filterGraph_.reset();  // frames held inside the graph belong to the old position
    pictures_.WaitEmpty(abort_);
    {
        std::lock_guard<std::mutex> lock(timingLock_);
        frameLastPts_ = NAN;
        frameTimer_ = NowSeconds();
        // Timing starts afresh here: a resume shifts it only by the time paused since the seek,
        // not again by the time paused before it.
        if (paused_) pausedAt_ = frameTimer_;
        skipFrames_ = 1.0;
        skipFramesIndex_ = 0;
    }
    accurateSeekActive_ = false;
    coverTarget_ = false;
    awaitingSeek_ = false;
    checkLanding_ = landingCheck_;
    unanchoredLeft_ = guessedTimesAfterSeek_ ? std::max(1, int(2.0 / frameDuration_)) : 0;
    const int64_t target = seekTarget_;
    landingTarget_ = av_rescale_q(target, AV_TIME_BASE_Q, videoStream_->time_base);
    if (controls_.AccurateSeek) {
        if (target == 0) {
            controls_.AccurateSeekDone = true;
        } else {
            accurateSeekActive_ = true;
            accurateTarget_ = landingTarget_;
        }
    } else if (landingMargin_ > 0) {
        // A repeated seek went well before the target: show the picture due at the target, as an
        // indexed format's key-frame seek would have, not one from the margin.
        coverTarget_ = true;
        accurateTarget_ = landingTarget_ -
                          std::max<int64_t>(1, std::llrint(frameDuration_ / av_q2d(videoStream_->time_base)));
    }
}

bool PlayStream::LandedTooLate(AVFrame* frame) {
    if (!checkLanding_) return false;
    checkLanding_ = false;
    const bool late = frame == nullptr || (frame->pts != AV_NOPTS_VALUE && frame->pts > landingTarget_);
    if (late && SeekEarlier()) {
        awaitingSeek_ = true;
        if (videoPacketPending_) av_packet_unref(videoPacket_.get());
        videoPacketPending_ = false;
        return true;
    }
    landingCheck_ = false;
    return false;
}

// 1: a picture, 0: the decoder ran dry at the end of input, -1: aborted.
int PlayStream::DecodeVideoFrame(AVFrame* frame) {
    AVCodecContext* codec = videoCodec_.get();
    for (;;) {
        if (abort_) return -1;
        if (!awaitingSeek_ && videoDecoderSerial_ == videoQueue_.Serial()) {
            const int ret = avcodec_receive_frame(codec, frame);
            if (ret >= 0) {
                // An unknown time stays unknown: the picture then follows the one before it.
                const int64_t pts = frame->best_effort_timestamp;
                const bool ownTime = frame->pts != AV_NOPTS_VALUE;
                frame->pts = pts;
                if (unanchoredLeft_ > 0) {
                    // After a seek, MPEG-PS times without a pts of their own are guessed from the
                    // seek point and can be a picture off: wait for one that carries its time.
                    if (!ownTime) {
                        --unanchoredLeft_;
                        av_frame_unref(frame);
                        continue;
                    }
                    unanchoredLeft_ = 0;
                }
                if (LandedTooLate(frame)) {
                    av_frame_unref(frame);
                    continue;
                }
                if (accurateSeekActive_ || coverTarget_) {
                    if ((pts == AV_NOPTS_VALUE ? 0 : pts) < accurateTarget_) {
                        av_frame_unref(frame);
                        continue;
                    }
                    if (accurateSeekActive_) controls_.AccurateSeekDone = true;
                    accurateSeekActive_ = coverTarget_ = false;
                }
                bool keep;
                {
                    std::lock_guard<std::mutex> lock(timingLock_);
                    skipFramesIndex_ += 1;
                    keep = skipFramesIndex_ >= skipFrames_;
                    if (keep) skipFramesIndex_ -= std::max(skipFrames_, 1.0);
                }
                if (keep) return 1;
                av_frame_unref(frame);
                continue;
            }
            if (ret == AVERROR_EOF) {
                avcodec_flush_buffers(codec);
                if (LandedTooLate(nullptr)) continue;  // sought into the last GOP: no key frame came
                // A target past the last picture: the windows waiting for the exact picture go on.
                if (accurateSeekActive_) controls_.AccurateSeekDone = true;
                accurateSeekActive_ = coverTarget_ = false;
                return 0;
            }
            if (ret != AVERROR(EAGAIN)) Log(llDebug, "video decoding error %d", ret);
        }
        if (!videoPacketPending_) {
            PacketQueue::Item item;
            if (videoQueue_.Get(item, true) == PacketQueue::Aborted) return -1;
            if (item.Flush) {
                videoDecoderSerial_ = item.Serial;
                OnVideoFlush();
                continue;
            }
            if (item.Serial != videoQueue_.Serial() || awaitingSeek_) continue;
            videoDecoderSerial_ = item.Serial;
            av_packet_unref(videoPacket_.get());
            av_packet_move_ref(videoPacket_.get(), item.Packet.get());
        }
        const bool drain = videoPacket_->data == nullptr && videoPacket_->side_data_elems == 0;
        const int ret = avcodec_send_packet(codec, drain ? nullptr : videoPacket_.get());
        if (ret == AVERROR(EAGAIN)) {
            videoPacketPending_ = true;  // read pictures first, then send it again
        } else {
            videoPacketPending_ = false;
            av_packet_unref(videoPacket_.get());
            if (ret == AVERROR_EOF) {
                // Already drained: this end-of-input packet has no picture.
                avcodec_flush_buffers(codec);
                if (LandedTooLate(nullptr)) continue;
                return 0;
            }
        }
    }
}

bool PlayStream::ConfigureVideoFilters(const AVFrame* frame) {
    filterGraph_.reset(avfilter_graph_alloc());
    filterSource_ = filterSink_ = nullptr;
    if (!filterGraph_) return false;
    AVFilterGraph* graph = filterGraph_.get();
    graph->scale_sws_opts = av_strdup(FormatText("flags=%d", ScalerFlags).c_str());
    const AVRational tb = videoStream_->time_base;
    AVRational sar = frame->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0) sar = AVRational{0, 1};
    std::string args =
        FormatText("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", frame->width,
                   frame->height, frame->format, tb.num, tb.den, sar.num, sar.den);
    const AVRational rate = av_guess_frame_rate(input_.get(), videoStream_, nullptr);
    if (rate.num > 0 && rate.den > 0) args += FormatText(":frame_rate=%d/%d", rate.num, rate.den);
    int ret = avfilter_graph_create_filter(&filterSource_, avfilter_get_by_name("buffer"), "src",
                                           args.c_str(), nullptr, graph);
    if (ret >= 0)
        ret = avfilter_graph_create_filter(&filterSink_, avfilter_get_by_name("buffersink"), "out", nullptr,
                                           nullptr, graph);
    if (ret >= 0) {
        const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
        ret = av_opt_set_int_list(filterSink_, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
    }
    std::string description = options_.FilterDescription;
    if (deinterlace_) description = description.empty() ? "yadif" : "yadif," + description;
    // A phone's portrait clip is stored sideways with a display rotation; it is turned last, as
    // conversions do, so the user's filters still see the stored picture.
    if (const std::string turn = UprightFilter(Rotation()); !turn.empty())
        description = description.empty() ? turn : description + "," + turn;
    if (ret >= 0) {
        if (description.empty()) {
            ret = avfilter_link(filterSource_, 0, filterSink_, 0);
        } else {
            ff::FilterInOutPtr outputs(avfilter_inout_alloc()), inputs(avfilter_inout_alloc());
            if (!outputs || !inputs) {
                ret = AVERROR(ENOMEM);
            } else {
                outputs->name = av_strdup("in");
                outputs->filter_ctx = filterSource_;
                inputs->name = av_strdup("out");
                inputs->filter_ctx = filterSink_;
                AVFilterInOut* in = inputs.release();
                AVFilterInOut* out = outputs.release();
                ret = avfilter_graph_parse_ptr(graph, description.c_str(), &in, &out, nullptr);
                inputs.reset(in);
                outputs.reset(out);
            }
        }
    }
    if (ret >= 0) ret = avfilter_graph_config(graph, nullptr);
    if (ret < 0) {
        filterError_ = description.empty()
                           ? ErrorText("video filters", ret)
                           : ErrorText(FormatText("video filters \"%s\"", description.c_str()), ret);
        Log(llError, "%s", filterError_.c_str());
        filterGraph_.reset();
        filterSource_ = filterSink_ = nullptr;
        return false;
    }
    filterWidth_ = frame->width;
    filterHeight_ = frame->height;
    filterFormat_ = frame->format;
    return true;
}

double PlayStream::ComputeTargetTime(double pts) {
    const double videoClock = VideoClock();
    const double masterClock = audioIndex_ >= 0 ? AudioClock() : NAN;
    std::lock_guard<std::mutex> lock(timingLock_);
    double delay = pts - frameLastPts_;
    if (!(delay > 0 && delay < NoSyncThreshold))
        delay = frameLastDelay_;
    else
        frameLastDelay_ = delay;
    frameLastPts_ = pts;
    if (audioIndex_ >= 0) {
        const double diff = videoClock - masterClock;
        const double threshold = std::max(delay, SyncThreshold);
        if (std::fabs(diff) < NoSyncThreshold) {
            if (diff <= -threshold)
                delay = 0;
            else if (diff >= threshold)
                delay = 2 * delay;
        }
    }
    frameTimer_ += delay;
    return frameTimer_;
}

bool PlayStream::QueuePicture(AVFrame* source, double pts, int64_t pos, int serial) {
    // A picture at 0 is at 0 (the first picture after a seek to the start); only an unknown time
    // is taken from the clock.
    if (!std::isnan(pts))
        videoClock_ = pts;
    else
        pts = videoClock_;
    videoClock_ += frameDuration_ + source->repeat_pict * frameDuration_ * 0.5;

    if (pictures_.Count() >= PictureQueue::Capacity && !refreshPending_) {
        std::lock_guard<std::mutex> lock(timingLock_);
        skipFrames_ = std::max(1.0 - FrameSkipFactor, skipFrames_ * (1.0 - FrameSkipFactor));
    }
    QueuedPicture* slot = pictures_.WaitWritable(abort_);
    if (!slot) return false;
    const int width = source->width & ~1, height = source->height & ~1;
    AVFrame* picture = slot->Frame.get();
    // A buffer still referenced as the picture on screen is left to it.
    if (!picture || picture->width != width || picture->height != height || !av_frame_is_writable(picture)) {
        slot->Frame.reset();
        ff::FramePtr fresh = ff::MakeFrame();
        bool ok = fresh && width >= 2 && height >= 2;
        if (ok) {
            fresh->format = AV_PIX_FMT_YUV420P;
            fresh->width = width;
            fresh->height = height;
            ok = av_frame_get_buffer(fresh.get(), 0) >= 0;
        }
        if (!ok) {
            Log(llError,
                "Error: the video system does not support an image size of %dx%d pixels. Try using -lowres "
                "or "
                "-vf \"scale=w:h\" to reduce the image size.",
                source->width, source->height);
            return false;
        }
        slot->Frame = std::move(fresh);
        picture = slot->Frame.get();
    }
    av_image_copy(picture->data, picture->linesize, const_cast<const uint8_t**>(source->data),
                  source->linesize, AV_PIX_FMT_YUV420P, width, height);
    picture->sample_aspect_ratio = source->sample_aspect_ratio;
    picture->pts = source->pts;
    const int64_t start = startTime_ == AV_NOPTS_VALUE ? 0 : startTime_;
    host_.PictureHooks(picture, std::llrint(pts * 1000000.0) - start);
    slot->Pts = pts;
    slot->Pos = pos;
    slot->Serial = serial;
    slot->Target = ComputeTargetTime(pts);
    pictures_.Push();
    return true;
}

void PlayStream::VideoThread() {
    try {
        DecodeVideo();
    } catch (const std::exception& e) {
        FailVideo(e.what());
    }
}

bool PlayStream::StopDeinterlacing() {
    if (!deinterlace_) return false;
    Log(llError, "deinterlacing failed.");
    deinterlace_ = false;
    return true;
}

void PlayStream::FailVideo(const std::string& text) {
    // Playing on without pictures would look like a hang: stop with the reason.
    Log(llError, "%s", text.c_str());
    host_.SetLastError(text);
    if (!abort_) PushPlayerEvent(EventTypes().Quit, eventOwner_);
}

void PlayStream::DecodeVideo() {
    ff::FramePtr frame = ff::MakeFrame(), filtered = ff::MakeFrame();
    if (!frame || !filtered) return;
    const AVRational streamBase = videoStream_->time_base;
    for (;;) {
        // Not a flag per seek: the first picture of one seek would clear the flag of the next one,
        // asked for before that picture came, and the decoder would sleep through the next seek.
        while (paused_ && !abort_ && startPaused_ == 0 && !SeekPending() &&
               servedSerial_ == videoQueue_.Serial())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (abort_) break;
        const int got = DecodeVideoFrame(frame.get());
        if (got < 0) break;
        if (got == 0) {
            // A single picture never gets a second one to finish the opening pause.
            if (startPaused_ != 0) {
                startPaused_ = 0;
                startPauseDue_ = true;
            }
            // Input ended before a picture came after a seek (a still picture, a seek past the
            // last one): the seek is over all the same, and nobody may wait for that picture.
            // The end of an older position does not end a newer seek.
            if (!SeekPending() && videoDecoderSerial_ == videoQueue_.Serial()) {
                servedSerial_ = videoDecoderSerial_;
                seekHappened_ = false;
                controls_.Seeking = false;
                controls_.FirstPictureAfterSeek.Set();
            }
            host_.ReportPositionAndEnd(*this);
            continue;
        }
        const int serial = videoDecoderSerial_;
        const int64_t pos = frame->pkt_pos;
        if (!filterGraph_ || frame->width != filterWidth_ || frame->height != filterHeight_ ||
            frame->format != filterFormat_) {
            if (!ConfigureVideoFilters(frame.get()) &&
                !(StopDeinterlacing() && ConfigureVideoFilters(frame.get()))) {
                FailVideo(filterError_);
                break;
            }
        }
        if (av_buffersrc_add_frame(filterSource_, frame.get()) < 0) {
            // The deinterlacer refused the picture: show it as it is from now on.
            if (StopDeinterlacing()) filterGraph_.reset();
            av_frame_unref(frame.get());
            continue;
        }
        bool stop = false;
        while (!stop && av_buffersink_get_frame_flags(filterSink_, filtered.get(), 0) >= 0) {
            const AVRational sinkBase = av_buffersink_get_time_base(filterSink_);
            const bool timed = filtered->pts != AV_NOPTS_VALUE;
            int64_t pts = timed ? filtered->pts : 0;
            if (av_cmp_q(sinkBase, streamBase) != 0) {
                const int64_t rescaled = av_rescale_q(pts, sinkBase, streamBase);
                Log(llDebug, "video_thread(): tb:%d/%d pts:%d -> tb:%d/%d pts:%d", sinkBase.num, sinkBase.den,
                    int(pts), streamBase.num, streamBase.den, int(rescaled));
                pts = rescaled;
            }
            if (serial != videoQueue_.Serial()) {  // a seek came in meanwhile
                av_frame_unref(filtered.get());
                continue;
            }
            seekHappened_ = false;
            const bool queued =
                QueuePicture(filtered.get(), timed ? pts * av_q2d(streamBase) : NAN, pos, serial);
            av_frame_unref(filtered.get());
            if (!queued) {
                stop = true;
                break;
            }
            // A seek came in while the picture waited for a free slot: it belongs to the old
            // position and must not end that seek.
            if (serial != videoQueue_.Serial()) continue;
            servedSerial_ = serial;
            controls_.FirstPictureAfterSeek.Set();
            host_.PictureQueued();
            if (!SeekPending()) controls_.Seeking = false;
            if (startPaused_ == 1) {
                startPaused_ = 2;
            } else if (startPaused_ == 2) {
                startPaused_ = 0;
                startPauseDue_ = true;  // posted once the first picture is on screen
            }
            if (controls_.Stepping && !paused_) TogglePause();
        }
        if (stop) break;
    }
}

void PlayStream::SubtitleThread() {
    try {
        DecodeSubtitles();
    } catch (const std::exception& e) {
        Log(llError, "%s", e.what());
    }
}

void PlayStream::DecodeSubtitles() {
    AVCodecContext* codec = subtitleCodec_.get();
    for (;;) {
        PacketQueue::Item item;
        if (subtitleQueue_.Get(item, true) == PacketQueue::Aborted) break;
        if (item.Flush) {
            avcodec_flush_buffers(codec);
            continue;
        }
        if (item.Serial != subtitleQueue_.Serial() || !item.Packet) continue;
        QueuedSubtitle* slot = subtitles_.WaitWritable(subtitleStop_);
        if (!slot) break;
        int got = 0;
        const int ret = avcodec_decode_subtitle2(codec, &slot->Subtitle, &got, item.Packet.get());
        if (ret < 0 || !got) continue;
        // Text subtitles come as words, drawn as letters when shown; pictures are blended as they are.
        slot->Text = slot->Subtitle.format == 0 ? QString() : SubtitleText(slot->Subtitle);
        slot->Drawn = TextSubtitleImage();
        if (slot->Subtitle.format == 0 || !slot->Text.isEmpty()) {
            slot->Pts =
                slot->Subtitle.pts != AV_NOPTS_VALUE ? slot->Subtitle.pts / double(AV_TIME_BASE) : 0.0;
            slot->Serial = item.Serial;
            slot->Width = codec->width;
            slot->Height = codec->height;
            subtitles_.Push();
        } else {
            avsubtitle_free(&slot->Subtitle);
        }
    }
}

}  // namespace player
