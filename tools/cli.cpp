#include "tools/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "docapi/empdf/pdf_renderer.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "tools/command.h"
#include "tools/file_arguments.h"

namespace folivo::cli {

#define FOLIVO_COMMAND(name, set_up, summary) CommandRun set_up(CLI::App& command);
#include "tools/command_table.h"
#undef FOLIVO_COMMAND

namespace {

// A short option given as "-o=VALUE" (before "--"): CLI11 would take
// "=VALUE" as its value. Empty when there is none; otherwise the usage error.
std::string ShortOptionWithEquals(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg.size() >= 3 && arg[0] == '-' && arg[1] != '-' && arg[2] == '=')
      return arg.substr(0, 2) + " takes its value as '" + arg.substr(0, 2) + " VALUE' or '" +
             arg.substr(0, 2) + "VALUE', not '" + arg + "'";
  }
  return "";
}

// The first of the arguments left over (CLI11's, last first) that reads as
// an option; empty when none does.
std::string UnknownOption(const std::vector<std::string>& extras) {
  for (auto it = extras.rbegin(); it != extras.rend(); ++it)
    if (it->size() > 1 && (*it)[0] == '-') return *it;
  return "";
}

struct Command {
  const char* name;
  CommandSetUp set_up;
  const char* summary;
};

constexpr Command kCommands[] = {
#define FOLIVO_COMMAND(name, set_up, summary) {name, set_up, summary},
#include "tools/command_table.h"
#undef FOLIVO_COMMAND
};

// Limits for one command-line run: caches are purged past 256 MiB, and no
// hostile file can make the engine hold more than 4 GiB.
void SetCommandLineMemoryLimits() {
  mvk::set_memory_limits(256ull << 20, 32ull << 20, 4ull << 30, ~std::uint64_t{0});
}

// The command line's parser: every command a subcommand, with `help` and
// --version beside them.
class CommandLine {
 public:
  // Only the commands the arguments name get their options: no other can
  // be parsed or have its usage printed, and building every command's
  // option tables cost some 7 % of an empty page's run.
  explicit CommandLine(const std::vector<std::string>& args)
      : app_("folivo: reads, inspects and checks PDF files", "folivo") {
    app_.set_version_flag("--version", "folivo " FOLIVO_VERSION, "print the version");
    app_.set_help_flag("-h,--help", "print this help, or a command's usage after the command");
    app_.require_subcommand(0, 1);
    app_.get_formatter()->label("REQUIRED", "");
    app_.get_formatter()->label("SUBCOMMAND", "COMMAND");
    app_.get_formatter()->column_width(30);
    help_ = app_.add_subcommand("help", "list the commands, or print one command's usage");
    help_->add_option("COMMAND", help_topic_, "the command")->type_name("");
    help_->group("Commands");
    for (const Command& command : kCommands) {
      CLI::App* sub = app_.add_subcommand(command.name, command.summary);
      sub->group("Commands");
      const bool named = std::find(args.begin(), args.end(), command.name) != args.end();
      runs_.emplace_back(sub, named ? command.set_up(*sub) : CommandRun());
    }
    // Set after the commands are added, which would inherit it.
    app_.footer(
        "Commands that open a FILE take --password PW for encrypted files. 'folivo help "
        "COMMAND' prints a command's usage.\nExit codes: 0 success, 1 usage error, 2 the file "
        "cannot be opened or has problems, 3 a password is missing or wrong, 5 the document's "
        "rights, a read-only field or a refusal stop a change.\n");
  }

