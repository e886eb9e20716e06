#pragma once

#include <QImage>
#include <QModelIndex>
#include <QString>

#include "profiles/FileOption.h"

class TFFDecoder;
class TFileListModel;

// Turning a media file into a list entry, shared by the add-files command and the command-line
// converter.

// Whether a probe makes the entry's thumbnail. Decoding it costs up to two seconds of pictures,
// which is wasted where no list is shown (the command line).
enum class TThumbnail { Make, Skip };

// Device pixels per layout pixel of the thumbnails made for a screen of the given ratio: 2 on a
// dense screen (120 x 100 pixels, device pixel ratio 2, still 60 x 50 in the layout), else 1.
int ThumbnailScale(qreal devicePixelRatio);

// Opens path with decoder and fills entry from what it reports: source file, duration, picture
// size, bit rate and frame rate of the (last) video stream, and a thumbnail: a picture from the
// file (at 2 s for files longer than 4 s), or musicPicture (a drawn note when null) for audio
// without a usable picture. Current options and output name are not applied. Refuses files the
// decoder cannot open and text files the libraries read as ANSI art; error then gets the reason.
// description gets the stream description for the log. The decoder is closed in every case.
// With TThumbnail::Skip the entry gets no picture at all; scale is ThumbnailScale's.
bool ProbeEntry(TFFDecoder& decoder, const QString& path, TFileOption& entry, QString* description = nullptr,
                QString* error = nullptr, const QImage& musicPicture = QImage(),
                TThumbnail thumbnail = TThumbnail::Make, int scale = 1);

// ProbeEntry, then a new checked file entry with the current options and its standard output name,
// selected and focused alone. Returns its index, or an invalid index when the file was refused.
QModelIndex AddFileEntry(TFileListModel& list, TFFDecoder& decoder, const QString& path,
                         QString* description = nullptr, QString* error = nullptr,
                         const QImage& musicPicture = QImage(), TThumbnail thumbnail = TThumbnail::Make,
                         int scale = 1);

// The 60 x 50 picture of an audio entry when no skin picture is given, at scale.
QImage DefaultMusicPicture(int scale = 1);
