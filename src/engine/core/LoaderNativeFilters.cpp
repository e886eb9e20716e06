#include "engine/core/NativeFilterRegistry.h"

// The filters registered by the loader's post-load step of the filter library. Each entry is a
// filter that exists in the engine; the native "rotate" filter is added here once written.
const std::vector<TBuiltInNativeFilter>& LoaderNativeFilters() {
    static const std::vector<TBuiltInNativeFilter> filters;
    return filters;
}