  int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
      err << TopHelp();
      return kExitUsage;
    }
    if (!args[0].starts_with("-") && args[0] != help_->get_name() && !FindCommand(args[0]))
      return UsageError(err, "", "unknown command '" + args[0] + "'");
    const std::string named = FindCommand(args[0]) ? args[0] : "";
    if (const std::string problem = ShortOptionWithEquals(args); !problem.empty())
      return UsageError(err, named, problem);
    // CLI11 takes the arguments last first. "--option=" (before "--") is
    // the option with an empty value: CLI11 alone would take the next
    // argument as its value.
    std::vector<std::string> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& arg = args[i];
      if (arg == "--") {
        given.insert(given.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
        break;
      }
      if (arg.size() > 3 && arg.starts_with("--") && arg.back() == '=' &&
          arg.find('=') == arg.size() - 1) {
        given.push_back(arg.substr(0, arg.size() - 1));
        given.emplace_back();
      } else {
        given.push_back(arg);
      }
    }
    std::vector<std::string> reversed(given.rbegin(), given.rend());
    try {
      app_.parse(reversed);
    } catch (const CLI::CallForHelp&) {
      out << Help(ParsedCommand());
      return kExitOk;
    } catch (const CLI::CallForVersion& version) {
      out << version.what() << "\n";
      return kExitOk;
    } catch (const CLI::ExtrasError& e) {
      // CLI11 lists the extra arguments last first: list them as given.
      const CLI::App* command = ParsedCommand();
      const std::vector<std::string> extras = (command ? *command : app_).remaining();
      // An option the command does not know is named as such, whatever
      // else the command was given ("--bogus FILE" as "--bogus" alone).
      if (const std::string unknown = UnknownOption(extras); !unknown.empty())
        return UsageError(err, command ? command->get_name() : "", "unknown option " + unknown);
      std::string what = extras.size() > 1 ? "The following arguments were not expected:"
                                           : "The following argument was not expected:";
      for (const std::string& extra : extras) what += " " + extra;
      return UsageError(err, command ? command->get_name() : "", extras.empty() ? e.what() : what);
    } catch (const CLI::ParseError& e) {
      const CLI::App* command = ParsedCommand();
      // An option the command does not know says so, before what the
      // command missed ("FILE is required" after "--bogus").
      const std::vector<std::string> extras = (command ? *command : app_).remaining();
      if (const std::string unknown = UnknownOption(extras); !unknown.empty())
        return UsageError(err, command ? command->get_name() : "", "unknown option " + unknown);
      return UsageError(err, command ? command->get_name() : "", e.what());
    }
    if (help_->parsed()) {
      if (help_topic_.empty()) {
        out << TopHelp();
        return kExitOk;
      }
      const CLI::App* topic = FindCommand(help_topic_);
      if (!topic) return UsageError(err, "", "unknown command '" + help_topic_ + "'");
      out << Help(topic);
      return kExitOk;
    }
    for (auto& [command, run] : runs_) {
      if (!command->parsed() || !run) continue;
      mvk::library_scope library;
      SetCommandLineMemoryLimits();
      // The thread's transient heap for the whole run, as the context lock
      // gives engine work in the app: without it every object load made and
      // destroyed a heap of its own, a 16 KiB block each time.
      mvk::transient_heap_scope heap;
      empdf::installRenderingServices();
      // A command reports its own failures; one that escapes it still ends
      // in a line and an exit code, never in an abort.
      try {
        return run(out, err);
      } catch (...) {
        // In words; the exception's own name only when asked for.
        err << "folivo: " << DescribeFailure(false);
        if (std::find(args.begin(), args.end(), "--verbose") != args.end()) {
          try {
            throw;
          } catch (const std::exception& e) {
            err << " (" << e.what() << ")";
          } catch (...) {
          }
        }
        err << "\n";
      }
      return kExitFailure;
    }
    err << TopHelp();
    return kExitUsage;
  }

 private:
  const CLI::App* FindCommand(const std::string& name) const {
    for (const auto& [command, run] : runs_)
      if (command->get_name() == name) return command;
    return nullptr;
  }

  // The command the arguments named, if any (help included).
  const CLI::App* ParsedCommand() const {
    const std::vector<const CLI::App*> parsed = app_.get_subcommands({});
    for (const CLI::App* command : parsed)
      if (command->parsed()) return command;
    return nullptr;
  }

  std::string TopHelp() const {
    return app_.get_formatter()->make_help(&app_, "folivo", CLI::AppFormatMode::Normal);
  }


  std::string Help(const CLI::App* command) const {
    if (!command || command == help_) return TopHelp();
    return command->get_formatter()->make_help(command, "folivo " + command->get_name(),
                                               CLI::AppFormatMode::Normal);
  }

  CLI::App app_;
  CLI::App* help_ = nullptr;
  std::string help_topic_;
  std::vector<std::pair<CLI::App*, CommandRun>> runs_;
};

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CommandLine command_line(args);
  return command_line.Run(args, out, err);
}

}  // namespace folivo::cli
