// The page scrubbers: the drags' numerics and the screen-reader steps as
// tables, the go-to-page dialog's rules, and the three kinds on a shown
// document on the recording back end (placing, dragging to either end, the
// indicator, the dialog, physical page numbers on files with page labels).
#include "viewer/ui/kn_document_scrubber.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/testing.h"
#include "viewer/ui/kn_document_scrubber_constants.h"
#include "viewer/ui/kn_document_scrubber_continuous.h"
#include "viewer/ui/kn_document_scrubber_paged.h"
#include "viewer/ui/string_source.h"
#include "viewer/ui/testing/doc_screen.h"

namespace folivo {
namespace {

using Continuous = KNDocumentScrubberContinuous;
using Paged = KNDocumentScrubberPaged;

// The app's texts of the keys the scrubber shows.
struct AppTexts {
  // The lambda captures nothing, so the installed source holds no reference to this object. A key
  // missing from the table yields no text rather than an empty one.
  AppTexts() {
    setViewerStringSource([](std::string_view key) -> std::optional<std::string> {
      // std::less<> lets find() take the string_view key without first building a std::string.
      static const std::map<std::string, std::string, std::less<>> texts = {
          {"IDS_GOTO_DIALOG_TITLE", "Go to Page"},
          {"IDS_ENTER_PAGE_NUMBER_STR_HINT", "Enter a page number from $FIRST_PAGE_NUM$ to $NUM_PAGES$"},
          {"IDS_PAGE_NUMBER_OUT_OF_RANGE", "There is no page with that number."},
          {"IDS_OF_NUMPAGES", "of $NUMPAGES$"},
          {"IDS_PAGE_ACCESSIBILITY_TEMPLATE", "Page $PAGENUM$ of $PAGECOUNT$"},
          {"IDS_OK_STR", "OK"},
          {"IDS_CANCEL_STR", "Cancel"}};
      auto it = texts.find(key);
      return it == texts.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
  }
  // Clears the source for whoever is using it, so two of these must not overlap: the first to be
  // destroyed would take the texts from the other.
  ~AppTexts() { setViewerStringSource(nullptr); }
};

TEST(DocumentScrubber, ContinuousNumerics) {
  // The scrollable height is content less screen: 2000 - 768 = 1232, so a scroll of 616 is exactly
  // half. The last row, 1300 / 1232, must come out above 1.
  struct Row {
    std::int32_t scroll, content, screen;
    double fraction;
  };
  // Divided in double precision; what is not a normal number is 0, and
  // nothing else limits it.
  for (const Row& r : std::vector<Row>{{0, 2000, 768, 0},
                                       {616, 2000, 768, 0.5},
                                       {1232, 2000, 768, 1},
                                       {300, 768, 768, 0},    // cannot scroll: 300 / 0
                                       {0, 768, 768, 0},      // 0 / 0
                                       {1300, 2000, 768, 1300.0 / 1232}}) {
    EXPECT_DOUBLE_EQ(Continuous::fractionForScroll(r.scroll, r.content, r.screen), r.fraction) << r.scroll;
  }
  // With a track of 768 and a handle of 44 the centre runs from 22 to 746, a travel of 724. Offset
  // 384 therefore gives (384 - 22) / 724 = 0.5, and the two far offsets land on the ends. A track
  // of 30 is shorter than the handle, and that negative travel must also give 0.
  struct Pan {
    double offset, track, handle, fraction;
  };
  // The handle's centre stays half the handle from each end.
  for (const Pan& p : std::vector<Pan>{{22, 768, 44, 0},
                                       {-500, 768, 44, 0},
                                       {384, 768, 44, 0.5},
                                       {746, 768, 44, 1},
                                       {5000, 768, 44, 1},
                                       {200, 44, 44, 0},  // no track
                                       {200, 30, 44, 0}}) {
    EXPECT_DOUBLE_EQ(Continuous::fractionForPanOffset(p.offset, p.track, p.handle), p.fraction) << p.offset;
  }
  // The new scroll y is truncated towards zero.
  EXPECT_EQ(Continuous::scrollForFraction(0.5, 2001, 768), 616);
  // 0.9999 x 1232 is about 1231.88; rounding to nearest would give 1232, the very end.
  EXPECT_EQ(Continuous::scrollForFraction(0.9999, 2000, 768), 1231);
  EXPECT_EQ(Continuous::scrollForFraction(1, 2000, 768), 1232);
  // Content as high as the screen leaves a range of 0, so there is nowhere to scroll.
  EXPECT_EQ(Continuous::scrollForFraction(0, 768, 768), 0);
}

TEST(DocumentScrubber, PagedNumerics) {
  struct Row {
    std::int32_t index, count;
    double edge, handle, offset;
  };
  // The expected value for index 3 divides in float and then widens, as offsetForPage does. A
  // quotient taken in double would differ by about 0.00001 points after the multiplication, far
  // more than EXPECT_DOUBLE_EQ allows.
  for (const Row& r : std::vector<Row>{{0, 10, 1024, 44, 22},
                                       {9, 10, 1024, 44, 1002},
                                       {3, 10, 1024, 44, 22 + 980.0 * static_cast<double>(3.0f / 9.0f)},
                                       {0, 1, 1024, 44, 22},    // one page: 0 / 0
                                       {-2, 10, 1024, 44, 22},  // no current page
                                       {-2, 1, 1024, 44, 22}}) {
    EXPECT_DOUBLE_EQ(Paged::offsetForPage(r.index, r.count, r.edge, r.handle), r.offset) << r.index << "/" << r.count;
  }
  struct Pan {
    double offset;
    std::int32_t count, page;
  };
  // Ten pages on a 980-point track: a page every 108.9 points from 22.
  const double step = 980.0 * static_cast<double>(1.0f / 9.0f);
  // The two-page rows sit on either side of the middle: the change comes at 22 + 490 = 512, so 500
  // stays on index 0 and 513 goes to index 1. Offsets of -100 and 5000 lie beyond the edge and
  // must hold at the first and last page.
  for (const Pan& p : std::vector<Pan>{{22, 10, 0},
                                       {-100, 10, 0},
                                       {5000, 10, 9},
                                       {1002, 10, 9},
                                       {22 + 0.49 * step, 10, 0},
                                       {22 + 0.5 * step, 10, 1},  // halves away from zero
                                       {22 + 4.51 * step, 10, 5},
                                       {500, 1, 0},
                                       {500, 2, 0},
                                       {513, 2, 1}}) {
    EXPECT_EQ(Paged::pageForPanOffset(p.offset, p.count, 1024, 44), p.page) << p.offset << " of " << p.count;
  }
  // Edge and handle are both 44, so the travel is 0 and would be a divisor.
  EXPECT_EQ(Paged::pageForPanOffset(100, 10, 44, 44), 0) << "no track";

  struct Step {
    std::int32_t index, count, up, down;
  };
  // Steps stop at the ends instead of wrapping: index 9 of 10 goes up to 9 and index 0 goes down
  // to 0.
  for (const Step& s : std::vector<Step>{{0, 10, 1, 0},
                                         {5, 10, 6, 4},
                                         {9, 10, 9, 8},
                                         {0, 1, 0, 0},
                                         {-2, 10, 0, 0},  // no page: never a jump to the last
                                         {1, 2, 1, 0}}) {
    EXPECT_EQ(Paged::incrementedIndex(s.index, s.count), s.up) << s.index << "/" << s.count;
    EXPECT_EQ(Paged::decrementedIndex(s.index, s.count), s.down) << s.index << "/" << s.count;
  }
}

TEST(DocumentScrubber, GoToPageRules) {
  struct Row {
    const char* text;
    std::int32_t value;
    std::optional<std::int32_t> index;  // of 30 pages
  };
  // The value is the number read from the text; the index is one less, and exists just for values
  // 1 to 30. Leading spaces and trailing letters are passed over, so "  7x" reads as 7 and gives
  // index 6. Numbers too large for 32 bits stop at the limits instead of wrapping, which could
  // otherwise turn a huge entry into a valid page.
  for (const Row& r : std::vector<Row>{{"0", 0, std::nullopt},
                                       {"1", 1, 0},
                                       {"30", 30, 29},
                                       {"31", 31, std::nullopt},
                                       {"1000000000000", 2147483647, std::nullopt},
                                       {"", 0, std::nullopt},
                                       {"  7x", 7, 6},
                                       {"-3", -3, std::nullopt},
                                       {"-99999999999", -2147483647 - 1, std::nullopt},
                                       {"abc", 0, std::nullopt}}) {
    EXPECT_EQ(KNDocumentScrubber::intValue(r.text), r.value) << r.text;
    EXPECT_EQ(KNDocumentScrubber::pageIndexForText(r.text, 30), r.index) << r.text;
  }
  // The last entry is an Arabic-Indic three: a digit to a reader, but the field takes ASCII
  // digits. "1a" and "1 2" show that one bad character refuses the whole replacement.
  for (const char* refused : {"a", "1a", "-", "+", " ", "1 2", "٣"})
    EXPECT_FALSE(KNDocumentScrubber::acceptsReplacement(refused)) << refused;
  for (const char* accepted : {"", "0", "123"}) EXPECT_TRUE(KNDocumentScrubber::acceptsReplacement(accepted));
}

// A document shown with one scrubber on it. The view mode and the scrubber kind are given
// separately, and the kind alone picks the class: the tests find a continuous scrubber for 1 and
// paged ones for 2 and 3.
struct Scene {
  Scene(const std::string& path, PDFViewMode mode, std::int32_t kind) { show(path, mode, kind); }
  Scene(int pages, PDFViewMode mode, std::int32_t kind) {
    // Done in the body, when the members already exist: the file is written through s before s
    // opens it.
    show(s.write("pages.pdf", testing::PagesPdf(pages, 600, 800)), mode, kind);
  }
  void show(const std::string& path, PDFViewMode mode, std::int32_t kind) {
    // The order matters: the scrubber is made from the controller of the opened document, and it
    // needs a superview before it can be placed. Settling comes last so that tests read final
    // frames.
    s.open(path, mode);
    scrubber = KNDocumentScrubber::scrubberWithDocViewController(s.controller, kind);
    s.controller->pagesView()->AddSubview(scrubber);
    s.settle();
  }
  ~Scene() {
    // A test may have released the scrubber already, hence the check. This body runs before the
    // members are destroyed, so the scrubber leaves its superview while the screen still exists.
    if (scrubber) scrubber->RemoveFromSuperview();
    scrubber.reset();
  }
  platform::ui::Point handle() const {
    // The centre is in the superview's coordinates, whereas taps and drags are aimed in the
    // window's. Ask again after a drag, as the handle has moved.
    return scrubber->superview()->ConvertPointTo(scrubber->center(), nullptr);
  }
  double alpha() const { return scrubber->pageIndicatorView()->presentation_alpha(); }
  void finishAnimations() {
    // Moves the loop's own clock on instead of sleeping, so the fades finish without real waiting.
    // Call it before checking alpha().
    s.m.loop.AdvanceBy(1);
    s.settle();
  }
  // Declared first, so the texts are installed before the screen is built and withdrawn after it
  // is gone.
  AppTexts texts;
  testing::DocScreen s;
  std::shared_ptr<KNDocumentScrubber> scrubber;
};

TEST(DocumentScrubber, ContinuousPlacesAndDragsToEitherEnd) {
  Scene w(20, PDFViewMode::Continuous, 1);
  // A reference cast throws on the wrong type, so this also checks that kind 1 made a continuous
  // scrubber.
  auto& c = dynamic_cast<Continuous&>(*w.scrubber);
  const platform::ui::Rect pages = w.s.controller->pagesView()->bounds();
  const double h = c.frame().size.height;
  EXPECT_GE(c.frame().size.width, 44);
  EXPECT_GE(h, 44);
  EXPECT_DOUBLE_EQ(c.frame().x() + c.frame().size.width, pages.size.width) << "on the right edge";
  EXPECT_DOUBLE_EQ(c.topConstant(), h / 2) << "at the top";
  EXPECT_EQ(c.pageIndexLabel().text(), "1");
  EXPECT_EQ(c.pageIndicatorNumberOfPagesLabel()->text(), "of 20");
  EXPECT_EQ(c.accessibility_identifier(), "Scrubber");
  EXPECT_EQ(c.pageIndicatorView()->accessibility_identifier(), "PageIndicator");
  EXPECT_EQ(w.alpha(), 0);

  // A drag far past the bottom: the last page, the handle half its height
  // from the edge, the indicator shown while the finger is down.
  const platform::ui::Point from = w.handle();
  // The final false leaves the finger down, so the indicator can be checked before the TouchUp
  // below ends the gesture.
  w.s.screen.Drag(from, {from.x, from.y + 5000}, 0.3, 10, false);
  w.s.settle();
  const KNDocViewManager& m = w.s.manager();
  // Exact equality holds because the drag is limited to fraction 1, where truncation loses
  // nothing.
  EXPECT_EQ(m.getScrollOffset().y, m.getContentSize().height - m.getScreenSize().height);
  EXPECT_DOUBLE_EQ(c.topConstant(), pages.size.height - h / 2);
  EXPECT_EQ(c.pageIndexLabel().text(), "20");
  EXPECT_EQ(c.pageIndicatorPageNumLabel()->text(), "20");
  w.finishAnimations();
  EXPECT_EQ(w.alpha(), 1);
  w.s.screen.TouchUp(1, {from.x, from.y + 5000});
  w.finishAnimations();
  EXPECT_EQ(w.alpha(), 0);

  // And back past the top.
  const platform::ui::Point bottom = w.handle();
  // Starts from the handle's new place at the bottom; the old point would miss it. This time the
  // drag lifts the finger itself.
  w.s.screen.Drag(bottom, {bottom.x, bottom.y - 5000}, 0.3, 10, true);
  w.s.settle();
  EXPECT_EQ(m.getScrollOffset().y, 0);
  EXPECT_EQ(c.pageIndexLabel().text(), "1");
  EXPECT_DOUBLE_EQ(c.topConstant(), h / 2);
}

TEST(DocumentScrubber, SinglePageDragsPageByPageAndAnnouncesPageChanges) {
  Scene w(10, PDFViewMode::SinglePage, 2);
  auto& p = dynamic_cast<Paged&>(*w.scrubber);
  EXPECT_TRUE(p.isHorizontal());
  const platform::ui::Rect pages = w.s.controller->pagesView()->bounds();
  const double s = p.frame().size.width;
  EXPECT_DOUBLE_EQ(p.frame().y() + p.frame().size.height, pages.size.height) << "on the bottom edge";
  EXPECT_DOUBLE_EQ(p.offsetConstant(), s / 2);
  EXPECT_TRUE(p.accessibility_traits() & platform::ui::View::kAccessibilityTraitAdjustable);
  EXPECT_EQ(p.accessibility_label(), "Page 1 of 10");
  // The baseline already counts what was said while the document opened, so the checks below
  // compare against it rather than zero.
  const std::size_t said = w.s.screen.announcements().size();

  // Layouts and scroll events within the page say nothing new.
  p.SetNeedsLayout();
  w.s.settle();
  // Setting the offset to its present value raises a scroll event without changing the page.
  w.s.manager().setScrollOffset(w.s.manager().getScrollOffset());
  w.s.settle();
  EXPECT_EQ(w.s.screen.announcements().size(), said);

  const platform::ui::Point from = w.handle();
  w.s.screen.Drag(from, {from.x + 5000, from.y}, 0.3, 10, true);
  w.s.settle();
  EXPECT_EQ(w.s.manager().getCurrentPageIndex(), 9);
  EXPECT_EQ(p.pageIndexLabel().text(), "10");
  // Index 9 of 10 is fraction 1, so the centre stops half a handle before the right edge although
  // the finger went far beyond it.
  EXPECT_DOUBLE_EQ(p.offsetConstant(), pages.size.width - s / 2) << "the handle snaps to the last page's place";
  // Pages crossed during the drag may be announced as well, so the exact number is left open and
  // just the last text is compared. The assertion also guarantees that back() has an element.
  ASSERT_GT(w.s.screen.announcements().size(), said);
  EXPECT_EQ(w.s.screen.announcements().back(), "Page 10 of 10");

  // The screen reader's steps stay within the document.
  p.AccessibilityIncrement();
  w.s.settle();
  EXPECT_EQ(w.s.manager().getCurrentPageIndex(), 9);
  p.AccessibilityDecrement();
  w.s.settle();
  EXPECT_EQ(w.s.manager().getCurrentPageIndex(), 8);
  // Goes to the first page through the manager, not the scrubber, so the decrement that follows
  // must start from the manager's current page.
  w.s.manager().SetCurrentPageID(w.s.manager().getPageID(0), false);
  w.s.settle();
  p.AccessibilityDecrement();
  w.s.settle();
  EXPECT_EQ(w.s.manager().getCurrentPageIndex(), 0);
}

// The document is open in single-page mode; kind 3 by itself puts the scrubber on the right edge.
// The drag is vertical, and pulling past the bottom of 5 pages must reach index 4.
TEST(DocumentScrubber, ReflowKindStandsOnTheRightEdge) {
  Scene w(5, PDFViewMode::SinglePage, 3);
  auto& p = dynamic_cast<Paged&>(*w.scrubber);
  EXPECT_FALSE(p.isHorizontal());
  const platform::ui::Rect pages = w.s.controller->pagesView()->bounds();
  EXPECT_DOUBLE_EQ(p.frame().x() + p.frame().size.width, pages.size.width);
  const platform::ui::Point from = w.handle();
  w.s.screen.Drag(from, {from.x, from.y + 5000}, 0.3, 10, true);
  w.s.settle();
  EXPECT_EQ(w.s.manager().getCurrentPageIndex(), 4);
  EXPECT_DOUBLE_EQ(p.offsetConstant(), pages.size.height - p.frame().size.height / 2);
}

// The handle's number reads upright in every kind, the bottom tab lying on
// its side included: its own axes map onto the window's, and it sits
// within the handle.
TEST(DocumentScrubber, PageNumberReadsUprightInEveryKind) {
  for (const std::int32_t kind : {1, 2, 3}) {
    Scene w(30, kind == 1 ? PDFViewMode::Continuous : PDFViewMode::SinglePage, kind);
    // The paged kinds go to index 22 so that a two-digit number is measured; the continuous one
    // stays where it opened.
    if (kind != 1) {
      w.s.manager().SetCurrentPageID(w.s.manager().getPageID(22), false);
      w.s.settle();
      EXPECT_EQ(w.scrubber->pageIndexLabel().text(), "23") << kind;
    }
    const platform::ui::Label& number = w.scrubber->pageIndexLabel();
    const platform::ui::Size size = number.bounds().size;
    // Three corners show the rotation. Upright, the label's width lies along the window's x and
    // its height along y; turned a quarter, right - origin would have about 0 in x and the whole
    // width in y.
    const platform::ui::Point origin = number.ConvertPointTo({0, 0}, nullptr);
    const platform::ui::Point right = number.ConvertPointTo({size.width, 0}, nullptr);
    const platform::ui::Point down = number.ConvertPointTo({0, size.height}, nullptr);
    EXPECT_NEAR(right.x - origin.x, size.width, 1e-9) << kind;
    EXPECT_NEAR(right.y - origin.y, 0, 1e-9) << kind;
    EXPECT_NEAR(down.y - origin.y, size.height, 1e-9) << kind;
    // The converted rectangle lies in window coordinates, like the handle's, so the two can be
    // compared even when the handle is on its side.
    const platform::ui::Rect drawn = number.ConvertRectTo(number.bounds(), nullptr);
    const platform::ui::Rect handle = w.scrubber->ConvertRectTo(w.scrubber->bounds(), nullptr);
    EXPECT_GE(drawn.x(), handle.x()) << kind;
    EXPECT_GE(drawn.y(), handle.y()) << kind;
    EXPECT_LE(drawn.x() + drawn.size.width, handle.x() + handle.size.width) << kind;
    EXPECT_LE(drawn.y() + drawn.size.height, handle.y() + handle.size.height) << kind;
  }
}

// Index 0 of 1 makes the position 0 / 0, which must not reach the handle's centre as NaN. A step
// up has no next page and must stay at index 0.
TEST(DocumentScrubber, OnePageDocumentRestsAtTheStart) {
  Scene w(1, PDFViewMode::SinglePage, 2);
  auto& p = dynamic_cast<Paged&>(*w.scrubber);
  EXPECT_DOUBLE_EQ(p.offsetConstant(), p.frame().size.width / 2);
  p.AccessibilityIncrement();
  w.s.settle();
  EXPECT_EQ(w.s.manager().getCurrentPageIndex(), 0);
}

// Types into the dialog's field as a user would; false when refused.
bool type(platform::ui::AlertController& alert, const std::string& text) {
  auto& field = *alert.text_fields().front();
  // A replacement of length 0 at the end is an insertion, so text already in the field stays.
  return field.Replace(field.text().size(), 0, text);
}

bool okEnabled(const platform::ui::AlertController& alert) {
  for (const auto& action : alert.actions())
    if (action.title == "OK") return action.enabled;
  // A dialog without an OK button reads as disabled too, so check the number of actions as well.
  return false;
}

TEST(DocumentScrubber, GoToPageDialog) {
  Scene w(30, PDFViewMode::Continuous, 1);
  // Being enabled and being in range are separate: 0 keeps OK disabled, while 31 enables it and is
  // turned down after the press by a second alert.
  struct Row {
    std::string text;
    bool enabled;
    std::optional<int> page;  // else the out-of-range alert
  };
  for (const Row& r : std::vector<Row>{{"0", false, std::nullopt},
                                       {"30", true, 29},
                                       {"31", true, std::nullopt},
                                       {"1000000000000", true, std::nullopt},
                                       {"5", true, 4}}) {
    // Each row starts from index 1, which none of the rows asks for, so both a jump and the lack
    // of one can be seen.
    w.s.manager().SetCurrentPageID(w.s.manager().getPageID(1), false);
    w.s.settle();
    w.s.screen.Tap(w.handle());
    w.finishAnimations();
    auto alert = w.scrubber->alert();
    ASSERT_NE(alert, nullptr) << r.text;
    EXPECT_EQ(alert->view()->accessibility_identifier(), "GoToPageAlert");
    EXPECT_EQ(alert->message(), "Enter a page number from 1 to 30");
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0].style, platform::ui::AlertAction::Style::kCancel);
    EXPECT_FALSE(okEnabled(*alert)) << "disabled at first";
    EXPECT_EQ(alert->text_fields().front()->accessibility_identifier(), "GoToPageTextField");
    // Letters, signs and spaces never go in.
    for (const char* refused : {"a", "-", " ", "+1"}) EXPECT_FALSE(type(*alert, refused));
    // The refused texts must have left the field empty, so it now holds exactly the row's text.
    ASSERT_TRUE(type(*alert, r.text));
    EXPECT_EQ(okEnabled(*alert), r.enabled) << r.text;
    if (!r.enabled) {
      // A disabled action must refuse the trigger. Cancel then closes the dialog, so the next
      // row's tap opens a new one.
      EXPECT_FALSE(alert->TriggerAction("OK"));
      alert->TriggerAction("Cancel");
      w.finishAnimations();
      continue;
    }
    ASSERT_TRUE(alert->TriggerAction("OK"));
    w.finishAnimations();
    if (r.page) {
      EXPECT_EQ(w.s.manager().getCurrentPageIndex(), *r.page) << r.text;
      // The same pointer means no out-of-range alert has replaced the dialog.
      EXPECT_EQ(w.scrubber->alert(), alert) << "no second alert";
    } else {
      EXPECT_EQ(w.s.manager().getCurrentPageIndex(), 1) << r.text << " changes nothing";
      ASSERT_NE(w.scrubber->alert(), alert) << r.text;
      EXPECT_EQ(w.scrubber->alert()->title(), "There is no page with that number.");
      EXPECT_EQ(w.scrubber->alert()->view()->accessibility_identifier(), "InvalidPageNumberAlert");
      // Closes the second alert so that the next row's tap reaches the handle again.
      w.scrubber->alert()->TriggerAction("OK");
      w.finishAnimations();
    }
  }
}

// Files with their own page labels: handle, indicator and dialog speak
// physical numbers 1 to the page count that qpdf --show-npages reports.
TEST(DocumentScrubber, PhysicalNumbersOnFilesWithPageLabels) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  std::map<std::string, long long> qpdf_pages;
  std::ifstream tsv(corpus / "peer-pages.tsv");
  for (std::string line; std::getline(tsv, line);) {
    std::istringstream fields(line);
    std::string path, count;
    // The check for an empty count must come before count[0] is looked at. Rows whose second field
    // does not start with a digit, such as a heading, are left out, since std::stoll throws on
    // text without a number. The cast is needed because std::isdigit is undefined for negative
    // char values.
    if (std::getline(fields, path, '\t') && std::getline(fields, count, '\t') && !count.empty() && std::isdigit(static_cast<unsigned char>(count[0])))
      qpdf_pages[path] = std::stoll(count);
  }
  for (const char* file : {"pdfjs/test/pdfs/labelled_pages.pdf", "qpdf/examples/qtest/bookmarks/1.pdf"}) {
    // Checked first because operator[] below would quietly insert a count of 0 for a missing file.
    ASSERT_TRUE(qpdf_pages.count(file)) << file;
    const int n = static_cast<int>(qpdf_pages[file]);
    Scene w((corpus / file).string(), PDFViewMode::SinglePage, 2);
    // Fatal on a mismatch: the texts and the typed number below are built from n.
    ASSERT_EQ(w.s.manager().getPageCount(), n) << file;
    EXPECT_EQ(w.scrubber->pageIndexLabel().text(), "1") << file;
    EXPECT_EQ(w.scrubber->pageIndicatorNumberOfPagesLabel()->text(), "of " + std::to_string(n));
    w.s.screen.Tap(w.handle());
    w.finishAnimations();
    auto alert = w.scrubber->alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "Enter a page number from 1 to " + std::to_string(n));
    ASSERT_TRUE(type(*alert, std::to_string(n)));
    ASSERT_TRUE(alert->TriggerAction("OK"));
    w.finishAnimations();
    // The typed n is a position in the file, not a page label, so it must land on index n - 1.
    EXPECT_EQ(w.s.manager().getCurrentPageIndex(), n - 1) << file;
    EXPECT_EQ(w.scrubber->pageIndexLabel().text(), std::to_string(n));
    EXPECT_EQ(w.scrubber->accessibility_label(), "Page " + std::to_string(n) + " of " + std::to_string(n));
  }
}

