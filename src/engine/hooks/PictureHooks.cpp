/*
 * Runs the per-picture hooks and the preview of one conversion job. The constructor turns each
 * output file's options and the job's callbacks into flags, sharing one set among outputs whose
 * Context matches. InputPicture copies a decoded picture into a reusable work frame and passes it
 * to the frame-input callback, then to either the bitmap input callback or the loaded modules. The
 * result then takes the picture's place. OutputPicture runs the bitmap and frame output callbacks
 * of the stream's file and then Preview, which reads PreviewFlags under previewLock_, limits the
 * rate and drops flags whose display failed.
 */
#include "engine/hooks/PictureHooks.h"

#include <exception>
#include <mutex>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/time.h>
}

#include "engine/core/EngineError.h"
#include "engine/core/EventRecords.h"
#include "engine/core/FFLogger.h"
#include "engine/core/JobState.h"
#include "engine/hooks/FrameHookModules.h"

TPictureHooks::TPictureHooks(TCustomFFmpeg& job, TJobState& state, std::mutex& previewLock,
                             TFrameHookModules* modules, TPreviewerFactory factory)
    : job_(job),
      state_(state),
      previewLock_(previewLock),
      modules_(modules && !modules->Empty() ? modules : nullptr),
      factory_(std::move(factory)) {
    const TJobCallbacks& callbacks = state.Callbacks;
    int inputBits = 0;
    for (const auto& file : state.OutputFiles) {
        // fileOf_ maps each output file to the first earlier file with the same Context, or to
        // itself: contexts A, B, A give 0, 1, 0. Flags are still pushed per file, but lookups go
        // through SwitchIndex, so file 2 uses file 0's flags.
        size_t first = fileOf_.size();
        for (size_t i = 0; i < fileOf_.size(); ++i)
            if (state.OutputFiles[i]->Context == file->Context) {
                first = i;
                break;
            }
        fileOf_.push_back(first);
        const TOutputOptions& o = file->Options;
        frameInputHook_ = frameInputHook_ || (o.FrameInputHook && callbacks.OnFrameInputHook);
        const bool videoIn = o.VideoInputHook && callbacks.OnVideoInputHook;
        // The first output that enables the bitmap input hook sets the input depth; otherwise the
        // input converter uses the first output's depth, or 24 when there are no outputs.
        if (videoIn && !videoInputHook_) inputBits = o.HookBitsPixel;
        videoInputHook_ = videoInputHook_ || videoIn;
        videoOutputHook_.push_back(o.VideoOutputHook && static_cast<bool>(callbacks.OnVideoOutputHook));
        frameOutputHook_.push_back(o.FrameOutputHook && static_cast<bool>(callbacks.OnFrameOutputHook));
    }
    // Output options were checked when they were applied; the first output's depth rules.
    const int bits = state.OutputFiles.empty() ? 24 : state.OutputFiles.front()->Options.HookBitsPixel;
    inputConverter_.SetBitsPixel(inputBits ? inputBits : bits);
    outputConverter_.SetBitsPixel(bits);
    inputFrames_.assign(state.InputStreams.size(), 0);
    inputWork_ = ff::MakeFrame();
}

TPictureHooks::~TPictureHooks() = default;

void TPictureHooks::LogError(const std::string& text) const {
    TFFLogger::Instance().Log(&job_, llError, text);
}

size_t TPictureHooks::SwitchIndex(const TOutputStream& ost) const {
    const size_t f = static_cast<size_t>(ost.FileIndex);
    // An index past the table is returned unchanged; callers then find no flag for it and run no
    // output hook.
    return f < fileOf_.size() ? fileOf_[f] : f;
}

bool TPictureHooks::HasInputHooks() const { return frameInputHook_ || videoInputHook_ || modules_; }

bool TPictureHooks::HasOutputHooks(const TOutputStream& ost) const {
    const size_t f = SwitchIndex(ost);
    if (f < videoOutputHook_.size() && (videoOutputHook_[f] || frameOutputHook_[f])) return true;
    if (previewer_) return true;  // it is freed at the next picture once the window is switched off
    std::lock_guard lock(previewLock_);
    return state_.PreviewFlags != 0;
}

