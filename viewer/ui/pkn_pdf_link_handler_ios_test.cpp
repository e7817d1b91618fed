// The toolkit's half of links and of the undo button, on the recording back
// end over a generated document: the flash over a tapped link (where the
// link lies on screen, removed 0.2 s after it showed or at once on a zoom),
// the confirmation of a web address (its table of shown addresses), mail
// and telephone opened at once, internal links followed to their
// destinations; the undo sheet's actions, titles and order, its alert, and
// nothing while a tool refuses.
#include "viewer/ui/pkn_pdf_link_handler_ios.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/ui/pkn_toast.h"
#include "viewer/ui/pv_undo_redo_view.h"
#include "viewer/ui/testing/doc_screen.h"

namespace folivo {
namespace {

using platform::ui::AlertController;
using platform::ui::Point;
using platform::ui::Rect;

struct LinkSpec {
  double x0, y0, x1, y1;
  std::string action;  // the annotation's action or destination entry
};

// Two 600 x 800 pages; the links are on the first.
std::string linkedPages(const std::vector<LinkSpec>& links) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", "", ""};
  std::string annots;
  for (const LinkSpec& link : links) {
    annots += std::to_string(objects.size() + 1) + " 0 R ";
    objects.push_back("<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [" + std::to_string(link.x0) + " " +
                      std::to_string(link.y0) + " " + std::to_string(link.x1) + " " + std::to_string(link.y1) + "] " +
                      link.action + " >>");
  }
  objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [" + annots + "] >>";
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] >>";
  return testing::WritePdf(objects);
}

// All in the page's top half, on screen at the fit zoom.
const std::vector<LinkSpec> kLinks = {
    {50, 760, 250, 790, "/A << /S /URI /URI (https://example.org:8443/a/b?q=1#top) >>"},
    {50, 720, 250, 750, "/A << /S /URI /URI (mailto:someone@example.org) >>"},
    {50, 680, 250, 710, "/A << /S /URI /URI (TEL:+15551234) >>"},
    {50, 640, 250, 670, "/A << /S /URI /URI (ftp://example.org/file) >>"},
    {50, 600, 250, 630, "/Dest [4 0 R /XYZ 0 800 0]"},
    {50, 560, 250, 590, "/Dest [4 0 R /XYZ null 612.5 null]"},
    {50, 520, 250, 550, "/A << /S /GoTo /D [4 0 R /FitH 650] >>"},
    // Not followed, each said so.
    {300, 760, 500, 790, "/A << /S /URI /URI (file:///etc/passwd) >>"},
    {300, 720, 500, 750, "/A << /S /URI /URI (javascript:alert\\(1\\)) >>"},
    {300, 680, 500, 710, "/A << /S /URI /URI (smb://fileserver/share/a.pdf) >>"},
    {300, 640, 500, 670, "/A << /S /Launch /F (/usr/bin/xterm) >>"},
    {300, 600, 500, 630, "/A << /S /GoToR /F (other.pdf) /D [0 /Fit] >>"},
    {300, 560, 500, 590, "/A << /S /JavaScript /JS (app.alert\\(1\\)) >>"},
};

struct LinkScreen {
  LinkScreen() {
    s.open(s.write("links.pdf", linkedPages(kLinks)));
    s.settle();
  }
  nqdoc::PageID first() { return s.manager().getPageID(0); }
  // Where the page rectangle lies on screen (points of the root view).
  Rect onScreen(double x0, double y0, double x1, double y1) {
    const nq::IntegralRect canvas = s.manager().convertPageRectToCanvas(nq::DocRect{x0, y0, x1, y1}, first());
    return utils::pixelRectToPointRect(s.manager().convertCanvasRectToScreen(canvas));
  }
  void tapLink(std::size_t index) {
    const LinkSpec& l = kLinks[index];
    const Rect r = onScreen(l.x0, l.y0, l.x1, l.y1);
    s.screen.Tap({r.MidX(), r.MidY()});
    // The double tap's wait, then the tap (the flash stays 0.2 s of it).
    s.screen.Wait(platform::ui::TapGestureRecognizer::kTapGap + 0.05);
    s.settle();
  }
  std::vector<PKNPDFLinkView*> flashes() {
    std::vector<PKNPDFLinkView*> out;
    for (const auto& v : s.controller->view()->subviews())
      if (auto* f = dynamic_cast<PKNPDFLinkView*>(v.get())) out.push_back(f);
    return out;
  }
  AlertController* alert() { return dynamic_cast<AlertController*>(s.controller->presented_view_controller()); }
  testing::DocScreen s;
};

