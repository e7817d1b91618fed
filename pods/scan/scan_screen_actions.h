// The document work of the scan screens, one function a screen's step: the
// camera and the pickers turn photos into pages, the crop screen stores new
// corners, the clean-option list stores a cleaning, the reorder grid moves
// pages inside a transaction. The screens (and their fakes in tests) call
// these, so the session sees the same document whichever screen ran.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/image/image.h"
#include "pods/scan/scan_configuration.h"
#include "pods/scan/scan_document.h"

namespace pods {

// Makes a page of each photo on the global queue (corners detected when the
// configuration's automatic edge detection is on, cleaned by its autoClean),
// then on the main queue adds them in order and saves the document.
// completion (main queue) gets the index of the first page added and the
// first error: a photo that cannot be made a page stops the rest, the pages
// made before it are kept.
using ZFKSPagesAdded = std::function<void(std::size_t first_index, std::size_t added, const ScanError& error)>;
void ZFKSAddPhotosAsPages(const std::shared_ptr<ZFKScanDocument>& document, const ZFKScanConfiguration& configuration,
                          std::vector<platform::Image> photos, ZFKSPagesAdded completion);

// The pickers' import, one photo at a time so that only one full-size
// image is held: load(i) runs on the global queue and gives photo i (none
// when it cannot be had), its page is made there too; on the main queue
// the page is added and progress(i, imported) told. A photo without an
// image, or whose page cannot be made, is skipped with its error kept;
// when stop_at_page_error, a page that cannot be made ends the import.
// After the last, on the main queue: the document saved when a page was
// added, then completion with the first new page's index, the count added
// and the last error (an import error when nothing was added and nothing
// said why).
struct ZFKSPhotoImport {
  std::size_t count = 0;
  std::function<std::optional<platform::Image>(std::size_t index)> load;
  std::function<void(std::size_t index, bool imported)> progress;
  bool stopAtPageError = false;
};
void ZFKSImportPhotosAsPages(const std::shared_ptr<ZFKScanDocument>& document,
                             const ZFKScanConfiguration& configuration, ZFKSPhotoImport import,
                             ZFKSPagesAdded completion);

// The crop screen's result: the page's crop points (fractions of the
// rotated page, clamped), not saved. False for an invalid index.
struct ZFKSCorners {
  double topLeftX = 0, topLeftY = 0, topRightX = 1, topRightY = 0;
  double bottomLeftX = 0, bottomLeftY = 1, bottomRightX = 1, bottomRightY = 1;
};
bool ZFKSStoreCropPoints(ZFKScanDocument& document, std::size_t page_index, const ZFKSCorners& corners);

// The clean options of the list: no cleaning (level 0), auto colour
// (level 2), black and white (level 2, grey), whiteboard (level 6).
enum class ZFKSCleanOption { kOriginal, kAutoColor, kBlackAndWhite, kWhiteboard };
// Stores the level and the grey flag, saves the document and tracks the
// option. An invalid index is a read error; nothing changes.
ScanError ZFKSApplyCleanOption(ZFKScanDocument& document, std::size_t page_index, ZFKSCleanOption option);

// The reorder grid's session: a transaction from its start; moves by
// index; done commits and saves, tracking the reorder when a page moved;
// cancel restores.
class ZFKSOrganizeSession {
 public:
  explicit ZFKSOrganizeSession(std::shared_ptr<ZFKScanDocument> document);
  ~ZFKSOrganizeSession();
  // The page at from before the page at before (before = page count: to the
  // end). False when an index is out of range.
  bool move(std::size_t from, std::size_t before);
  ScanError done();
  void cancel();

 private:
  std::shared_ptr<ZFKScanDocument> document_;
  bool open_ = true;
  bool moved_ = false;
};

}  // namespace pods
