/*
 * RunJob drives one TFFmpeg in a fixed order: each input's options are set and that input opened,
 * then the output options are set and the output opened, and only then is the job started and
 * waited for. A failure before the start returns a JobResult with Opened false and the error text,
 * so a test can tell a refused setup from a failed run. Progress reports pile up in the same
 * JobResult, while the optional hook lets a test act on the running job. ProbeFile and CountFrames
 * read the written file back through ffprobe and turn its output into plain numbers and strings.
 */
#pragma once

// Runs real transcoding jobs for the conversion and reference tests: options by name, inputs,
// one output, started synchronously (or asynchronously when asked), with the progress reports
// and the termination state collected.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/encoder/EncoderEvents.h"
#include "engine/job/FFmpeg.h"
#include "support/TestSupport.h"

namespace transcodetest {

using Options = std::vector<std::pair<std::string, std::string>>;

// Opened is set only once the output has opened; Finished and Failed are copied from the job after
// it terminates. Failure holds the setup error text, or else the job's failure text.
struct JobResult {
    bool Opened = false;
    bool Finished = false;
    bool Failed = false;
    std::string Failure;
    std::vector<TProgressInfo> Progress;
};

// 2 s of 160x120 at 25 fps with stereo 44.1 kHz audio, H.264 + AAC in MP4.
inline QString AvFixture() {
    // "-g 12" puts a key frame at most every 12 pictures, so the 50 pictures of the clip hold
    // several key frames; "-ac 2" makes the sine stereo.
    return testsupport::Fixture(
        "pipeline-av.mp4",
        {"-f",      "lavfi",     "-i",       "testsrc=size=160x120:rate=25:duration=2",
         "-f",      "lavfi",     "-i",       "sine=frequency=440:sample_rate=44100:duration=2",
         "-ac",     "2",         "-c:v",     "libx264",
         "-preset", "ultrafast", "-pix_fmt", "yuv420p",
         "-g",      "12",        "-c:a",     "aac",
         "-b:a",    "96k"});
}

// 2 s of stereo 16-bit WAV at 3/4 of full scale, so doubling it must clip.
inline QString LoudWavFixture() {
    // The two channel expressions are split by "|": only the first channel peaks at 0.75, which
    // doubles to 1.5 and clips, while the second at 0.3 doubles to 0.6 and stays inside full
    // scale.
    return testsupport::Fixture(
        "pipeline-loud.wav",
        {"-f", "lavfi", "-i", "aevalsrc=0.75*sin(440*2*PI*t)|0.3*sin(660*2*PI*t):s=22050:d=2", "-c:a",
         "pcm_s16le"});
}

// With async false the job runs synchronously; onProgress, if given, is called for every report
// after it has been stored.
inline JobResult RunJob(
    const std::vector<std::pair<QString, Options>>& inputs, const QString& output,
    const Options& outputOptions, bool async = false,
    const std::function<void(TCustomFFmpeg&, const TProgressInfo&)>& onProgress = nullptr) {
    JobResult result;
    TFFmpeg job;
    // The mutex guards Progress because reports may come from the job's worker thread; the guard's
    // inner scope ends before onProgress runs, so a hook that stops the job does not do so with
    // the lock held.
    std::mutex lock;
    job.Callbacks().OnProgress = [&](TCustomFFmpeg& j, const TProgressInfo& info) {
        {
            std::lock_guard<std::mutex> guard(lock);
            result.Progress.push_back(info);
        }
        if (onProgress) onProgress(j, info);
    };
    for (const auto& [file, options] : inputs) {
        for (const auto& [name, value] : options) job.SetOption(name, value);
        // The first input that fails to open ends the setup; later inputs are never opened.
        if (!job.OpenInput(file.toStdString())) {
            result.Failure = job.LastError();
            return result;
        }
    }
    // Only the output options are wrapped in a try: an exception's text becomes Failure and the
    // output is never opened.
    try {
        for (const auto& [name, value] : outputOptions) job.SetOption(name, value);
    } catch (const std::exception& e) {
        result.Failure = e.what();
        return result;
    }
    // A negative return from OpenOutput is a failure.
    if (job.OpenOutput(output.toStdString(), false) < 0) {
        result.Failure = job.LastError();
        return result;
    }
    result.Opened = true;
    // ResumeWorker is only called when Start succeeds, but WaitForTermination runs either way, so
    // the state read below always comes after the job has ended.
    if (job.Start(async)) job.ResumeWorker();
    job.WaitForTermination();
    result.Finished = job.Finished();
    result.Failed = job.Failed();
    // Failure is overwritten here even on success, so any earlier text does not survive a run that
    // got this far.
    result.Failure = job.FailureText();
    return result;
}

// The single-input form: no input options, synchronous, no progress hook.
inline JobResult RunJob(const QString& input, const QString& output, const Options& outputOptions) {
    return RunJob({{input, {}}}, output, outputOptions);
}

inline double ProbeDouble(const QString& file, const QString& entry, const QString& stream = QString()) {
    return testsupport::ProbeValue(file, entry, stream).toDouble();
}

// The ffprobe figures the tests check, from one ffprobe run (the suite runs on a shared machine).
struct ProbedStream {
    QString Type, Codec, FrameRate;
    // Every figure stays 0 when ffprobe leaves its entry out.
    int Width = 0, Height = 0, SampleRate = 0, Channels = 0, Packets = 0;
    double Start = 0, Duration = 0;
};

struct Probe {
    QString Format;
    double Duration = 0;
    std::vector<ProbedStream> Streams;
    // The first stream of a type ("video", "audio", "subtitle"), or nullptr.
    const ProbedStream* First(const QString& type) const {
        for (const ProbedStream& s : Streams)
            if (s.Type == type) return &s;
        return nullptr;
    }
};

inline Probe ProbeFile(const QString& file) {
    Probe probe;
    // "-count_packets" makes ffprobe fill nb_read_packets, which is not present otherwise; all the
    // entries come from this one run.
    const QString text = testsupport::RunProgram(
        "ffprobe",
        {"-v", "error", "-count_packets", "-show_entries",
         "format=format_name,duration:stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,"
         "channels,start_time,duration,nb_read_packets",
         "-of", "json", file});
    const QJsonObject root = QJsonDocument::fromJson(text.toUtf8()).object();
    const QJsonObject format = root.value("format").toObject();
    probe.Format = format.value("format_name").toString();
    // ffprobe's JSON gives duration, sample_rate, start_time and nb_read_packets as strings, so
    // these go through toString before converting, while width, height and channels are JSON
    // numbers read with toInt.
    probe.Duration = format.value("duration").toString().toDouble();
    for (const QJsonValue& v : root.value("streams").toArray()) {
        const QJsonObject o = v.toObject();
        ProbedStream s;
        s.Type = o.value("codec_type").toString();
        s.Codec = o.value("codec_name").toString();
        s.FrameRate = o.value("r_frame_rate").toString();
        s.Width = o.value("width").toInt();
        s.Height = o.value("height").toInt();
        s.SampleRate = o.value("sample_rate").toString().toInt();
        s.Channels = o.value("channels").toInt();
        s.Packets = o.value("nb_read_packets").toString().toInt();
        s.Start = o.value("start_time").toString().toDouble();
        s.Duration = o.value("duration").toString().toDouble();
        probe.Streams.push_back(s);
    }
    return probe;
}

// Frames of a stream counted by decoding (the container's figure is not always there).
inline int CountFrames(const QString& file, const QString& stream) {
    // Packets of the one selected stream are counted; "nokey=1" with "noprint_wrappers=1" leaves
    // only the bare number, and text that is not a number gives 0.
    const QString text = testsupport::RunProgram(
        "ffprobe", {"-v", "error", "-count_packets", "-select_streams", stream, "-show_entries",
                    "stream=nb_read_packets", "-of", "default=noprint_wrappers=1:nokey=1", file});
    return text.trimmed().toInt();
}

}  // namespace transcodetest