TEST(DocumentScrubber, TheBridgeIsDestroyedOnce) {
  // The view manager goes first: the scrubber hears it and forgets it.
  {
    // The inner scope ends this scene before the second one starts; otherwise its texts would be
    // withdrawn while the other still needs them.
    Scene w(3, PDFViewMode::Continuous, 1);
    ASSERT_NE(w.scrubber->docViewHandler(), nullptr);
    // Closes the document while the scrubber is still held, so the scrubber outlives the manager
    // and must drop its pointer to the bridge.
    w.s.close();
    EXPECT_EQ(w.scrubber->docViewHandler(), nullptr);
    w.scrubber->update();  // without a view manager: nothing
  }
  // The scrubber goes first: its bridge leaves the manager's list.
  Scene w(3, PDFViewMode::Continuous, 1);
  // Counted while the scrubber's bridge is still registered, so its departure shows as exactly one
  // fewer.
  const std::size_t handlers = w.s.manager().getHandlers().size();
  w.scrubber->RemoveFromSuperview();
  EXPECT_EQ(w.scrubber->pageIndicatorView(), nullptr) << "the indicator goes with it";
  // Releases the scene's own reference after the superview has let go; the manager is still open,
  // so its list can be read afterwards.
  w.scrubber.reset();
  EXPECT_EQ(w.s.manager().getHandlers().size(), handlers - 1);
}

TEST(DocumentScrubberDeathTest, OnlyModesOneToThreeHaveAScrubber) {
  // This style runs the test binary afresh for the dying statement instead of merely forking,
  // which matters when other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The scene is built inside the statement, so it exists in the child process that dies. Its own
  // scrubber has the valid kind 1, leaving the call with 4 to end the process, and the error
  // output must contain "view_mode".
  EXPECT_DEATH(
      {
        Scene w(3, PDFViewMode::Continuous, 1);
        KNDocumentScrubber::scrubberWithDocViewController(w.s.controller, 4);
      },
      "view_mode");
}

}  // namespace
}  // namespace folivo
