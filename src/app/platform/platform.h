// The running platform's name as the build target gives it ("linux", "win", "macosx", "android").
#pragma once

#include <QString>
#include <thread>

namespace platform {
QString name();
// Reads the system's font configuration on a thread of its own where the toolkit takes its fonts
// from it (its files and caches take about 10 ms to read), so that it is ready when the first font
// is registered. Join the thread before that; elsewhere it does nothing.
std::thread readFontConfigurationAhead();
// Returns the heap's free memory to the system where the C library keeps it otherwise.
void releaseFreedMemory();
} // namespace platform
