// The exit codes of the command line, shared by the entry and every sub-command.
#pragma once

namespace cli {

enum ExitCode : int {
    kDone = 0,       // done
    kRefused = 1,    // something was refused, or nothing matched
    kUnreadable = 2, // an input or the accounts file could not be read (or the usage was wrong)
};

} // namespace cli
