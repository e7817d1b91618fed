// What every command that opens one PDF file shares: reading FILE,
// `--password PW` and the command's own flags from its arguments, opening
// the file with the password (the security handler tries it as the owner's
// and as the user's), and the words for what went wrong ("folivo: FILE:
// what went wrong" on stderr, with the exit code that goes with it).
#pragma once

#include <initializer_list>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/base/engine_pointers.h"
#include "engine/store/store.h"

namespace folivo::cli {

using Arguments = std::span<const std::string>;
using StorePointer = mvk::engine_unique_ptr<morvane::pdf::store::Store>;

struct FileArguments {
  std::string file;
  std::optional<std::string> password;  // absent: none given
  std::vector<std::string> operands;    // the arguments after FILE that are no option
  std::set<std::string, std::less<>> flags;

  bool Has(std::string_view flag) const { return flags.count(flag) != 0; }
};

// Reads a command's arguments: the first argument that is no option is
// FILE, later ones are operands (at most max_operands), "--password PW"
// gives the password (PW taken as it stands, even when it starts with
// "--"), and each of flags may be given. Empty for anything else, or
// without FILE.
std::optional<FileArguments> ParseFileArguments(Arguments args,
                                                std::initializer_list<std::string_view> flags,
                                                std::size_t max_operands = 0);

// Opens the file and installs its security handler for the password (none:
// the empty password). Answers kExitOk with store set; otherwise writes the
// one line of what went wrong and answers the exit code: kExitPassword
// when a password is missing or wrong, kExitFailure for the rest.
int OpenFile(const FileArguments& arguments, StorePointer& store, std::ostream& err);

// What went wrong, in words, for the exception in flight. opening tells a
// failure to open the file from one met reading an object.
std::string DescribeFailure(bool opening);

// Writes "folivo: FILE: what" and answers kExitFailure.
int Fail(std::ostream& err, const std::string& file, const std::string& what);

// Writes the usage line and answers kExitUsage.
int Usage(std::ostream& err, const char* usage);

}  // namespace folivo::cli
