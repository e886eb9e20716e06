// The job's files around the run: opened when the run starts, checked and moved into place when
// it ends.

#include <algorithm>
#include <limits>
#include <set>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/time.h>
}

#include "engine/core/EngineError.h"
#include "engine/core/FFLogger.h"
#include "engine/core/FFPtr.h"
#include "engine/core/FormatIO.h"
#include "engine/core/InterruptCB.h"
#include "engine/job/FFmpeg.h"
#include "engine/job/IOWatch.h"
#include "engine/job/OutputCheck.h"
#include "engine/job/OutputTarget.h"

namespace {

// A source counts as ending early when the routine's end falls short of its declared duration
// by this share, and by at least kMinEarlyEnd.
constexpr double kEarlyEndShare = 0.05;
constexpr int64_t kMinEarlyEnd = 1000000;  // µs

// The distinct muxers of the outputs (joined slots share one).
template <class F>
void ForEachOutput(std::vector<std::unique_ptr<TOutputFile>>& outputs, F&& action) {
    std::set<AVFormatContext*> seen;
    for (auto& output : outputs)
        if (output->Context && seen.insert(output->Context.get()).second) action(*output);
}

// Audio formats that take a picture only as cover art (flac, mp3) and drop other video.
bool TakesPicturesAsCoverArtOnly(const AVOutputFormat* format) {
    const AVCodecID video = format->video_codec;
    return format->audio_codec != AV_CODEC_ID_NONE &&
           (video == AV_CODEC_ID_PNG || video == AV_CODEC_ID_MJPEG || video == AV_CODEC_ID_BMP);
}

bool WritesFile(const TOutputFile& output) {
    const AVFormatContext* oc = output.Context.get();
    return oc && oc->oformat && !(oc->oformat->flags & AVFMT_NOFILE);
}

}  // namespace

int TCustomFFmpeg::OutputInterrupt(void* owner) {
    if (InterruptFunction(nullptr)) return 1;  // time-outs and the routine's own stop callback
    auto* job = static_cast<TCustomFFmpeg*>(owner);
    const int64_t stop = job->stopTime_;
    if (!job->state_.StopRequested || stop == 0) return 0;
    const int64_t now = av_gettime_relative();
    // Output that still moves is a trailer being written: it may finish.
    if (job->outputsOpen_) {
        int64_t written = 0;
        for (auto& output : job->state_.OutputFiles)
            if (output->Context && output->Context->pb) written += avio_tell(output->Context->pb);
        if (written != job->lastWritten_) {
            job->lastWritten_ = written;
            job->lastWriteProgress_ = now;
        }
    }
    const int64_t quietSince = std::max(stop, job->lastWriteProgress_);
    return now - quietSince > kStopWriteGrace ? 1 : 0;
}

void TCustomFFmpeg::OpenFilesForRun() {
    for (auto& input : state_.InputFiles) ReopenInput(*input);
    lastWritten_ = -1;
    lastWriteProgress_ = 0;
    ForEachOutput(state_.OutputFiles, [&](TOutputFile& output) {
        AVFormatContext* oc = output.Context.get();
        // A write to a peer that stopped reading must not keep a stop waiting for ever; a local
        // file is never cut short, so that a stopped task's trailer is always written.
        if (!output.Target) oc->interrupt_callback = {&TCustomFFmpeg::OutputInterrupt, this};
        if (!WritesFile(output)) return;
        std::string address = output.FileName;
        ff::DictionaryPtr fileOptions;
        if (output.Target) {
            // The sources may have changed since the task was set up.
            CheckNotAnInput(output.FileName);
            output.Target->Create(output.FileName);
            address = "file:" + output.Target->TempPath();
            // The hidden file was just made empty. Truncating it again would make ext4 flush the
            // whole output at close (its guard for files rewritten in place), a wait for nothing.
            AVDictionary* raw = nullptr;
            av_dict_set(&raw, "truncate", "0", 0);
            fileOptions.reset(raw);
        }
        TIOWatch watch(*this);
        AVDictionary* options = fileOptions.release();
        const int opened = OpenOutputFile(oc, address, options ? &options : nullptr);
        fileOptions.reset(options);
        if (opened < 0) throw EEngineError(ErrorText(output.FileName, opened));
    });
    outputsOpen_ = true;
}

int64_t TCustomFFmpeg::EncodedDuration() const {
    int64_t end = -1;
    for (const auto& ist : state_.InputStreams) {
        if (ist->Discard || ist->NextPts == NoTime) continue;
        if (ist->Type != AVMEDIA_TYPE_VIDEO && ist->Type != AVMEDIA_TYPE_AUDIO) continue;
        end = std::max(end, ist->NextPts);
    }
    return end;
}

int64_t TCustomFFmpeg::JoinedDuration() const {
    // A joined input's times are shifted to follow the inputs before it (TsOffset holds that
    // shift less its own cut), so what it gave is where its streams ended less that shift.
    int64_t total = 0;
    for (const auto& input : state_.InputFiles) {
        int64_t end = -1;
        for (int i = input->IstIndex; i < input->IstIndex + input->NbStreams; ++i) {
            const TInputStream& ist = *state_.InputStreams[i];
            if (ist.Discard || ist.NextPts == NoTime) continue;
            if (ist.Type != AVMEDIA_TYPE_VIDEO && ist.Type != AVMEDIA_TYPE_AUDIO) continue;
            end = std::max(end, ist.NextPts);
        }
        if (end < 0) return -1;  // an input that gave nothing: not compared
        total += std::min(end - (input->TsOffset + input->StartTime), input->RecordingTime);
    }
    return total > 0 ? total : -1;
}

