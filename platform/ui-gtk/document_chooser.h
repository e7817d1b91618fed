// The desktop's file chooser for one file to open, of any type: GTK's
// native chooser, which goes through the desktop's file-chooser portal
// where one answers (sandboxes, GNOME, KDE) and is GTK's own dialog
// otherwise. Its files may lie on the shares the desktop mounts (GVfs):
// the answer is the chosen file's URI.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

namespace platform::ui::gtk {

// Shows the chooser modal for parent; done gets the URI, or none on a
// cancel or a close, once. False when no chooser can be made.
bool ShowDocumentChooser(GtkWindow* parent, const std::string& title,
                         std::function<void(const std::optional<std::string>& uri)> done);

}  // namespace platform::ui::gtk
