#pragma once

// A job's picture hooks and previews: the frame and video hooks before and after the filters,
// the frame-hook modules, preview bitmaps and the preview window, at most one preview per 100 ms.
// One object serves one run of one job, on the job's thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/FFPtr.h"
#include "engine/core/FormatConverter.h"
#include "engine/core/IPreviewer.h"
#include "engine/hooks/TranscodeHooks.h"

class TCustomFFmpeg;
class TFrameHookModules;
struct THookInfo;
struct TOutputFile;
struct TJobState;

class TPictureHooks : public pipeline::TranscodeHooks {
public:
    static constexpr int64_t kPreviewIntervalUs = 100000;
    enum { pfPreview = 1, pfPreviewBitmap = 2 };

    // modules may be null; factory makes the preview window when the Preview flag asks for one.
    // job is only handed back to the callbacks and named in the log; previewLock guards the
    // state's preview flags.
    TPictureHooks(TCustomFFmpeg& job, TJobState& state, std::mutex& previewLock, TFrameHookModules* modules,
                  TPreviewerFactory factory);
    ~TPictureHooks() override;

    // Whether anything would run on the input or the output side; the routine skips the calls
    // (and the copies they need) otherwise.
    bool HasInputHooks() const override;
    bool HasOutputHooks(const TOutputStream& ost) const override;

    void InputPicture(int istIndex, AVFrame& picture, int64_t pts) override;
    void OutputPicture(TOutputStream& ost, AVFrame& picture, int frameNumber, int64_t pts) override;

private:
    // Converts the picture to the converter's bitmap, calls the hook, writes the bitmap back when
    // asked to; true when the bitmap afterwards shows the picture as it now is.
    bool RunBitmapHook(TFormatConverter& converter, AVFrame& picture, int frameNumber, int64_t pts,
                       bool output, bool& hookOn);
    void Preview(AVFrame& picture, int frameNumber, int64_t pts, bool bitmapShowsPicture);
    AVFrame* InputWork(const AVFrame& picture);
    // The switches' index for a stream: the first slot of its output file.
    size_t SwitchIndex(const TOutputStream& ost) const;
    void LogError(const std::string& text) const;

    TCustomFFmpeg& job_;
    TJobState& state_;
    std::mutex& previewLock_;
    TFrameHookModules* modules_;
    TPreviewerFactory factory_;
    TFormatConverter inputConverter_, outputConverter_;
    ff::FramePtr inputWork_;
    std::vector<int> inputFrames_;  // pictures seen per input stream
    // Switches of this run; a video hook that asks to stop (or fails) is switched off.
    bool frameInputHook_ = false, videoInputHook_ = false;
    std::vector<bool> videoOutputHook_;  // per output file
    std::vector<bool> frameOutputHook_;
    std::vector<size_t> fileOf_;  // output file -> the first slot of its file (joined outputs share one)
    int lastFlags_ = 0;           // preview flags at the last preview; a change means "flags changed"
    int64_t lastPreview_ = 0;
    std::unique_ptr<IPreviewer> previewer_;
};
