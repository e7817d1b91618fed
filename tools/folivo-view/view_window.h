// The window folivo-view shows with --page-view: the standalone page view
// of one document filling a GTK window titled with the file's name, page N
// at the top, + and - zooming about the window's middle, until the window
// is closed (Ctrl+W, Escape or the window manager).
#pragma once

#include <ostream>

#include "engineview/pdf_view.h"
#include "tools/view_command.h"

namespace folivo::view {

// The window's size in points unless the monitor is smaller.
inline constexpr int kWindowWidth = 800;
inline constexpr int kWindowHeight = 900;
// What + and - zoom by.
inline constexpr double kZoomStep = 1.25;

// Scrolls the view so that page (from 0) is at the top, a margin above it,
// and asks for its tiles.
void ScrollToPage(mvk::gui::MVKPDFView& view, std::int32_t page);

// Opens the file and shows it; the exit code (0 once the window closed).
int ShowDocument(const cli::ViewArguments& arguments, std::ostream& err);

}  // namespace folivo::view
