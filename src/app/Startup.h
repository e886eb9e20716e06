#pragma once

#include <functional>

class TAboutfrm;
class TMainFrm;

// Runs the program: log and settings, the single-instance rule, the splash, the
// system-information block, the main window and its message loop. Returns the exit status.
// Command line: --close-after <ms> closes every window that long after the main window is
// created (unattended runs and tests).
// shown, when given, runs once the main window is on screen (measurements).
int RunZorbin(int& argc, char** argv, const std::function<void(TMainFrm&)>& shown = {});

// How long the about window stays up as the splash.
inline constexpr int SplashMilliseconds = 800;

// Shows the window on top with input disabled, paints it at once and keeps it up for ms
// milliseconds (the event loop runs meanwhile, so it stays painted).
void ShowSplash(TAboutfrm& splash, int ms);
