// The reader's view manager on the recording back end: which tools a
// document gets (the open option without tools, form fields, static and
// dynamic XFA forms), the form's script objects for as long as the view
// manager lives, and the pause that stops a search first.
#include "app/docscreen/kn_doc_view_manager_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/docscreen/testing/reader_scene.h"
#include "viewer/comments/pv_comment_gesture_handler.h"
#include "viewer/comments/pv_comment_manager.h"
#include "viewer/comments/pv_text_selection_handler.h"
#include "viewer/comments/pv_text_selector.h"
#include "viewer/core/kn_text_finder_ios.h"
#include "viewer/forms/kn_forms_event_handler.h"
#include "viewer/forms/kn_javascript.h"
#include "viewer/forms/kn_js_field_services.h"
#include "viewer/forms/kn_static_xfa_handler.h"
#include "viewer/forms/kn_widget_handler.h"
#include "viewer/ui/kn_text_highlight_handler.h"

namespace app {
namespace {

using folivo::KNDocViewManagerReader;
using testing::CountedFileInfo;
using testing::ReaderScene;

// The strings handed to WritePdf refer to each other by their place in the list: the catalog is
// object 1, the page tree 2, the page 3, and whatever follows 4 and up. Inserting an object
// anywhere but at the end means renumbering the references, such as the "2 0 R" parent here.
const char kPage[] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";
const char kPages[] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";

// Object 4 is the text field and its widget in one dictionary, so it is listed twice: under the
// form's /Fields and in the page's /Annots.
std::string FormPdf(ReaderScene& s) {
  return s.write("form.pdf",
                 folivo::testing::WritePdf(
                     {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>", kPages,
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
                      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [10 10 150 40] "
                      "/P 3 0 R >>"}));
}

// The /XFA entry is there but empty, so nothing in the file asks for dynamic rendering; the table
// below expects such a form to count as static.
std::string StaticXfaPdf(ReaderScene& s) {
  return s.write(
      "static-xfa.pdf",
      folivo::testing::WritePdf(
          {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /XFA [] >> >>", kPages, kPage}));
}

// The dynamicRender element set to required is what separates this form from the static one. It
// has to sit in a stream, whose /Length must match the bytes between the keywords: 39 here, taken
// from config so that editing the text keeps the file valid.
std::string DynamicXfaPdf(ReaderScene& s) {
  const std::string config = "<dynamicRender>required</dynamicRender>";
  return s.write(
      "dynamic-xfa.pdf",
      folivo::testing::WritePdf(
          {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /XFA 4 0 R >> >>", kPages, kPage,
           "<< /Length " + std::to_string(config.size()) + " >>\nstream\n" + config +
               "\nendstream"}));
}

// A null handler counts as not listed. That lets the table compare this result with false for a
// tool the document does not get, without a null test at each call.
bool Listed(folivo::KNDocViewManager& manager, folivo::KNDocViewHandler* handler) {
  const auto& all = manager.getHandlers();
  return handler && std::find(all.begin(), all.end(), handler) != all.end();
}

// Opens each kind of document on a real screen and compares the tools with the row's three flags.
// The rows that differ only in the open option show that the option, not the file, takes the tools
// away.
TEST(ReaderViewManager, EachDocumentGetsTheToolsThatApplyToIt) {
  struct Row {
    const char* name;
    std::function<std::string(ReaderScene&)> file;
    std::uint32_t options;
    bool highlight, widget, static_xfa;
  };
  // At most one of widget and static_xfa is true in a row. A dynamic XFA form gets neither
  // handler, yet keeps the search overlay like any document opened with tools.
  const std::vector<Row> rows = {
      {"plain", [](ReaderScene& s) { return s.pdf("plain.pdf"); }, 0, true, false, false},
      {"plain without tools", [](ReaderScene& s) { return s.pdf("plain.pdf"); },
       KNDocViewManagerReader::kOpenWithoutToolsOption, false, false, false},
      {"form fields", FormPdf, 0, true, true, false},
      {"form fields without tools", FormPdf, KNDocViewManagerReader::kOpenWithoutToolsOption, false,
       false, false},
      {"static XFA", StaticXfaPdf, 0, true, false, true},
      {"dynamic XFA", DynamicXfaPdf, 0, true, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh scene for each row keeps one document's handlers and script objects from being
    // mistaken for the next one's.
    ReaderScene s;
    s.open(std::make_shared<CountedFileInfo>(row.file(s)), row.options);
    auto* screen = dynamic_cast<PKNDocumentViewControllerReader*>(s.shown());
    ASSERT_NE(screen, nullptr);
    auto* manager = dynamic_cast<KNDocViewManagerReader*>(screen->docViewManager());
    ASSERT_NE(manager, nullptr);
    // Fetched before the close, because the last checks of the loop ask for the script objects by
    // document when the manager can no longer be asked.
    folivo::KNDocument* document = manager->getDocument();
    // Find and the outline, always.
    EXPECT_NE(manager->getTextFinder(), nullptr);
    EXPECT_NE(manager->getBookmarkManager(), nullptr);
    // The getter and the handler list are checked separately: a handler could exist without being
    // listed, and the getter alone would not show that.
    EXPECT_EQ(manager->highlightHandler() != nullptr, row.highlight);
    EXPECT_EQ(Listed(*manager, manager->highlightHandler()), row.highlight);
    EXPECT_EQ(manager->getWidgetHandler() != nullptr, row.widget);
    EXPECT_EQ(Listed(*manager, manager->getWidgetHandler()), row.widget);
    EXPECT_EQ(manager->getStaticXFAHandler() != nullptr, row.static_xfa);
    EXPECT_EQ(Listed(*manager, manager->getStaticXFAHandler()), row.static_xfa);
    // The form's scripts exactly with its fields' handler.
    EXPECT_EQ(KNJavaScript::hasInstance(document), row.widget);
    EXPECT_EQ(KNJSFieldServices::hasInstance(document), row.widget);
    EXPECT_EQ(KNFormsEventHandler::hasInstance(document), row.widget);
    // The viewing mode offers the form's handler gestures; the find mode
    // takes them back.
    folivo::KNDocViewHandler* form = manager->getWidgetHandler();
    // Plain documents, dynamic XFA forms and the rows without tools leave form null and skip the
    // mode checks.
    if (!form) form = manager->getStaticXFAHandler();
    if (form) {
      EXPECT_TRUE(form->isEnabled());
      screen->enterFindMode();
      EXPECT_FALSE(form->isEnabled());
      screen->back();
      EXPECT_TRUE(form->isEnabled());
    }
    s.viewer().closeDocument();
    // Work still queued by the close runs here, before the checks that the script objects are
    // gone. Only the "form fields" row had any to lose; for the others these checks repeat the
    // earlier result.
    s.settle();
    EXPECT_FALSE(KNJavaScript::hasInstance(document));
    EXPECT_FALSE(KNJSFieldServices::hasInstance(document));
    EXPECT_FALSE(KNFormsEventHandler::hasInstance(document));
  }
}

// One page with "Hello" in 24-point Helvetica at (50, 100).
std::string WordsPdf(ReaderScene& s) {
  // The stream is 36 bytes long, and its /Length below is computed from this string, so the text
  // can be changed without counting again.
  const std::string content = "BT /F1 24 Tf 50 100 Td (Hello) Tj ET";
  return s.write("words.pdf",
                 folivo::testing::WritePdf(
                     {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> >> "
                      "/Contents 4 0 R >>",
                      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
}

// Follows one long press from page coordinates to the selected word, then checks that entering the
// find mode drops the selection as well as the gestures.
TEST(ReaderViewManager, TheCommentToolsAreMadeOffAndReadingSelectsWordsByLongPress) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(WordsPdf(s)));
  auto* screen = dynamic_cast<PKNDocumentViewControllerReader*>(s.shown());
  ASSERT_NE(screen, nullptr);
  auto* manager = dynamic_cast<KNDocViewManagerReader*>(screen->docViewManager());
  ASSERT_NE(manager, nullptr);
  // These stop the test at once if a tool is null, since the lines below call through the
  // pointers.
  ASSERT_NE(manager->commentManager(), nullptr);
  ASSERT_NE(manager->textSelector(), nullptr);
  EXPECT_TRUE(Listed(*manager, manager->commentGestureHandler()));
  EXPECT_TRUE(Listed(*manager, manager->textSelectionHandler()));
  // The viewing mode offers them gestures; the find mode takes them back.
  EXPECT_TRUE(manager->textSelectionHandler()->isEnabled());
  EXPECT_TRUE(manager->commentGestureHandler()->isEnabled());

  const nqdoc::PageID page = manager->getPageID(0);
  double x = 0, y = 0;
  // The word starts at x 50 on a baseline at y 100, so (60, 108) is 10 units into it and 8 above
  // the baseline, inside the "H". The point is given in page units and converted, so the press
  // hits the letter whatever the zoom or scroll position.
  manager->convertPageToCanvas(x, y, page, 60, 108);
  const folivo::KNPoint at{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
  // Asked first, as a gesture goes only to a handler that wants it; a refusal here points to the
  // hit test rather than to the selection.
  ASSERT_TRUE(manager->wantsLongPressGesture(1, at));
  manager->handleLongPressGesture(folivo::GesturePhase::Began, 1, at);
  // Ending at the point where the press began means no drag took part, so the whole word must come
  // from the press alone.
  manager->handleLongPressGesture(folivo::GesturePhase::Ended, 1, at);
  ASSERT_TRUE(manager->textSelector()->hasSelection());
  EXPECT_EQ(manager->textSelector()->getSelectedText(), "Hello");

  screen->enterFindMode();
  EXPECT_FALSE(manager->textSelectionHandler()->isEnabled());
  EXPECT_FALSE(manager->commentGestureHandler()->isEnabled());
  EXPECT_FALSE(manager->textSelector()->hasSelection());
  screen->back();
  EXPECT_TRUE(manager->textSelectionHandler()->isEnabled());
}

// The file is the one whose word can be selected in the test above, so the missing tools are due
// to the open option and not to a page without text.
TEST(ReaderViewManager, APreviewGetsNoCommentTools) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(WordsPdf(s)), KNDocViewManagerReader::kOpenWithoutToolsOption);
  auto* screen = dynamic_cast<PKNDocumentViewControllerReader*>(s.shown());
  ASSERT_NE(screen, nullptr);
  auto* manager = dynamic_cast<KNDocViewManagerReader*>(screen->docViewManager());
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->commentManager(), nullptr);
  EXPECT_EQ(manager->textSelector(), nullptr);
  EXPECT_EQ(manager->textSelectionHandler(), nullptr);
}

// Keeps each result in the order it arrives, so a search that reported twice would show up as an
// extra entry.
class Outcomes final : public folivo::KNTextFinderSearchDelegate {
 public:
  void onSearchComplete(int result) override { results.push_back(result); }
  std::vector<int> results;
};

TEST(ReaderViewManager, PausingStopsTheSearchBeforeTheDocumentIsSaved) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(s.pdf("plain.pdf", 3)));
  auto* screen = dynamic_cast<PKNDocumentViewControllerReader*>(s.shown());
  ASSERT_NE(screen, nullptr);
  folivo::KNDocViewManager* manager = screen->docViewManager();
  auto* finder = dynamic_cast<folivo::KNTextFinderIOS*>(manager->getTextFinder());
  ASSERT_NE(finder, nullptr);
  auto outcomes = std::make_shared<Outcomes>();
  finder->setSearchDelegate(outcomes);
  // The search still waits for the engine when the app goes to the
  // background (the unchanged document is not written).
  folivo::KNThreadManager::pauseBackgroundThread();
  // With the background thread held, the search cannot finish before the pause below. Without that
  // hold the test would race, and a finished search would report something other than a
  // cancellation.
  finder->findText(nq::String("word"), false, false, {}, {}, 0);
  manager->appPause(false);
  // The thread has to run again before settle, so that the held work can drain and any late report
  // reaches the delegate before the check.
  folivo::KNThreadManager::resumeBackgroundThread();
  s.settle();
  // Comparing the whole vector demands exactly one report: an empty list would mean the delegate
  // was never told, and a second entry that the search also reported after being cancelled.
  EXPECT_EQ(outcomes->results, std::vector<int>{folivo::KNTextFinder::kCancelled});
}

}  // namespace
}  // namespace app
