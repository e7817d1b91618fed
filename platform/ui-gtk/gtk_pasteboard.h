// The general pasteboard on the desktop's clipboard (GdkClipboard of the
// default display): copied text goes there, and a change made by another
// program counts as a change of the pasteboard.
#pragma once

namespace platform::ui::gtk {

// Installs the clipboard store once a display is open; later calls do
// nothing.
void InstallPasteboard();

}  // namespace platform::ui::gtk
