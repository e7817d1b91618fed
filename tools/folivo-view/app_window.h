// The app in a window: folivo-view [FILE] runs the whole app (the
// frame with its tool switcher, the home tool, the document viewer), one
// instance per session bus ("org.folivo.View"). The first run launches
// and restores the document open at the end of the last one, or opens the
// file given (at --page N, with --password PW tried first, and the view
// options of the one-document window: --zoom, --mode, --night,
// --read-only, --tool); a file given to a later `folivo-view FILE` (or
// through `gio open` once the desktop entry is the PDF handler) is handed
// to the running app, options and all, and that run exits 0 once the app
// has taken it. Closing the window saves the open document's edits first;
// when that fails the window stays behind an alert that says why, whose
// "Close Without Saving" ends the run with 2 (or, when a file was handed
// over meanwhile, drops the edits and opens it). A link of the app's own schemes
// (the desktop entry's x-scheme-handler types) is routed by the app, never
// opened as a file.
// With FOLIVO_VIEW_REPORTS set (the tests' hook) a reader
// screen the app shows prints the document window's "shown page" lines.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "tools/view_command.h"

namespace folivo::view {

// The environment variable naming the application that hands a link over
// (the tests' hook): the desktop vouches for no sender, so without it the
// app's links come from nobody and the scan app's requests are not taken.
inline constexpr char kSourceAppVariable[] = "FOLIVO_VIEW_TEST_SOURCE_APP";

// What a command-line argument is: a file (a path, or a "file" URI), a
// link of the app's own schemes, or a URI of another scheme.
enum class ArgumentKind { kFile, kAppLink, kOtherURI };
ArgumentKind KindOfArgument(const std::string& argument);

// What the command line asks of the file it names.
struct FileOptions {
  // The page shown first, from 1; 0: where the file was last read.
  std::int32_t page = 0;
  // Tried before the user is asked for one.
  std::optional<std::string> password = std::nullopt;
  // The zoom shown first; 0: the fit.
  double zoom = 0;
  // "continuous", "single" or "reflow"; empty: the mode the file was read in.
  std::string mode = {};
  // Night mode for the rest of the run.
  bool night = false;
  // The file takes no changes for the rest of the run.
  bool read_only = false;
  // "organise": the document opens in the page grid; empty: the pages.
  std::string tool = {};
  bool empty() const {
    return page == 0 && !password && zoom == 0 && mode.empty() && !night && !read_only && tool.empty();
  }
};

// The options the command line gives for its file.
FileOptions FileOptionsOf(const cli::ViewArguments& arguments);

// Whether the app opens the file (every option but --page-view, whose page
// view is a window of its own).
bool AppTakes(const cli::ViewArguments& arguments);

// What became of a file handed to the running app.
enum class HandOver {
  // No app runs, or there is no session bus (nothing is started, not even
  // a bus).
  kNoAppRuns,
  // The running app has taken it.
  kHanded,
  // A file that is not there or cannot be read: refused here, its name and
  // the system's reason on err, and neither handed over nor opened by a
  // new app. Also a file the running app would not take while it lasted.
  kRefused,
};
// Hands the file (a path or URI) or the app's link to the app running on
// the session bus, with the sender when one is named, and waits for the
// app's answer that it has taken it. A file is checked first, whether or
// not an app runs (it exists and can be read); what the app finds later
// its alert says. An app whose window is going takes nothing: once it has
// ended, kNoAppRuns; when it has not after half a minute, kRefused, the
// reason on err.
HandOver HandToRunningApp(const std::string& file, std::ostream& err,
                          const std::optional<std::string>& source = std::nullopt, const FileOptions& options = {});

// Brings the running app's window forward; false when none runs.
bool ActivateRunningApp();

// Runs the app until its window closes; the exit code (0 once closed, 2
// with no display, or once closed without saving edits that could not be
// saved). file: a file or the app's link, opened once the
// launch is over, handed over by source when one is named. A file that
// cannot be opened, or whose password is cancelled, gets the viewer's
// alert and then the home tool; the run goes on.
int RunApp(const std::optional<std::string>& file, bool cpu, std::ostream& err,
           const std::optional<std::string>& source = std::nullopt, const FileOptions& options = {});

}  // namespace folivo::view
