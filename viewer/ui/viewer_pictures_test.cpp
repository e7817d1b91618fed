// What the viewer's alert, progress overlay, table popover and edit menu
// look like on the recording back end, each against an SVG of the same
// geometry drawn by rsvg-convert (the pictures kept in $FOLIVO_UI_PICTURES
// when it is set, to look at).
#include <gtest/gtest.h>

#include <sstream>

#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/font.h"
#include "platform/ui/menu_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/building-blocks/ui/ui_picture_test_support.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/ui/kn_alert_view.h"
#include "viewer/ui/pkn_progress_view_controller.h"
#include "viewer/ui/pv_doc_context_menu.h"
#include "viewer/ui/table_popover.h"

namespace folivo {
namespace {

using platform::ui::Font;

struct PictureScene {
  PictureScene() {
    KNApp::Register(new folivo::testing::TestApp);
    screen.window()->set_root_view_controller(root);
    root->view()->set_background_color(platform::ui::Color::White());
    platform::ui::Application::Shared().set_key_window(screen.window());
  }
  ~PictureScene() {
    if (root->presented_view_controller()) root->Dismiss(false);
    m.loop.AdvanceBy(1);
    platform::ui::Application::Shared().set_key_window(nullptr);
    KNApp::Destroy();
  }
  pods::testing::TestFolders folders;
  platform::ui::testing::ManualMainLoop m;
  platform::ui::RecordingBackEnd screen{{400, 300}};
  std::shared_ptr<platform::ui::ViewController> root = std::make_shared<platform::ui::ViewController>();
};

std::string SvgColour(const platform::ui::Color& c) {
  std::ostringstream out;
  out << "rgb(" << c.red * 255 << "," << c.green * 255 << "," << c.blue * 255 << ")\" fill-opacity=\"" << c.alpha;
  return out.str();
}

// A line of text at its baseline, as the toolkit places it.
std::string SvgText(const std::string& text, const Font& font, double x, double baseline,
                    const platform::ui::Color& colour) {
  std::ostringstream svg;
  svg << "<text x=\"" << x << "\" y=\"" << baseline << "\" font-family=\"Helvetica, Nimbus Sans, sans-serif\" "
      << "font-size=\"" << font.size() << "\"" << (font.weight() == Font::Weight::kBold ? " font-weight=\"bold\"" : "")
      << " fill=\"" << SvgColour(colour) << "\">" << text << "</text>";
  return svg.str();
}

// The geometry of a view tree as SVG: each background (with its rounded
// corners), each label's line and each button's title, in window points.
// Views drawing shapes of their own (the indicator's spokes, a checkmark,
// the menu's bar) are the test's to add.
void SvgOfViews(const platform::ui::View& view, std::ostringstream& svg) {
  if (view.hidden() || view.alpha() <= 0) return;
  const platform::ui::Rect r = view.ConvertRectTo(view.bounds(), nullptr);
  if (!view.background_color().IsClear())
    svg << "<rect x=\"" << r.x() << "\" y=\"" << r.y() << "\" width=\"" << r.width() << "\" height=\"" << r.height()
        << "\" rx=\"" << view.corner_radius() << "\" fill=\"" << SvgColour(view.background_color()) << "\"/>";
  if (const auto* label = dynamic_cast<const platform::ui::Label*>(&view); label && !label->text().empty()) {
    const Font& font = label->font();
    const double w = font.Width(label->text());
    const double x = label->alignment() == platform::ui::TextAlignment::kCenter ? r.MidX() - w / 2 : r.MinX();
    svg << SvgText(label->text(), font, x, r.MidY() - font.line_height() / 2 + font.ascender(), label->text_color());
  }
  if (const auto* button = dynamic_cast<const platform::ui::Button*>(&view); button && !button->current_title().empty()) {
    const Font& font = button->font();
    const std::string title = button->current_title();
    svg << SvgText(title, font, r.MidX() - font.Width(title) / 2, r.MidY() + (font.ascender() + font.descender()) / 2,
                   button->current_title_color());
  }
  for (const auto& child : view.subviews()) SvgOfViews(*child, svg);
}

std::string SvgOfWindow(platform::ui::RecordingBackEnd& screen) {
  std::ostringstream svg;
  SvgOfViews(*screen.window(), svg);
  return svg.str();
}

TEST(ViewerPictures, AnAlert) {
  FOLIVO_PROGRAM_OR_SKIP("rsvg-convert");
  PictureScene s;
  KNAlertView alert("Delete page?", "This cannot be undone.");
  alert.addCancelButtonWithTitle("Cancel", nullptr);
  alert.addDestructiveButtonWithTitle("Delete", nullptr);
  alert.show();
  s.m.loop.AdvanceBy(1);
  ASSERT_NE(s.root->presented_view_controller(), nullptr);
  EXPECT_GE(pods::uitest::AgainstSvg(s.screen, "viewer-alert", SvgOfWindow(s.screen)), 28.0);
}

TEST(ViewerPictures, AProgressOverlay) {
  FOLIVO_PROGRAM_OR_SKIP("rsvg-convert");
  PictureScene s;
  auto owner = std::make_shared<PKNProgressCancelRequestProtocol>();
  auto overlay = PKNProgressViewController::initWithController(owner, s.root->view()->shared_from_this());
  overlay->showProgressViewShowingBackground(true, 0);
  s.m.loop.AdvanceBy(0.25);
  // The backdrop; the spokes (20 points) are left out of the reference.
  EXPECT_GE(pods::uitest::AgainstSvg(s.screen, "viewer-overlay", SvgOfWindow(s.screen)), 35.0);
  overlay->dismissProgressView();
}

TEST(ViewerPictures, ATablePopover) {
  FOLIVO_PROGRAM_OR_SKIP("rsvg-convert");
  PictureScene s;
  auto popover = TablePopover::initPopoverWithEntries({"Red", "Green", "Blue"}, std::nullopt, true, {1}, nullptr, nullptr);
  popover->view()->set_frame({40, 40, 320, 132});
  s.root->view()->AddSubview(popover->view()->shared_from_this());
  s.m.loop.AdvanceBy(0.1);
  // The rows' texts (the chosen one in the chosen colour); the checkmark
  // is left out of the reference.
  EXPECT_GE(pods::uitest::AgainstSvg(s.screen, "viewer-table-popover", SvgOfWindow(s.screen)), 30.0);
}

TEST(ViewerPictures, AContextMenu) {
  FOLIVO_PROGRAM_OR_SKIP("rsvg-convert");
  PictureScene s;
  PVDocContextMenuTools::installed() = {[](nq::IntegralPoint, const nqdoc::PageID&) {},
                                        [](nq::IntegralPoint, const nqdoc::PageID&) {}, [] {}};
  auto menu = std::make_shared<PVContextMenu>();
  struct Responder : platform::ui::View {
    using View::View;
    bool CanBecomeFirstResponder() const override { return true; }
    bool CanPerformAction(const std::string& a) const override { return a == "addText:" || a == "addStickyNote:"; }
  };
  auto host = std::make_shared<Responder>(platform::ui::Rect(0, 0, 400, 300));
  s.root->view()->AddSubview(host);
  menu->menuItems = std::vector<platform::ui::MenuItem>{{"Add Note", "addStickyNote:"}, {"Add Text", "addText:"}};
  menu->showContextualMenuFromRect({150, 160, 100, 20}, host);
  s.m.loop.AdvanceBy(0.1);
  // The bar and its arrow pointing down at the target's middle, then the
  // titles.
  const platform::ui::View* bar = platform::ui::MenuController::Shared().menu_view();
  ASSERT_NE(bar, nullptr);
  const platform::ui::Rect f = bar->frame();
  const double a = platform::ui::MenuController::kArrowSize, tip = 200;
  std::ostringstream svg;
  const std::string fill = SvgColour(platform::ui::Color::Gray(0.13, 0.92));
  svg << "<rect x=\"" << f.x() << "\" y=\"" << f.y() << "\" width=\"" << f.width() << "\" height=\""
      << platform::ui::MenuController::kHeight << "\" rx=\"7\" fill=\"" << fill << "\"/>"
      << "<path d=\"M" << tip - a << " " << f.y() + platform::ui::MenuController::kHeight << "L" << tip << " "
      << f.MaxY() << "L" << tip + a << " " << f.y() + platform::ui::MenuController::kHeight << "Z\" fill=\"" << fill
      << "\"/>";
  SvgOfViews(*bar, svg);
  EXPECT_EQ(f.MaxY(), 160);
  EXPECT_GE(pods::uitest::AgainstSvg(s.screen, "viewer-context-menu", svg.str()), 28.0);
  menu->dismissContextualMenu();
  PVDocContextMenuTools::installed() = {};
}

}  // namespace
}  // namespace folivo
