#include "tools/file_arguments.h"

#include <boost/filesystem/exception.hpp>
#include <exception>
#include <ios>
#include <new>
#include <stdexcept>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "tools/cli.h"

namespace folivo::cli {

std::optional<FileArguments> ParseFileArguments(Arguments args,
                                                std::initializer_list<std::string_view> flags,
                                                std::size_t max_operands) {
  FileArguments parsed;
  bool have_file = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--password") {
      if (parsed.password || i + 1 == args.size()) return std::nullopt;
      parsed.password = args[++i];
    } else if (arg.starts_with("--")) {
      bool known = false;
      for (std::string_view flag : flags) known = known || arg == flag;
      if (!known) return std::nullopt;
      parsed.flags.insert(arg);
    } else if (!have_file) {
      parsed.file = arg;
      have_file = true;
    } else if (parsed.operands.size() < max_operands) {
      parsed.operands.push_back(arg);
    } else {
      return std::nullopt;
    }
  }
  if (!have_file) return std::nullopt;
  return parsed;
}

int OpenFile(const FileArguments& arguments, StorePointer& store, std::ostream& err) {
  try {
    store = mvk::make_engine_unique<morvane::pdf::store::Store>(
        mvk::make_shared_file_data_store(arguments.file.c_str()));
  } catch (...) {
    return Fail(err, arguments.file, DescribeFailure(true));
  }
  try {
    if (store->AuthenticateSecurityHandler("Standard", arguments.password.value_or("")))
      return kExitOk;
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
    return opening ? "not a PDF file, or damaged beyond repair"
                   : "the file is damaged (a number out of range)";
  } catch (const mvk::unimplemented&) {
    return "the file uses a feature folivo does not support";
  } catch (...) {
    return "unexpected failure";
  }
}

int Fail(std::ostream& err, const std::string& file, const std::string& what) {
  err << "folivo: " << file << ": " << what << "\n";
  return kExitFailure;
}

int Usage(std::ostream& err, const char* usage) {
  err << "folivo: usage: folivo " << usage << "\n";
  return kExitUsage;
}

}  // namespace folivo::cli
