// The desktop's picker of one file to open, of any type: the user chooses
// a file wherever the desktop reaches (local disks, removable media, the
// shares it mounts) and the application receives its location as a URI,
// or a cancel. Its save chooser asks where a file should go, a name and a
// folder proposed. The window's back end shows the desktop's own chooser.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform::ui {

class View;

struct DocumentPickRequest {
  std::string title;  // the chooser's title
  View* source = nullptr;  // the view the chooser was asked from
};

// Where a file is to be saved: the chooser's title, the name and the
// folder it proposes (an empty folder: the chooser's own choice).
struct DocumentSaveRequest {
  std::string title;
  std::string suggested_name;
  std::string folder;
  View* source = nullptr;
};

class DocumentPicker {
 public:
  // The URI of the chosen file; none when the user cancelled.
  using Finish = std::function<void(const std::optional<std::string>& uri)>;

  // Shows the chooser for the source view's window; the finish comes once,
  // on the main loop. False, without a finish, when the view has no window
  // or its back end offers no chooser.
  static bool Present(View& source, const std::string& title, Finish finish);
  // The save chooser for the source view's window: the finish gets the
  // URI of the file the user chose to write (a local file's path as a
  // file URI wherever the desktop gives one), none on a cancel; once, on
  // the main loop. False, without a finish, as for Present.
  static bool PresentSave(View& source, const DocumentSaveRequest& request, Finish finish);
};

}  // namespace platform::ui
