// A device library without avdevice_register_all, placed on a test's run path: the loader must
// open it there rather than the system's copy, and refuse it for the missing entry point.
#include <libavdevice/version.h>

unsigned avdevice_version(void) { return LIBAVDEVICE_VERSION_INT; }
