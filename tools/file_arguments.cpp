/*
 * Turns one command's FILE, password, page and operator budget options into a parsed argument set
 * and an opened store, and turns whatever fails on the way into one worded line plus an exit code.
 * The option helpers run before parsing and only bind callbacks and variables. OpenFile then runs
 * in the command itself, going from path check to store to password. Its catch blocks hand the
 * exception in flight to DescribeFailure and print the result through Fail.
 */
#include "tools/file_arguments.h"

#include <CLI/CLI.hpp>
#include <boost/filesystem/exception.hpp>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <ios>
#include <new>
#include <stdexcept>
#include <system_error>

#include "docapi/empdf/password_bytes.h"
#include "engine/content/content_nesting.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "tools/cli.h"

namespace folivo::cli {

// The error_code overload keeps status from throwing on file system errors, so the system's own
// message can go into the returned words.
std::string PathProblem(const std::string& file) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (error) return "cannot open the file (" + error.message() + ")";
  if (std::filesystem::is_directory(status)) return "is a directory, not a file";
  return "";
}

void AddFileArguments(CLI::App& command, FileArguments& arguments) {
  command.add_option("FILE", arguments.file, "the PDF file")->required()->type_name("");
  // A callback fills the optional, so a password that was not given stays distinct from one that
  // was; OpenFile picks its last message by that. A second --password is a parse error rather than
  // a silent override.
  command
      .add_option_function<std::string>(
          "--password", [&arguments](const std::string& value) { arguments.password = value; },
          "the owner's or the user's password of an encrypted file")
      ->type_name("PW")
      ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  command.add_flag("--verbose", arguments.verbose,
                   "also print the engine's own coded texts for what went wrong");
}

CLI::Option* AddPageOption(CLI::App& command, std::function<void(std::int32_t)> set,
                           const std::string& description) {
  // The callback runs during parsing, after this function has returned, so it owns set by move.
  // For --page 0 it throws before set is called, leaving the caller's value untouched.
  return command
      .add_option_function<std::int32_t>(
          "--page",
          [set = std::move(set)](std::int32_t page) {
            if (page < 1) throw CLI::ValidationError("--page must be 1 or more");
            set(page);
          },
          description)
      ->type_name("N");
}

CLI::Option* AddOperatorBudgetOption(CLI::App& command, std::int64_t& operators) {
  // Overwrites whatever the caller had stored, so the variable holds a usable budget even when the
  // option is absent.
  operators = morvane::pdf::content::kDefaultContentOperatorBudget;
  return command
      .add_option("--max-operators", operators,
                  "at most N content operators a page, a form's counted each time it plays "
                  "and each play 2,000 more; past them the page ends as damaged or too "
                  "complex (default 50,000,000)")
      ->type_name("N")
      ->check(CLI::PositiveNumber);
}

OperatorBudgetScope::OperatorBudgetScope(std::int64_t operators) {
  morvane::pdf::content::SetContentOperatorBudget(operators);
}

// Puts back the default, not the value found on entry: an inner scope that ends would also end the
// budget of one around it.
OperatorBudgetScope::~OperatorBudgetScope() {
  morvane::pdf::content::SetContentOperatorBudget(
      morvane::pdf::content::kDefaultContentOperatorBudget);
}

