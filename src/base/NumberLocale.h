#pragma once

// Qt sets the C library's locale from the user's environment when the application object is
// made. Numbers written into engine options and filter graphs (and read back by FFmpeg's own
// parsers) must keep the decimal point: with a decimal comma "setpts=PTS+1,5/TB" splits the
// filter chain and "-t 1,5" is refused. Call right after making the application object; the
// windows format numbers for people through QLocale, which this does not touch.
void KeepNumbersInCLocale();
