/*
 * Turns the engine's accessibility records for a page into elements a screen reader can walk, and
 * keeps the scroll view's list of them current. A request for the list starts a fetch when one is
 * due and returns what is held; the answer later builds new elements, replaces the list and
 * announces the change. While being built, each element asks the container for the shared
 * make_accessible object, through which it looks for heading and link ancestors. Calls into that
 * object, and its creation, are made under the engine's context lock.
 */
#include "viewer/ui/pkn_accessible_page_element.h"

#include <cmath>
#include <stdexcept>

#include "engine/document/page_map.h"
#include "engine/foundation/base/context_lock.h"
#include "platform/ui/application.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_utils.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"

namespace folivo {

using platform::ui::Rect;
using platform::ui::View;

namespace {

// Roles without a trait of their own give 0, which adds nothing when the bits are combined.
unsigned roleTrait(std::int32_t role) {
  switch (role) {
    case mvk::aaa::kGraphicRole:
      return View::kAccessibilityTraitImage;
    case mvk::aaa::kPushButtonRole:
      return View::kAccessibilityTraitButton;
    case mvk::aaa::kStaticTextRole:
      return View::kAccessibilityTraitStaticText;
    default:
      return 0;
  }
}

bool isFinite(const mvk::aaa::accessible_rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
         std::isfinite(r.height);
}

}  // namespace

// ---- The element

PKNAccessiblePageElement::PKNAccessiblePageElement(View* container,
                                                   const mvk::aaa::accessible& record)
    : AccessibilityElement(container), record_(record) {
  // Without a scroll view, a view manager or a make_accessible object the constructor stops early
  // and traits_ stays 0, without even the web content bit, until updateAccessibilityTraits is
  // called.
  PKNPanAndZoomScrollView* view = scrollView();
  if (!view || !view->docController() || !view->docController()->docViewManager()) return;
  const std::shared_ptr<mvk::aaa::make_accessible> context = view->accessibility().makeAccessible();
  if (!context) return;
  // A plain pointer: the container's shared pointer owns the object, which must outlive its use by
  // this element.
  make_accessible_ = context.get();
  updateAccessibilityTraits();
}

PKNPanAndZoomScrollView* PKNAccessiblePageElement::scrollView() const {
  return dynamic_cast<PKNPanAndZoomScrollView*>(container());
}

std::string PKNAccessiblePageElement::accessibility_label() const {
  if (!record_.m_screen_text.empty()) return record_.m_screen_text;
  return record_.m_spoken_text;
}

std::string PKNAccessiblePageElement::accessibility_value() const { return record_.m_value; }

Rect PKNAccessiblePageElement::accessibility_frame() const {
  PKNPanAndZoomScrollView* view = scrollView();
  KNDocViewManager* manager =
      view && view->docController() ? view->docController()->docViewManager() : nullptr;
  if (!manager) return Rect();
  // The sizes are tested as "not greater than 0" because a comparison with NaN is false, so a NaN
  // size is caught along with zero and negative ones.
  const mvk::aaa::accessible_rect& r = record_.m_rect;
  // An area that is empty, or not a number, stands for the whole view.
  if (!(r.width > 0) || !(r.height > 0) || !isFinite(r))
    return view->ConvertRectTo(view->bounds(), nullptr);
  const nq::DocRect page{std::fmin(r.x, r.x + r.width), std::fmin(r.y, r.y + r.height),
                         std::fmax(r.x, r.x + r.width), std::fmax(r.y, r.y + r.height)};
  // The record's area is in page coordinates. It goes to canvas pixels, then to points by the
  // screen scale, and last out of the view's own coordinates.
  const nq::IntegralRect canvas = manager->convertPageRectToCanvas(page, view->pageID());
  const double scale = nq::getScreenScale();
  const Rect points(canvas.xMin / scale, canvas.yMin / scale, (canvas.xMax - canvas.xMin) / scale,
                    (canvas.yMax - canvas.yMin) / scale);
  return view->ConvertRectTo(points, nullptr);
}

void PKNAccessiblePageElement::setIsLastElementInPage(bool last) {
  last_ = last;
  // Setting the bit directly avoids a second search of the ancestors under the engine's lock.
  if (last) traits_ |= View::kAccessibilityTraitCausesPageTurn;
}

// The heading is looked for first, so if the link search fails the header trait already found is
// still returned. Without a make_accessible object the result is 0.
unsigned PKNAccessiblePageElement::accessibilityTraitsFromAncestors() const {
  if (!make_accessible_) return 0;
  unsigned traits = 0;
  morvane::ContextLock engine;
  try {
    if (make_accessible_->find_heading_ancestor(record_.m_node))
      traits |= View::kAccessibilityTraitHeader;
    if (make_accessible_->find_link_ancestor(record_.m_node))
      traits |= View::kAccessibilityTraitLink;
  } catch (const std::bad_alloc&) {
    // Running out of memory is passed on, not taken for an engine failure. This handler has to
    // come before the one for std::exception, from which std::bad_alloc derives.
    throw;
  } catch (const std::exception&) {
  }
  return traits;
}

// Works the traits out afresh, so nothing lingers from an earlier record. Setting a new record or
// make_accessible object does not do this by itself; call it afterwards.
void PKNAccessiblePageElement::updateAccessibilityTraits() {
  traits_ = AccessibilityElement::accessibility_traits() | accessibilityTraitWebContent |
            roleTrait(record_.m_role) | accessibilityTraitsFromAncestors() |
            (last_ ? View::kAccessibilityTraitCausesPageTurn : 0u);
}

// ---- The scroll view's list

bool PKNPageAccessibilityContainer::suppressPDFAccessibilityElements() const {
  const std::shared_ptr<PKNDocControllerProtocol> controller = view_.docController();
  KNDocLoaderManager* loader = controller ? controller->docLoaderManager() : nullptr;
  return loader && (loader->getOpenOptions() & KNDocLoaderManager::kOpenOptionNoAccessibility);
}

std::vector<std::shared_ptr<platform::ui::AccessibilityElement>>
PKNPageAccessibilityContainer::accessibilityElements() {
  updateAccessibilityElementsIfNeeded();
  return elements_;
}

std::shared_ptr<platform::ui::AccessibilityElement>
PKNPageAccessibilityContainer::accessibilityElementAtIndex(std::size_t index) {
  // Works on a copy of the list, so the bounds check and the access see the same elements. Asking
  // for one element can also start a fetch.
  const auto elements = accessibilityElements();
  return index < elements.size() ? elements[index] : nullptr;
}

std::optional<std::size_t> PKNPageAccessibilityContainer::indexOfAccessibilityElement(
    const platform::ui::AccessibilityElement* element) {
  const auto elements = accessibilityElements();
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (elements[i].get() == element) return i;
  return std::nullopt;
}

void PKNPageAccessibilityContainer::updateAccessibilityElementsIfNeeded() {
  const std::shared_ptr<PKNDocControllerProtocol> controller = view_.docController();
  KNDocViewManager* manager = controller ? controller->docViewManager() : nullptr;
  // Returning here without a manager leaves needs_update_ set, so a later request tries again.
  if (!manager || !needs_update_) return;
  // A page of the document, as the page map now has it: none in
  // continuous mode.
  const nqdoc::PageID page = view_.pageID();
  // The empty check comes first because an empty page may have no map to ask. This return also
  // leaves needs_update_ set.
  if (page.empty() || page.m_map->GetPageIndex(page) == morvane::pdf::document::kNoPageIndex)
    return;
  // The callback holds the scroll view by shared pointer, so the view and the container reached
  // through it are still there when the answer comes.
  const auto self = std::static_pointer_cast<PKNPanAndZoomScrollView>(view_.shared_from_this());
  manager->fetchAccessibleContent(
      page, [self](const nqdoc::PageID&, const std::vector<mvk::aaa::accessible>& records) {
        std::vector<std::shared_ptr<platform::ui::AccessibilityElement>> elements;
        elements.reserve(records.size());
        for (const mvk::aaa::accessible& record : records)
          elements.push_back(std::make_shared<PKNAccessiblePageElement>(self.get(), record));
        // The cast holds because the loop above put only PKNAccessiblePageElement objects in the
        // list.
        if (!elements.empty())
          static_cast<PKNAccessiblePageElement&>(*elements.back()).setIsLastElementInPage(true);
        PKNPageAccessibilityContainer& container = self->accessibility();
        // The list is replaced before the announcement, so the element announced belongs to the
        // list a screen reader then asks for. A page without records empties the list and
        // announces null.
        container.elements_ = std::move(elements);
        platform::ui::PostAccessibilityScreenChanged(
            container.elements_.empty() ? nullptr : container.elements_.front().get());
        // The back end shows the new elements with its next pass.
        self->SetNeedsDisplay();
      });
  // Cleared once the fetch is asked for, not when it is answered, so requests made in the meantime
  // do not start another.
  needs_update_ = false;
}

std::shared_ptr<mvk::aaa::make_accessible> PKNPageAccessibilityContainer::makeAccessible() {
  // Only success is remembered: after a failure the member stays null and the next call tries
  // again.
  if (make_accessible_) return make_accessible_;
  const std::shared_ptr<PKNDocControllerProtocol> controller = view_.docController();
  KNDocViewManager* manager = controller ? controller->docViewManager() : nullptr;
  KNDocument* document = manager ? manager->getDocument() : nullptr;
  if (!document || !document->hasRendererClient() || !document->GetDocument()) return nullptr;
  std::shared_ptr<mvk::pdf::document>* engine = document->GetDocument()->getEngineDocument();
  // There are two things to check: the pointer to the shared pointer, and the engine document it
  // holds.
  if (!engine || !*engine) return nullptr;
  morvane::ContextLock lock;
  try {
    make_accessible_ = std::make_shared<mvk::aaa::make_accessible>(**engine);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A structure tree whose role map cannot be read: no traits from it.
  }
  return make_accessible_;
}

bool PKNPageAccessibilityContainer::accessibilityScroll(
    platform::ui::AccessibilityScrollDirection direction) {
  const std::shared_ptr<PKNDocControllerProtocol> controller = view_.docController();
  KNDocViewManager* manager = controller ? controller->docViewManager() : nullptr;
  if (!manager || direction != platform::ui::AccessibilityScrollDirection::kNext) return false;
  const std::int32_t current = manager->getPageIndex(view_.pageID());
  if (current < 0) return false;
  // Held to the last page: with two pages and index 1 current, min(2, 1) is 1, the same page, so
  // the scroll is refused.
  const std::int32_t next = std::min(current + 1, manager->getPageCount() - 1);
  if (next == current) return false;
  manager->SetCurrentPageID(manager->getPageID(next), false);
  return true;
}

void PKNPageAccessibilityContainer::pageBecameCurrent(const nqdoc::PageID& page) {
  // Views of other pages ignore the news. Without a screen reader the flag is left as it was and
  // no fetch is started.
  if (page != view_.pageID() || !platform::ui::Application::Shared().screen_reader_running()) return;
  needs_update_ = true;
  updateAccessibilityElementsIfNeeded();
}

}  // namespace folivo
