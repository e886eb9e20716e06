/*
 * Gives an engine filter its own AVClass carrying the filter's name and points class_ at it, so
 * av_vlog receives this object as its context.
 */
#include "engine/filters/FilterLog.h"

#include <cstdarg>
#include <cstring>

TFilterLogContext::TFilterLogContext(const char* name) {
    // Zeroing leaves every other AVClass field, such as option tables, empty.
    std::memset(&ownClass_, 0, sizeof(ownClass_));
    ownClass_.class_name = name;
    ownClass_.item_name = av_default_item_name;
    ownClass_.version = LIBAVUTIL_VERSION_INT;
    ownClass_.category = AV_CLASS_CATEGORY_FILTER;
    class_ = &ownClass_;
}

void TFilterLogContext::Log(int level, const char* format, ...) const {
    va_list args;
    va_start(args, format);
    // &class_ is the object's first member, which is the AVClass** that av_vlog expects.
    av_vlog(const_cast<const AVClass**>(&class_), level, format, args);
    va_end(args);
}
