// "Open With" on the desktop: the applications GIO lists for a file's
// content type; the chooser of the desktop portal's OpenURI interface
// where it answers (it starts the chosen application itself), else a
// GtkAppChooserDialog whose choice is started here with the file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GtkWindow GtkWindow;

namespace platform::ui::gtk {

using OpenWithDone = std::function<void(const std::optional<std::string>& application)>;

// The desktop ids of the applications that open the file's content type.
std::vector<std::string> ApplicationsForFile(const std::string& path);

// Asks the portal on the bus to offer the file (its chooser shown); false
// when no portal answers. Else `done` comes on the main loop: "" when an
// application was started (the portal does not say which), none when the
// user chose none.
bool OpenWithThroughPortal(const std::string& path, GDBusConnection* bus, OpenWithDone done);

// The back end's "Open With": false when no application opens the file;
// the session bus's portal, else the chooser dialog transient for parent.
bool PresentOpenWith(GtkWindow* parent, const std::string& path, OpenWithDone done);

}  // namespace platform::ui::gtk
