#include "engine/pipeline/Transcode.h"

#include "engine/hooks/PictureHooks.h"
#include "engine/job/FFmpeg.h"
#include "engine/pipeline/Transcoder.h"

void RunTranscode(TCustomFFmpeg& job) {
    TPictureHooks hooks(job, job.State().FrameHooks.get(), job.State().PreviewerFactory);
    pipeline::TTranscoder transcoder(job, &hooks);
    transcoder.Run();
}
