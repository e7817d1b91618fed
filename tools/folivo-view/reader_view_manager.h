// The window's view manager: the base one with the reader's find and
// outline tools, a text finder, the search hit's overlay and the outline
// manager.
#pragma once

#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_text_finder_ios.h"
#include "viewer/ui/kn_text_highlight_handler.h"
#include "viewer/ui/pv_bookmark_manager_ios.h"

namespace folivo::view {

class ReaderViewManager final : public KNDocViewManager {
 public:
  ReaderViewManager(KNDocument* document, KNDocLoaderManager* loader, nq::IntegralSize screen)
      : KNDocViewManager(document, loader, screen), finder_(document), outline_(document) {
    // The manager deletes its handlers.
    addHandler(new KNTextHighlightHandler);
  }
  KNTextFinder* getTextFinder() override { return &finder_; }
  PVBookmarkManager* getBookmarkManager() override { return &outline_; }
  void appPause(bool flatten) override {
    finder_.cancelFind();
    KNDocViewManager::appPause(flatten);
  }

 private:
  KNTextFinderIOS finder_;
  PVBookmarkManagerIOS outline_;
};

}  // namespace folivo::view
