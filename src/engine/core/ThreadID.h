#pragma once

#include <cstdint>

// The id the engine reports for a thread (log lines, interrupt registrations): the kernel's
// thread id, unique among the live threads of the process.
using TThreadID = uint32_t;

TThreadID CurrentThreadID();
