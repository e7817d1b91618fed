// Whether a window showing the reader's document may close now. What is
// being edited ends first (a form field commits, an open paragraph is
// committed and the close asked again once it is in the document, the
// editing mode ends), then the edits are saved; when saving fails the
// window stays behind an alert saying why, whose "Keep Editing" keeps the
// document open, whose "Save a Copy…" (where the window offers one) saves
// the edits elsewhere and whose "Close Without Saving" hands the window's
// own way of closing back to it. A document opened for reading only is
// never saved into its file: its edits are offered so; nor is one whose
// file another program changed since it opened (see ReaderFileWatch). The windows differ only in how they close
// and what they tell, which they pass in.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace folivo {
class KNWidgetHandler;
}

namespace platform::ui {
class AlertController;
}

namespace app {

class PKNDocumentViewControllerReader;

// The window's side of the close.
struct ReaderCloseHandling {
  // The document's file: the alert names it and says why it was not saved.
  std::string path;
  // The form handler whose field editing ends first; null: none.
  folivo::KNWidgetHandler* forms = nullptr;
  // Where the alert is kept while it shows; while it shows, the close
  // waits for it.
  std::shared_ptr<platform::ui::AlertController>* save_alert = nullptr;
  // Asks the window to close again (once the open paragraph is committed).
  std::function<void()> close_again;
  // Just before the edits are saved.
  std::function<void()> will_save;
  // The user chose to close without saving; reason: why the save failed.
  std::function<void(const std::string& reason)> close_without_saving;
  // Opened for reading only: the edits are never saved into the file, and
  // the alert says so.
  bool read_only = false;
  // Offers the edits as a copy (the alert's "Save a Copy…"); null: not
  // offered.
  std::function<void()> save_copy;
};

// True when the window may go at once; false when it stays (an alert asks,
// or the close is asked again later).
bool readerMayClose(PKNDocumentViewControllerReader& screen, const ReaderCloseHandling& handling);

// Why the file could not be saved, in words, as far as the file system
// tells.
std::string saveFailureReason(const std::string& path);

}  // namespace app
