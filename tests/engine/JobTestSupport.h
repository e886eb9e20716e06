#pragma once

// Small media fixtures and helpers shared by the job's tests.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <string>

#include "engine/job/FFmpeg.h"
#include "support/TestSupport.h"

namespace jobtest {

// 2 s of 160x120 MPEG-4 at 25 fps with 44.1 kHz stereo AAC.
inline QString PalClip() {
    return testsupport::Fixture(
        "job_pal_av.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi",
                           "-i", "sine=frequency=440:duration=2:sample_rate=44100", "-ac", "2", "-c:v",
                           "mpeg4", "-c:a", "aac", "-shortest"});
}

// 1 s of 160x120 at 29.97 fps, video only.
inline QString NtscClip() {
    return testsupport::Fixture(
        "job_ntsc_v.mp4",
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30000/1001:duration=1", "-c:v", "mpeg4"});
}

// 1 s of mono 22.05 kHz audio in WAV.
inline QString MonoWav() {
    return testsupport::Fixture(
        "job_mono.wav", {"-f", "lavfi", "-i", "sine=frequency=300:duration=1:sample_rate=22050", "-ac", "1"});
}

inline std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// A small file with known content, standing for an earlier result.
inline bool WriteText(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

inline QByteArray ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A job as the encoder component creates it.
inline std::unique_ptr<TFFmpeg> NewJob() {
    auto job = std::make_unique<TFFmpeg>();
    job->SetMaxInputFiles(20);
    job->SetMaxOutputFiles(20);
    job->SetUnrecognizedOptionIsError(true);
    job->SetVerbosity(1);
    job->SetIOTimeout(10000);
    return job;
}

// The message of the EEngineError an action raises; empty when it raises none.
template <typename F>
std::string ErrorOf(F&& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return std::string();
}

inline const TOutputStream& OutputStream(const TCustomFFmpeg& job, int file, int stream) {
    return *job.State().OutputFiles.at(file)->Streams.at(stream);
}

inline std::string EncoderName(const TOutputStream& stream) {
    return stream.StreamCopy ? "copy" : stream.Encoder ? stream.Encoder->name : "";
}

inline std::string DictValue(const AVDictionary* dictionary, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(dictionary, key, nullptr, 0);
    return entry ? entry->value : "";
}

// A server on 127.0.0.1 that takes connections (into its backlog) and never reads or answers.
class SilentServer {
public:
    SilentServer() {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(socket_, 4);
        socklen_t length = sizeof(address);
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(socket_); }
    int Port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

}  // namespace jobtest