void TCustomFFmpeg::CheckSourceLength() {
    const TJobSettings& settings = state_.Settings;
    if (settings.Shortest || joining_) return;
    for (const int64_t limit : settings.MaxFrames)
        if (limit != std::numeric_limits<int64_t>::max()) return;
    for (const auto& input : state_.InputFiles) {
        if (input->Duration <= 0) continue;
        const int64_t margin =
            std::max<int64_t>(kMinEarlyEnd, static_cast<int64_t>(input->Duration * kEarlyEndShare));
        // A cut that asks for less than the whole file ends early on purpose; callers that pass
        // the file's own probed length as the cut still mean all of it.
        if (input->RecordingTime < input->Duration - margin) continue;
        if (settings.RecordingTime != std::numeric_limits<int64_t>::max() &&
            settings.RecordingTime < input->Duration - margin)
            continue;
        int64_t end = -1;
        for (int i = input->IstIndex; i < input->IstIndex + input->NbStreams; ++i) {
            const TInputStream& ist = *state_.InputStreams[i];
            if (!ist.Discard && ist.NextPts != NoTime) end = std::max(end, ist.NextPts);
        }
        if (end < 0 || end >= input->Duration - margin) continue;
        const std::string text =
            FormatText("%s: the source ends early, at %s of its declared %s", input->FileName.c_str(),
                       TimeText(end).c_str(), TimeText(input->Duration).c_str());
        Log(llWarning, text);
        std::lock_guard lock(failureLock_);
        warningText_ += (warningText_.empty() ? "" : "\n") + text;
    }
}

void TCustomFFmpeg::FinishOutputs() {
    outputsOpen_ = false;
    // A stop that comes after this point no longer changes what the outputs become.
    const bool stopped = state_.StopRequested;
    stoppedAtFinish_ = stopped;
    bool diskFull = false;
    // Everything buffered reaches the file first; a write error there is the task's failure.
    ForEachOutput(state_.OutputFiles, [&](TOutputFile& output) {
        AVFormatContext* oc = output.Context.get();
        if (!WritesFile(output) || !oc->pb) return;
        avio_flush(oc->pb);
        const int error = oc->pb->error;
        CloseIOContext(&oc->pb);
        diskFull |= error == AVERROR(ENOSPC);
        if (error < 0 && !failed_ && !stopped) SetFailure(ErrorText(output.FileName, error));
    });

    if (!failed_ && !stopped) {
        ForEachOutput(state_.OutputFiles, [&](TOutputFile& output) {
            if (failed_ || !output.Target || output.Target->TempPath().empty()) return;
            TOutputExpectation expected;
            for (const auto& ost : output.Streams) {
                expected.Video |=
                    ost->Type == AVMEDIA_TYPE_VIDEO && !TakesPicturesAsCoverArtOnly(output.Context->oformat);
                expected.Audio |= ost->Type == AVMEDIA_TYPE_AUDIO;
            }
            if (output.Join && joining_) {
                expected.Duration = JoinedDuration();
            } else {
                const int64_t encoded = EncodedDuration();
                if (encoded > 0)
                    expected.Duration = std::min(encoded - output.StartTime, output.RecordingTime);
            }
            TOutputCheck check(output.Target->TempPath(), output.FileName);
            const std::string problem = check.Problem(expected);
            if (problem.empty()) return;
            Log(llError, problem);
            SetFailure(problem);
        });
        if (!failed_) CheckSourceLength();
    }

    if (failed_) {
        const std::string noSpace = ErrorMessage(AVERROR(ENOSPC));
        std::lock_guard lock(failureLock_);
        if (diskFull || failureText_.find(noSpace) != std::string::npos) {
            const std::string name =
                state_.OutputFiles.empty() ? std::string() : state_.OutputFiles[0]->FileName;
            failureText_ = name + ": " + kDiskFullText;
        }
    }

    ForEachOutput(state_.OutputFiles, [&](TOutputFile& output) {
        if (!output.Target) return;
        if (failed_ || stopped) {
            // Neither a failed nor a stopped output ever takes a final name: what is worth
            // keeping is kept under a name that says it is incomplete.
            const std::string kept = output.Target->KeepIncomplete();
            if (kept.empty()) return;
            std::lock_guard lock(failureLock_);
            if (failed_)
                failureText_ += "; the incomplete output is kept as " + kept;
            else
                warningText_ += (warningText_.empty() ? "" : "\n") +
                                std::string("The incomplete output is kept as ") + kept;
            return;
        }
        try {
            output.Target->Commit(output.OverWrite);
            {
                std::lock_guard lock(failureLock_);
                placedOutputs_.push_back(output.Target->FinalPath());
            }
            if (output.Target->FolderMoved()) {
                const std::string text =
                    FormatText("The output folder was moved during the conversion; the result is %s",
                               output.Target->FinalPath().c_str());
                Log(llWarning, text);
                std::lock_guard lock(failureLock_);
                warningText_ += (warningText_.empty() ? "" : "\n") + text;
            }
        } catch (const std::exception& error) {
            Log(llError, error.what());
            SetFailure(error.what());
        }
    });
}
