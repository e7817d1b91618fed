// What the desktop integration sets up at start: the document screen's
// and the portfolio screen's share buttons show the share menu, and the
// preview of a file that is not a PDF the share menu of such files.
#pragma once

namespace app {

void installShareMenus();

}  // namespace app
