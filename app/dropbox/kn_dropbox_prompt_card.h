// What the two Dropbox prompts share: a white card with corners rounded
// by 5 points, clipped to them, presented as a sheet centred over the
// dimmed screen (it may be dismissed by the app, as when a document is
// handed to it); its filled button, rounded by 4 points with 25 points of
// edge pad; a close cross drawn as a shape (the interface faces have no
// such symbol); and its texts stacked in the card's width, the card as
// tall as they need.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"
#include "pods/building-blocks/ui/controls.h"

namespace app {

class KNDropboxPromptCard : public platform::ui::ViewController {
 public:
  static constexpr double kWidth = 320;
  static constexpr double kMargin = 24;
  static constexpr double kOuterViewCornerRadius = 5;
  static constexpr double kButtonCornerRadius = 4;
  static constexpr double kButtonHorizontalEdgePad = 25;

  KNDropboxPromptCard();
  void LoadView() override;
  // Places the card's parts top to bottom and sizes the card to them;
  // then centres the card in its superview.
  void viewWillLayoutSubviews();

 protected:
  // One part of the card's column: its height follows its content; gap
  // is the space after it. Hidden parts take no room.
  struct Part {
    std::shared_ptr<platform::ui::View> view;
    double gap = 0;
    double height = 0;  // 0: what the view needs at the column's width
    double width = 0;   // 0: the column's width, else centred
  };
  void setColumn(std::vector<Part> parts) { column_ = std::move(parts); }
  static std::shared_ptr<platform::ui::Label> makeLabel(const std::string& text, double size, bool bold);
  static std::shared_ptr<pods::BBRectangleButton> makeFilledButton(const std::string& title);
  // A plain 44-point button whose cross is drawn in the tint colour.
  static std::shared_ptr<platform::ui::Button> makeCloseButton(const platform::ui::Color& tint);
  // The card's height for its column (also its preferred size).
  double cardHeight() const;

 private:
  // The column's parts stacked (and, when asked, placed); the card's height.
  double placeColumn(bool place) const;

  std::vector<Part> column_;
};

}  // namespace app
