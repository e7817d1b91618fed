// `folivo-view --scan [--camera DEVICE | --camera-images DIR [--camera-rate N]] [-o OUT.pdf]`:
// a scan in a window. The camera screen takes the photos (Space shoots, N
// shows the folder's next image, F cycles the flash, + and - zoom, Escape
// gives up); the thumbnails hand over to the review, which saves the pages
// as a PDF at OUT (by default a new name in the documents folder). The
// cleaning shim's failure lines, and a line each time the camera's preview
// shows another still, size or place ("shown still I of N frame W H rect
// X Y W H"), reach the standard output only with FOLIVO_VIEW_REPORTS set.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace folivo::view {

// The scan run's exit codes: 0 the PDF was written, 1 usage, 2 no window
// or a failed write, 4 the scan was given up.
inline constexpr int kScanExitGivenUp = 4;

// args: what follows --scan.
int RunScan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace folivo::view
