#include "engine/core/NativeFilterRegistry.h"
#include "engine/filters/NativeRotate.h"

// The filters registered by the loader's post-load step of the filter library. They live with
// the filters so the core never includes them; the loader reaches them through this one function.
const std::vector<TBuiltInNativeFilter>& LoaderNativeFilters() {
    static const std::vector<TBuiltInNativeFilter> filters = {{"rotate", &CreateNativeRotate}};
    return filters;
}
