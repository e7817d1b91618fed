/*
 * Sets up the view command and carries it out. Parsing fills one shared ViewArguments, which then
 * goes to the runner given through SetViewRunner or, with none set, to the folivo-view program
 * beside this one. RunViewProgram turns the arguments back into a command line, waits for the
 * viewer to end and passes its exit code on. CheckPageInFile stands apart from that path and needs
 * only parsed arguments.
 */
#include "tools/view_command.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "engine/document/document.h"
#include "tools/cli.h"
#include "tools/command.h"

// POSIX leaves declaring this to the program; the viewer is started with it and so gets the same
// environment.
extern char** environ;

namespace folivo::cli {
namespace {

// Made on first use, so it can be set however early the caller runs. It tests false until
// SetViewRunner fills it.
ViewRunner& Runner() {
  static ViewRunner runner;
  return runner;
}

// folivo-view beside the running folivo.
int RunViewerBeside(const ViewArguments& arguments, std::ostream& err) {
  std::error_code error;
  // The kernel's link to the running program, so the viewer is found whatever the current
  // directory or PATH is. With the error code a failure is reported below instead of thrown.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path viewer = self.parent_path() / "folivo-view";
  // The error is tested first: after a failed read self is empty, and viewer would be a bare
  // folivo-view in the current directory.
  if (error || access(viewer.c_str(), X_OK) != 0) {
    err << "folivo: cannot open a window: "
        << (error ? "folivo's own path is unknown" : viewer.string() + " is missing") << "\n";
    return kExitFailure;
  }
  return RunViewProgram(viewer, arguments, err);
}

}  // namespace

void SetViewRunner(ViewRunner runner) { Runner() = std::move(runner); }

int PagePastTheEnd(std::int32_t page, std::int32_t count, std::ostream& err) {
  return UsageError(err, "view",
                    "--page " + std::to_string(page) + " is past the last page (" + std::to_string(count) + ")");
}

// Refuses only a page known to be past the end. kExitOk does not mean that the file opens: one
// that cannot be read or counted passes too, and its trouble is left for whoever opens it next.
int CheckPageInFile(const ViewArguments& arguments, std::ostream& err) {
  if (!arguments.page_given) return kExitOk;
  StorePointer store;
  // Takes OpenFile's messages and is dropped, so this check prints nothing about a file it cannot
  // open.
  std::ostringstream unsaid;
  if (OpenFile(arguments.file, store, unsaid) != kExitOk) return kExitOk;
  std::int32_t count = 0;
  try {
    // The document takes the store over, so from here it is reached through document.store().
    mvk::pdf::document document(std::move(store));
    document.store().Open();
    count = document.page_count();
  } catch (...) {
    return kExitOk;
  }
  // Pages count from 1, so page 10 of 10 passes and page 11 is refused.
  return arguments.page > count ? PagePastTheEnd(arguments.page, count, err) : kExitOk;
}

// Blocks until the viewer ends. Options that were not given are left out, so the viewer's own
// defaults hold for them.
int RunViewProgram(const std::string& path, const ViewArguments& arguments, std::ostream& err) {
  std::vector<std::string> args = {path, arguments.file.file};
  if (arguments.page_given) args.insert(args.end(), {"--page", std::to_string(arguments.page)});
  if (arguments.file.password) {
    args.emplace_back("--password");
    args.push_back(*arguments.file.password);
  }
  if (arguments.zoom) {
    char zoom[64];
    // Seventeen significant digits bring back the very same double when read: 1.1 goes out as
    // 1.1000000000000001.
    std::snprintf(zoom, sizeof zoom, "%.17g", *arguments.zoom);
    args.insert(args.end(), {"--zoom", zoom});
  } else if (arguments.zoom_given) {
    // Asked for: the one-document window, which the app is not.
    args.insert(args.end(), {"--zoom", "fit"});
  }
  if (!arguments.mode.empty()) args.insert(args.end(), {"--mode", arguments.mode});
  if (arguments.night) args.emplace_back("--night");
  if (arguments.cpu) args.emplace_back("--cpu");
  if (arguments.page_view) args.emplace_back("--page-view");
  if (arguments.read_only) args.emplace_back("--read-only");
  if (!arguments.tool.empty()) args.insert(args.end(), {"--tool", arguments.tool});
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not grow or change from here until the
  // viewer is started.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The viewer writes to the same output and error streams; flushing first keeps what was said
  // before ahead of its words.
  std::cout.flush();
  err.flush();
  pid_t child = 0;
  // posix_spawn returns the error number itself, so errno is not consulted. It takes path as it
  // is, without a search through PATH.
  if (const int e = posix_spawn(&child, path.c_str(), nullptr, nullptr, argv.data(), environ);
      e != 0) {
    err << "folivo: cannot run " << path << ": " << std::strerror(e) << "\n";
    return kExitFailure;
  }
  int status = 0;
  // A signal caught while waiting ends waitpid early with EINTR; the loop then waits again, so the
  // viewer is not left behind unreaped.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return kExitFailure;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  err << "folivo: " << path << " ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
      << "\n";
  return kExitFailure;
}

CommandRun SetUpViewCommand(CLI::App& command) {
  // Parsing and running happen after this function has returned. The callbacks and the returned
  // function each hold a share, which keeps alive the fields that the options write into.
  auto arguments = std::make_shared<ViewArguments>();
  AddFileArguments(command, arguments->file);
  AddPageOption(
      command,
      [arguments](std::int32_t page) {
        arguments->page = page;
        arguments->page_given = true;
      },
      "the page shown at the top first (default: where the file was last read, else 1)");
  command
      .add_option_function<std::string>(
          "--zoom",
          [arguments](const std::string& value) {
            // Set for fit too: zoom_given with an empty zoom is how RunViewProgram knows to pass
            // "--zoom fit" rather than nothing.
            arguments->zoom_given = true;
            if (value == "fit") {
              arguments->zoom.reset();
              return;
            }
            std::size_t used = 0;
            double zoom = 0;
            try {
              // stod stops quietly at the first character it cannot use, so used shows whether the
              // whole text was a number: "1.5x" gives 3 of 4.
              zoom = std::stod(value, &used);
            } catch (const std::exception&) {
              used = 0;
            }
            // Written as !(zoom > 0) so that "nan", which stod reads, is refused as well. Empty
            // text has a matching length of 0 but fails here because zoom is still 0. Exactly 64
            // passes.
            if (used != value.size() || !(zoom > 0) || zoom > 64)
              throw CLI::ValidationError("--zoom", "Z must be a number above 0 and at most 64, or fit");
            arguments->zoom = zoom;
          },
          "the zoom shown first: 1 is the screen's own resolution (default fit)")
      ->type_name("Z|fit");
  command.add_option("--mode", arguments->mode,
                     "continuous, single or reflow (default: the preference pdfViewMode; reflow opens the page's "
                     "text reflowed over it)")
      ->check(CLI::IsMember({"continuous", "single", "reflow"}));
  command.add_flag("--night", arguments->night, "night mode");
  command.add_flag("--cpu", arguments->cpu, "paint the tiles on the CPU even when the GPU could");
  command.add_flag("--page-view", arguments->page_view, "the standalone page view instead");
  command.add_flag("--read-only", arguments->read_only, "never save page edits into the file");
  command.add_option("--tool", arguments->tool, "organise: open in the page grid (also Ctrl+Shift+O)")
      ->check(CLI::IsMember({"organise"}));
  command.footer(
      "FILE opens in the app (the one already running takes it over, with the options; a file that is not "
      "there or cannot be read is refused with exit 2 whether or not one runs): the document screen, whose keys "
      "docs/commands.md lists "
      "(+ and - zoom, 0 fits, the arrows and page keys scroll or turn pages, Ctrl+F finds, Ctrl+L goes to a "
      "page, Delete and R delete and turn the current page, Ctrl+O opens a file, Ctrl+P prints, Ctrl+S saves a "
      "copy, Escape closes what is open); Back leads to the home tool and Ctrl+W closes the window, saving page "
      "edits into the file unless --read-only (edits that cannot be saved keep the window open and say why). A "
      "file that cannot be opened, or whose password is cancelled, gets an alert and then the home tool. "
      "--page-view shows the page view instead; folivo-view --document FILE shows the file in a window of its "
      "own, which Escape also closes. Exit codes: 0 the window was closed, 1 usage (N past the last page, refused "
      "before any window), 2 the file cannot be handed over or opened, no window, or closed without saving edits "
      "that could not be saved.");
  // The runner is looked up when the command runs, so SetViewRunner may be called after this
  // setup.
  return [arguments](std::ostream&, std::ostream& err) {
    return Runner() ? Runner()(*arguments, err) : RunViewerBeside(*arguments, err);
  };
}

}  // namespace folivo::cli
