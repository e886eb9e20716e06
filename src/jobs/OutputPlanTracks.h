#pragma once

#include <QString>
#include <string>
#include <vector>

#include "jobs/OutputPlan.h"

// What the track part of the output plan offers the windows and the command line: which
// containers take subtitles, the words for a file's tracks, and the files a plan reads beside
// its source.

enum TSubtitleMode { smNone = 0, smKeep = 1, smBurn = 2 };

// Why soft subtitles cannot go into an output of that extension ("AVI holds no subtitles"); empty
// when they can. soundOnly: the format makes no picture.
QString SubtitleKeepRefusal(const QString& outputExt, bool soundOnly);

// The container's own codec for kept text subtitles ("mov_text", "webvtt"); "copy" where they go
// in as they are; empty when the container holds none.
std::string KeptTextSubtitleCodec(const QString& outputExt);

// "2 audio, 3 subtitles" for the list's hint; empty while the counts are not known.
QString TrackCountText(int audioTracks, int subtitleTracks);

// One line per audio and subtitle track of source, in a user's words:
// "Audio 2: aac, fra, 2 channels, "Commentary", default".
std::vector<QString> TrackLines(const TSourceStreams& source);

// Checks a track list typed by the user ("default", "all", "1,3", "eng,2"); false with the reason.
bool CheckAudioTracksText(const QString& text, QString* reason);

// The subtitle files the plan reads as inputs of their own (soft subtitles from a file beside
// the video), in the order the engine must open them after the source.
std::vector<QString> PlanSideInputs(const TOutputPlan& plan);

// The plan's streams in the engine's stream map: one "map" line per output stream, extra streams
// and the burned subtitle's filter. Empty when the plan keeps the engine's own picks.
struct TTrackOptions {
    std::vector<std::string> Lines;  // option lines in order ("map=0:1", "newaudio", ...)
    std::string TurnFilter;          // turns the picture upright, after scaling
    std::string BurnFilter;          // a filter to draw subtitles, appended to the picture's chain
    int BurnPictureStream = -1;      // the source's picture subtitle track laid over the picture
    bool Maps = false;
};
TTrackOptions TrackOptions(const TOutputPlan& plan, const TSourceStreams& source, const QString& sourceFile,
                           int64_t clipStartUs);

// The option lines of a first pass, which makes the picture only: the stream lines of
// TrackOptions (other tracks, their codecs and files) give way to the picture's own map.
std::string FirstPassLines(const std::string& lines, const TOutputPlan& plan);

// The filter that burns entry's chosen subtitle into its picture, as a conversion of entry draws
// it on the output-sized picture, for pictures timed on the source's clock; empty when the entry
// burns none (not asked, no such track, a picture subtitle).
std::string BurnFilterOf(const TFileOption& entry, const TSourceStreams& source);
// The source's picture subtitle track entry burns in, as a conversion of entry picks it; -1 when
// none (not asked, no such track, a text subtitle).
int BurnPictureStreamOf(const TFileOption& entry, const TSourceStreams& source);
