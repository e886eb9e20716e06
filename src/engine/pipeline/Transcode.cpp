/*
 * Builds the job's picture hooks and runs a transcoder that holds a pointer to them; hooks is
 * declared first, so it outlives the transcoder.
 */
#include "engine/pipeline/Transcode.h"

#include "engine/hooks/PictureHooks.h"
#include "engine/pipeline/Transcoder.h"

void RunTranscode(TCustomFFmpeg& sender, TJobState& state, std::function<void()> checkPoint,
                  std::mutex& previewLock) {
    TPictureHooks hooks(sender, state, previewLock, state.FrameHooks.get(), state.PreviewerFactory);
    pipeline::TTranscoder transcoder(sender, state, std::move(checkPoint), &hooks);
    transcoder.Run();
}
