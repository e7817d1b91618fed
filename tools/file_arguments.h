// What every command that opens one PDF file shares: its FILE argument and
// `--password PW` declared on the command's subcommand, opening the file
// with the password (the security handler tries it as the owner's and as
// the user's), and the words for what went wrong ("folivo: FILE: what went
// wrong" on stderr, with the exit code that goes with it).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "engine/foundation/base/engine_pointers.h"
#include "engine/store/store.h"

namespace CLI {
class App;
class Option;
}

namespace folivo::cli {

using StorePointer = mvk::engine_unique_ptr<morvane::pdf::store::Store>;

struct FileArguments {
  std::string file;
  std::optional<std::string> password;  // absent: none given
  // The document's own coded texts beside the worded lines.
  bool verbose = false;
};

// Declares FILE (required), --password PW (at most once; PW taken as it
// stands, even when it starts with dashes) and --verbose on a command,
// bound to arguments, which must outlive the parse.
void AddFileArguments(CLI::App& command, FileArguments& arguments);

// Declares --page N on a command: N a whole number from 1 (anything less
// is the usage error "--page must be 1 or more"), handed to set.
CLI::Option* AddPageOption(CLI::App& command, std::function<void(std::int32_t)> set,
                           const std::string& description);

// Declares --max-operators N on a command that plays pages' content: the
// content operators one page may play, a form's counted each time it plays
// and each play as many more as the engine charges for it (N from 1;
// operators is set to the engine's default, which it keeps when the option
// is not given).
CLI::Option* AddOperatorBudgetOption(CLI::App& command, std::int64_t& operators);

// The engine's content budget for one command's run, the default again
// after it (the tests run many commands in one process).
class OperatorBudgetScope {
 public:
  explicit OperatorBudgetScope(std::int64_t operators);
  ~OperatorBudgetScope();
  OperatorBudgetScope(const OperatorBudgetScope&) = delete;
  OperatorBudgetScope& operator=(const OperatorBudgetScope&) = delete;
};

// Opens the file and installs its security handler for the password (none:
// the empty password). Answers kExitOk with store set; otherwise writes the
// one line of what went wrong and answers the exit code: kExitPassword
// when a password is missing or wrong, kExitFailure for the rest (a
// directory, a file that cannot be read, one that is no PDF).
int OpenFile(const FileArguments& arguments, StorePointer& store, std::ostream& err);

// Why a path cannot be opened as a file, in words; empty when it can be
// tried. The data store's own failure would say less (a directory opens,
// then fails on its first read).
std::string PathProblem(const std::string& file);

// What went wrong, in words, for the exception in flight. opening tells a
// failure to open the file from one met reading an object.
std::string DescribeFailure(bool opening);

// The failure in flight in a few words ("damaged", "syntax error", ...),
// as a problem line of `folivo check` gives it.
std::string DescribeProblem();

// Writes "folivo: FILE: what" and answers kExitFailure.
int Fail(std::ostream& err, const std::string& file, const std::string& what);

// Writes "folivo: what" and the command's usage hint; answers kExitUsage.
int UsageError(std::ostream& err, const std::string& command, const std::string& what);

}  // namespace folivo::cli
