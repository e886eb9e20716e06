/*
 * Probes a media file through libavformat and turns each of its streams into a TSourceStream
 * value, then lists the subtitle files beside it. The path overload first refuses paths that
 * FileIdentityOf rejects, then opens and probes the file. It hands the open context to the second
 * overload, which fills the file-level fields, calls Describe for each stream in index order and
 * calls FindSideSubtitles for the folder. OfKind and Main then read the finished list and leave
 * attached pictures out.
 */
#include "jobs/SourceStreams.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "engine/core/DisplayRotation.h"
#include "engine/core/EngineError.h"
#include "engine/core/FFPtr.h"
#include "engine/job/FileIdentity.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Gives the metadata value for key, or an empty string when the key is absent or has no value.
std::string Tag(const AVDictionary* metadata, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, 0);
    return entry && entry->value ? entry->value : std::string();
}

// Anything that is not video, audio, subtitle or attachment, including unknown types, is reported
// as Data.
TStreamKind KindOf(const AVStream& stream) {
    switch (stream.codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            return TStreamKind::Video;
        case AVMEDIA_TYPE_AUDIO:
            return TStreamKind::Audio;
        case AVMEDIA_TYPE_SUBTITLE:
            return TStreamKind::Subtitle;
        case AVMEDIA_TYPE_ATTACHMENT:
            return TStreamKind::Attachment;
        default:
            return TStreamKind::Data;
    }
}

// Whether a subtitle stream's decoder exists and accepts its setup: opening one costs little,
// unlike finding out in the middle of a conversion.
bool OpensDecoder(const AVCodecParameters& par) {
    const AVCodec* codec = avcodec_find_decoder(par.codec_id);
    if (!codec) return false;
    // CodecContextPtr frees the context on return whichever step fails. The result is false when
    // there is no decoder, allocation fails, or the parameters or the open are refused.
    ff::CodecContextPtr context(avcodec_alloc_context3(codec));
    return context && avcodec_parameters_to_context(context.get(), &par) >= 0 &&
           avcodec_open2(context.get(), codec, nullptr) >= 0;
}

// Fields left unset keep TSourceStream's defaults. A codec with no descriptor leaves Codec empty
// and BitmapSubtitle false, and Decodable stays true for every kind but subtitles.
TSourceStream Describe(const AVStream& stream) {
    const AVCodecParameters& par = *stream.codecpar;
    TSourceStream s;
    s.Index = stream.index;
    s.Kind = KindOf(stream);
    if (const AVCodecDescriptor* codec = avcodec_descriptor_get(par.codec_id)) {
        s.Codec = codec->name;
        s.BitmapSubtitle = s.Kind == TStreamKind::Subtitle && (codec->props & AV_CODEC_PROP_BITMAP_SUB);
    }
    if (s.Kind == TStreamKind::Subtitle) s.Decodable = OpensDecoder(par);
    s.Language = Tag(stream.metadata, "language");
    s.Title = Tag(stream.metadata, "title");
    s.Default = stream.disposition & AV_DISPOSITION_DEFAULT;
    s.Forced = stream.disposition & AV_DISPOSITION_FORCED;
    s.AttachedPicture = stream.disposition & AV_DISPOSITION_ATTACHED_PIC;
    // A missing or negative rate is stored as 0, the "unknown" value.
    s.BitRate = par.bit_rate > 0 ? par.bit_rate : 0;
    s.Profile = par.profile;
    s.TimeBaseNum = stream.time_base.num;
    s.TimeBaseDen = stream.time_base.den;
    // FNV-1a: only equality matters.
    if (par.extradata && par.extradata_size > 0) {
        // SetupHash stays 0 when there is no setup data, so two streams without any compare equal.
        s.SetupHash = 14695981039346656037ull;
        for (int i = 0; i < par.extradata_size; ++i)
            s.SetupHash = (s.SetupHash ^ par.extradata[i]) * 1099511628211ull;
    }
    if (s.Kind == TStreamKind::Video) {
        s.Width = par.width;
        s.Height = par.height;
        if (const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par.format)))
            s.PixelFormat = name;
        // avg_frame_rate is preferred. When its numerator is not positive, the stream's
        // r_frame_rate is taken as it stands.
        const AVRational rate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
        s.FrameRateNum = rate.num;
        s.FrameRateDen = rate.den;
        s.Rotation = DisplayRotation(stream);
    } else if (s.Kind == TStreamKind::Audio) {
        s.SampleRate = par.sample_rate;
        s.Channels = par.ch_layout.nb_channels;
        char layout[64] = {};
        // The layout name is kept only when describing it reports a positive length; otherwise
        // ChannelLayout stays empty.
        if (av_channel_layout_describe(&par.ch_layout, layout, sizeof layout) > 0) s.ChannelLayout = layout;
    }
    return s;
}

}  // namespace

