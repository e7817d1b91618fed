// The reader's view manager: the base view manager with the document
// screen's tools, which it owns and answers the base's getters with: the
// outline manager and the text finder always, and unless the document was
// opened without tools, the search hit's overlay, the form's handler (the
// widget handler for form fields, the static XFA notice for a static XFA
// form) with the form's script objects, and the comment tools: the comment
// manager, the text selector and their gesture and selection handlers,
// off until a mode turns them on.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "viewer/core/kn_doc_view_manager.h"

namespace folivo {

class KNTextFinderIOS;
class KNTextHighlightHandler;
class PKNUserBookmarkManager;
class PVBookmarkManagerIOS;
class PVCommentGestureHandler;
class PVCommentManager;
class PVTextSelectionHandler;
class PVTextSelector;

class KNDocViewManagerReader final : public KNDocViewManager {
 public:
  // The open option that leaves the screen without selection, comment,
  // link, form and editing tools (a preview).
  static constexpr std::uint32_t kOpenWithoutToolsOption = 2;

  // Main loop, once the document has opened.
  KNDocViewManagerReader(KNDocument* document, KNDocLoaderManager* loader, nq::IntegralSize screen);
  ~KNDocViewManagerReader() override;

  PVBookmarkManager* getBookmarkManager() override;
  KNTextFinder* getTextFinder() override;
  KNWidgetHandler* getWidgetHandler() override { return widget_handler_; }
  KNStaticXFAHandler* getStaticXFAHandler() override { return static_xfa_handler_; }
  // The outline manager with its menu's delegate.
  PVBookmarkManagerIOS* bookmarkManager() const { return bookmark_manager_.get(); }
  // The open document's user bookmarks, which the document screen makes
  // and the loader saves with the document's state.
  const std::shared_ptr<PKNUserBookmarkManager>& userBookmarkManager() const { return user_bookmark_manager_; }
  void setUserBookmarkManager(std::shared_ptr<PKNUserBookmarkManager> manager) {
    user_bookmark_manager_ = std::move(manager);
  }
  // The comment tools (null without tools); the handler list owns the two
  // handlers.
  PVCommentManager* commentManager() const { return comment_manager_.get(); }
  PVTextSelector* textSelector() const { return text_selector_.get(); }
  PVCommentGestureHandler* commentGestureHandler() const { return comment_gesture_handler_; }
  PVTextSelectionHandler* textSelectionHandler() const { return text_selection_handler_; }
  // The comment gestures and the text selection are offered gestures, or
  // not (nothing without tools).
  void setCommentToolsEnabled(bool enabled);
  // The search hit's overlay (null without tools); the handler list owns it.
  KNTextHighlightHandler* highlightHandler() const { return highlight_handler_; }

  // A search that runs stops before the base saves the document.
  void appPause(bool flatten) override;

 private:
  std::unique_ptr<PVBookmarkManagerIOS> bookmark_manager_;
  std::unique_ptr<KNTextFinderIOS> text_finder_;
  std::shared_ptr<PKNUserBookmarkManager> user_bookmark_manager_;
  KNTextHighlightHandler* highlight_handler_ = nullptr;
  // Owned; listed among the handlers while they live.
  KNWidgetHandler* widget_handler_ = nullptr;
  KNStaticXFAHandler* static_xfa_handler_ = nullptr;
  std::unique_ptr<PVCommentManager> comment_manager_;
  std::unique_ptr<PVTextSelector> text_selector_;
  PVCommentGestureHandler* comment_gesture_handler_ = nullptr;
  PVTextSelectionHandler* text_selection_handler_ = nullptr;
};

}  // namespace folivo
