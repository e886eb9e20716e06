#pragma once

#include <QImage>
#include <QModelIndex>
#include <QString>

#include "profiles/FileOption.h"

class TFFDecoder;
class TFileListModel;

// Turning a media file into a list entry, shared by the add-files command and the command-line
// converter.

// Opens path with decoder and fills entry from what it reports: source file, duration, picture
// size, bit rate and frame rate of the (last) video stream, and a thumbnail: a picture from the
// file (at 2 s for files longer than 4 s), or musicPicture (a drawn note when null) for audio
// without a usable picture. Current options and output name are not applied. Refuses files the
// decoder cannot open and text files the libraries read as ANSI art; error then gets the reason.
// description gets the stream description for the log. The decoder is closed in every case.
bool ProbeEntry(TFFDecoder& decoder, const QString& path, TFileOption& entry, QString* description = nullptr,
                QString* error = nullptr, const QImage& musicPicture = QImage());

// ProbeEntry, then a new checked file entry with the current options and its standard output name,
// selected and focused alone. Returns its index, or an invalid index when the file was refused.
QModelIndex AddFileEntry(TFileListModel& list, TFFDecoder& decoder, const QString& path,
                         QString* description = nullptr, QString* error = nullptr,
                         const QImage& musicPicture = QImage());

// The 60 x 50 picture of an audio entry when no skin picture is given.
QImage DefaultMusicPicture();
