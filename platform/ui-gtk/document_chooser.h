// The desktop's file chooser for one file to open, of any type: GTK's
// native chooser, which goes through the desktop's file-chooser portal
// where one answers (sandboxes, GNOME, KDE) and is GTK's own dialog
// otherwise. Its files may lie on the shares the desktop mounts (GVfs):
// the answer is the chosen file's URI.
//
// The save chooser asks where a file goes: the desktop's file-chooser
// portal where one answers on the session bus (GTK 4.8 asks it only in a
// sandbox), else GTK's save dialog. Either proposes a name and a folder
// and asks before a file is replaced; the answer is the chosen file's
// URI, a local path's wherever the desktop gives one (GVfs's own mounts
// included).
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

namespace platform::ui::gtk {

// Shows the chooser modal for parent; done gets the URI, or none on a
// cancel or a close, once. False when no chooser can be made.
bool ShowDocumentChooser(GtkWindow* parent, const std::string& title,
                         std::function<void(const std::optional<std::string>& uri)> done);

using SaveChosen = std::function<void(const std::optional<std::string>& uri)>;

// Asks the portal on the bus for the place to save to. When none takes
// the request (no portal, or one without a file chooser) refused runs;
// else done, when the portal answers. Either once, on the main loop.
void AskPortalWhereToSave(GDBusConnection* bus, const std::string& title, const std::string& name,
                          const std::string& folder, SaveChosen done, std::function<void()> refused);

// The save chooser modal for parent: the portal on the session bus, else
// GTK's save dialog; done once. False when neither can be shown.
bool ShowSaveChooser(GtkWindow* parent, const std::string& title, const std::string& name, const std::string& folder,
                     SaveChosen done);

// Whether this process has made a chooser. GTK's own dialog loads the
// file system's modules (GVfs), whose quarks outgrow GLib's quark table;
// GLib keeps the outgrown block for lock-free readers, which a leak
// checker finds at exit.
bool ChooserMade();

}  // namespace platform::ui::gtk
