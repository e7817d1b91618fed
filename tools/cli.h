// The folivo command line: dispatch of subcommands, usage errors and the
// one place where engine exceptions become words for the user
// ("folivo: FILE: what went wrong").
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace folivo::cli {

// Exit codes of every subcommand.
enum ExitCode : int {
  kExitOk = 0,
  kExitUsage = 1,     // bad arguments
  kExitFailure = 2,   // the file cannot be opened, or has problems
  kExitPassword = 3,  // a password is missing or wrong
};

// Runs one command line (without the program name).
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace folivo::cli
