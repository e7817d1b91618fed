// The paragraph editor's toolbar.
#include "viewer/textedit/pv_pdf_edit_toolbar.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "viewer/ui/pv_string.h"

namespace folivo {

namespace {

// Builds a button that shows `title` on screen and gives `label` to accessibility, since a title
// such as "A-" or an empty one says little by itself. The disabled grey replaces the tint while
// the button can't be used.
std::shared_ptr<platform::ui::Button> ToolbarButton(const std::string& title, const std::string& label,
                                                    const platform::ui::Color& tint,
                                                    std::function<void()> action) {
  auto button = std::make_shared<platform::ui::Button>();
  button->SetTitle(title);
  button->SetTitleColor(tint);
  button->SetTitleColor(platform::ui::Color::Rgb(0.6, 0.6, 0.6), platform::ui::kStateDisabled);
  button->set_accessibility_label(label);
  // The button owns its copy of the action. The check lets a toolbar be built with some actions
  // unset, because calling an empty std::function throws.
  button->AddAction(platform::ui::ControlEvent::kTouchUpInside, [action = std::move(action)](platform::ui::Control&) {
    if (action) action();
  });
  return button;
}

}  // namespace

// The list is built on the first call and shared afterwards, so the returned reference stays
// valid. Each name in it must also be known to control(), or it is read as a number.
const std::vector<std::string>& PVPDFEditToolbar::compactItems() {
  static const std::vector<std::string> items = {
      "2",  "fontIcon", "f",  "|",    "12", "sizeDown", "5",  "sizeLabel", "5",  "sizeUp", "12",
      "|",  "12",       "bold", "10", "italic",   "12", "|",  "15",        "fontColor", "5"};
  return items;
}

// Differs from the compact list only by "fontName", which follows the icon with no space between.
// The flexible space comes next, so a longer name pushes nothing until that space is used up.
const std::vector<std::string>& PVPDFEditToolbar::regularItems() {
  static const std::vector<std::string> items = {
      "2",  "fontIcon", "fontName", "f",  "|",    "12", "sizeDown", "5",  "sizeLabel", "5",  "sizeUp",
      "12", "|",        "12",       "bold", "10", "italic",   "12", "|",  "15",        "fontColor", "5"};
  return items;
}

// The bar starts with no width; updatePosition() gives it the superview's width once it has been
// added to one. Icon and name share one action, so the font stays reachable when the name is
// hidden.
PVPDFEditToolbar::PVPDFEditToolbar(PDFEditToolbarActions actions, const platform::ui::Color& tint)
    : View({0, 0, 0, PVPDFEditToolbarConstants::height}), actions_(std::move(actions)) {
  set_background_color(platform::ui::Color::Rgb(0.97, 0.97, 0.97, 1));
  fontIcon_ = ToolbarButton("Aa", viewerString("IDS_FONT_PICKER_TITLE_STR"), tint, actions_.fontName);
  fontName_ = ToolbarButton("", viewerString("IDS_FONT_PICKER_TITLE_STR"), tint, actions_.fontName);
  sizeDown_ = ToolbarButton("A-", viewerString("IDS_PDF_EDIT_TOOLBAR_SIZE_DOWN"), tint, actions_.sizeDown);
  sizeUp_ = ToolbarButton("A+", viewerString("IDS_PDF_EDIT_TOOLBAR_SIZE_UP"), tint, actions_.sizeUp);
  bold_ = ToolbarButton("B", viewerString("IDS_PDF_EDIT_TOOLBAR_BOLD"), tint, actions_.bold);
  italic_ = ToolbarButton("I", viewerString("IDS_PDF_EDIT_TOOLBAR_ITALIC"), tint, actions_.italic);
  color_ = ToolbarButton("", viewerString("IDS_PDF_EDIT_TOOLBAR_COLOR"), tint, actions_.fontColor);
  sizeLabel_ = std::make_shared<platform::ui::Label>();
  sizeLabel_->set_font(platform::ui::Font(PVPDFEditToolbarConstants::fontSizeLabelSize));
  sizeLabel_->set_text_color(tint);
  sizeLabel_->set_accessibility_label(viewerString("IDS_PDF_EDIT_TOOLBAR_SIZE"));
  swatch_ = std::make_shared<platform::ui::View>(PVPDFEditToolbarConstants::fontColorRect());
  swatch_->set_background_color(platform::ui::Color::Black());
  swatch_->set_corner_radius(PVPDFEditToolbarConstants::fontColorRectRadius);
  // The swatch covers the middle of the colour button, so it must let touches through for the
  // button to get the tap.
  swatch_->set_user_interaction_enabled(false);
  color_->AddSubview(swatch_);
  for (const auto& view : std::initializer_list<std::shared_ptr<platform::ui::View>>{
           fontIcon_, fontName_, sizeDown_, sizeLabel_, sizeUp_, bold_, italic_, color_})
    AddSubview(view);
  // One view for each "|" in an item list; both lists have three. A fourth "|" would take up width
  // but draw nothing unless this count grows too.
  for (int i = 0; i < 3; ++i) {
    auto separator = std::make_shared<platform::ui::View>();
    separator->set_background_color(PVPDFEditToolbarConstants::separatorColor());
    separators_.push_back(separator);
    AddSubview(separator);
  }
  // Has to come last: it runs a layout, which dereferences the controls, the swatch and the colour
  // button.
  setCompact(false);
}

// Maps an item name to its view. Null means the item is not a control, which sends the layout on
// to parse it as a fixed space.
std::shared_ptr<platform::ui::View> PVPDFEditToolbar::control(const std::string& name) const {
  if (name == "fontIcon") return fontIcon_;
  if (name == "fontName") return fontName_;
  if (name == "sizeDown") return sizeDown_;
  if (name == "sizeLabel") return sizeLabel_;
  if (name == "sizeUp") return sizeUp_;
  if (name == "bold") return bold_;
  if (name == "italic") return italic_;
  if (name == "fontColor") return color_;
  return nullptr;
}

void PVPDFEditToolbar::setCompact(bool compact) {
  compact_ = compact;
  // The compact list leaves the name out, so layout no longer places it; without hiding, it would
  // stay at its old frame under other controls.
  fontName_->set_hidden(compact);
  SetNeedsLayout();
  LayoutSubviews();
}

// Works in two passes, because the flexible width is known only after the other widths are summed.
// With an 800 wide bar and 500 of fixed widths, "f" gets 300 and what follows it ends at the right
// edge.
void PVPDFEditToolbar::LayoutSubviews() {
  const std::vector<std::string>& items = compact_ ? compactItems() : regularItems();
  const double height = frame().size.height;
  // Widths first: controls at their fitting size, the swatch's button
  // around the swatch; what is left goes to the flexible space.
  std::vector<double> widths;
  double fixed = 0;
  std::size_t flexible = 0;
  for (const std::string& item : items) {
    double width = 0;
    if (item == "f") {
      ++flexible;
    } else if (item == "|") {
      width = PVPDFEditToolbarConstants::separatorWidth;
    } else if (std::shared_ptr<platform::ui::View> view = control(item)) {
      // The colour button has no title to measure, so its width comes from the swatch: 22 + 8 =
      // 30. Other controls are rounded up to whole points so their text is not cut.
      width = item == "fontColor" ? PVPDFEditToolbarConstants::fontColorRect().size.width + 8
                                  : std::ceil(view->SizeThatFits({0, height}).width);
    } else {
      // Text that is neither a number nor a known name parses as 0 and takes no room.
      width = std::strtod(item.c_str(), nullptr);
    }
    widths.push_back(width);
    fixed += width;
  }
  // When the items need more than the bar's width the space becomes 0, never negative, and the
  // last items run past the right edge.
  const double rest = flexible ? std::max(0.0, frame().size.width - fixed) / static_cast<double>(flexible) : 0;
  double x = 0;
  std::size_t separator = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& item = items[i];
    const double width = item == "f" ? rest : widths[i];
    if (item == "|") {
      if (separator < separators_.size())
        separators_[separator++]->set_frame({x, (height - PVPDFEditToolbarConstants::separatorHeight) / 2,
                                             width, PVPDFEditToolbarConstants::separatorHeight});
    } else if (std::shared_ptr<platform::ui::View> view = control(item)) {
      view->set_frame({x, 0, width, height});
    }
    x += width;
  }
  const platform::ui::Rect swatch = PVPDFEditToolbarConstants::fontColorRect();
  // The frame is in the colour button's coordinates, so the button must be placed first. Here x is
  // (30 - 22) / 2 = 4 and, at height 44, y is 11.
  swatch_->set_frame({(color_->frame().size.width - swatch.size.width) / 2,
                      (height - swatch.size.height) / 2, swatch.size.width, swatch.size.height});
}