TEST(LinkHandlerPlatform, TheFlashLiesOverTheLinkAndGoesAfterAFifthOfASecondOrOnAZoom) {
  LinkScreen l;
  l.tapLink(3);  // an address of another scheme: flashed, not opened
  std::vector<PKNPDFLinkView*> flashes = l.flashes();
  ASSERT_EQ(flashes.size(), 1u);
  const LinkSpec& link = kLinks[3];
  EXPECT_EQ(flashes[0]->frame(), l.onScreen(link.x0, link.y0, link.x1, link.y1));
  EXPECT_DOUBLE_EQ(flashes[0]->alpha(), PKNPDFLinkHandlerConstants::pdfLinkViewAlpha);
  EXPECT_EQ(flashes[0]->background_color(), platform::ui::Color::Rgb(0.6, 0.4, 0.2));
  EXPECT_TRUE(l.s.screen.opened_urls().empty());
  EXPECT_EQ(l.alert(), nullptr);
  l.s.screen.Wait(PKNPDFLinkView::kShownFor + 0.01);
  EXPECT_TRUE(l.flashes().empty());

  // A zoom during the flash removes it at once.
  l.tapLink(3);
  ASSERT_EQ(l.flashes().size(), 1u);
  l.s.manager().setZoomAndScrollOffset({0, 0}, l.s.manager().getZoom() * 2);
  l.s.settle();
  EXPECT_TRUE(l.flashes().empty());
}

TEST(LinkHandlerPlatform, AddressesOpenAtOnceAfterTheConfirmationOrNot) {
  LinkScreen l;
  // Mail and telephone (in capitals): at once, no alert.
  l.tapLink(1);
  l.tapLink(2);
  EXPECT_EQ(l.s.screen.opened_urls(), (std::vector<std::string>{"mailto:someone@example.org", "TEL:+15551234"}));
  EXPECT_EQ(l.alert(), nullptr);
  // A web address: asked first, with scheme, host and port only.
  l.tapLink(0);
  l.s.screen.Wait(1);  // presented
  AlertController* alert = l.alert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->style(), AlertController::Style::kAlert);
  EXPECT_EQ(alert->title(), "Open Link");
  EXPECT_EQ(alert->message(), "Open https://example.org:8443 in another application?");
  ASSERT_EQ(alert->actions().size(), 2u);
  EXPECT_EQ(alert->actions()[0].title, "Cancel");
  EXPECT_EQ(alert->actions()[0].style, platform::ui::AlertAction::Style::kCancel);
  EXPECT_EQ(alert->actions()[1].title, "Open");
  EXPECT_TRUE(alert->TriggerAction("Cancel"));
  l.s.screen.Wait(1);
  l.s.settle();
  EXPECT_EQ(l.s.screen.opened_urls().size(), 2u) << "Cancel opens nothing";
  l.tapLink(0);
  l.s.screen.Wait(1);
  ASSERT_NE(l.alert(), nullptr);
  EXPECT_TRUE(l.alert()->TriggerAction("Open"));
  l.s.screen.Wait(1);
  l.s.settle();
  ASSERT_EQ(l.s.screen.opened_urls().size(), 3u);
  EXPECT_EQ(l.s.screen.opened_urls().back(), "https://example.org:8443/a/b?q=1#top") << "the whole address";
}

