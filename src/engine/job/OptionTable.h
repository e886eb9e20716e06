#pragma once

// The job's option vocabulary as one table of {name, scope, kind, handler}: SetOption looks the
// name up here and hands the value to the entry's handler; names not in it are generic library
// options.

#include <span>
#include <string>
#include <string_view>

class TCustomFFmpeg;

// Where an option acts.
enum class TOptionScope {
    Ignored,  // accepted, logged as doing nothing
    Job,      // a job-wide setting that persists across files
    File,     // describes the next input or output only
    Output,   // adds to the output set up last
    Removed,  // fails, naming the filter that replaced it
};

// The form of value an option takes; all but Custom are stored by a generic handler.
enum class TOptionKind { None, Flag, Int, Count, Float, Text, Duration, Date, Custom };

using TOptionHandler = void (*)(TCustomFFmpeg& job, const std::string& name, const std::string& value);

struct TOptionDef {
    const char* Name;
    TOptionScope Scope;
    TOptionKind Kind;
    TOptionHandler Handler;
};

// Every option of the job, each name once.
std::span<const TOptionDef> JobOptionTable();

// The entry of an exactly matching name, or nullptr.
const TOptionDef* FindJobOption(std::string_view name);
