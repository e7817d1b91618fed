// A page's elements for the screen reader on the recording back end, over
// a tagged page opened as the viewer opens it: one element a record in
// order, their labels, values, traits and frames, the page's last element
// turning the page, the screen-changed notice; no elements in continuous
// mode or with the no-accessibility open option; an accessibility scroll
// to the next page; an element whose area is empty or not a number stands
// for its whole view.
#include "viewer/ui/pkn_accessible_page_element.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/dispatch/notification_center.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/ui/pkn_side_swipe_scroll_view.h"
#include "viewer/ui/testing/doc_screen.h"

namespace folivo {
namespace {

using platform::ui::AccessibilityElement;
using platform::ui::Rect;
using platform::ui::View;

std::string stream(const std::string& content) {
  return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// Two pages. The first: "Hello" under an H1, a figure with alternate text,
// "More" inside a Link, a text field; the second plain.
std::string taggedPdf() {
  const std::string content =
      "/H1 <</MCID 0>> BDC BT /F1 24 Tf 72 700 Td (Hello) Tj ET EMC\n"
      "/Figure <</MCID 1>> BDC 100 100 50 40 re f EMC\n"
      "/Span <</MCID 2>> BDC BT /F1 12 Tf 72 500 Td (More) Tj ET EMC\n";
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 7 0 R "
      "/AcroForm << /Fields [12 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R 14 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
      ">> /Contents 4 0 R /StructParents 0 /Annots [12 0 R] >>",
      stream(content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      stream("0.5 g 10 10 100 100 re f"),
      // 7: the root; 8 H1, 9 Figure, 10 Link, 11 Form.
      "<< /Type /StructTreeRoot /K [8 0 R 9 0 R 10 0 R 11 0 R] /ParentTree 13 0 R "
      "/ParentTreeNextKey 2 >>",
      "<< /Type /StructElem /S /H1 /P 7 0 R /Pg 3 0 R /K 0 >>",
      "<< /Type /StructElem /S /Figure /P 7 0 R /Pg 3 0 R /K 1 /Alt (A chart) >>",
      "<< /Type /StructElem /S /Link /P 7 0 R /Pg 3 0 R /K 2 >>",
      "<< /Type /StructElem /S /Form /P 7 0 R /Pg 3 0 R /K << /Type /OBJR /Obj 12 0 R >> >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [72 400 272 420] /P 3 0 R "
      "/StructParent 1 >>",
      "<< /Nums [0 [8 0 R 9 0 R 10 0 R] 1 11 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>",
  });
}

struct ReaderSurface {
  explicit ReaderSurface(PDFViewMode mode = PDFViewMode::SinglePage, std::uint32_t options = 0) {
    s.open(s.write("tagged.pdf", taggedPdf()), mode, options);
  }
  PKNPanAndZoomScrollView& page() {
    if (auto* swipe = dynamic_cast<PKNSideSwipeScrollView*>(s.controller->documentViewModeController()))
      return *swipe->activePanAndZoomScrollView();
    return s.scroll();
  }
  // The page view's elements once the engine thread has answered.
  std::vector<std::shared_ptr<AccessibilityElement>> elements() {
    page().AccessibilityElements();
    s.settle();
    return page().AccessibilityElements();
  }
  testing::DocScreen s;
};

constexpr unsigned kWeb = View::kAccessibilityTraitWebContent;

TEST(AccessiblePageElements, EachRecordOfThePageIsOneElementInOrder) {
  ReaderSurface screen;
  int screen_changes = 0;
  const void* first_told = nullptr;
  const auto observation = platform::dispatch::NotificationCenter::Default().AddObserver(
      platform::ui::kAccessibilityScreenChangedNotification, nullptr, nullptr,
      [&](const platform::dispatch::Notification& n) {
        ++screen_changes;
        first_told = n.sender;
      });
  const auto elements = screen.elements();
  ASSERT_EQ(elements.size(), 4u);
  EXPECT_EQ(screen_changes, 1);
  EXPECT_EQ(first_told, elements[0].get());

  struct Expected {
    std::string label, value;
    unsigned traits;
  };
  const Expected expected[] = {
      {"Hello", "1", kWeb | View::kAccessibilityTraitStaticText | View::kAccessibilityTraitHeader},
      // No text shown: the alternate text is the label.
      {"A chart", "", kWeb | View::kAccessibilityTraitImage},
      {"More", "", kWeb | View::kAccessibilityTraitStaticText | View::kAccessibilityTraitLink},
      {"", "", kWeb | View::kAccessibilityTraitCausesPageTurn},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(elements[i]->accessibility_label(), expected[i].label);
    EXPECT_EQ(elements[i]->accessibility_value(), expected[i].value);
    EXPECT_EQ(elements[i]->accessibility_traits(), expected[i].traits);
    EXPECT_EQ(elements[i]->container(), &screen.page());
    auto& element = static_cast<PKNAccessiblePageElement&>(*elements[i]);
    EXPECT_EQ(element.isLastElementInPage(), i == 3);
  }

  // Frames: the record's area on the canvas, in the window's points.
  KNDocViewManager& manager = screen.s.manager();
  PKNPanAndZoomScrollView& page = screen.page();
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const mvk::aaa::accessible_rect& r =
        static_cast<PKNAccessiblePageElement&>(*elements[i]).accessibleContentNode().m_rect;
    const nq::IntegralRect canvas =
        manager.convertPageRectToCanvas({r.x, r.y, r.x + r.width, r.y + r.height}, page.pageID());
    const double scale = nq::getScreenScale();
    const Rect want = page.ConvertRectTo(Rect(canvas.xMin / scale, canvas.yMin / scale,
                                              (canvas.xMax - canvas.xMin) / scale,
                                              (canvas.yMax - canvas.yMin) / scale),
                                         nullptr);
    EXPECT_EQ(elements[i]->accessibility_frame(), want);
    EXPECT_GT(want.width(), 0);
    EXPECT_TRUE(page.ConvertRectTo(page.bounds(), nullptr).Contains(want.origin));
  }
  // The figure's 50 x 40 square keeps its shape on screen.
  const Rect figure = elements[1]->accessibility_frame();
  EXPECT_NEAR(figure.width() / figure.height(), 50.0 / 40.0, 0.05);
  // The field has no area: its view's bounds.
  EXPECT_EQ(elements[3]->accessibility_frame(), page.ConvertRectTo(page.bounds(), nullptr));

