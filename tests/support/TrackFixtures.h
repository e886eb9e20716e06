/*
 * Builds the three-second multi-track film. Film writes two SRT cues and an FFMETADATA file into a
 * temporary folder, then asks Fixture to mux them with a lavfi picture and two lavfi tones into
 * Matroska, setting languages and default flags. Fixture caches by file name, so once
 * tracks_film.mkv exists the temporary files are still written but never read. A change to the
 * arguments takes effect only under a new file name or after the cached file is removed.
 */
#pragma once

#include <QFile>
#include <QString>

#include "support/TestSupport.h"

namespace testsupport {

// If the file cannot be opened nothing is written and nothing is reported; the ffmpeg run that
// reads it then fails, and Fixture reports that failure.
inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// A 3 s black film: English 440 Hz and French 1 kHz sound, English text "A" from 0.5 to 1 s and
// French "B" from 1.5 to 2 s, a title and three chapters.
inline QString Film() {
    // The parts folder lives until Film returns, which is after Fixture's ffmpeg run has ended, so
    // every input file exists while ffmpeg reads it.
    testsupport::TempDir parts;
    // SRT times are hours:minutes:seconds,milliseconds, so 00:00:00,500 is 0.5 s.
    WriteFile(parts.File("a.srt"), "1\n00:00:00,500 --> 00:00:01,000\nA\n");
    WriteFile(parts.File("b.srt"), "1\n00:00:01,500 --> 00:00:02,000\nB\n");
    // The chapters use TIMEBASE=1/1000, so START=1000 and END=2000 mean 1 s to 2 s. The three
    // chapters tile 0 to 3 s, the length of the film.
    WriteFile(parts.File("meta.txt"),
              ";FFMETADATA1\ntitle=Tracks film\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=One\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Two\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\nEND=3000\ntitle=Three\n");
    // The inputs are numbered in order: 0 is the picture, 1 is 440 Hz, 2 is 1 kHz, 3 is a.srt, 4
    // is b.srt and 5 is the metadata. Inputs 0 to 4 are mapped as streams, while input 5 supplies
    // only the title and chapters. In the output, a:0 is the 440 Hz tone and s:0 is "A".
    // Disposition 0 clears the default flag on each second track.
    return testsupport::Fixture("tracks_film.mkv", {"-f",
                                                    "lavfi",
                                                    "-i",
                                                    "color=black:size=320x240:rate=25:duration=3",
                                                    "-f",
                                                    "lavfi",
                                                    "-i",
                                                    "sine=frequency=440:duration=3",
                                                    "-f",
                                                    "lavfi",
                                                    "-i",
                                                    "sine=frequency=1000:duration=3",
                                                    "-i",
                                                    parts.File("a.srt"),
                                                    "-i",
                                                    parts.File("b.srt"),
                                                    "-i",
                                                    parts.File("meta.txt"),
                                                    "-map",
                                                    "0",
                                                    "-map",
                                                    "1",
                                                    "-map",
                                                    "2",
                                                    "-map",
                                                    "3",
                                                    "-map",
                                                    "4",
                                                    "-map_metadata",
                                                    "5",
                                                    "-map_chapters",
                                                    "5",
                                                    "-c:v",
                                                    "mpeg4",
                                                    "-c:a",
                                                    "mp2",
                                                    "-c:s",
                                                    "srt",
                                                    "-metadata:s:a:0",
                                                    "language=eng",
                                                    "-metadata:s:a:1",
                                                    "language=fra",
                                                    "-metadata:s:s:0",
                                                    "language=eng",
                                                    "-metadata:s:s:1",
                                                    "language=fra",
                                                    "-disposition:a:0",
                                                    "default",
                                                    "-disposition:a:1",
                                                    "0",
                                                    "-disposition:s:0",
                                                    "default",
                                                    "-disposition:s:1",
                                                    "0"});
}

}  // namespace testsupport