AVFrame* TPictureHooks::InputWork(const AVFrame& picture) {
    AVFrame* work = inputWork_.get();
    // The filters may still hold the previous picture; then it gets a buffer of its own.
    const bool reusable = work->buf[0] && av_frame_is_writable(work) && work->width == picture.width &&
                          work->height == picture.height && work->format == picture.format;
    // Reuse needs a buffer that nothing else references and the same geometry; otherwise a fresh
    // buffer is allocated, since the previous picture may still be read downstream.
    if (!reusable) {
        av_frame_unref(work);
        work->width = picture.width;
        work->height = picture.height;
        work->format = picture.format;
        if (av_frame_get_buffer(work, 0) < 0) {
            av_frame_unref(work);
            return nullptr;
        }
    }
    // Both the pixels and the properties are copied, so the hooks see the decoded picture's timing
    // and metadata.
    if (av_frame_copy(work, &picture) < 0 || av_frame_copy_props(work, &picture) < 0) return nullptr;
    return work;
}

void TPictureHooks::InputPicture(int istIndex, AVFrame& picture, int64_t pts) {
    if (!HasInputHooks()) return;
    AVFrame* work = InputWork(picture);
    if (!work) {
        LogError("hook buf malloc error.");
        return;
    }
    // Pictures are counted per input stream from 1; with an unknown stream index, every picture is
    // numbered 1.
    int frameNumber = 1;
    if (istIndex >= 0 && static_cast<size_t>(istIndex) < inputFrames_.size())
        frameNumber = ++inputFrames_[istIndex];
    const TJobCallbacks& callbacks = state_.Callbacks;
    if (frameInputHook_) {
        TFrameHookInfo info;
        info.FrameNumber = frameNumber;
        info.Picture = work;
        info.PixFmt = work->format;
        info.Width = work->width;
        info.Height = work->height;
        info.PTS = pts;
        callbacks.OnFrameInputHook(job_, info);
    }
    // The bitmap callback takes precedence over the modules. Passing videoInputHook_ as hookOn
    // lets a failed conversion or a StopHook request switch it off for the rest of the job.
    if (videoInputHook_)
        RunBitmapHook(inputConverter_, *work, frameNumber, pts, false, videoInputHook_);
    else if (modules_)
        modules_->Process(*work, pts);
    // The worked picture goes on instead of the decoded one.
    av_frame_unref(&picture);
    // picture now shares the work buffer, which is why InputWork finds that buffer not writable
    // while the reference lives.
    if (av_frame_ref(&picture, work) < 0) LogError("hook buf malloc error.");
}

void TPictureHooks::OutputPicture(TOutputStream& ost, AVFrame& picture, int frameNumber, int64_t pts) {
    const size_t f = SwitchIndex(ost);
    const bool videoHook = f < videoOutputHook_.size() && videoOutputHook_[f];
    const bool frameHook = f < frameOutputHook_.size() && frameOutputHook_[f];
    bool bitmapShowsPicture = false;
    if (videoHook) {
        bool on = true;
        // Callbacks see the passed number plus one. A stop request or a failed conversion switches
        // the hook off for every output sharing this file's entry.
        bitmapShowsPicture = RunBitmapHook(outputConverter_, picture, frameNumber + 1, pts, true, on);
        if (!on) videoOutputHook_[f] = false;
    }
    if (frameHook) {
        TFrameHookInfo info;
        info.FrameNumber = frameNumber + 1;
        info.Picture = &picture;
        info.PixFmt = picture.format;
        info.Width = picture.width;
        info.Height = picture.height;
        info.PTS = pts;
        state_.Callbacks.OnFrameOutputHook(job_, info);
        bitmapShowsPicture = false;  // the handler may have changed the pixels
    }
    Preview(picture, frameNumber + 1, pts, bitmapShowsPicture);
}

