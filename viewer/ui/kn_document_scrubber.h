// The page scrubber: a small handle on an edge of the document's pages view.
// Dragging it moves through the document while a page indicator in the
// middle of the pages view shows the page under the finger; a tap opens the
// go-to-page dialog. KNDocumentScrubber is the base of the three kinds (one
// a view mode) and their factory; it keeps the handle, its label and the
// indicator in step with the view manager's page, zoom and scroll events.
//
// Page numbers are always the physical ones (index + 1), never the
// document's page labels; a page the document does not hold shows -1.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/alert_controller.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"
#include "viewer/ui/pkn_doc_view_handler.h"

namespace folivo {

class KNDocViewManager;
class PKNDocumentViewControllerBase;

class KNDocumentScrubber : public platform::ui::View,
                           public KNDocViewHandlerProtocol,
                           public platform::ui::TextField::Delegate {
 public:
  // A new scrubber of the mode's kind (1 continuous, 2 single page, 3
  // reflow), registered with the host's view manager; any other mode is a
  // broken invariant.
  static std::shared_ptr<KNDocumentScrubber> scrubberWithDocViewController(
      const std::shared_ptr<PKNDocumentViewControllerBase>& host, std::int32_t view_mode);
  // Takes its bridge off the view manager unless the manager destroyed it.
  ~KNDocumentScrubber() override;
  std::string DebugName() const override { return "KNDocumentScrubber"; }
  // "Page N of M" for the page of that number (from 1), as a screen reader
  // hears the page.
  static std::string pageAccessibilityLabel(std::int32_t number, std::int32_t count);

  // ---- Life in the pages view
  // Attached: the page indicator is built and centred in the pages view,
  // the scrubber is placed; detached: the indicator goes with it.
  void DidMoveToSuperview() override;
  void LayoutSubviews() override;
  // Places the handle and refreshes the labels; nothing while the host has
  // no view manager.
  virtual void update() = 0;

  // ---- Gestures
  virtual void pan(platform::ui::PanGestureRecognizer& recognizer);
  void tap();

  // ---- The page indicator
  void showPageIndicator();
  void hidePageIndicator();
  void updatePageIndicatorWithPage(const nqdoc::PageID& page);

  // ---- The go-to-page dialog, presented from the top presenting
  // controller (null when nothing could present it).
  std::shared_ptr<platform::ui::AlertController> createAlertController();
  std::shared_ptr<platform::ui::AlertController> showInvalidPageAlert();
  bool ShouldChangeCharacters(platform::ui::TextField& field, std::size_t location, std::size_t length,
                              const std::string& replacement) override;
  bool ShouldReturn(platform::ui::TextField& field) override;

  // ---- Events of the view manager
  void handlerWillBeDestroyed() override { docViewHandler_ = nullptr; }
  void updateZoom(double, nq::IntegralSize, nq::IntegralPoint, bool) override { update(); }

  // ---- The dialog's rules
  // Text read as a number the way the platform's string conversion reads
  // it: leading white space, an optional sign, then digits up to the first
  // other character; saturates at the 32-bit limits; 0 when nothing reads.
  static std::int32_t intValue(std::string_view text);
  // Whether typed or pasted text may go in: decimal digits only (an empty
  // replacement, a deletion, always may).
  static bool acceptsReplacement(std::string_view replacement);
  // The page index the dialog's text names, or nothing when no page of the
  // count has that number.
  static std::optional<std::int32_t> pageIndexForText(std::string_view text, std::int32_t page_count);

  // ---- What the tests look at
  PKNDocViewHandler* docViewHandler() const { return docViewHandler_; }
  platform::ui::Label& pageIndexLabel() const { return *pageIndex_; }
  platform::ui::View* outerContainer() const { return outerContainer_.get(); }
  platform::ui::View* pageIndicatorView() const { return pageIndicatorView_.get(); }
  platform::ui::Label* pageIndicatorPageNumLabel() const { return pageIndicatorPageNumLabel_.get(); }
  platform::ui::View* pageIndicatorLineView() const { return pageIndicatorLineView_.get(); }
  platform::ui::Label* pageIndicatorNumberOfPagesLabel() const { return pageIndicatorNumberOfPagesLabel_.get(); }
  // The dialog last presented (until the next tap).
  const std::shared_ptr<platform::ui::AlertController>& alert() const { return alert_; }
  // Under UI automation the indicator shows after every update.
  static void setRunningUIAutomation(bool running);

 protected:
  explicit KNDocumentScrubber(const std::shared_ptr<PKNDocumentViewControllerBase>& host);
  // Registers the bridge and the recognisers: after the object is shared.
  void initWithDocViewController();
  // The host's view manager and pages view (null without them).
  KNDocViewManager* docViewManager() const;
  platform::ui::View* pagesView() const;
  // The page's number (index + 1), -1 for a page the document lacks.
  std::int32_t pageNumberOf(const nqdoc::PageID& page) const;
  void setPageIndexText(std::int32_t number);
  // Lays the inner container on its side (the single-page kind's handle).
  void setHandleHorizontal(bool horizontal);
  static bool runningUIAutomation();
  // The text with every token replaced by the value (the texts' "$NAME$"
  // placeholders).
  static std::string replaceAll(std::string text, std::string_view token, std::string_view value);

 private:
  void installPageIndicator();
  void removePageIndicator();
  void sizeHandle();

  std::weak_ptr<PKNDocumentViewControllerBase> docViewController_;
  PKNDocViewHandler* docViewHandler_ = nullptr;
  std::shared_ptr<platform::ui::View> outerContainer_;
  std::shared_ptr<platform::ui::View> innerContainer_;
  std::shared_ptr<platform::ui::Label> pageIndex_;
  std::shared_ptr<platform::ui::View> pageIndicatorView_;
  std::shared_ptr<platform::ui::Label> pageIndicatorPageNumLabel_;
  std::shared_ptr<platform::ui::View> pageIndicatorLineView_;
  std::shared_ptr<platform::ui::Label> pageIndicatorNumberOfPagesLabel_;
  std::shared_ptr<platform::ui::AlertController> alert_;
  bool horizontal_ = false;
};

}  // namespace folivo