  // Asked again, nothing is gathered anew until something changes.
  page.AccessibilityElements();
  screen.s.settle();
  EXPECT_EQ(screen_changes, 1);
  EXPECT_EQ(page.AccessibilityElements(), elements);
}

TEST(AccessiblePageElements, NoElementsInContinuousModeOrWithTheNoAccessibilityOption) {
  {
    ReaderSurface continuous(PDFViewMode::Continuous);
    EXPECT_TRUE(continuous.elements().empty());
    EXPECT_TRUE(continuous.page().accessibility().accessibilityElementsNeedUpdate());
  }
  ReaderSurface suppressed(PDFViewMode::SinglePage, KNDocLoaderManager::kOpenOptionNoAccessibility);
  EXPECT_TRUE(suppressed.page().accessibility().suppressPDFAccessibilityElements());
  EXPECT_TRUE(suppressed.elements().empty());
  EXPECT_FALSE(suppressed.page().AccessibilityScroll(platform::ui::AccessibilityScrollDirection::kNext));
}

TEST(AccessiblePageElements, AnAccessibilityScrollTurnsToTheNextPageButNotPastTheLast) {
  ReaderSurface screen;
  KNDocViewManager& manager = screen.s.manager();
  ASSERT_EQ(manager.getCurrentPageIndex(), 0);
  EXPECT_FALSE(screen.page().AccessibilityScroll(platform::ui::AccessibilityScrollDirection::kPrevious));
  EXPECT_TRUE(screen.page().AccessibilityScroll(platform::ui::AccessibilityScrollDirection::kNext));
  screen.s.settle();
  EXPECT_EQ(manager.getCurrentPageIndex(), 1);
  ASSERT_EQ(manager.getPageIndex(screen.page().pageID()), 1);
  EXPECT_FALSE(screen.page().AccessibilityScroll(platform::ui::AccessibilityScrollDirection::kNext));
  screen.s.settle();
  EXPECT_EQ(manager.getCurrentPageIndex(), 1);
}

// With the screen reader on, the page that becomes current gathers its
// elements at once.
TEST(AccessiblePageElements, APageThatBecomesCurrentUnderAScreenReaderGathersAtOnce) {
  ReaderSurface screen;
  platform::ui::Application::Shared().set_screen_reader_running(true);
  PKNPageAccessibilityContainer& container = screen.page().accessibility();
  container.setAccessibilityElementsNeedUpdate(true);
  screen.page().didGoToPage(screen.page().pageID(), false);
  EXPECT_FALSE(container.accessibilityElementsNeedUpdate());
  screen.s.settle();
  EXPECT_EQ(container.accessibilityElementCount(), 4u);
  platform::ui::Application::Shared().set_screen_reader_running(false);
}

// Records made here: labels from shown or spoken text, and areas that are
// empty or not numbers.
TEST(AccessiblePageElements, LabelsAndFramesOfRecordsWithoutTextOrArea) {
  ReaderSurface screen;
  PKNPanAndZoomScrollView& page = screen.page();
  const Rect whole = page.ConvertRectTo(page.bounds(), nullptr);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string shown, spoken, label;
    mvk::aaa::accessible_rect rect;
    bool whole_view;
  };
  const Case cases[] = {
      {"", "spoken", "spoken", {10, 10, 0, 20}, true},
      {"", "", "", {10, 10, 20, 0}, true},
      {"shown", "spoken", "shown", {10, 10, -5, 20}, true},
      {"x", "", "x", {nan, 10, 20, 20}, true},
      {"x", "", "x", {10, 10, inf, 20}, true},
      {"x", "", "x", {10, 10, 20, 20}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label + " " + std::to_string(c.rect.width));
    mvk::aaa::accessible record(c.shown, c.rect);
    record.m_spoken_text = c.spoken;
    const PKNAccessiblePageElement element(&page, record);
    EXPECT_EQ(element.accessibility_label(), c.label);
    if (c.whole_view)
      EXPECT_EQ(element.accessibility_frame(), whole);
    else
      EXPECT_NE(element.accessibility_frame(), whole);
  }
  // Without a pan-and-zoom container: no frame and no traits of its own.
  View other;
  const PKNAccessiblePageElement lone(&other, mvk::aaa::accessible("x", {1, 1, 1, 1}));
  EXPECT_EQ(lone.accessibility_frame(), Rect());
  EXPECT_EQ(lone.accessibility_traits(), 0u);
}

}  // namespace
}  // namespace folivo
