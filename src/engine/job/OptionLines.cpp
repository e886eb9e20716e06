/*
 * Cuts option text into lower-cased names and untouched values. ParseOptionLines trims the whole
 * text and turns CR LF and lone CR into LF. It then turns each literal "<CRLF>" into LF and splits
 * the result at LF and at each line's first "=".
 */
#include "engine/job/OptionLines.h"

#include <cctype>

std::string TrimText(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

std::string NormaliseLineBreaks(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            result += '\n';
            // A CR directly followed by LF is one break, so "a\r\nb" gives two lines, not three.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<TOptionLine> ParseOptionLines(const std::string& text) {
    const std::string normalised = NormaliseLineBreaks(TrimText(text));
    static const std::string kLineBreakText = "<CRLF>";
    std::string rest;
    rest.reserve(normalised.size());
    for (size_t i = 0; i < normalised.size();) {
        // The match is case-sensitive: "<crlf>" stays in the text as it is.
        if (normalised.compare(i, kLineBreakText.size(), kLineBreakText) == 0) {
            rest += '\n';
            i += kLineBreakText.size();
        } else {
            rest += normalised[i++];
        }
    }

    std::vector<TOptionLine> lines;
    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find('\n', start);
        if (end == std::string::npos) end = rest.size();
        const std::string line = rest.substr(start, end - start);
        const size_t equals = line.find('=');
        // Lines are not trimmed one by one: "crf = 20" gives the name "crf " and the value " 20".
        // A line without "=" gets an empty value, which OptionIsOn reads as on.
        if (equals == std::string::npos)
            lines.emplace_back(LowerCase(line), std::string());
        else
            lines.emplace_back(LowerCase(line.substr(0, equals)), line.substr(equals + 1));
        // After a trailing break, start equals rest.size() and the loop ends without adding an
        // empty line.
        start = end + 1;
    }
    return lines;
}
