#pragma once

#include <QString>
#include <QStringList>

// The extensions the intake knows, with their leading dot, as the lists are written (letter case
// as given, ".m4a" twice in the audio list).
const QStringList& VideoExtensions();
const QStringList& AudioExtensions();

// Whether a file name ends in one of the video extensions, in any letter case.
bool HasVideoExtension(const QString& fileName);

// The add-files dialog filter: "description (patterns)" entries joined by ";;", each pattern in lower
// and in upper case, since the dialogs on Linux match letter case.
QString AddFilesDialogFilter();
