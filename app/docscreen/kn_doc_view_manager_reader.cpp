#include "app/docscreen/kn_doc_view_manager_reader.h"

#include <utility>

#include "viewer/comments/pv_comment_gesture_handler.h"
#include "viewer/comments/pv_comment_manager.h"
#include "viewer/comments/pv_text_selection_handler.h"
#include "viewer/comments/pv_text_selector.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_text_finder_ios.h"
#include "viewer/forms/kn_form_script_services.h"
#include "viewer/forms/kn_static_xfa_handler.h"
#include "viewer/forms/kn_widget_handler.h"
#include "viewer/ui/kn_text_highlight_handler.h"
#include "viewer/ui/pv_bookmark_manager_ios.h"

namespace folivo {

KNDocViewManagerReader::KNDocViewManagerReader(KNDocument* document, KNDocLoaderManager* loader,
                                               nq::IntegralSize screen)
    : KNDocViewManager(document, loader, screen),
      bookmark_manager_(std::make_unique<PVBookmarkManagerIOS>(document)),
      text_finder_(std::make_unique<KNTextFinderIOS>(document)) {
  if (loader && (loader->getOpenOptions() & kOpenWithoutToolsOption)) return;
  // The overlay takes the search hit's records from the start; the form's
  // tools wait until the screen offers them gestures.
  highlight_handler_ = new KNTextHighlightHandler;
  addHandler(highlight_handler_);
  if (!document) return;
  comment_manager_ = std::make_unique<PVCommentManager>(this);
  text_selector_ = std::make_unique<PVTextSelector>(this);
  comment_gesture_handler_ = new PVCommentGestureHandler(comment_manager_.get(), text_selector_.get());
  addHandler(comment_gesture_handler_);
  comment_gesture_handler_->setEnabled(false);
  text_selection_handler_ = new PVTextSelectionHandler(text_selector_.get());
  addHandler(text_selection_handler_);
  text_selection_handler_->setEnabled(false);
  bool dynamic_xfa = false;
  if (document->hasAcroFormFields()) {
    widget_handler_ = new KNWidgetHandler(this);
    addHandler(widget_handler_);
    widget_handler_->setEnabled(false);
    createFormScriptObjects(document);
  } else if (document->isXFAForm(&dynamic_xfa) && !dynamic_xfa) {
    static_xfa_handler_ = new KNStaticXFAHandler(this);
    addHandler(static_xfa_handler_);
    static_xfa_handler_->setEnabled(false);
  }
}

KNDocViewManagerReader::~KNDocViewManagerReader() {
  // The form's script objects reach its fields: they go first.
  if (widget_handler_) deleteFormScriptObjects(getDocument());
  // Each handler leaves the list as it goes; the base deletes the rest.
  delete std::exchange(static_xfa_handler_, nullptr);
  delete std::exchange(widget_handler_, nullptr);
  // The comment handlers reach the selector and the comment manager: they
  // go before them.
  delete std::exchange(text_selection_handler_, nullptr);
  delete std::exchange(comment_gesture_handler_, nullptr);
}

void KNDocViewManagerReader::setCommentToolsEnabled(bool enabled) {
  if (comment_gesture_handler_) comment_gesture_handler_->setEnabled(enabled);
  // Out of the comment tools nothing stays selected.
  if (!enabled && comment_manager_) comment_manager_->getSelection().clear();
  if (text_selection_handler_) text_selection_handler_->setEnabled(enabled);
}

PVBookmarkManager* KNDocViewManagerReader::getBookmarkManager() { return bookmark_manager_.get(); }

KNTextFinder* KNDocViewManagerReader::getTextFinder() { return text_finder_.get(); }

void KNDocViewManagerReader::appPause(bool flatten) {
  text_finder_->cancelFind();
  KNDocViewManager::appPause(flatten);
}

}  // namespace folivo
