// `folivo view FILE [--page N] [--zoom Z|fit] [--mode continuous|single|reflow]
// [--night] [--cpu] [--password PW] [--read-only] [--page-view]`: the
// document in a window.
// The window is a program of its own, folivo-view beside folivo, so that
// folivo links no GTK: the command runs it with the same arguments (no
// shell between) and answers its exit code. folivo-view parses its
// arguments through this same command, with a runner that shows the window.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "tools/file_arguments.h"

namespace folivo::cli {

struct ViewArguments {
  FileArguments file;
  std::int32_t page = 1;
  // --page was given; without it the document screen opens where the file
  // was last read.
  bool page_given = false;
  // None: the fit zoom.
  std::optional<double> zoom;
  // --zoom was given (fit included).
  bool zoom_given = false;
  // "continuous", "single" or "reflow"; empty: the preference's mode.
  std::string mode;
  bool night = false;
  // Tiles painted on the CPU even when the GPU could.
  bool cpu = false;
  // The standalone page view instead of the viewer's document screen.
  bool page_view = false;
  // The file counts as not writable: page edits are never saved into it.
  bool read_only = false;
  // "organise": the document opens in the page grid; empty: the pages.
  std::string tool;
};

using ViewRunner = std::function<int(const ViewArguments& arguments, std::ostream& err)>;
// Replaces what the parsed command runs (by default: folivo-view).
void SetViewRunner(ViewRunner runner);

// The usage error of a --page past the document's last page (count):
// "folivo: --page N is past the last page (COUNT)" with the usage hint, as
// every window of `folivo view` refuses it; answers kExitUsage.
int PagePastTheEnd(std::int32_t page, std::int32_t count, std::ostream& err);

// Before the app is asked to show the file: the usage error above when
// --page names a page past its last, else kExitOk. A file that cannot be
// opened here (its password not given, or no PDF) is left to the app,
// whose open says what it finds.
int CheckPageInFile(const ViewArguments& arguments, std::ostream& err);

// Runs the program at path with the arguments as folivo-view takes them;
// its exit code, or 2 with a message when it cannot run or did not exit.
int RunViewProgram(const std::string& path, const ViewArguments& arguments, std::ostream& err);

}  // namespace folivo::cli