// What opening an address shows, asked of the handler directly.
TEST(LinkHandlerPlatform, TheAlertsAddressTable) {
  LinkScreen l;
  PKNPDFLinkHandlerIOS handler(l.s.controller);
  struct Case {
    const char* url;
    const char* shown;  // null: no alert
    bool opened_at_once;
  };
  const Case cases[] = {
      {"https://example.org:8443/a/b?q=1", "https://example.org:8443", false},
      {"http://example.org/path?x=y", "http://example.org", false},
      {"HTTPS://user@Example.org/", "HTTPS://Example.org", false},
      {"http://[::1]:8080/", "http://[::1]:8080", false},
      {"http:///no-host", nullptr, false},
      {"https://example.org:80x/", nullptr, false},
      {"mailto:a@b.c", nullptr, true},
      {"tel:123", nullptr, true},
  };
  for (const Case& c : cases) {
    const std::size_t opened = l.s.screen.opened_urls().size();
    handler.openURL(nq::String(c.url, std::strlen(c.url)));
    l.s.screen.Wait(1);
    l.s.settle();
    AlertController* alert = l.alert();
    if (c.shown) {
      ASSERT_NE(alert, nullptr) << c.url;
      EXPECT_EQ(alert->message(), std::string("Open ") + c.shown + " in another application?");
      alert->TriggerAction("Cancel");
      l.s.screen.Wait(1);
      l.s.settle();
    } else {
      EXPECT_EQ(alert, nullptr) << c.url;
    }
    EXPECT_EQ(l.s.screen.opened_urls().size(), opened + (c.opened_at_once ? 1 : 0)) << c.url;
  }
}

// A link to a file of this computer or of a share, to a script or a
// program (a Launch, GoToR or JavaScript action) is not followed, and a
// toast says so; nothing opens and nothing is asked.
TEST(LinkHandlerPlatform, ALinkNotFollowedSaysSoInAToast) {
  LinkScreen l;
  const std::string said = "Links to files on this computer and to programs are not followed";
  for (std::size_t link = 7; link < kLinks.size(); ++link) {
    SCOPED_TRACE(kLinks[link].action);
    PKNToast::dismissActiveToastsPassingTest([](const PKNToast&, std::size_t, bool&) { return true; });
    l.s.settle();
    l.tapLink(link);
    std::vector<std::string> toasts;
    for (const auto& toast : PKNToast::activeToasts()) toasts.push_back(toast->text());
    EXPECT_EQ(toasts, std::vector<std::string>{said});
    EXPECT_EQ(l.alert(), nullptr);
    EXPECT_TRUE(l.s.screen.opened_urls().empty());
    EXPECT_EQ(l.s.manager().getCurrentPageIndex(), 0);
  }
}

TEST(LinkHandlerPlatform, AnInternalLinkGoesToItsPageAndKeepsThePlaceBefore) {
  LinkScreen l;
  ASSERT_EQ(l.s.manager().getCurrentPageIndex(), 0);
  l.tapLink(4);
  l.s.settle();
  EXPECT_EQ(l.s.manager().getCurrentPageIndex(), 1);
  EXPECT_EQ(l.s.manager().savedNavigationPosition().page, l.first());
}

// A destination in mid-page (the second page ends the column: its top half
// can come to the view's top): its top at the view's top, not the page's.
TEST(LinkHandlerPlatform, AnInternalLinkLandsItsDestinationAtTheTopOfTheView) {
  for (const auto& [index, top] : {std::pair<std::size_t, double>{5, 612.5}, {6, 650}}) {
    LinkScreen l;
    l.tapLink(index);
    l.s.settle();
    EXPECT_EQ(l.s.manager().getCurrentPageIndex(), 1) << index;
    double x = 0, y = 0;
    l.s.manager().convertPageToScreen(x, y, l.s.manager().getPageID(1), 0, top);
    EXPECT_NEAR(y, 0, 2) << index;
  }
}

// ---- The undo button

struct Refusing : KNDocViewHandler {
  bool canDeactivate() override { return false; }
};

