#pragma once

#include <string>

#include "profiles/FileOption.h"

// Which codecs each container can hold when a stream is copied into it. The muxers answer for
// themselves; a few containers accept a codec that their players do not, and those rules stand
// beside the muxers' answers.

enum class TContainerHold { Yes, No, Unknown };

// The muxer (libavformat name) that writes entry's output: the PSP's own, else the one the
// extension of FileExt (or of OutputFileName) names. Empty when there is none.
std::string MuxerForEntry(const TFileOption& entry);

// Whether muxer can hold codec (a libavcodec name, "h264", "pcm_s16le"); Unknown when the muxer
// does not tell, and the writing will.
TContainerHold ContainerHolds(const std::string& muxer, const std::string& codec);

// Names for messages: the container as the user knows it ("MP4") and the codec ("VP9").
QString ContainerShownName(const TFileOption& entry, const std::string& muxer);
QString CodecShownName(const std::string& codec);
