#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

// What a source file holds, stream by stream, as the output plan needs it: enough to decide
// whether a stream can be copied, which tracks exist and how they are tagged. A plain value,
// made once per entry by DescribeSourceStreams and kept beside the entry.

enum class TStreamKind { Video, Audio, Subtitle, Attachment, Data };

struct TSourceStream {
    int Index = -1;  // the stream's index in its file
    TStreamKind Kind = TStreamKind::Data;
    std::string Codec;  // the libraries' codec name ("h264", "aac", "subrip", ...)
    std::string Language;
    std::string Title;
    bool Default = false;
    bool Forced = false;
    bool AttachedPicture = false;  // cover art carried as a one-picture video stream
    bool BitmapSubtitle = false;   // PGS, DVD, DVB: pictures, not text
    // The libraries have a decoder for it that opens with its setup (checked for subtitles only:
    // a track without one can be neither drawn nor converted).
    bool Decodable = true;
    int Width = 0;
    int Height = 0;
    std::string PixelFormat;
    int FrameRateNum = 0;
    int FrameRateDen = 0;
    int SampleRate = 0;
    int Channels = 0;
    std::string ChannelLayout;
    int64_t BitRate = 0;  // bit/s; 0 unknown
    int Rotation = 0;     // degrees clockwise the picture is turned for display (0, 90, 180, 270)
    // Copying: what else must agree for streams of several files to be joined without encoding.
    int Profile = -1;
    int TimeBaseNum = 0;
    int TimeBaseDen = 0;
    uint64_t SetupHash = 0;  // of the codec's setup data (parameter sets); 0 when there is none
};

// A subtitle file beside the video, named after it: "film.srt", "film.eng.srt".
struct TSideSubtitle {
    QString Path;
    std::string Language;  // the name's language part ("eng"); empty when it has none
};

struct TSourceStreams {
    QString File;  // the file described, or a subtitle file beside it
    std::string Container;
    int64_t DurationUs = 0;  // 0 unknown
    int64_t StartUs = 0;     // the first timestamp; 0 unknown
    int64_t BitRate = 0;     // bit/s of the whole file; 0 unknown
    int Chapters = 0;
    std::vector<TSourceStream> Streams;
    // Subtitle files beside the source, offered as further subtitle tracks, in name order.
    std::vector<TSideSubtitle> SideSubtitles;

    // The streams of kind in file order.
    std::vector<const TSourceStream*> OfKind(TStreamKind kind) const;
    // The stream the players pick for kind: the one flagged default, else the first; null when
    // the file has none (attached pictures never count as video).
    const TSourceStream* Main(TStreamKind kind) const;
};

// Opens path and reads its stream list; an empty description (no streams) when it cannot be
// read, with error set to the libraries' reason.
TSourceStreams DescribeSourceStreams(const QString& path, std::string* error = nullptr);
// The description of a file already opened and probed (as path).
struct AVFormatContext;
TSourceStreams DescribeSourceStreams(const AVFormatContext& input, const QString& path);

// The subtitle files (.srt, .ass, .ssa, .vtt) beside video named after it, alone or with a
// language part; name order, the one without a language first.
std::vector<TSideSubtitle> FindSideSubtitles(const QString& video);
