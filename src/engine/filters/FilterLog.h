#pragma once

// Log lines of the engine's own filters go through the media libraries' log with the filter's
// name as context, like those of the library's filters, so the engine log shows them alike.

extern "C" {
#include <libavutil/log.h>
}

class TFilterLogContext {
public:
    // name must outlive the context (the filters pass string literals).
    explicit TFilterLogContext(const char* name);
    TFilterLogContext(const TFilterLogContext&) = delete;
    TFilterLogContext& operator=(const TFilterLogContext&) = delete;

    void Log(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

private:
    // av_log reads the class from the first member of its context.
    const AVClass* class_;
    AVClass ownClass_;
};
