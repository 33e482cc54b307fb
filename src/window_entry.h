// The window's entry: the vorlix executable opens the window library beside it only when the
// window is wanted, so that the command line never loads the GUI libraries.
#pragma once

// The window library's file name, beside the executable's real path.
inline constexpr char kWindowLibrary[] = "libvorlix-window.so";
// The name under which the library exports its entry.
inline constexpr char kWindowEntry[] = "vorlix_window_main";

// Runs the whole window process on the process's own argc and argv (it wipes the links in them);
// returns the exit code.
extern "C" int vorlix_window_main(int argc, char** argv);
