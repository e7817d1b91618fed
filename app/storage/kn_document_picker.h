// The picker of files from outside Documents: it shows the desktop's
// chooser of one file of any type from a view, and opens the chosen file
// in the viewer as a picked file (which then joins the recents). Files
// handed over from outside Documents (the command line, the file manager)
// open the same way, through documentPickerDidPickDocumentAtURL.
#pragma once

#include <string>

namespace platform::ui {
class View;
}

namespace app {

class KNDocumentPicker {
 public:
  static KNDocumentPicker& shared();

  // False when the view's window offers no chooser. Titled as the file
  // browser's source that offers it, unless a title is given (Ctrl+O's
  // "Open").
  bool presentFromView(platform::ui::View& view, const std::string& title = {});
  // The chosen file: "Document Picker:File Open:Success", then the viewer.
  void documentPickerDidPickDocumentAtURL(const std::string& uri);
  void documentPickerWasCancelled();
};

}  // namespace app
