#pragma once

#include <QByteArray>
#include <QString>

// Saving and setting aside the files the program keeps for the user (settings, remembered and
// user formats, the saved file list).

// Replaces the file at path with data, or leaves the old file exactly as it was. The data goes to
// a temporary file beside it that takes the file's place only once it is written whole. False,
// with a text naming the file and the cause, when the file was not replaced.
bool SaveWholeFile(const QString& path, const QByteArray& data, QString* error = nullptr);

// Moves a damaged file out of the way, to path + ".bad", or ".bad2", ".bad3"... when earlier
// damaged copies are already there (none is ever replaced). Returns the new name, or an empty
// text when the file could not be moved.
QString SetAsideDamagedFile(const QString& path);
