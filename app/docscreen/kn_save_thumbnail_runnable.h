// The first page's thumbnail kept for the file browser: each time the
// thumbnail of a shown document's first page is drawn again, its pixels as
// PNG go to the file's thumbnail (on the engine thread). An encrypted
// document keeps no picture: its file is marked as password protected
// instead. An attachment of another document keeps nothing.
#pragma once

#include <string>

#include "viewer/core/kn_runnable.h"

namespace folivo {
class KNDocViewManager;
struct KNTileKey;
}  // namespace folivo

namespace app {

class KNSaveThumbnailRunnable final : public folivo::KNRunnable {
 public:
  KNSaveThumbnailRunnable(folivo::KNDocument* document, std::string path, std::string png);
  void operator()() override;

  // Main loop: a redraw of the key; when it is the first page's painted
  // thumbnail, the runnable saving it is posted.
  static void firstPageThumbnailRedrawn(folivo::KNDocViewManager& manager,
                                        const folivo::KNTileKey& key);

 private:
  folivo::KNDocument* document_;
  std::string path_;
  std::string png_;
};

}  // namespace app
