// The folivo command line: its commands (tools/command_table.h) as CLI11
// subcommands, usage errors, help, and the engine's set-up for one run.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace folivo::cli {

// Exit codes of every command.
enum ExitCode : int {
  kExitOk = 0,
  kExitUsage = 1,     // bad arguments
  kExitFailure = 2,   // the file cannot be opened, or has problems
  kExitPassword = 3,  // a password is missing or wrong
  kExitRefused = 5,   // rights, a read-only field or a refusal stop a change
};

// Runs one command line (without the program name): `folivo COMMAND
// ARGS`, `folivo help [COMMAND]`, `folivo --help`, `folivo --version`.
// Options take their value as `--option value` or `--option=value`, `--`
// ends the options, and --help or -h anywhere prints the usage of the
// command it follows.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace folivo::cli
