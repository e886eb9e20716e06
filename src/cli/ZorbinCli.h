#pragma once

// The command-line converter "zorbin-cli": lists the catalogue ("formats"), describes media files
// ("info") and converts files ("convert") with the same catalogue, list model, parameter builder,
// run logic and engine as the desktop program. Returns the process exit code: 0 when everything
// asked for was done, 1 when something failed, 2 for a wrong command line, 130 when stopped.
int RunZorbinCli(int argc, char** argv);

inline constexpr int kCliOk = 0;
inline constexpr int kCliFailed = 1;
inline constexpr int kCliUsage = 2;
inline constexpr int kCliStopped = 130;
