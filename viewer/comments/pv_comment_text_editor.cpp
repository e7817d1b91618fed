#include "viewer/comments/pv_comment_text_editor.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/window.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_doc_view_navigation_state.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/localized_string.h"

namespace folivo {

namespace ui = platform::ui;

namespace {

constexpr double kButtonHeight = 32, kButtonWidth = 72;
// A note's paper: as wide as a short line, at least this tall on screen.
constexpr double kNoteWidth = 220, kNoteHeight = 120;
// What a note's text keeps between itself and the window's edges.
constexpr double kEdgeGap = 8;
const ui::Color kNotePaper = ui::Color::Rgb(1, 0.98, 0.8);

}  // namespace

std::shared_ptr<PVCommentTextEditor> PVCommentTextEditor::Make(KNDocViewManager& manager, const nqdoc::PageID& page,
                                                               const nq::RealRect& box, Kind kind,
                                                               const std::string& text,
                                                               std::function<void(const std::string&)> done) {
  std::shared_ptr<PVCommentTextEditor> editor(new PVCommentTextEditor(manager, page, box, kind, std::move(done)));
  auto text_view = std::make_shared<ui::TextView>();
  text_view->set_accessibility_label(
      localizedStringOrEnglish(kind == Kind::kNote ? "IDS_STICKYNOTE_ACCESSIBILITY_LABEL" : "IDS_ADDTEXT_ACCESSIBILITY_LABEL"));
  text_view->set_text(text);
  // Typed as it will show on the page.
  text_view->native_look = false;
  const KNPrefs& prefs = KNPrefs::shared();
  if (kind == Kind::kFreeText) {
    const pods::Color color = prefs.get_freeTextColor().value_or(pods::Color{});
    text_view->text_color = ui::Color::Rgb(color.red, color.green, color.blue);
    text_view->set_background_color(ui::Color::Clear());
    text_view->set_border_color(text_view->text_color);
  } else {
    text_view->text_color = ui::Color::Black();
    text_view->set_background_color(kNotePaper);
    text_view->set_border_color(ui::Color::Rgb(0.6, 0.55, 0.3));
  }
  text_view->set_border_width(1);
  auto button = std::make_shared<ui::Button>();
  button->SetTitle(localizedStringOrEnglish("IDS_DONE_BUTTON"));
  button->set_accessibility_label(localizedStringOrEnglish("IDS_DONE_BUTTON"));
  button->set_background_color(ui::Color::Rgb(0.95, 0.95, 0.95));
  const std::weak_ptr<PVCommentTextEditor> weak = editor;
  button->AddAction(ui::ControlEvent::kTouchUpInside, [weak](ui::Control&) {
    if (const auto self = weak.lock()) self->done();
  });
  // The box grows with the lines typed.
  text_view->AddAction(ui::ControlEvent::kEditingChanged, [weak](ui::Control&) {
    if (const auto self = weak.lock()) self->SetNeedsLayout();
  });
  editor->text_view_ = text_view;
  editor->done_button_ = button;
  editor->AddSubview(text_view);
  editor->AddSubview(button);
  editor->set_frame(utils::pixelRectToPointRect(editor->getKNRect(manager)));
  return editor;
}

PVCommentTextEditor::PVCommentTextEditor(KNDocViewManager& manager, const nqdoc::PageID& page, const nq::RealRect& box,
                                         Kind kind, std::function<void(const std::string&)> done)
    : manager_(manager), page_(page), box_(box), kind_(kind), done_(std::move(done)) {}

void PVCommentTextEditor::done() {
  // Called once: the opener closes the editor from its answer.
  if (auto done = std::exchange(done_, nullptr)) done(text_view_->text());
}

bool PVCommentTextEditor::KeyPressed(const std::string& key) {
  // Escape closes the editor as Done does, keeping the text; the comment
  // mode around it waits for the next one.
  if (key != "Escape" || !done_) return false;
  done();
  return true;
}

nq::IntegralRect PVCommentTextEditor::getKNRect(KNDocViewManager& manager) {
  SetNeedsLayout();
  return manager.getNavigationState()->getPageBounds(page_);
}

void PVCommentTextEditor::LayoutSubviews() {
  const KNDocViewNavigationState* navigation = manager_.getNavigationState();
  if (!navigation || !text_view_) return;
  const double scale = nq::getScreenScale(), zoom = navigation->getZoom();
  const nq::RealRect v = navigation->convertPageRectToPageView(box_, page_, zoom);
  double x0 = std::min(v.xMin, v.xMax) / scale, y0 = std::min(v.yMin, v.yMax) / scale;
  const double x1 = std::max(v.xMin, v.xMax) / scale;
  const double y1 = std::max(v.yMin, v.yMax) / scale;
  // The page's scale on screen: points of the page to points of the view.
  // A turned page shows the box's page height across the screen, so the
  // longer sides are compared.
  const double k = std::max(x1 - x0, y1 - y0) /
                   std::max(1e-6, std::max(std::abs(box_.xMax - box_.xMin), std::abs(box_.yMax - box_.yMin)));
  double width = x1 - x0, height = 0;
  if (kind_ == Kind::kFreeText) {
    const double size = std::clamp(KNPrefs::shared().get_freeTextFontSize(), 1.0, 1000.0);
    text_view_->font = ui::Font(size * k);
    text_view_->text_container_inset = {2 * k, 2 * k, 2 * k, 2 * k};
    height = typedHeight(text_view_->text().empty() ? std::string("M") : text_view_->text(), width - 4 * k) +
             4 * k + 2;
  } else {
    // A note's text is read on screen, not on the page: its size is the
    // screen's.
    text_view_->font = ui::Font(15);
    text_view_->text_container_inset = {6, 6, 6, 6};
    width = kNoteWidth;
    height = std::max(kNoteHeight, typedHeight(text_view_->text(), width - 12) + 12);
    // Inside the window, moved in from an edge the note lies near: its
    // text and Done within reach wherever on the page it was put.
    if (const ui::Window* shown = window()) {
      const ui::Point first = shown->ConvertPointTo({kEdgeGap, kEdgeGap}, this);
      const ui::Point last = shown->ConvertPointTo(
          {shown->bounds().width() - kEdgeGap, shown->bounds().height() - kEdgeGap}, this);
      x0 = std::max(first.x, std::min(x0, last.x - width));
      y0 = std::max(first.y, std::min(y0, last.y - height - 4 - kButtonHeight));
    }
  }
  text_view_->set_frame({x0, y0, width, height});
  done_button_->set_frame({x0 + width - kButtonWidth, y0 + height + 4, kButtonWidth, kButtonHeight});
  text_view_->SetNeedsDisplay();
  SetNeedsDisplay();
}

double PVCommentTextEditor::typedHeight(const std::string& text, double lineWidth) const {
  // As the window lays the lines out: each as tall as its faces make it
  // (a Greek or Chinese line's fallback face is taller than the page's
  // face), a point more each for the screen's rounding.
  double height = 0;
  for (const platform::ui::TextView::Line& line : text_view_->LayOutLines(text, lineWidth))
    height += text_view_->font.LineHeightOf(std::string_view(text).substr(line.start, line.end - line.start)) + 1;
  return std::max(height, text_view_->TextHeight(text, lineWidth));
}

bool PVCommentTextEditor::PointInside(ui::Point point) const {
  return (text_view_ && text_view_->frame().Contains(point)) || (done_button_ && done_button_->frame().Contains(point));
}

void PVCommentTextEditor::DidMoveToWindow() {
  // The typing comes here from the moment the box shows.
  if (window() && text_view_) text_view_->BecomeFirstResponder();
}

}  // namespace folivo
