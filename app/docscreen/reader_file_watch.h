// The reader's document watched for another program's change to its file
// (platform/files' FileWatch): a file written in place, copied over or
// renamed over. A document with no edits of its own opens again at the
// page shown (the last page when the new file is shorter); one with edits
// keeps them and asks, in an alert, whether to keep them as a copy or to
// open the new file without them. A file that would show nothing (emptied,
// cut short) leaves the document as it is until a later change makes the
// file whole again. It is never saved over the other
// program's file unasked: the close says the file changed (see
// readerMayClose). The document's own saves are its own, not changes.
// Each window installs how it opens a file again and saves a copy; without
// that no file is watched.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/files/file_watch.h"

namespace platform::ui {
class AlertController;
}

namespace app {

class PKNDocumentViewControllerReader;

class ReaderFileWatch : public std::enable_shared_from_this<ReaderFileWatch> {
 public:
  // The window's side.
  struct Handling {
    // Opens the file at path again at the page index, in the place of the
    // screen whose document has just closed without writing into it.
    std::function<void(const std::string& path, std::int32_t page_index)> reopen;
    // The share menu's Save a Copy… for the screen.
    std::function<void(PKNDocumentViewControllerReader& screen)> save_copy;
  };
  static void Install(Handling handling);

  // Watches the file of the screen's document (once it is open), when a
  // window installed its side; the screen keeps the watch.
  static void Start(PKNDocumentViewControllerReader& screen);

  // Another program changed the file since the document opened.
  bool changedElsewhere() const { return changed_; }
  // The document saved itself into the file.
  void ownSave();
  // Watches the document's file (again, after it moved to another); false
  // when it has none to watch.
  bool watchFile();

 private:
  explicit ReaderFileWatch(std::weak_ptr<PKNDocumentViewControllerReader> screen);
  void fileChanged();
  void reopen();
  std::weak_ptr<PKNDocumentViewControllerReader> screen_;
  std::string path_;
  std::unique_ptr<platform::files::FileWatch> watch_;
  bool changed_ = false;
  std::shared_ptr<platform::ui::AlertController> alert_;
};

}  // namespace app
