#include "engine/core/NativeFilterRegistry.h"
#include "engine/filters/NativeRotate.h"

// The filters registered by the loader's post-load step of the filter library.
const std::vector<TBuiltInNativeFilter>& LoaderNativeFilters() {
    static const std::vector<TBuiltInNativeFilter> filters = {{"rotate", &CreateNativeRotate}};
    return filters;
}
