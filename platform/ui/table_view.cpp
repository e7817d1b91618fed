#include "platform/ui/table_view.h"

#include <algorithm>

namespace platform::ui {

TableViewCell::TableViewCell(const Rect& frame) : ListCell(frame), text_label_(std::make_shared<Label>()) {
  set_background_color(Color::White());
  AddSubview(text_label_);
}

void TableViewCell::set_selected(bool selected) {
  ListCell::set_selected(selected);
  set_background_color(selected ? Color::Gray(0.85) : Color::White());
}

void TableViewCell::LayoutSubviews() { text_label_->set_frame(bounds().Inset({0, 16, 0, 16})); }

void TableView::ComputeLayout(double width, std::vector<std::vector<Rect>>& frames, Size& content) {
  double y = 0;
  for (int s = 0; s < NumberOfSections(); ++s) {
    const int count = NumberOfItems(s);
    std::vector<Rect> section;
    section.reserve(count);
    for (int i = 0; i < count; ++i) {
      const double h = height_for_row ? std::max(0.0, height_for_row({s, i}))
                                      : row_height < 0 ? kDefaultRowHeight : row_height;
      section.emplace_back(0, y, width, h);
      y += h;
    }
    frames.push_back(std::move(section));
  }
  content = {width, y};
}

void CollectionView::ComputeLayout(double width, std::vector<std::vector<Rect>>& frames, Size& content) {
  double y = 0;
  for (int s = 0; s < NumberOfSections(); ++s) {
    const int count = NumberOfItems(s);
    std::vector<Rect> section;
    section.reserve(count);
    y += section_inset.top;
    const double left = section_inset.left, right = width - section_inset.right;
    double x = left, row_height = 0;
    for (int i = 0; i < count; ++i) {
      Size size = size_for_item ? size_for_item({s, i}) : item_size;
      size = {std::clamp(size.width, 0.0, std::max(0.0, right - left)), std::max(0.0, size.height)};
      if (x > left && x + size.width > right) {  // wrap
        y += row_height + minimum_line_spacing;
        x = left;
        row_height = 0;
      }
      section.emplace_back(x, y, size.width, size.height);
      x += size.width + minimum_interitem_spacing;
      row_height = std::max(row_height, size.height);
    }
    y += row_height + section_inset.bottom;
    frames.push_back(std::move(section));
  }
  content = {width, y};
}

}  // namespace platform::ui
