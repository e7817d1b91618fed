// What the desktop integration sets up at start: the document screen's
// share button shows the share menu.
#pragma once

namespace app {

void installShareMenus();

}  // namespace app
