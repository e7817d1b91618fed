// The window folivo-view shows by default: a file opened through the
// viewer's core (loader manager, engine thread, tile manager) on the plain
// document screen, titled with the file's name. First the loader's
// progress, a password asked in a dialog when the file needs one not
// given, then the pages in the mode of the preference (or --mode) at page
// N and zoom Z (or the fit zoom); --mode reflow opens page N reflowed in
// the reflow container over the preferred layout.
//
// Keys: those of HandleWindowKey below; Escape, once nothing inside is
// open, closes the window. Closing saves page
// edits first: when that fails the window stays behind an alert saying
// why, whose "Close Without Saving" ends the run with 2 and the reason on
// stderr. Errors show in the window (an alert, a toast) and as one worded
// line on stderr.
//
// With FOLIVO_VIEW_REPORTS set (the tests' hook), each time the visible
// tiles are complete after a change a line goes to the standard output:
// "shown page P zoom Z dpi D offset X Y rect X Y W H area X Y W H" (page
// from 1, dpi of the pages on screen, the offset in points, the page's
// rectangle and the pages' area between the bars in the window's points);
// in reflow, once the page has come to rest, "shown reflow page P font F
// offset Y area X Y W H"; and each toast as it shows, "toast TEXT".
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tools/view_command.h"

namespace app {
class PKNDocumentViewControllerReader;
}
namespace platform::ui {
class ViewController;
}

namespace folivo::view {

// The zooms + and - step through (with the fit zoom between them), as
// fractions of the screen's own resolution.
inline const std::vector<double>& StandardZooms() {
  static const std::vector<double> zooms = {0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 1, 1.25, 1.5, 2, 3, 4};
  return zooms;
}
// The next standard zoom up (or down) from zoom, within fit and maximum.
double NextZoom(double zoom, double fit, double maximum, bool up);

// Whether FOLIVO_VIEW_REPORTS asks for the tests' lines on the standard
// output (a user's window prints nothing).
bool ReportsShown();
// From now on a line "toast TEXT" (its line breaks made spaces) as each
// toast shows: a test catches the toast as it is posted, where one read of
// the screen could come after it had gone.
void ReportToastsShown();

// Opens the file and shows it; the exit code (0 once the window closed).
int ShowDocumentScreen(const cli::ViewArguments& arguments, std::ostream& err);

// The tests' lines of a reader screen the app shows (FOLIVO_VIEW_REPORTS):
// the "shown page" line above while the screen and the answer live, the
// pages left where the app put them.
std::shared_ptr<void> ReportShownPages(const std::shared_ptr<app::PKNDocumentViewControllerReader>& screen);

// What the command line asks of a reader screen the app opens, done once
// it shows: the reflow container over its pages, its page grid. Held while
// it is to be done.
std::shared_ptr<void> ApplyShownOptions(const std::shared_ptr<app::PKNDocumentViewControllerReader>& screen,
                                        bool reflow, bool organise);
// The keys of the window over the document screen: one map for the app's
// window and the one-document window (docs/commands.md lists them). Ctrl+W
// closes; the welcome deck, while it shows, takes the keys alone (Escape
// and Return close it, Left and Right turn its cards); Escape closes the
// innermost thing open (a popover or menu, the find bar, the paragraph
// open, the editing mode, the page grid, another tool's mode), then the
// screen on show by its Back (a list of attachments, a file's preview, a
// tool's page), and only then, where escape_closes, the window. Alt+Left
// is the shown screen's Back. While a field or the paragraph editor takes
// typing, no letter reaches a page's shortcut.
struct WindowKeys {
  // The reader screen on show; null where none shows (the file browser).
  std::shared_ptr<app::PKNDocumentViewControllerReader> screen;
  // The screen whose top bar shows (ShownToolScreen), when it is not the
  // reader's: the keys that leave a screen go to its Back.
  platform::ui::ViewController* shown = nullptr;
  bool escape_closes = false;
  std::function<void()> close;
  // Ctrl+O: the desktop's chooser, the file chosen opened.
  std::function<void()> open_file;
  // Ctrl+F where no document shows; whether it was taken.
  std::function<bool()> find_elsewhere;
};
// The screen on show in a tool's place: the top of a tool stack (the
// document viewer's, whose screens are pushed over the document's), else
// the controller itself.
platform::ui::ViewController* ShownToolScreen(platform::ui::ViewController* primary);

// The share menu's print (Ctrl+P) or save a copy (Ctrl+S), alone.
void FromTheShareMenu(app::PKNDocumentViewControllerReader& screen, bool print);
// Whether the key was taken.
bool HandleWindowKey(const WindowKeys& keys, const std::string& key, bool control);

}  // namespace folivo::view
