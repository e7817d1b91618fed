// The desktop's picker of one file to open, of any type: the user chooses
// a file wherever the desktop reaches (local disks, removable media, the
// shares it mounts) and the application receives its location as a URI,
// or a cancel. The window's back end shows the desktop's own chooser.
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

class DocumentPicker {
 public:
  // The URI of the chosen file; none when the user cancelled.
  using Finish = std::function<void(const std::optional<std::string>& uri)>;

  // Shows the chooser for the source view's window; the finish comes once,
  // on the main loop. False, without a finish, when the view has no window
  // or its back end offers no chooser.
  static bool Present(View& source, const std::string& title, Finish finish);
};

}  // namespace platform::ui