bool TPictureHooks::RunBitmapHook(TFormatConverter& converter, AVFrame& picture, int frameNumber, int64_t pts,
                                  bool output, bool& hookOn) {
    // Returns true only when the bitmap was written back into the picture, so that both hold the
    // same image and Preview may reuse the bitmap.
    if (!converter.PictureToBitmap(&picture, true)) {
        LogError(converter.LastError());
        hookOn = false;
        return false;
    }
    THookInfo info;
    info.Bitmap = &converter.Bitmap();
    info.FrameNumber = frameNumber;
    info.PTS = pts;
    info.Update = true;
    info.StopHook = false;
    const TJobCallbacks& callbacks = state_.Callbacks;
    try {
        if (output)
            callbacks.OnVideoOutputHook(job_, info);
        else
            callbacks.OnVideoInputHook(job_, info);
    } catch (const std::exception& error) {
        // A failing handler costs its picture's changes, not the conversion.
        LogError(std::string("Error occurs VideoHook event: ") + error.what());
        // A throwing handler leaves hookOn as it was, so the hook runs again on the next picture.
        return false;
    } catch (...) {
        LogError("Error occurs VideoHook event: unknown exception");
        return false;
    }
    bool showsPicture = false;
    // The handler clears Update to leave the picture unchanged, and sets StopHook to end the hook
    // after this picture.
    if (info.Update) {
        if (converter.BitmapToPicture(&picture)) {
            showsPicture = true;
        } else {
            LogError(converter.LastError());
            hookOn = false;
        }
    }
    if (info.StopHook) hookOn = false;
    return showsPicture;
}

void TPictureHooks::Preview(AVFrame& picture, int frameNumber, int64_t pts, bool bitmapShowsPicture) {
    TJobState& state = state_;
    int flags;
    {
        std::lock_guard lock(previewLock_);
        flags = state.PreviewFlags;
    }
    // Switching the window off frees it.
    if (!(flags & pfPreview)) previewer_.reset();
    // Resetting lastFlags_ makes the next enabled picture count as a change, so it is converted
    // afresh.
    if (flags == 0) {
        lastFlags_ = 0;
        return;
    }
    const int64_t now = av_gettime_relative();
    // Previews are limited to one per kPreviewIntervalUs; lastPreview_ moves only when a preview
    // is attempted.
    if (now - lastPreview_ <= kPreviewIntervalUs) return;
    const bool flagsChanged = flags != lastFlags_;
    int cleared = 0;
    auto convert = [&]() {
        // The output hook's bitmap is reused only while the flags are the same as at the last
        // preview.
        if (bitmapShowsPicture && !flagsChanged) return true;
        if (outputConverter_.PictureToBitmap(&picture, true)) return true;
        LogError(outputConverter_.LastError());
        return false;
    };
    // The handlers run in the main thread while this thread waits; the preview lock is not held
    // meanwhile, so a handler that changes the preview properties cannot deadlock.
    if ((flags & pfPreviewBitmap) && state.Callbacks.OnPreviewBitmap) {
        if (convert()) {
            TPreviewInfo info;
            info.Bitmap = &outputConverter_.Bitmap();
            info.FrameNumber = frameNumber;
            info.PTS = pts;
            state.Callbacks.OnPreviewBitmap(job_, info);
        } else {
            cleared = pfPreviewBitmap;
        }
    } else if (flags & pfPreview) {
        if (convert()) {
            if (!previewer_ && factory_) previewer_ = factory_();
            // A failed ShowBitmap drops pfPreview; a failed conversion on this path drops nothing.
            if (previewer_ && !previewer_->ShowBitmap(outputConverter_.Bitmap(), pts)) cleared = pfPreview;
        }
    }
    lastPreview_ = now;
    std::lock_guard lock(previewLock_);
    // Failed kinds are cleared under the lock, and lastFlags_ records the flags after clearing.
    state.PreviewFlags &= ~cleared;
    lastFlags_ = state.PreviewFlags;
}
