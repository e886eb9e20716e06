#pragma once

#include <QString>
#include <QStringList>

// The extensions the intake knows, with their leading dot, as the lists are written (letter case
// as given, ".m4a" twice in the audio list).
const QStringList& VideoExtensions();
const QStringList& AudioExtensions();

// Whether a file name ends in one of the video extensions, in any letter case.
bool HasVideoExtension(const QString& fileName);
// The same for the audio extensions.
bool HasAudioExtension(const QString& fileName);

// Where the add dialogs open: the remembered folder when it still exists, else the first existing
// folder of fallbacks (the user's Videos, then home), else empty.
QString AddStartFolder(const QString& remembered, const QStringList& fallbacks);
// The fallbacks of the user's desktop: the Videos folder, then the home folder.
QStringList UserMediaFolders();

// The add-files dialog filter: "description (patterns)" entries joined by ";;", each pattern in lower
// and in upper case, since the dialogs on Linux match letter case.
QString AddFilesDialogFilter();