void PVPDFEditToolbar::setFontName(const std::string& name) {
  fontName_->SetTitle(name);
  // The new title changes the button's fitting width, so the flexible space has to be worked out
  // again.
  LayoutSubviews();
}

void PVPDFEditToolbar::setFontSize(double size) {
  char text[32];
  // Rounds for display only, so 6.6 reads "7"; NaN and infinities show as "0". snprintf keeps a
  // huge value within the buffer by cutting it.
  std::snprintf(text, sizeof text, "%.0f", std::isfinite(size) ? size : 0.0);
  sizeLabel_->set_text(text);
  LayoutSubviews();
}

void PVPDFEditToolbar::setFontColor(const platform::ui::Color& color) { swatch_->set_background_color(color); }

// Stores how much of the superview the keyboard covers, measured from the bottom: height 600 and a
// keyboard top at 300 give 300. A top at or below the bottom edge gives 0, which counts as no
// keyboard. The frame is set at once; the caller only gets the duration back.
double PVPDFEditToolbar::handleKeyboardFrameChange(const platform::ui::Rect& endFrame, double duration) {
  if (endFrame == platform::ui::Rect{}) return 0;
  const double superviewHeight = superview() ? superview()->bounds().size.height : 0;
  keyboardRectYMin_ = std::max(0.0, superviewHeight - endFrame.origin.y);
  updatePosition();
  return duration * PVPDFEditToolbarConstants::animationTimeFactor;
}

void PVPDFEditToolbar::handleHardwareKeyboardAttached() {
  hardwareKeyboardAttached_ = true;
  updatePosition();
}

void PVPDFEditToolbar::handleHardwareKeyboardDetached() {
  hardwareKeyboardAttached_ = false;
  updatePosition();
}

// Without a superview neither the frame nor the flags change, so call it again after adding the
// toolbar. For a 600 high superview the top lands at 256 over a 300 high keyboard, at 556 with a
// hardware keyboard, and at 600 when hidden.
void PVPDFEditToolbar::updatePosition() {
  if (!superview()) return;
  const platform::ui::Size area = superview()->bounds().size;
  const double height = PVPDFEditToolbarConstants::height;
  double bottom;  // how far the toolbar's bottom sits above the superview's
  if (keyboardRectYMin_ == 0) {
    bottom = hardwareKeyboardAttached_ ? 0 : -height;
  } else {
    bottom = keyboardRectYMin_;
    // An on-screen keyboard cancels the hardware state. When it leaves, the bar goes below the
    // edge until handleHardwareKeyboardAttached() is called again.
    hardwareKeyboardAttached_ = false;
  }
  set_frame({0, area.height - bottom - height, area.width, height});
  LayoutSubviews();
}

}  // namespace folivo