// Attached pictures are left out for every kind. The pointers refer into Streams and stay valid
// only while Streams is unchanged.
std::vector<const TSourceStream*> TSourceStreams::OfKind(TStreamKind kind) const {
    std::vector<const TSourceStream*> found;
    for (const TSourceStream& s : Streams)
        if (s.Kind == kind && !s.AttachedPicture) found.push_back(&s);
    return found;
}

// Example: audio streams 1 and 2 with only 2 flagged default give stream 2; with neither flagged
// they give stream 1.
const TSourceStream* TSourceStreams::Main(TStreamKind kind) const {
    const std::vector<const TSourceStream*> all = OfKind(kind);
    for (const TSourceStream* s : all)
        if (s->Default) return s;
    return all.empty() ? nullptr : all.front();
}

// Each early return gives a description with File set but no streams or container.
TSourceStreams DescribeSourceStreams(const QString& path, std::string* error) {
    TSourceStreams result;
    result.File = path;
    const std::string name = path.toStdString();
    try {
        // A pipe or device would wait for a writer for ever.
        FileIdentityOf(name, true);
    } catch (const EEngineError& e) {
        if (error) *error = e.what();
        return result;
    }
    AVFormatContext* raw = nullptr;
    int status = avformat_open_input(&raw, name.c_str(), nullptr, nullptr);
    // The pointer takes the context right after the open, so it is closed on every return. After a
    // failed open, raw is null.
    ff::InputContextPtr input(raw);
    if (status >= 0) status = avformat_find_stream_info(input.get(), nullptr);
    if (status < 0) {
        if (error) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(status, text, sizeof text);
            *error = text;
        }
        return result;
    }
    // The second overload builds a fresh description from the probed context. input is closed only
    // after that description has been made.
    return DescribeSourceStreams(*input, path);
}

TSourceStreams DescribeSourceStreams(const AVFormatContext& input, const QString& path) {
    TSourceStreams result;
    result.File = path;
    result.Container = input.iformat ? input.iformat->name : "";
    result.DurationUs = input.duration > 0 ? input.duration : 0;
    // A missing start time (AV_NOPTS_VALUE) becomes 0; a real negative start is kept.
    result.StartUs = input.start_time != AV_NOPTS_VALUE ? input.start_time : 0;
    result.BitRate = input.bit_rate > 0 ? input.bit_rate : 0;
    result.Chapters = static_cast<int>(input.nb_chapters);
    for (unsigned i = 0; i < input.nb_streams; ++i) result.Streams.push_back(Describe(*input.streams[i]));
    result.SideSubtitles = FindSideSubtitles(path);
    return result;
}

std::vector<TSideSubtitle> FindSideSubtitles(const QString& video) {
    static const QStringList kPatterns = {QStringLiteral("*.srt"), QStringLiteral("*.ass"),
                                          QStringLiteral("*.ssa"), QStringLiteral("*.vtt")};
    const QFileInfo info(video);
    // completeBaseName drops only the last suffix, so "film.mp4" gives "film". An empty base, as
    // from a name like ".mp4", matches nothing.
    const QString base = info.completeBaseName();
    std::vector<TSideSubtitle> found;
    if (base.isEmpty()) return found;
    const QDir folder = info.absoluteDir();
    // Only readable regular files with one of the four suffixes are examined, in name order.
    for (const QFileInfo& file : folder.entryInfoList(kPatterns, QDir::Files | QDir::Readable, QDir::Name)) {
        // "film.srt" belongs to "film.mp4"; "film.eng.srt" too, "film 2.srt" does not.
        const QString stem = file.completeBaseName();
        TSideSubtitle side;
        side.Path = file.absoluteFilePath();
        if (stem.compare(base, Qt::CaseInsensitive) == 0) {
            // A file with no language part goes before the first one that has a language. Such
            // files therefore lead the list, and each group keeps name order.
            found.insert(std::find_if(found.begin(), found.end(),
                                      [](const TSideSubtitle& s) { return !s.Language.empty(); }),
                         side);
            continue;
        }
        // Example: with base "film", the stem "film.eng" passes (it is longer than 5 characters,
        // starts with "film" and has '.' at index 4) and gives "eng"; "film 2" fails the '.' test.
        if (stem.size() <= base.size() + 1 || !stem.startsWith(base, Qt::CaseInsensitive) ||
            stem[base.size()] != QLatin1Char('.'))
            continue;
        const QString language = stem.mid(base.size() + 1);
        // A language part holding a further dot, such as "en.forced", is skipped.
        if (language.contains(QLatin1Char('.'))) continue;
        side.Language = language.toLower().toStdString();
        found.push_back(side);
    }
    return found;
}
