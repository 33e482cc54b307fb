// The process start: logging, probes, signals, then the application's build / start / main loop.
#pragma once

class QGuiApplication;

namespace process_start {
// Handler for SIGINT that does nothing: Ctrl-C does not end the program.
void ignore_sigint(int signum);
// Runs the whole program; returns the exit code of the main loop.
int run(int argc, char** argv);
} // namespace process_start
