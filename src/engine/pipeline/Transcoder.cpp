// The loop of a run: set-up in order, then packets read from the chosen input until the inputs
// end, a limit is reached or a stop is requested; joined inputs one after the other; flushing,
// trailers and progress reports.

#include "engine/pipeline/Transcoder.h"

#include <algorithm>
#include <cstdarg>

#include "engine/core/InterruptCB.h"
#include "engine/core/MainThread.h"
#include "engine/pipeline/ProgressReport.h"
#include "engine/pipeline/TranscodeCommon.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/time.h>
}

namespace pipeline {

namespace {

// Pause taken when every readable input answered EAGAIN, before they are all tried again.
constexpr int64_t kNoPacketWaitUs = 10000;

}  // namespace

TTranscoder::TTranscoder(TCustomFFmpeg& sender, TJobState& state, std::function<void()> checkPoint,
                         TranscodeHooks* hooks)
    : job_(sender),
      checkPoint_(std::move(checkPoint)),
      state_(state),
      settings_(state.Settings),
      hooks_(hooks),
      vstats_(state.Settings.VStatsFile) {
    // One packet is reused for every read; MainLoop unreferences it after each one.
    readPacket_ = ff::MakePacket();
}

TTranscoder::~TTranscoder() = default;

void TTranscoder::Log(int level, const char* format, ...) {
    // Messages longer than the buffer are truncated by vsnprintf.
    char buffer[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    TFFLogger::Instance().Log(&job_, static_cast<TLogLevel>(level), buffer);
}

bool TTranscoder::Stopping() const { return state_.StopRequested.load(); }

// Returns the file to read next, or -1 for none. limitReached is set as soon as any output stream
// reaches MaxFrames. Without InputSync, the unfinished stream with the lowest muxed time picks the
// file; a stream never muxed counts as -1e100 and so goes first. For example, a stream muxed to 2
// s in file 0 and an unmuxed one in file 1 give file 1. With InputSync, the input with the lowest
// Pts is chosen.
int TTranscoder::ChooseInputFile(bool& limitReached) {
    limitReached = false;
    if (joining_) {
        // Only the input being appended is read.
        bool active = false;
        for (auto& p : outputs_) {
            if (p->FrameNumber >= p->Out->MaxFrames) {
                limitReached = true;
                return -1;
            }
            active = active || !p->Finished;
        }
        // An input that had nothing to give is tried again after the loop's short wait.
        if (!active || currentInput_ >= static_cast<int>(state_.InputFiles.size()) ||
            noPacket_[currentInput_])
            return -1;
        return currentInput_;
    }
    int fileIndex = -1;
    double iptsMin = 1e100, optsMin = 1e100;
    for (auto& p : outputs_) {
        OutputStreamRun& ost = *p;
        InputStreamRun& ist = *ost.Source;
        const int f = ist.In->FileIndex;
        // Any stream at its frame limit ("vframes", "aframes", "dframes") ends the job.
        if (ost.FrameNumber >= ost.Out->MaxFrames) {
            limitReached = true;
            return -1;
        }
        // Streams that are finished, past their recording time, or whose input is waiting after
        // EAGAIN take no part.
        if (ost.Finished || ist.In->IsPastRecordingTime || noPacket_[f]) continue;
        const double opts =
            ost.LastMuxDts == AV_NOPTS_VALUE
                ? -1e100
                : static_cast<double>(av_rescale_q(ost.LastMuxDts, ost.St->time_base, kMicroseconds));
        const double ipts = static_cast<double>(ist.In->Pts);
        // Inputs at end of file are never chosen.
        if (!state_.InputFiles[f]->EofReached) {
            if (ipts < iptsMin) {
                iptsMin = ipts;
                if (settings_.InputSync) fileIndex = f;
            }
            if (opts < optsMin) {
                optsMin = opts;
                if (!settings_.InputSync) fileIndex = f;
            }
        }
    }
    return fileIndex;
}

// The result is the largest NextPts (or Pts) over the streams fed by this input, never below 0.
// With none fed, it is joinStart_ plus the shorter of Duration and RecordingTime, or 0 when no
// duration is known. Either way it is capped at the input's window end.
int64_t TTranscoder::CurrentInputEnd() const {
    // The input reaches as far as its latest picture or sample.
    int64_t end = 0;
    bool fed = false;
    for (auto& p : outputs_) {
        if (p->Filling) continue;
        const TInputStream& in = *p->Source->In;
        end = std::max(end, in.NextPts != AV_NOPTS_VALUE ? in.NextPts : in.Pts);
        fed = true;
    }
    if (!fed) {
        // Nothing of it is used: it lasts what it declares.
        const TInputFile& input = *state_.InputFiles[currentInput_];
        if (input.Duration > 0) end = joinStart_ + std::min(input.Duration, input.RecordingTime);
    }
    // Pictures decoded past a trimmed input's end were not used.
    return std::min(end, windows_[currentInput_].End);
}

// Returns false when no input follows, after filling up to the end. For example, a first input
// ending at 10 s adds 10,000,000 µs to the next input's TsOffset and opens its window at 10 s.
bool TTranscoder::NextJoinInput() {
    // The next input starts where this one ended, so the output's timestamps go on without a gap
    // or an overlap.
    const int64_t end = CurrentInputEnd();
    if (fill_) FillMissing(end);
    const int next = currentInput_ + 1;
    if (next >= static_cast<int>(state_.InputFiles.size())) return false;
    TInputFile& input = *state_.InputFiles[next];
    // The offset is added to the input's existing offset, not assigned.
    input.TsOffset += end;
    windows_[next].Start = end;
    // An unlimited recording time leaves the window's end as it was.
    if (input.RecordingTime != INT64_MAX) windows_[next].End = end + input.RecordingTime;
    TOutputFile* slot =
        static_cast<size_t>(next) < state_.OutputFiles.size() ? state_.OutputFiles[next].get() : nullptr;
    for (auto& p : outputs_) {
        OutputStreamRun& ost = *p;
        InputStreamRun* source = ost.JoinSources[next];
        // The slot's records hold the same settings; hooks and limits read them from there.
        if (slot && static_cast<size_t>(ost.St->index) < slot->Streams.size()) {
            ost.File = slot;
            ost.Out = slot->Streams[ost.St->index].get();
        }
        // A stream the next input lacks switches to filling from end, with its count reset for
        // FillMissing.
        ost.Filling = source == nullptr;
        if (ost.Filling) {
            ost.FillStart = end;
            ost.FillDone = 0;
            continue;
        }
        ost.Source = source;
        ost.Sync = source;
        if (!ost.EncodingNeeded || ost.Out->Type != AVMEDIA_TYPE_VIDEO) continue;
        // The encoder goes on with the first input's format; this input is scaled to it.
        const AVCodecParameters* par = source->St->codecpar;
        const int width = source->Dec->width ? source->Dec->width : par->width;
        const int height = source->Dec->height ? source->Dec->height : par->height;
        const AVPixelFormat format = source->Dec->pix_fmt != AV_PIX_FMT_NONE
                                         ? source->Dec->pix_fmt
                                         : static_cast<AVPixelFormat>(par->format);
        const AVRational sar = source->St->sample_aspect_ratio.num ? source->St->sample_aspect_ratio
                                                                   : source->Dec->sample_aspect_ratio;
        // A new graph converts this input to the encoder's existing size and format; the encoder
        // itself is not reopened.
        ost.Graph = MakeGraph(ost, width, height, format, sar);
        ost.InputFrameRate = av_guess_frame_rate(input.Context.get(), source->St, nullptr);
    }
    currentInput_ = next;
    lastFileIndex_ = next;
    joinStart_ = end;
    return true;
}

// Runs until a stop is requested, a frame or size limit is hit, or no input remains. The
// checkpoint runs once per iteration.
void TTranscoder::MainLoop() {
    noPacket_.assign(state_.InputFiles.size(), false);
    while (!Stopping()) {
        if (checkPoint_) checkPoint_();
        if (Stopping()) break;
        bool limitReached = false;
        const int fileIndex = ChooseInputFile(limitReached);
        if (limitReached) break;
        if (fileIndex < 0) {
            // If some input only said EAGAIN, all marks are cleared and the loop retries after the
            // pause. Otherwise nothing is left to read and the loop ends.
            if (std::find(noPacket_.begin(), noPacket_.end(), true) != noPacket_.end()) {
                std::fill(noPacket_.begin(), noPacket_.end(), false);
                av_usleep(kNoPacketWaitUs);
                continue;
            }
            break;
        }
        // "fs": the first output's size limit.
        const TOutputFile& first = *state_.OutputFiles[0];
        if (first.LimitFileSize && first.Context->pb &&
            static_cast<uint64_t>(avio_tell(first.Context->pb)) >= first.LimitFileSize)
            break;

        TInputFile& in = *state_.InputFiles[fileIndex];
        AVPacket* pkt = readPacket_.get();
        const int ret = ReadPacket(in, pkt);
        if (ret == AVERROR(EAGAIN)) {
            // The mark keeps ChooseInputFile away from this input until any read succeeds or the
            // loop pauses.
            noPacket_[fileIndex] = true;
            continue;
        }
        // On an error or end of file, joining moves to the next input, and "shortest" ends the
        // run. Otherwise the other inputs continue.
        if (ret < 0) {
            EndInput(in);
            if (joining_) {
                if (!NextJoinInput()) break;
                continue;
            }
            if (settings_.Shortest) break;
            continue;
        }
        // A successful read clears every input's EAGAIN mark.
        std::fill(noPacket_.begin(), noPacket_.end(), false);
        lastFileIndex_ = fileIndex;

        InputStreamRun* ist = AcceptPacket(in, pkt);
        // AcceptPacket returns null for a packet that is not used. The packet is released before
        // deciding whether a joined input has passed its window.
        if (!ist) {
            av_packet_unref(pkt);
            if (joining_ && InputPastEnd(in)) {
                // A joined input cut short ends here; the next one follows at once.
                EndInput(in);
                if (!NextJoinInput()) break;
            }
            continue;
        }
        HandlePacket(*ist, pkt);
        av_packet_unref(pkt);
        // What the input lacks keeps pace with what it has, so the muxer can interleave.
        if (fill_) FillMissing(CurrentInputEnd());

        const int64_t now = av_gettime_relative();
        // av_gettime_relative counts microseconds, so ProgressInterval is in microseconds too.
        if (now - lastReportTime_ > state_.ProgressInterval) {
            Report(false);
            lastReportTime_ = now;
        }
    }
}

// Order matters: decoders are drained first, so their last frames reach the encoders. Then each
// encoder is drained, audio after its converter's remainder is sent, and subtitles are only marked
// as flushed. Last, stream-copy bitstream filters are flushed.
void TTranscoder::FlushAll() {
    for (auto& ist : inputs_) {
        // Joined inputs after the current one were never read (a stop or a limit came first).
        if (joining_ && ist.In->FileIndex > currentInput_) continue;
        // A null packet drains the decoder; inputs with no outputs or already flushed are skipped.
        if (ist.DecodingNeeded && !ist.Flushed && !ist.Outputs.empty()) HandlePacket(ist, nullptr);
    }
    for (auto& p : outputs_) {
        OutputStreamRun& ost = *p;
        if (!ost.EncodingNeeded || ost.EncoderFlushed) continue;
        if (ost.Out->Type == AVMEDIA_TYPE_AUDIO && ost.Audio && !ost.Finished) FlushAudio(ost);
        ost.EncoderFlushed = true;
        if (ost.Out->Type == AVMEDIA_TYPE_SUBTITLE) continue;
        EncodeFrame(ost, nullptr);
    }
    for (auto& p : outputs_) {
        OutputStreamRun& ost = *p;
        if (!ost.EncodingNeeded && !ost.Bsfs.empty()) OutputPacket(ost, nullptr, true);
    }
}

// Gathers a snapshot and lets MakeProgressReport format it; a false return sends nothing. With a
// progress callback, the status line is logged only on the final report with dups or drops.
// Without one, it is logged every time the verbosity allows.
void TTranscoder::Report(bool final) {
    if (outputs_.empty() || state_.OutputFiles.empty()) return;
    ProgressSnapshot snapshot;
    for (auto& p : outputs_) {
        ProgressStream stream;
        stream.Encoded = p->EncodingNeeded;
        stream.EncodesVideo = p->EncodingNeeded && p->Out->Type == AVMEDIA_TYPE_VIDEO;
        stream.Frames = p->FrameNumber;
        stream.Quality = p->Quality;
        stream.EndTime = p->EndTime;
        snapshot.Streams.push_back(stream);
    }
    snapshot.FileIndex = lastFileIndex_;
    snapshot.Elapsed = (av_gettime_relative() - startTime_) / 1e6;
    AVFormatContext* oc = state_.OutputFiles[0]->Context.get();
    // Size falls back from avio_size to the write position, then to 0.
    if (oc->pb) {
        snapshot.Size = avio_size(oc->pb);
        if (snapshot.Size <= 0) snapshot.Size = avio_tell(oc->pb);
        if (snapshot.Size < 0) snapshot.Size = 0;
    }
    snapshot.TotalDuration = state_.TotalDuration;
    snapshot.Dup = framesDup_;
    snapshot.Drop = framesDrop_;
    snapshot.Final = final;
    TProgressInfo info;
    std::string status;
    if (!MakeProgressReport(snapshot, info, status)) return;
    const int64_t size = snapshot.Size;

    if (state_.Callbacks.OnProgress) {
        state_.Callbacks.OnProgress(job_, info);
        if (final && (framesDup_ || framesDrop_) && settings_.Verbosity >= 0)
            Log(llVerbose, "%s", status.c_str());
    } else if (settings_.Verbosity >= 0) {
        Log(llVerbose, "%s", status.c_str());
    }
    if (final && settings_.Verbosity >= 0) {
        // Overhead is relative to the encoded payload; for example, 1,050,000 bytes written over
        // 1,000,000 of payload is 5%.
        const int64_t raw = videoSize_ + audioSize_ + subtitleSize_ + extraSize_;
        const double overhead = raw > 0 ? 100.0 * (size - raw) / raw : 0.0;
        Log(llVerbose, "video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%\r\n",
            videoSize_ / 1024.0, audioSize_ / 1024.0, extraSize_ / 1024.0, overhead);
    }
}

// Set-up runs in a fixed order: stream table, copy checks, decoders, then each output's copy or
// encoder set-up. After that come bitstream filters, metadata, headers and the mapping log. The
// loop, flush, trailers and final report follow.
void TTranscoder::Run() {
    BuildStreamTable();
    CheckCopyIncompatibilities();
    OpenDecoders();
    for (auto& p : outputs_) {
        OutputStreamRun& ost = *p;
        if (!ost.EncodingNeeded) {
            SetupStreamCopy(ost);
        } else {
            // An encoded stream without a context is refused before any set-up; the message
            // reports codec id 0.
            if (!ost.Enc)
                throw EEngineError(FormatText("Encoder (codec id %d) not found for output stream #%d.%d (%s)",
                                              0, ost.FileIndex, ost.St->index, TypeName(ost.Out->Type)));
            switch (ost.Out->Type) {
                case AVMEDIA_TYPE_VIDEO:
                    SetupVideoEncoder(ost);
                    break;
                case AVMEDIA_TYPE_AUDIO:
                    SetupAudioEncoder(ost);
                    break;
                case AVMEDIA_TYPE_SUBTITLE:
                    SetupSubtitleEncoder(ost);
                    break;
                default:
                    throw EEngineError(
                        FormatText("Encoder (codec id %d) not found for output stream #%d.%d (%s)",
                                   static_cast<int>(ost.Enc->codec_id), ost.FileIndex, ost.St->index,
                                   TypeName(ost.Out->Type)));
            }
            SetupTwoPass(ost);
            OpenEncoder(ost);
        }
    }
    // Bitstream filters are set up only after every encoder is open, because an opened encoder's
    // parameters are final.
    for (auto& p : outputs_) SetupBitstreamFilters(*p);
    CopyMetadataAndChapters();
    WriteHeaders();
    LogStreamMapping();

    // startTime_ is the base for both elapsed time and report pacing.
    startTime_ = av_gettime_relative();
    lastReportTime_ = startTime_;
    for (auto& ist : inputs_) ist.Start = startTime_;

    {
        // A stop request interrupts blocking reads on this thread. Writes are left alone: cutting
        // them short would leave a stopped task's output without its trailer, unplayable.
        std::unique_ptr<TInterruptRegistration> registration;
        // Registered only off the main thread. The callback interrupts only while reading_ is set
        // and a stop has been requested. The registration lives until the end of this block, which
        // covers the flush, trailers and final report.
        if (!IsMainThread())
            registration = std::make_unique<TInterruptRegistration>(this, [](void* owner) {
                const auto* self = static_cast<const TTranscoder*>(owner);
                return self->reading_ && self->Stopping();
            });
        // Every input's context gets the callback, so a blocking read can be cut short.
        for (auto& in : state_.InputFiles) InstallInterruptCallback(in->Context.get());

        MainLoop();
        FlushAll();
        WriteTrailers();
        Report(true);
    }
}

}  // namespace pipeline
