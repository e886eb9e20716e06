#include "engine/pipeline/Transcode.h"

#include "engine/job/FFmpeg.h"
#include "engine/pipeline/Transcoder.h"

void RunTranscode(TCustomFFmpeg& job) {
    pipeline::TTranscoder transcoder(job);
    transcoder.Run();
}