TEST(UndoButtonView, TheSheetsActionsTitlesAndOrder) {
  testing::DocScreen s;
  s.open(s.write("pages.pdf", testing::PagesPdf(3, 600, 800)));
  auto button = std::make_shared<platform::ui::View>(Rect(900, 0, 44, 44));
  s.controller->view()->AddSubview(button);
  // Pressed, and on screen once its presentation is over.
  const auto press = [&] {
    std::shared_ptr<AlertController> alert = s.controller->undoPressed(button, button->bounds());
    s.screen.Wait(1);
    return alert;
  };
  const auto actionsOf = [](const AlertController& alert) {
    std::vector<std::string> titles;
    for (const auto& a : alert.actions()) titles.push_back(a.title);
    return titles;
  };
  // Nothing to undo: the alert with OK.
  std::shared_ptr<AlertController> shown = press();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->style(), AlertController::Style::kAlert);
  EXPECT_EQ(shown->title(), "Nothing to Undo");
  EXPECT_EQ(actionsOf(*shown), std::vector<std::string>{"OK"});
  shown->TriggerAction("OK");
  s.screen.Wait(1);
  s.settle();

  const auto pages = [&] { return s.manager().getPageCount(); };
  ASSERT_TRUE(s.manager().deletePages({s.manager().getPageID(1)}, nullptr, nullptr));
  s.settle();
  ASSERT_EQ(pages(), 2);
  shown = press();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->style(), AlertController::Style::kActionSheet);
  EXPECT_EQ(shown->title(), "Undo or Redo");
  EXPECT_EQ(shown->modal_presentation_style, platform::ui::PresentationStyle::kPopover);
  EXPECT_EQ(shown->popover_presentation_controller()->permitted_arrow_directions, platform::ui::kArrowUp);
  EXPECT_EQ(shown->popover_presentation_controller()->source_view(), button.get());
  EXPECT_EQ(shown->view()->accessibility_identifier(), kUndoSheetAccessibilityIdentifier);
  EXPECT_EQ(actionsOf(*shown), (std::vector<std::string>{"Undo Delete Page", "Cancel"}));
  // A later state before the choice leaves the shown titles.
  s.manager().updateUndoRedoState(true, true, {"Undo Other"}, {"Redo Other"});
  EXPECT_EQ(actionsOf(*shown), (std::vector<std::string>{"Undo Delete Page", "Cancel"}));
  s.manager().updateUndoRedoState(true, false, {"Undo Delete Page"}, {});
  EXPECT_TRUE(shown->TriggerAction("Undo Delete Page"));
  s.screen.Wait(1);
  s.settle();
  EXPECT_EQ(pages(), 3);

  // Only a redo: redo and Cancel; then both after a second edit undone
  // half.
  shown = press();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(actionsOf(*shown), (std::vector<std::string>{"Redo Delete Page", "Cancel"}));
  EXPECT_TRUE(shown->TriggerAction("Redo Delete Page"));
  s.screen.Wait(1);
  s.settle();
  EXPECT_EQ(pages(), 2);
  ASSERT_TRUE(s.manager().rotatePages({s.manager().getPageID(0)}, 90, nullptr, nullptr));
  s.settle();
  shown = press();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->TriggerAction("Undo Rotate Page"));
  s.screen.Wait(1);
  s.settle();
  shown = press();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(actionsOf(*shown), (std::vector<std::string>{"Undo Delete Page", "Redo Rotate Page", "Cancel"}));
  EXPECT_TRUE(shown->TriggerAction("Cancel"));
  s.screen.Wait(1);
  s.settle();
  EXPECT_EQ(pages(), 2);

  // A tool that refuses to give way: nothing shows.
  auto* refusing = new Refusing;
  s.manager().addHandler(refusing);
  s.manager().setActiveHandler(refusing);
  EXPECT_EQ(s.controller->undoPressed(button, button->bounds()), nullptr);
  EXPECT_EQ(s.controller->presented_view_controller(), nullptr);
}

}  // namespace
}  // namespace folivo
