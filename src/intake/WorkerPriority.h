#pragma once

// Makes the calling thread a little nicer than the process, so the window thread gets the
// processor first when it wakes while background work runs (Linux gives each thread its own
// nice value).
void YieldToWindowThread();
