#pragma once

#include <functional>

// Engine events reach the window thread only through these helpers.

// True on the thread that runs the application's event loop (or when there is no application
// object at all, so that command-line use behaves like one thread).
bool IsMainThread();

// Runs proc in the main thread and waits until it has run (blocking queued call); on the main
// thread it is called directly. An exception thrown by proc is rethrown in the calling thread.
// proc must not wait for the calling thread, or both wait forever.
void CallInMainThread(const std::function<void()>& proc);

// Dispatches every pending event of the main thread; used by waits on the main thread so that
// blocking calls from worker threads can complete meanwhile.
void ProcessMessages();
