// The app in a window: folivo-view without a file runs the whole app (the
// frame with its tool switcher, the home tool, the document viewer), one
// instance per session bus ("org.folivo.View"). The first run launches
// and restores the document open at the end of the last one; a file given
// to a later `folivo-view FILE` (or through `gio open` once the desktop
// entry is the PDF handler) is handed to the running app, and that run
// exits 0 at once. With FOLIVO_VIEW_REPORTS set (the tests' hook) a reader
// screen the app shows prints the document window's "shown page" lines.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace folivo::view {

// Hands the file (a path or URI) to the app running on the session bus;
// false when none runs or there is no session bus (nothing is started,
// not even a bus).
bool HandToRunningApp(const std::string& file);

// Runs the app until its window closes; the exit code (0 once closed, 2
// with no display). file: opened once the launch is over.
int RunApp(const std::optional<std::string>& file, bool cpu, std::ostream& err);

}  // namespace folivo::view
