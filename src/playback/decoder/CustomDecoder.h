#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/FFBaseComponent.h"
#include "engine/core/FFLogger.h"
#include "engine/core/FFPtr.h"
#include "playback/decoder/StreamInfo.h"

// Opens one media file and reports what it holds: container facts, metadata, one record per
// video or audio stream. A context opened elsewhere (the player's) can be attached instead; it
// is then only described, never read, seeked or closed here.
// One thread at a time; callers serialise.
class TCustomDecoder : public TFFBaseComponent {
public:
    using TBeforeFindStreamInfoEvent =
        std::function<void(TCustomDecoder* Sender, AVFormatContext* AFormatContext)>;

    TCustomDecoder();
    ~TCustomDecoder() override;

    // Closes any open file, then opens and probes fileName (UTF-8). formatName forces a demuxer
    // ("image2"); empty probes. Throws EEngineError when the media libraries are not loaded.
    bool LoadFile(const std::string& fileName, const std::string& formatName = std::string());
    // Releases the open file (an attached context is only forgotten); safe when closed.
    virtual void CloseFile();
    // Adopts a context opened and owned by someone else; Seek and Decode then refuse to run.
    virtual void AttachContext(AVFormatContext* context);

    std::string GetFileName();
    bool GetFileStreamInfo(TFileStreamInfo& info);
    // streamIndex -1 picks the first stream of the kind.
    bool GetVideoStreamInfo(int streamIndex, TVideoStreamInfo& info);
    bool GetAudioStreamInfo(int streamIndex, TAudioStreamInfo& info);
    bool IsVideoStream(int streamIndex) const;
    bool IsAudioStream(int streamIndex) const;

    const std::string& LastError() const { return lastError_; }
    const std::string& FormatName() const { return formatName_; }
    bool IsOpen() const { return context_ != nullptr; }
    bool OwnsContext() const { return ownedContext_ != nullptr; }
    // The open demuxer context (none when closed); borrowed, never to be closed by the caller.
    AVFormatContext* FormatContext() const { return context_; }

    int64_t FileSize() const { return fileSize_; }
    int32_t StreamCount() const { return streamCount_; }
    int32_t ProgramCount() const { return programCount_; }
    int32_t AudioStreamCount() const { return audioStreamCount_; }
    int32_t VideoStreamCount() const { return videoStreamCount_; }
    int32_t SubtitleStreamCount() const { return subtitleStreamCount_; }
    int32_t FirstAudioStreamIndex() const { return firstAudioStreamIndex_; }
    int32_t FirstVideoStreamIndex() const { return firstVideoStreamIndex_; }
    int32_t FirstSubtitleStreamIndex() const { return firstSubtitleStreamIndex_; }

    // The stream's time base; one with a zero denominator would divide by zero in every rescale,
    // so it is repaired in place and later readers of the stream see the same value.
    static AVRational StreamTimeBase(AVStream* stream);

    bool TriggerEventInMainThread() const { return triggerEventInMainThread_; }
    void SetTriggerEventInMainThread(bool value) { triggerEventInMainThread_ = value; }

    TBeforeFindStreamInfoEvent OnBeforeFindStreamInfo;

protected:
    // Recounts streams and sizes from the current context; run after every open, attach and close.
    virtual void RefreshStreamInfo();

    // Sets LastError and writes it to the engine log; returns false for the caller's convenience.
    bool Fail(TLogLevel level, const std::string& text);
    // Sets LastError without logging.
    bool FailSilently(const std::string& text);
    void LogText(TLogLevel level, const std::string& text) const;

    // Checks the libraries the decoder needs; throws their "not loaded" text.
    static void CheckLibraries();
    // Resolves -1 to the first stream of the kind and validates the index; on failure sets
    // LastError and returns -1.
    int ResolveStreamIndex(int streamIndex, AVMediaType kind);
    bool IsStreamOfKind(int streamIndex, AVMediaType kind) const;

    AVFormatContext* context_ = nullptr;  // the open file, owned or attached

private:
    void ResetCounters();

    ff::InputContextPtr ownedContext_;  // set when this decoder opened the file itself
    std::string lastError_;
    std::string formatName_;
    bool triggerEventInMainThread_ = true;

    int64_t fileSize_ = -1;
    int32_t streamCount_ = -1;
    int32_t programCount_ = -1;
    int32_t audioStreamCount_ = -1;
    int32_t videoStreamCount_ = -1;
    int32_t subtitleStreamCount_ = -1;
    int32_t firstAudioStreamIndex_ = -1;
    int32_t firstVideoStreamIndex_ = -1;
    int32_t firstSubtitleStreamIndex_ = -1;
};
