/*
 * Stores a picture of a document's first page after a redraw, in two steps on two threads. The
 * main loop step drops redraws that do not concern it, then packs the path and the encoded pixels
 * into a runnable. The runnable saves them in the background or, for a document with a security
 * handler, goes back to the UI thread to mark the file instead.
 */
#include "app/docscreen/kn_save_thumbnail_runnable.h"

#include <utility>

#include "app/files/file_open_utils.h"
#include "app/files/kn_password_protected_files_manager.h"
#include "platform/image/image_encoders.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_thumbnail_manager.h"
#include "viewer/core/kn_tile_ios.h"
#include "viewer/core/pv_file.h"

namespace app {

namespace {

// The path of the document's file, empty for an attachment or none.
std::string FilePath(folivo::KNDocument* document) {
  folivo::KNDocLoaderManager* loader = document ? document->getLoaderManager() : nullptr;
  const std::shared_ptr<folivo::PVFile>& file = loader ? loader->getFile() : nullptr;
  if (!file || file->isAttachment()) return {};
  return std::string(file->getFilePath().view());
}

}  // namespace

KNSaveThumbnailRunnable::KNSaveThumbnailRunnable(folivo::KNDocument* document, std::string path,
                                                 std::string png)
    : KNRunnable(document), document_(document), path_(std::move(path)), png_(std::move(png)) {}

void KNSaveThumbnailRunnable::operator()() {
  const std::string& path = path_;
  // Any handler counts, even where the document opens without a password; the PNG is dropped then.
  if (document_->getSecurityHandlerType() != 0) {
    // The browser shows the file as protected; its pages stay unseen.
    folivo::KNThreadManager::postFunctionToUIThread(document_, [path] {
      // The mark is set before the notification goes out, so whoever reads it on being notified
      // finds it. The lambda holds its own copy of path, since the runnable may be gone by then.
      KNPasswordProtectedFilesManager::shared().setPasswordProtectedFile(true, path);
      FileOpenUtils::shared().sendThumbnailUpdatedNotification(path);
    });
    return;
  }
  FileOpenUtils::shared().savePngThumbail(png_, path);
}

void KNSaveThumbnailRunnable::firstPageThumbnailRedrawn(folivo::KNDocViewManager& manager,
                                                        const folivo::KNTileKey& key) {
  folivo::KNDocument* document = manager.getDocument();
  folivo::KNThumbnailManager* thumbnails = manager.getThumbnailManager();
  // The file as it is now (the path may change on the main loop later).
  std::string path = FilePath(document);
  // The page count is checked before page 0 is asked for; an attachment leaves here through its
  // empty path.
  if (!document || !thumbnails || manager.getPageCount() < 1 || path.empty()) return;
  const nqdoc::PageID first = manager.getPageID(0);
  // Another page's thumbnail or a screen tile of the first page has a different key and ends here.
  if (!(key == thumbnails->getThumbnailTileKey(first))) return;
  const std::shared_ptr<folivo::KNTile> tile = thumbnails->getThumbnail(first, false);
  if (!tile || tile->getTileState() != folivo::kTileComplete) return;
  const std::shared_ptr<folivo::KNCGImageContainer> container =
      folivo::KNTileIOS::getImageContainer(tile);
  const std::shared_ptr<const platform::Image> image = container ? container->CGImage() : nullptr;
  if (!image || image->empty()) return;
  // Encoding here gives the runnable its own bytes, so it needs neither the tile nor the image
  // later.
  const std::vector<std::uint8_t> png = platform::EncodePng(
      image->width(), image->height(), platform::PixelLayout::kRgba, image->rgba().data());
  folivo::KNThreadManager::postToBackgroundThread(std::make_shared<KNSaveThumbnailRunnable>(
      document, std::move(path), std::string(png.begin(), png.end())));
}

}  // namespace app
