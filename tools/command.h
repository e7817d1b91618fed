// How a folivo command plugs into the command line.
//
// A command is one source file, tools/<name>_command.cpp, that defines its
// set-up function
//
//   CommandRun SetUp<Name>Command(CLI::App& command);
//
// which declares the command's arguments and options on its CLI11
// subcommand, bound to variables the answered function holds, and answers
// the function that runs the command once the command line has been parsed
// into them. One line in tools/command_table.h registers it. Usage errors,
// --help and -h, `folivo help COMMAND` and the engine's set-up for a run
// are the command line's (tools/cli.cpp); a command only opens its file
// (tools/file_arguments.h) and reports.
#pragma once

#include <functional>
#include <ostream>

namespace CLI {
class App;
}

namespace folivo::cli {

// Runs a command whose arguments are parsed; answers its exit code.
using CommandRun = std::function<int(std::ostream& out, std::ostream& err)>;

// Declares a command's arguments on its subcommand; answers how to run it.
using CommandSetUp = CommandRun (*)(CLI::App& command);

}  // namespace folivo::cli
