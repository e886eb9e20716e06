#pragma once

#include <QImage>
#include <QString>
#include <cstdint>

// Pictures the main window takes from media: snapshots of the preview and single frames for the
// clip window.

// The first "<folder><stem>_<n>.<ext>" (n = 0, 1, ...) that does not exist yet; stem is the file
// name of source without its extension.
QString SnapshotFileName(const QString& folder, const QString& source, const QString& ext);

// Saves picture as a Windows bitmap when ext is "bmp" (any letter case), else as a JPEG, creating
// the folder first. False with a reason in error when the folder or the file cannot be written.
bool SaveSnapshot(const QImage& picture, const QString& fileName, const QString& ext, QString* error);

// Draws the picture of source at time (µs) into target, fitted with its aspect kept; a file
// without pictures but with sound gets musicPicture. False when nothing was drawn (the reason
// goes to the program log). The clip window receives this as its frame grabber.
bool GrabFrame(const QString& source, QImage& target, int64_t time, const QImage& musicPicture = QImage());
