#pragma once

// Internal to the transcoding routine: do not include outside pipeline/.
// Small helpers the stages share.

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/core/EngineError.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/FFLogger.h"
#include "engine/core/FFPtr.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixfmt.h>
}

namespace pipeline {

inline constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

// A packet the decoder rejected (or, with "xerror", a picture it could only conceal).
class EDecodeError : public EEngineError {
public:
    explicit EDecodeError(int code) : EEngineError(ErrorMessage(code)) {}
};

inline const char* TypeName(AVMediaType type) {
    static thread_local std::string name;
    name = MediaTypeName(static_cast<int>(type));
    return name.c_str();
}

inline int64_t MidPred(int64_t a, int64_t b, int64_t c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// The closest fraction with terms up to 255.
inline AVRational ClosestSar(double value) { return value > 0 ? av_d2q(value, 255) : AVRational{0, 1}; }

inline void SetOption(ff::DictionaryPtr& dict, const char* key, const char* value, int flags) {
    AVDictionary* raw = dict.release();
    av_dict_set(&raw, key, value, flags);
    dict.reset(raw);
}

inline bool HasPixFmt(const AVPixelFormat* list, AVPixelFormat fmt) {
    for (; list && *list != AV_PIX_FMT_NONE; ++list)
        if (*list == fmt) return true;
    return false;
}

}  // namespace pipeline
