// Test support only: a document screen with the find bar's tools and the
// outline, as the reader's screen has them: a view manager owning a text
// finder and an outline manager and listing the search-hit overlay's
// handler, and the screen side the find mode asks for (search text,
// scrubber, the cancel that leaves the mode).
#pragma once

#include <memory>
#include <string>

#include "viewer/core/kn_text_finder_ios.h"
#include "viewer/ui/kn_document_mode_find.h"
#include "viewer/ui/kn_text_highlight_handler.h"
#include "viewer/ui/pv_bookmark_manager_ios.h"
#include "viewer/ui/testing/doc_screen.h"

namespace folivo::testing {

class FinderViewManager final : public KNDocViewManager {
 public:
  FinderViewManager(KNDocument* document, KNDocLoaderManager* loader, nq::IntegralSize screen)
      : KNDocViewManager(document, loader, screen),
        finder(document),
        outline(document),
        highlight(new KNTextHighlightHandler) {
    addHandler(highlight);  // the manager deletes it
  }
  KNTextFinder* getTextFinder() override { return &finder; }
  PVBookmarkManager* getBookmarkManager() override { return &outline; }
  KNTextFinderIOS finder;
  PVBookmarkManagerIOS outline;
  KNTextHighlightHandler* highlight;
};

class FindScreen final : public PKNDocumentViewControllerBase, public KNDocumentModeFindScreen {
 public:
  using PKNDocumentViewControllerBase::PKNDocumentViewControllerBase;
  KNDocViewManager* findDocViewManager() override { return docViewManager(); }
  std::shared_ptr<platform::ui::View> findProgressParentView() override { return shared_view(); }
  std::string searchText() const override { return search_text; }
  void setSearchText(std::string text) override { search_text = std::move(text); }
  void setScrubberHidden(bool hidden) override { scrubber_hidden = hidden; }
  void findModeCancelled() override {
    ++cancels;
    if (mode) {
      mode->exitMode();
      mode->topBarView()->RemoveFromSuperview();
    }
    mode.reset();
  }
  // A new find mode, entered (what the viewing mode's find action does).
  KNDocumentModeFind& enterFind() {
    mode = KNDocumentModeFind::initWithDocViewController(
        std::static_pointer_cast<FindScreen>(shared_from_this()));
    // The screen shows the mode's top bar in place of its own.
    mode->topBarView()->set_frame({0, 0, view()->bounds().width(), KNDocumentModeFind::kTopBarHeight});
    view()->AddSubview(mode->topBarView());
    mode->enterMode();
    return *mode;
  }
  FinderViewManager& finderManager() { return *static_cast<FinderViewManager*>(docViewManager()); }

  std::string search_text;
  bool scrubber_hidden = false;
  int cancels = 0;
  std::shared_ptr<KNDocumentModeFind> mode;

 protected:
  std::unique_ptr<KNDocViewManager> makeViewManager(KNDocument* document, KNDocLoaderManager* loader,
                                                    nq::IntegralSize screen) override {
    return std::make_unique<FinderViewManager>(document, loader, screen);
  }
};

// The document screen fixture with a FindScreen.
class FindDocScreen : public DocScreen {
 public:
  void openFind(const std::string& path, PDFViewMode mode = PDFViewMode::Continuous) {
    auto* loader = new TileLoader(std::make_shared<TilePathFile>(path));
    loader->openDocument();
    settle();
    ASSERT_TRUE(loader->loaded);
    find = PKNDocumentViewControllerBase::Make<FindScreen>(loader->getDocument(), loader);
    controller = find;
    controller->setInitialPosition({0, {0, 0}, 0, 0, static_cast<std::int32_t>(mode)});
    screen.window()->set_root_view_controller(controller);
    settle();
  }
  void closeFind() {
    if (find && find->mode) find->mode->exitMode();
    if (find) find->mode.reset();
    find.reset();
    close();
  }
  std::shared_ptr<FindScreen> find;
};

}  // namespace folivo::testing
