// The review carousel: a collection view whose flow layout lays its pages
// out in one horizontal row within the section insets, and snaps a drag to
// a whole page: a quick flick goes on to the next page boundary in its
// direction, a slow release settles on the nearest page. The page it will
// stop on is told to its delegate before it gets there.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/cell_list_view.h"

namespace pods {

class ZFKSPreviewFlowLayoutDelegate {
 public:
  virtual ~ZFKSPreviewFlowLayoutDelegate() = default;
  virtual void previewFlowLayoutWillScrollToPage(std::size_t page) = 0;
};

class ZFKSPreviewFlowLayout : public platform::ui::CellListView {
 public:
  // Points a millisecond: faster releases are flicks.
  static constexpr double FLICK_VELOCITY = 0.3;

  using CellListView::CellListView;
  std::string DebugName() const override { return "ZFKSPreviewFlowLayout"; }

  platform::ui::Size itemSize() const { return item_size_; }
  void setItemSize(platform::ui::Size size);
  const platform::ui::EdgeInsets& sectionInset() const { return section_inset_; }
  void setSectionInset(const platform::ui::EdgeInsets& inset);
  double minimumLineSpacing() const { return line_spacing_; }
  void setMinimumLineSpacing(double spacing);
  void invalidateLayout() { InvalidateLayout(); }

  void setPreviewDelegate(std::weak_ptr<ZFKSPreviewFlowLayoutDelegate> delegate) { delegate_ = std::move(delegate); }
  // The offset to stop on for a release at the present offset with velocity
  // (points a second); tells the delegate the page, which is one of the
  // pages (0 when there are none).
  platform::ui::Point targetContentOffsetForProposedContentOffset(platform::ui::Point proposed,
                                                                  platform::ui::Point velocity);

 protected:
  void ComputeLayout(double width, std::vector<std::vector<platform::ui::Rect>>& frames,
                     platform::ui::Size& content) override;

 private:
  platform::ui::Size item_size_;
  platform::ui::EdgeInsets section_inset_;
  double line_spacing_ = 0;
  std::weak_ptr<ZFKSPreviewFlowLayoutDelegate> delegate_;
};

}  // namespace pods