int OpenFile(const FileArguments& arguments, StorePointer& store, std::ostream& err) {
  if (const std::string problem = PathProblem(arguments.file); !problem.empty())
    return Fail(err, arguments.file, problem);
  try {
    // The store is assigned before the password is checked, so it can be set even when the answer
    // is not kExitOk. Callers must go by the code.
    store = mvk::make_engine_unique<morvane::pdf::store::Store>(
        mvk::make_shared_file_data_store(arguments.file.c_str()));
  } catch (...) {
    return Fail(err, arguments.file, DescribeFailure(true));
  }
  try {
    // The password as the document API gives it to the security handler.
    const empdf::PasswordCheck check =
        empdf::authenticatePassword(*store, arguments.password.value_or(""));
    if (check == empdf::PasswordCheck::kIllegalCharacter) {
      err << "folivo: " << arguments.file << ": illegal character in password\n";
      return kExitPassword;
    }
    // Past this point the password was refused. Without a chosen security handler that is a plain
    // failure, not kExitPassword, since asking again would not help.
    if (check == empdf::PasswordCheck::kAccepted) return kExitOk;
    // An Encrypt dictionary of another family, or a crypt method this
    // system does not know: no password would help.
    if (!store->security_handler_chosen())
      return Fail(err, arguments.file, "the file is encrypted in a way folivo does not support");
  } catch (...) {
    // The file opened; its Encrypt dictionary is what failed.
    return Fail(err, arguments.file, DescribeFailure(false));
  }
  err << "folivo: " << arguments.file << ": "
      << (arguments.password ? "the password is wrong" : "a password is required") << "\n";
  return kExitPassword;
}

// Rethrows the current exception to sort it by type, so it may only be called from inside a catch
// block; with none in flight, throw ends the program. Handlers are tried from the top, so a
// derived class must stay above its base.
std::string DescribeFailure(bool opening) {
  try {
    throw;
  } catch (const boost::filesystem::filesystem_error& e) {
    return "cannot open the file (" + e.code().message() + ")";
  } catch (const std::ios_base::failure&) {
    return "cannot read the file";
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const mvk::stack_too_deep_exception&) {
    return "the file is damaged (objects nest too deeply)";
  } catch (const mvk::corrupt_data&) {
    return opening ? "not a PDF file, or damaged beyond repair" : "the file is damaged";
  } catch (const std::overflow_error&) {
    // The same overflow reads differently by stage: while opening it means the file makes no sense
    // as a PDF, later only that one number is bad.
    return opening ? "not a PDF file, or damaged beyond repair"
                   : "the file is damaged (a number out of range)";
  } catch (const mvk::unimplemented&) {
    return "the file uses a feature folivo does not support";
  } catch (...) {
    // The exception's own text is dropped here, as the worded line must carry no engine codes.
    return "unexpected failure";
  }
}

// Like DescribeFailure, needs an exception in flight and depends on handler order. It tells more
// kinds apart, such as syntax, decryption and permission.
std::string DescribeProblem() {
  try {
    throw;
  } catch (const morvane::pdf::store::invalid_token&) {
    return "syntax error";
  } catch (const mvk::stack_too_deep_exception&) {
    return "nested too deeply";
  } catch (const mvk::content_nested_too_deeply&) {
    return "nested too deeply";
  } catch (const mvk::content_too_complex&) {
    return "damaged or too complex";
  } catch (const mvk::corrupt_data&) {
    return "damaged";
  } catch (const mvk::unimplemented&) {
    return "unsupported by folivo";
  } catch (const mvk::pdf::decryption_failed&) {
    return "cannot be decrypted";
  } catch (const mvk::pdf::permission_denied&) {
    return "not permitted by the file's security";
  } catch (const std::overflow_error&) {
    return "a number out of range";
  } catch (const std::bad_alloc&) {
    return "too large for memory";
  } catch (const boost::filesystem::filesystem_error&) {
    return "cannot read the file";
  } catch (const std::ios_base::failure&) {
    return "cannot read the file";
  } catch (...) {
    return "unexpected failure";
  }
}

// The text in what must hold no line break, as each failure is expected to be exactly one line.
int Fail(std::ostream& err, const std::string& file, const std::string& what) {
  err << "folivo: " << file << ": " << what << "\n";
  return kExitFailure;
}

// With command "find" the hint ends in 'folivo help find'; with an empty command the space is left
// out too, giving 'folivo help'.
int UsageError(std::ostream& err, const std::string& command, const std::string& what) {
  err << "folivo: " << what << " (try 'folivo help" << (command.empty() ? "" : " ") << command
      << "')\n";
  return kExitUsage;
}

}  // namespace folivo::cli
