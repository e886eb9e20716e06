#pragma once

#include <QString>
#include <iterator>

// The track choices a format carries for every file it converts, in the words stored in the
// user formats and the remembered settings. A track number or a subtitle file is a fact of one
// file and stays with its entry.

// Subtitle modes: none, kept as soft subtitles, burned into the picture (the entry's SubtitleMode).
inline constexpr const char* kSubtitleModeWords[] = {"None", "Keep", "Burn"};

inline QString SubtitleModeText(int mode) {
    return QString::fromLatin1(kSubtitleModeWords[mode >= 0 && mode < 3 ? mode : 0]);
}

// A word this version does not know (a later version's mode) gives no subtitles, as before.
inline int SubtitleModeFromText(const QString& text) {
    for (int mode = 0; mode < static_cast<int>(std::size(kSubtitleModeWords)); ++mode)
        if (text.trimmed().compare(QLatin1String(kSubtitleModeWords[mode]), Qt::CaseInsensitive) == 0)
            return mode;
    return 0;
}

// The audio-track rule of an entry's choice: "all" keeps every track; anything else (the default
// track, or numbers and languages of one file) is the default track for a format.
inline bool KeepsAllAudioTracks(const QString& choice) {
    return choice.trimmed().compare(QLatin1String("all"), Qt::CaseInsensitive) == 0;
}
