/*
 * Builds the log text by walking every stream of the decoder. Each video stream overwrites the
 * video text and each audio stream overwrites the audio text, so only the last stream of each kind
 * appears. The result is the video block, then CRLF, then the audio block.
 */
#include "playback/decoder/MediaDescription.h"

#include "engine/core/EngineError.h"
#include "playback/decoder/CustomDecoder.h"

namespace {

// Every output line starts with these 23 spaces.
const std::string kIndent(23, ' ');
constexpr int64_t kMicrosecondsPerSecond = 1000000;

}  // namespace

std::string DescribeMedia(TCustomDecoder& decoder) {
    std::string videoText;
    std::string audioText;
    for (int i = 0; i < decoder.StreamCount(); ++i) {
        if (decoder.IsVideoStream(i)) {
            TVideoStreamInfo info;
            decoder.GetVideoStreamInfo(i, info);
            // A zero denominator gives 0 fps instead of a division by zero; 30000/1001, for
            // example, gives 29.970030.
            const double fps =
                info.FrameRateDen != 0 ? static_cast<double>(info.FrameRateNum) / info.FrameRateDen : 0.0;
            // Whole seconds, truncated; an unknown DurationUs of -1 shows as 0 s.
            videoText = kIndent + FormatText("Video Encoder: [%s]", info.CodecName.c_str()) + "\r\n" +
                        kIndent + FormatText("[%dx%d]", info.Width, info.Height) + " " +
                        FormatText("%f fps", fps) + " " +
                        FormatText("%d s", static_cast<int>(info.DurationUs / kMicrosecondsPerSecond));
        } else if (decoder.IsAudioStream(i)) {
            TAudioStreamInfo info;
            decoder.GetAudioStreamInfo(i, info);
            audioText = kIndent + FormatText("Audio Encoder: [%s]", info.CodecName.c_str()) + "\r\n" +
                        kIndent + FormatText("[%d Hz, %d Channels]", info.SampleRate, info.Channels) + " " +
                        FormatText("%d s", static_cast<int>(info.DurationUs / kMicrosecondsPerSecond));
        }
    }
    // With no audio stream the text ends in CRLF followed by an empty audio part.
    return videoText + "\r\n" + audioText;
}
