// The screen reader's view of one page of a pan-and-zoom scroll view: one
// element for each accessibility record of the page (a run of text, a
// figure, a form field), read in the order the records come, and the
// scroll view's list of them, gathered on the engine thread when it is
// first asked for and again after the page, its size or its zoom changed.
//
// An element is labelled with the text shown, else the text to speak; its
// value is the record's; its frame is the record's area on screen (the
// scroll view's bounds when the area is empty or not finite); its traits
// are web content, its role's (image, button, static text), header and
// link when it lies inside a heading or a link of the tagged structure,
// and, for the page's last element, causes-page-turn.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "docapi/nq/document.h"
#include "engine/document/accessible.h"
#include "platform/ui/accessibility_element.h"
#include "platform/ui/view.h"

namespace folivo {

class PKNPanAndZoomScrollView;

class PKNAccessiblePageElement final : public platform::ui::AccessibilityElement {
 public:
  // The container's make-accessible object (when it has one and a view
  // manager) is kept and the traits are worked out now.
  PKNAccessiblePageElement(platform::ui::View* container, const mvk::aaa::accessible& record);

  std::string accessibility_label() const override;
  std::string accessibility_value() const override;
  platform::ui::Rect accessibility_frame() const override;
  unsigned accessibility_traits() const override { return traits_; }

  bool isLastElementInPage() const { return last_; }
  // Marks the page's last element (causes-page-turn is added).
  void setIsLastElementInPage(bool last);
  const mvk::aaa::accessible& accessibleContentNode() const { return record_; }
  void setAccessibleContentNode(const mvk::aaa::accessible& record) { record_ = record; }
  const mvk::aaa::make_accessible* makeAccessible() const { return make_accessible_; }
  void setMakeAccessible(const mvk::aaa::make_accessible* context) { make_accessible_ = context; }

  static constexpr unsigned accessibilityTraitWebContent =
      platform::ui::View::kAccessibilityTraitWebContent;
  // Header and link from the record's ancestors in the tagged structure
  // (under the engine's context lock); an engine failure ends the search
  // with what was found.
  unsigned accessibilityTraitsFromAncestors() const;
  void updateAccessibilityTraits();

 private:
  PKNPanAndZoomScrollView* scrollView() const;

  mvk::aaa::accessible record_;
  const mvk::aaa::make_accessible* make_accessible_ = nullptr;
  bool last_ = false;
  unsigned traits_ = 0;
};

// The scroll view's side of its page's elements.
class PKNPageAccessibilityContainer {
 public:
  explicit PKNPageAccessibilityContainer(PKNPanAndZoomScrollView& view) : view_(view) {}

  // The loader manager's open options have the no-accessibility bit (8).
  bool suppressPDFAccessibilityElements() const;
  // Brought up to date when needed (the answer arrives later: until then
  // the previous list).
  std::vector<std::shared_ptr<platform::ui::AccessibilityElement>> accessibilityElements();
  std::size_t accessibilityElementCount() { return accessibilityElements().size(); }
  std::shared_ptr<platform::ui::AccessibilityElement> accessibilityElementAtIndex(std::size_t index);
  // std::nullopt when the element is none of them.
  std::optional<std::size_t> indexOfAccessibilityElement(const platform::ui::AccessibilityElement* element);

  bool accessibilityElementsNeedUpdate() const { return needs_update_; }
  void setAccessibilityElementsNeedUpdate(bool needs) { needs_update_ = needs; }
  void updateAccessibilityElementsIfNeeded();
  // Made once, when the view's document has an engine document.
  std::shared_ptr<mvk::aaa::make_accessible> makeAccessible();
  void setMakeAccessible(std::shared_ptr<mvk::aaa::make_accessible> context) {
    make_accessible_ = std::move(context);
  }
  // kNext makes the next page current (false on the last page); the other
  // directions are not taken.
  bool accessibilityScroll(platform::ui::AccessibilityScrollDirection direction);
  // The view's page became current: with a screen reader running, the
  // elements are gathered again at once.
  void pageBecameCurrent(const nqdoc::PageID& page);

 private:
  PKNPanAndZoomScrollView& view_;
  std::vector<std::shared_ptr<platform::ui::AccessibilityElement>> elements_;
  bool needs_update_ = true;
  std::shared_ptr<mvk::aaa::make_accessible> make_accessible_;
};

}  // namespace folivo
