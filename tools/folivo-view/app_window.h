// The app in a window: folivo-view [FILE] runs the whole app (the
// frame with its tool switcher, the home tool, the document viewer), one
// instance per session bus ("org.folivo.View"). The first run launches
// and restores the document open at the end of the last one, or opens the
// file given (at --page N, with --password PW tried first); a file given
// to a later `folivo-view FILE` (or through `gio open` once the desktop
// entry is the PDF handler) is handed to the running app, and that run
// exits 0 at once. A link of the app's own schemes (the desktop entry's
// x-scheme-handler types) is routed by the app, never opened as a file.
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
  std::optional<std::string> password;
  bool empty() const { return page == 0 && !password; }
};

// Whether the app opens the file with these options (FILE, --page,
// --password, --cpu): the others are the one-document window's.
bool AppTakes(const cli::ViewArguments& arguments);

// Hands the file (a path or URI) or the app's link to the app running on
// the session bus, with the sender when one is named; false when none
// runs or there is no session bus (nothing is started, not even a bus).
bool HandToRunningApp(const std::string& file, const std::optional<std::string>& source = std::nullopt,
                      const FileOptions& options = {});

// Runs the app until its window closes; the exit code (0 once closed, 2
// with no display). file: a file or the app's link, opened once the
// launch is over, handed over by source when one is named. A file that
// cannot be opened, or whose password is cancelled, gets the viewer's
// alert and then the home tool; the run goes on.
int RunApp(const std::optional<std::string>& file, bool cpu, std::ostream& err,
           const std::optional<std::string>& source = std::nullopt, const FileOptions& options = {});

}  // namespace folivo::view
