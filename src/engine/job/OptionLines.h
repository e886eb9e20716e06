#pragma once

// Option lines: the ExtOptions text of an option record, cut into (name, value) pairs.

#include <string>
#include <utility>
#include <vector>

using TOptionLine = std::pair<std::string, std::string>;

// The text is trimmed, every line break form and the literal "<CRLF>" become one break, the
// lines are split at their first "="; names are lower-cased, values kept as they are. A
// trailing break gives no extra line; an empty line in the middle gives an empty name.
std::vector<TOptionLine> ParseOptionLines(const std::string& text);

// Boolean option values: "0" is off, anything else (the empty value too) is on.
inline bool OptionIsOn(const std::string& value) { return value != "0"; }

// The text without leading and trailing blanks and control characters.
std::string TrimText(const std::string& text);
// Every line break form (CR LF, CR, LF) as LF.
std::string NormaliseLineBreaks(const std::string& text);
std::string LowerCase(std::string text);
