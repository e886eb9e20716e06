/*
 * Parses filter-graph text in a single pass with a moving pointer. It reads an optional leading
 * "sws_flags=...;" and then, for each filter, its input labels, its name (split at "@"), optional
 * "=" arguments and output labels. After that comes a "," or ";" separator, or the end. The two
 * query functions only inspect the resulting TGraphText.
 */
#include "engine/filters/FilterGraphText.h"

#include <cstring>

#include "engine/core/NativeFilterRegistry.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace {

constexpr const char* kWhitespace = " \n\t\r";

void SkipWhitespace(const char*& p) { p += strspn(p, kWhitespace); }

// The libraries' own tokenizer, so quoting and escaping mean exactly what they mean there.
bool Token(const char*& p, const char* terminators, std::string& token) {
    // av_get_token returns a newly allocated string, or null only when allocation fails, which is
    // why callers report ENOMEM.
    char* t = av_get_token(&p, terminators);
    if (!t) return false;
    token = t;
    av_free(t);
    return true;
}

int Labels(const char*& p, std::vector<std::string>& labels) {
    // Each "[name]" is appended in order, so "[a][b]scale" yields {a, b}. An empty name or a
    // missing "]" is EINVAL.
    while (*p == '[') {
        ++p;
        std::string name;
        if (!Token(p, "]", name)) return AVERROR(ENOMEM);
        if (name.empty() || *p != ']') return AVERROR(EINVAL);
        ++p;
        labels.push_back(name);
        SkipWhitespace(p);
    }
    return 0;
}

}  // namespace

int ParseGraphText(const std::string& text, TGraphText& graph) {
    // The graph is cleared first so that earlier contents cannot leak into the result. After an
    // error it holds the filters parsed so far.
    graph = TGraphText();
    const char* p = text.c_str();
    SkipWhitespace(p);
    if (strncmp(p, "sws_flags=", 10) == 0) {
        const char* end = strchr(p, ';');
        if (!end) return AVERROR(EINVAL);
        // Skipping the 4 characters "sws_" turns "sws_flags=bicubic;" into "flags=bicubic".
        graph.SwsFlags.assign(p + 4, end);  // keeps "flags=..."
        p = end + 1;
    }
    bool chained = false;
    for (;;) {
        SkipWhitespace(p);
        TGraphTextFilter filter;
        filter.ChainedToPrevious = chained;
        int ret = Labels(p, filter.Inputs);
        if (ret < 0) return ret;
        std::string name;
        // The name stops at "=" (arguments), "," or ";" (next filter), or "[" (output labels).
        if (!Token(p, "=,;[", name)) return AVERROR(ENOMEM);
        if (name.empty()) return AVERROR(EINVAL);
        const size_t at = name.find('@');
        // "overlay@wm" gives Name "overlay" and Instance "wm". For "scale@", at is 5 and size is
        // 6, so no split happens and the name keeps its "@".
        if (at != std::string::npos && at + 1 < name.size()) {
            filter.Instance = name.substr(at + 1);
            name.resize(at);
        }
        filter.Name = name;
        if (*p == '=') {
            ++p;
            if (!Token(p, "[],;", filter.Arguments)) return AVERROR(ENOMEM);
            filter.HasArguments = true;
        }
        ret = Labels(p, filter.Outputs);
        if (ret < 0) return ret;
        graph.Filters.push_back(std::move(filter));
        SkipWhitespace(p);
        const char separator = *p;
        if (separator == '\0') break;
        if (separator != ',' && separator != ';') return AVERROR(EINVAL);
        // This records whether the next filter continues this chain.
        chained = separator == ',';
        ++p;
    }
    return 0;
}

bool GraphTextHasNativeFilter(const TGraphText& graph) {
    const TNativeFilterRegistry& registry = TNativeFilterRegistry::Instance();
    for (const TGraphTextFilter& f : graph.Filters)
        if (registry.IsRegistered(f.Name)) return true;
    return false;
}

bool GraphTextHasMixedInputs(const TGraphText& graph) {
    for (size_t i = 1; i < graph.Filters.size(); ++i) {
        const TGraphTextFilter& f = graph.Filters[i];
        // In "scale,[wm]overlay" the second filter is chained with inputs {wm}, and scale has no
        // outputs, so this is true. With "scale[s],[wm]overlay" the chain link is labelled
        // instead.
        if (f.ChainedToPrevious && !f.Inputs.empty() && graph.Filters[i - 1].Outputs.empty()) return true;
    }
    return false;
}
