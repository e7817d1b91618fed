// What the share menu asks of the open document in document mode: its
// name and file, the copies it can write (plain or flattened, of the
// document as it stands, never saving it), the files a copy must never
// replace, the password its copies open with, the permissions its
// signatures leave, whether it is a portfolio and how many pages it has,
// and its upload. The reader's document screen and the portfolio screen
// answer through their loader and view manager.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/files/kn_file_system_protocol.h"
#include "app/files/pkn_file_info.h"

namespace app {

class PKNDocumentViewControllerReader;
class PKNPortfolioViewController;

class PKNShareMenuDocument {
 public:
  // The copy's flags: a plain copy, or one with its comments and fields
  // flattened into the pages.
  static constexpr std::int32_t kPlainCopy = 1;
  static constexpr std::int32_t kFlattenedCopy = -1;

  virtual ~PKNShareMenuDocument() = default;
  // The loader's name of the file (the copy keeps it).
  virtual std::string fileName() const = 0;
  // The document's file information; null when it has none.
  virtual PKNFileInfoPtr fileInfo() const = 0;
  virtual bool hasViewManager() const = 0;
  // The copies, of the document as the window shows it (its edits not yet
  // saved included), written without saving it: the file keeps its bytes
  // and the document its changes to save. A flattened copy (false when
  // none was made, as when nothing needed flattening); a plain copy (false
  // when none was made).
  virtual bool createCurrentFlattenedCopy(const std::string& path, std::int32_t flags) = 0;
  virtual bool createCurrentCopy(const std::string& path) = 0;
  // The files a copy must never be written over: the document's own, and
  // the one it was opened from (a picked file's original).
  virtual std::vector<std::string> heldFiles() const;
  // The password the document was opened with, which its copies need too;
  // none when it needed none.
  virtual std::optional<std::string> openPassword() const { return std::nullopt; }
  // The permission the document's signatures give (object, operation).
  virtual bool isOperationPermittedByNonUBPerms(std::int32_t object, std::int32_t operation) = 0;
  // The document's permissions refuse printing (its owner's password was
  // not given), as its lock's popover says.
  virtual bool forbidsPrinting() const { return false; }
  virtual bool isPortfolio() const = 0;
  virtual std::int32_t pageCount() const = 0;
  // The page on screen, from 0; -1 when none is.
  virtual std::int32_t currentPageIndex() const { return -1; }
  // Uploads the document, saved first, to the back end under its busy
  // display (an error told in an alert); done hears whether it went up and
  // the uploaded file, which the screen goes on with. Without a screen the
  // file itself goes up.
  using UploadDone = std::function<void(bool success, const PKNFileInfoPtr& uploaded)>;
  virtual void uploadToFileSystem(const std::shared_ptr<KNFileSystemProtocol>& target, UploadDone done);
  // The upload of a file with no document open.
  static void uploadFile(const PKNFileInfoPtr& file, const std::shared_ptr<KNFileSystemProtocol>& target,
                         UploadDone done);

  // The reader screen's document (null when it has no loader).
  static std::shared_ptr<PKNShareMenuDocument> forScreen(PKNDocumentViewControllerReader& screen);
  // A portfolio screen's document (null when it has no loader).
  static std::shared_ptr<PKNShareMenuDocument> forPortfolio(PKNPortfolioViewController& screen);
};

}  // namespace app
