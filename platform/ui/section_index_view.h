// The index beside a table's rows: its section titles stacked from top to
// bottom, evenly over the table's height. A touch on an entry, and a
// finger drawn over them, chooses the entry under it; a screen reader
// reads the index as one adjustable element whose value is the entry
// last chosen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/font.h"
#include "platform/ui/view.h"

namespace platform::ui {

class SectionIndexView : public View {
 public:
  static constexpr double kWidth = 24;
  // The entry drawn as a magnifier and read as "Search": it leads to the
  // search bar above the rows.
  static constexpr const char* kSearchEntry = "{search}";
  using View::View;
  std::string DebugName() const override { return "SectionIndexView"; }

  const std::vector<std::string>& titles() const { return titles_; }
  void set_titles(std::vector<std::string> titles);
  // The entry at a point of the view (-1 when there are none).
  int EntryAt(Point point) const;
  // The entry's rectangle in the view.
  Rect RectForEntry(int index) const;
  // Chooses an entry as a touch would.
  void ChooseEntry(int index);
  std::function<void(int index, const std::string& title)> on_choose;
  Color tracking_background_color = Color::Clear();
  Font font = Font(11, Font::Family::kSans, Font::Weight::kBold);

  void Draw(DrawContext& context, const Rect& rect) override;
  void TouchesBegan(const TouchEvent& event) override;
  void TouchesMoved(const TouchEvent& event) override;
  void TouchesEnded(const TouchEvent& event) override;
  void TouchesCancelled(const TouchEvent& event) override;
  void AccessibilityIncrement() override;
  void AccessibilityDecrement() override;

 private:
  void Track(const TouchEvent& event);
  std::vector<std::string> titles_;
  int last_ = -1;
  bool tracking_ = false;
};

}  // namespace platform::ui
