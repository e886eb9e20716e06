#pragma once

#include <QByteArray>
#include <QString>
#include <string>

// The text encoding of a subtitle file beside a video. Subtitle files come in UTF-8, in UTF-16
// with a byte-order mark (both read as they are) or, from older tools, in Latin-1, which has to
// be named to the subtitle decoder. Anything else is not a subtitle file.

enum class TSubtitleEncoding { Utf8, Utf16, Latin1, NotText };

TSubtitleEncoding DetectSubtitleEncoding(const QByteArray& bytes);

// The character set the subtitle decoder is told for path ("ISO-8859-1"); empty when it reads
// the file as it is or the file cannot be read.
std::string SubtitleCharacterSet(const QString& path);

// Why path cannot be used as subtitles, in plain words; empty when it can.
QString SubtitleFileProblem(const QString& path);

// Why the text of an ASS or SSA file cannot be read as one ("it has no [Events] part"); empty
// when its header and every line of its events can. Players skip what they cannot read, so a
// damaged file would otherwise give a video without its subtitles and no word why.
QString AssTextProblem(const QString& text);
