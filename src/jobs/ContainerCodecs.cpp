#include "jobs/ContainerCodecs.h"

#include <QFileInfo>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// What the muxers' answers leave out.
struct TRefusedRow {
    const char* Muxer;
    const char* CodecPrefix;
};
constexpr TRefusedRow kRefusedRows[] = {
    // PCM in MP4 follows no player's rules; MOV is the container that carries it.
    {"mp4", "pcm_"},
    {"ipod", "pcm_"},
    {"psp", "pcm_"},
    // Accepted by the question, refused when the header is written ("experimental").
    {"mp4", "flac"},
    {"psp", "flac"},
};

bool RefusedByRule(const std::string& muxer, const std::string& codec) {
    for (const TRefusedRow& row : kRefusedRows)
        if (muxer == row.Muxer && codec.rfind(row.CodecPrefix, 0) == 0) return true;
    return false;
}

// The muxer of that exact name; null when there is none.
const AVOutputFormat* MuxerNamed(const std::string& name) {
    void* muxers = nullptr;
    while (const AVOutputFormat* format = av_muxer_iterate(&muxers))
        if (name == format->name) return format;
    return nullptr;
}

}  // namespace

std::string MuxerForEntry(const TFileOption& entry) {
    if (entry.IsPSP) return "psp";
    QString ext = entry.FileExt;
    if (ext.isEmpty()) ext = QStringLiteral(".") + QFileInfo(entry.OutputFileName).suffix();
    if (!ext.startsWith(QLatin1Char('.'))) ext.prepend(QLatin1Char('.'));
    const std::string name = "output" + ext.toLower().toStdString();
    const AVOutputFormat* format = av_guess_format(nullptr, name.c_str(), nullptr);
    return format ? format->name : std::string();
}

TContainerHold ContainerHolds(const std::string& muxer, const std::string& codec) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get_by_name(codec.c_str());
    if (muxer.empty() || !descriptor) return TContainerHold::Unknown;
    if (RefusedByRule(muxer, codec)) return TContainerHold::No;
    // One question to the muxer costs next to nothing, whereas a table of every muxer's answer
    // for every codec cost a command-line conversion a noticeable part of its start-up.
    const AVOutputFormat* format = MuxerNamed(muxer);
    if (!format) return TContainerHold::Unknown;
    const int answer = avformat_query_codec(format, descriptor->id, FF_COMPLIANCE_NORMAL);
    return answer > 0 ? TContainerHold::Yes : answer == 0 ? TContainerHold::No : TContainerHold::Unknown;
}

QString ContainerShownName(const TFileOption& entry, const std::string& muxer) {
    QString ext = entry.FileExt;
    if (ext.isEmpty()) ext = QFileInfo(entry.OutputFileName).suffix();
    while (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
    return ext.isEmpty() ? QString::fromStdString(muxer) : ext.toUpper();
}

QString CodecShownName(const std::string& codec) { return QString::fromStdString(codec).toUpper(); }
