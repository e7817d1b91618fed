// The reader's screen's modes on the recording back end: the find button
// to the find mode and its cancel back to viewing with the text kept, and
// the switches a mode or the active tool refuses, which change nothing;
// the way back to the app a file came from.
#include "app/docscreen/pkn_document_view_controller_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "app/docscreen/kn_document_mode_find_reader.h"
#include "app/docscreen/kn_document_mode_viewing.h"
#include "app/docscreen/kn_reader_comment_modes.h"
#include "app/docscreen/testing/fake_edit_platform.h"
#include "app/docscreen/testing/reader_scene.h"
#include "app/files/kn_file_system_registry.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "tests/support/pdf_writer.h"
#include "viewer/comments/pv_comment_manager.h"
#include "viewer/comments/pv_comment_tool.h"
#include "viewer/core/kn_doc_view_handler.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/ui/pkn_toast.h"
#include "services/workflows/kn_outbox_queue.h"
#include "services/workflows/kn_outbox_task_store.h"
#include "services/workflows/kn_upload_progress_view_controller.h"
#include "viewer/core/testing/viewer_testing.h"

namespace app {
namespace {

using testing::CountedFileInfo;
using testing::ReaderScene;
using testing::ReaderScreen;

// The one view of the screen's top bar holder.
std::shared_ptr<platform::ui::View> ShownBar(PKNDocumentViewControllerReader& screen) {
  // Null comes back for an empty holder and also for one with two bars. A match with the expected
  // bar therefore shows as well that the bar of the mode before was taken out.
  const auto& bars = screen.topBarView()->subviews();
  return bars.size() == 1 ? bars.front() : nullptr;
}

// Items are compared by identity, not by title. A null item counts as not held, so a button that
// was not found fails the check.
bool Holds(const std::vector<std::shared_ptr<platform::ui::BarButtonItem>>& items,
           const std::shared_ptr<platform::ui::BarButtonItem>& item) {
  return item && std::find(items.begin(), items.end(), item) != items.end();
}

// A mode whose two permissions are flags the test can flip at any moment, and which counts the
// calls it gets. A test can so tell a refusal that was explained from a silent one, and both from
// a switch that took place.
class TestMode final : public KNDocumentModeProtocol {
 public:
  bool canEnterModeWithDocViewController(PKNDocumentViewControllerReader&) override {
    return may_enter;
  }
  void showCannotEnterModeReason() override { ++enter_refusals; }
  void enterMode() override { ++entries; }
  bool canExitMode() override { return may_exit; }
  void showCannotExitModeReason() override { ++exit_refusals; }
  void exitMode() override { ++exits; }
  const KNTool& tool() const override { return KNTool::viewer(); }
  std::shared_ptr<platform::ui::View> topBarView() override { return bar; }
  // The vector is new at each call but holds the same item, so two results compare equal and can
  // be checked against the screen's toolbar items.
  std::vector<std::shared_ptr<platform::ui::BarButtonItem>> toolBarItems() override {
    return {item};
  }
  bool may_enter = true, may_exit = true;
  int enter_refusals = 0, exit_refusals = 0, entries = 0, exits = 0;
  std::shared_ptr<platform::ui::View> bar = std::make_shared<platform::ui::View>();
  std::shared_ptr<platform::ui::BarButtonItem> item =
      std::make_shared<platform::ui::BarButtonItem>("Test");
};

// A tool in the middle of something: it refuses to let go.
class BusyHandler final : public folivo::KNDocViewHandler {
 public:
  // While this handler is active, a switch of modes has to fail before the new mode is asked to
  // enter.
  bool canDeactivate() override { return false; }
};

TEST(ReaderModes, TheFindButtonEntersFindAndItsCancelLeadsBackToViewingWithTheText) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(s.pdf("plain.pdf")));
  PKNDocumentViewControllerReader* screen = ReaderScreen(s);
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(screen->viewingMode(), nullptr);
  EXPECT_EQ(ShownBar(*screen), screen->viewingMode()->topBarView());
  const auto find_button =
      screen->viewingMode()->buttonWithIdentifier(KNDocumentModeViewing::kFindButton);
  ASSERT_NE(find_button, nullptr);
  find_button->Trigger();
  // The pointer does not own the mode. It is good while the screen keeps this mode as its current
  // one, which is why it is fetched again after the second entry into find.
  auto* find = dynamic_cast<KNDocumentModeFindReader*>(screen->currentMode().get());
  ASSERT_NE(find, nullptr);
  // The viewing mode is null while another mode is current, so the tests use it to ask which mode
  // is on.
  EXPECT_EQ(screen->viewingMode(), nullptr);
  // The find bar in place of the standard top bar, its buttons in the
  // toolbar (both disabled until the first result).
  EXPECT_EQ(ShownBar(*screen), find->topBarView());
  EXPECT_TRUE(Holds(screen->toolbar_items, find->find().prevButton()));
  EXPECT_TRUE(Holds(screen->toolbar_items, find->find().nextButton()));
  EXPECT_FALSE(find->find().nextButton()->enabled());
  // Ctrl+F again keeps the mode.
  screen->enterFindMode();
  // The same object, not merely the same type: a second find mode in its place would lose the text
  // typed so far.
  EXPECT_EQ(screen->currentMode().get(), find);
  find->find().searchBar()->set_text("needle");
  // Return goes to the current mode, which takes it and searches for the text just set. Settling
  // lets that search run before the mode is left.
  EXPECT_TRUE(screen->handleModeKey("Return"));
  s.settle();
  // Escape: the viewing mode again, with its toolbar and top bar.
  EXPECT_TRUE(screen->handleModeKey("Escape"));
  ASSERT_NE(screen->viewingMode(), nullptr);
  EXPECT_EQ(ShownBar(*screen), screen->viewingMode()->topBarView());
  EXPECT_TRUE(Holds(screen->toolbar_items, screen->viewingMode()->buttonWithIdentifier(
                                               KNDocumentModeViewing::kFindButton)));
  // The viewing mode has nothing to cancel, so the key is reported as not taken.
  EXPECT_FALSE(screen->handleModeKey("Escape"));
  // The next find starts with the last text.
  EXPECT_EQ(screen->searchText, "needle");
  screen->enterFindMode();
  find = dynamic_cast<KNDocumentModeFindReader*>(screen->currentMode().get());
  ASSERT_NE(find, nullptr);
  EXPECT_EQ(find->find().searchBar()->text(), "needle");
  // Back from find is the viewing mode too, the screen stays.
  screen->back();
  EXPECT_NE(screen->viewingMode(), nullptr);
  EXPECT_EQ(ReaderScreen(s), screen);
}

// Three parties can refuse a switch: the mode to be entered, the active tool and the mode to be
// left. The first and the last explain themselves through their own methods, the tool refuses
// without a word.
TEST(ReaderModes, ARefusedSwitchChangesNothing) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(s.pdf("plain.pdf")));
  PKNDocumentViewControllerReader* screen = ReaderScreen(s);
  ASSERT_NE(screen, nullptr);
  // Holding the mode itself lets the checks below tell it from a new viewing mode that merely
  // looks the same.
  const std::shared_ptr<KNDocumentModeProtocol> viewing = screen->currentMode();
  const auto items = screen->toolbar_items;
  // Mode, toolbar items and top bar are checked together, because a refusal that came too late
  // could leave one of them already exchanged.
  const auto expect_viewing = [&](const char* what) {
    EXPECT_EQ(screen->currentMode(), viewing) << what;
    EXPECT_EQ(screen->toolbar_items, items) << what;
    EXPECT_EQ(ShownBar(*screen), viewing->topBarView()) << what;
  };
  // The new mode refuses: it says why.
  auto refusing = std::make_shared<TestMode>();
  refusing->may_enter = false;
  EXPECT_FALSE(screen->setCurrentMode(refusing));
  EXPECT_EQ(refusing->enter_refusals, 1);
  EXPECT_EQ(refusing->entries, 0);
  expect_viewing("entry refused");
  // The active tool refuses to let go: silently, even for a mode that
  // could be entered; the find button does nothing.
  folivo::KNDocViewManager* manager = screen->docViewManager();
  auto* busy = new BusyHandler;  // the view manager deletes it
  manager->addHandler(busy);
  manager->setActiveHandler(busy);
  auto willing = std::make_shared<TestMode>();
  EXPECT_FALSE(screen->setCurrentMode(willing));
  // The sum is zero only if both counts are, as neither goes down: the mode was neither entered
  // nor made to explain itself.
  EXPECT_EQ(willing->enter_refusals + willing->entries, 0);
  screen->enterFindMode();
  expect_viewing("the tool refuses");
  EXPECT_EQ(manager->getActiveHandler(), busy);
  // Removing comes before deleting. Once it is out of the manager the handler is the test's own to
  // delete, and the manager keeps no pointer to it.
  manager->removeHandler(busy);
  delete busy;
  // A mode that may not be left says why and stays.
  ASSERT_TRUE(screen->setCurrentMode(willing));
  EXPECT_EQ(willing->entries, 1);
  EXPECT_EQ(ShownBar(*screen), willing->bar);
  EXPECT_EQ(screen->toolbar_items, willing->toolBarItems());
  willing->may_exit = false;
  // Going back leaves the current mode, so it has to ask that mode first. The refusal is counted
  // once and the mode stays.
  screen->back();
  EXPECT_EQ(willing->exit_refusals, 1);
  EXPECT_EQ(screen->currentMode(), willing);
  // No mode: no toolbar items, no top bar.
  willing->may_exit = true;
  // A null mode is a valid argument: the old mode is still asked and exited, and nothing is
  // entered after it.
  ASSERT_TRUE(screen->setCurrentMode(nullptr));
  EXPECT_EQ(willing->exits, 1);
  EXPECT_TRUE(screen->toolbar_items.empty());
  EXPECT_TRUE(screen->topBarView()->subviews().empty());
  // With no mode current there is nothing to ask or to exit, and a viewing mode is set up again.
  screen->switchToViewer();
  EXPECT_NE(screen->viewingMode(), nullptr);
}

// A tool that lets go when asked.
class WillingHandler final : public folivo::KNDocViewHandler {
 public:
  // The count goes to 1 when the switcher opens and to 2 when the viewer tool is left, so a
  // missing or doubled call shows.
  void deactivate() override { ++deactivations; }
  int deactivations = 0;
};

// Leaving the viewer tool ends the mode and its top bar; the switcher
// opening makes the active tool let go; coming back enters viewing again.
TEST(ReaderModes, TheViewerToolLeftAndComeBackTo) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(s.pdf("plain.pdf")));
  PKNDocumentViewControllerReader* screen = ReaderScreen(s);
  ASSERT_NE(screen, nullptr);
  folivo::KNDocViewManager* manager = screen->docViewManager();
  auto* handler = new WillingHandler;  // the view manager deletes it
  manager->addHandler(handler);
  manager->setActiveHandler(handler);
  screen->willShowToolSwitcher();
  EXPECT_EQ(handler->deactivations, 1);
  EXPECT_EQ(manager->getActiveHandler(), nullptr);
  EXPECT_NE(screen->viewingMode(), nullptr) << "the switcher opening keeps the mode";

  screen->enterFindMode();
  ASSERT_NE(dynamic_cast<KNDocumentModeFindReader*>(screen->currentMode().get()), nullptr);
  // Opening the switcher left no active handler, so it is made active again; otherwise leaving the
  // tool would have nothing to deactivate.
  manager->setActiveHandler(handler);
  // Leaving the tool ends whatever mode is on, here the find mode, and does not fall back to
  // viewing.
  screen->willDeactivate();
  EXPECT_EQ(handler->deactivations, 2);
  EXPECT_EQ(screen->currentMode(), nullptr);
  EXPECT_TRUE(screen->topBarView()->subviews().empty());
  EXPECT_TRUE(screen->toolbar_items.empty());

  screen->didActivateWithPreviousTool(&KNTool::viewer());
  EXPECT_NE(screen->viewingMode(), nullptr);
  EXPECT_EQ(ShownBar(*screen), screen->currentMode()->topBarView());
  // With a mode still there, coming back keeps it.
  const std::shared_ptr<KNDocumentModeProtocol> viewing = screen->currentMode();
  // A second activation must be harmless: it finds a mode and leaves that very object in place.
  screen->didActivateWithPreviousTool(&KNTool::viewer());
  EXPECT_EQ(screen->currentMode(), viewing);
  // As above, the handler is taken out of the manager before the test deletes it.
  manager->removeHandler(handler);
  delete handler;
}

// A freshly scanned document's first appearance points the scan flow's
// share coachmark at the toolbar's share button, once; other documents
// never show it.
TEST(ReaderModes, TheScanShareCoachmarkShowsOnceForAScannedDocument) {
  std::vector<std::string> shown;
  KNDocumentShareMenu::install([](PKNDocumentViewControllerReader&, platform::ui::BarButtonItem&) {});
  // The hook is kept outside the scenes and refers to a local vector, so an empty one replaces it
  // before the test returns. It notes the label of the view it was pointed at, by which the share
  // button is recognised.
  PKNDocumentViewControllerReader::installScanShareCoachmark(
      [&shown](platform::ui::View& anchor) { shown.push_back(anchor.accessibility_label()); });
  for (const bool scanned : {false, true}) {
    SCOPED_TRACE(scanned ? "scanned" : "not scanned");
    shown.clear();
    ReaderScene s;
    s.open(std::make_shared<CountedFileInfo>(s.pdf("plain.pdf")),
           scanned ? PKNDocumentViewControllerReader::kShowScanShareCoachmarkOption : 0);
    PKNDocumentViewControllerReader* screen = ReaderScreen(s);
    ASSERT_NE(screen, nullptr);
    // The second appearance stands for the user coming back to the screen; it must not add a
    // second entry.
    screen->ViewDidAppear(false);
    screen->ViewDidAppear(false);
    if (!scanned) {
      EXPECT_TRUE(shown.empty());
      continue;
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front(), KNString::IDS_SHARE_ACCESSIBILITY_LABEL());
  }
  PKNDocumentViewControllerReader::installScanShareCoachmark({});
  KNDocumentShareMenu::install(nullptr);
}

// A view taking the focus with a bar for the keyboard area, as a form
// field's editor does with the forms bar.
class FocusWithBar final : public platform::ui::View {
 public:
  // Lets the view take the focus, which the test needs for its accessory view to be docked.
  bool CanBecomeFirstResponder() const override { return true; }
};

// While the window docks a keyboard area (the forms bar) the reader's
// toolbar gives it its place at the bottom, and comes back after.
TEST(ReaderModes, TheDockedFormsBarTakesTheToolbarsPlaceWhileAFieldIsFilled) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(s.pdf("plain.pdf")));
  PKNDocumentViewControllerReader* screen = ReaderScreen(s);
  ASSERT_NE(screen, nullptr);
  platform::ui::NavigationController* navigation = screen->navigation_controller();
  ASSERT_NE(navigation, nullptr);
  // The toolbar has to be visible at the start, or finding it hidden later would prove nothing.
  ASSERT_FALSE(navigation->toolbar_hidden());
  auto editor = std::make_shared<FocusWithBar>();
  auto bar = std::make_shared<platform::ui::View>(platform::ui::Rect{0, 0, 100, 44});
  // The bar is attached before the view takes the focus, so that it is there when the window looks
  // for something to dock.
  editor->set_input_accessory_view(bar);
  screen->view()->AddSubview(editor);
  ASSERT_TRUE(editor->BecomeFirstResponder());
  s.settle();
  EXPECT_EQ(s.screen.window()->docked_input_accessory_view(), bar.get());
  EXPECT_TRUE(screen->keyboardAreaShown());
  EXPECT_TRUE(navigation->toolbar_hidden());
  // A mode's change of items keeps the toolbar away meanwhile.
  screen->reloadToolbars();
  EXPECT_TRUE(navigation->toolbar_hidden());
  // Giving up the focus undocks the bar, and the toolbar's return follows from that without a call
  // to the screen.
  ASSERT_TRUE(editor->ResignFirstResponder());
  s.settle();
  EXPECT_FALSE(screen->keyboardAreaShown());
  EXPECT_FALSE(navigation->toolbar_hidden());
  editor->RemoveFromSuperview();
}

TEST(ReaderModes, AReopenedDocumentShowsThePageItWasLastReadAt) {
  ReaderScene s;
  const std::string path = s.pdf("six.pdf", 6);
  s.open(std::make_shared<CountedFileInfo>(path));
  ASSERT_NE(ReaderScreen(s), nullptr);
  folivo::KNDocViewManager* manager = ReaderScreen(s)->docViewManager();
  // Index 4 is the fifth of six pages, neither the first nor the last, so a position that was lost
  // cannot look like one that was kept.
  manager->SetCurrentPageID(manager->getPageID(4), false);
  s.settle();
  s.viewer().closeDocument();
  s.settle();
  // A new file info over the same path: the position has to be found from the file, not from the
  // object opened before.
  s.open(std::make_shared<CountedFileInfo>(path));
  PKNDocumentViewControllerReader* screen = ReaderScreen(s);
  ASSERT_NE(screen, nullptr);
  // Both are checked, the position read back for the document and the page the view manager really
  // shows.
  EXPECT_EQ(screen->initialPosition().pageIndex, 4);
  EXPECT_EQ(screen->docViewManager()->getCurrentPageIndex(), 4);
}

// The application shows night colours as the preference says.
class ReaderNightApp final : public folivo::testing::TestApp {
 public:
  ReaderNightApp() : TestApp(72) {}
  // The preference is read at each call, so a change takes effect without telling the application
  // object.
  bool isNightMode() override { return folivo::KNPrefs::shared().get_nightMode(); }
};

class ReaderNightRecorder final : public folivo::KNDocViewHandler {
 public:
  // Keeps the values in order, so that a repeated or missing notice shows as well as a wrong one.
  void NightModeToggled(bool on) override { told.push_back(on); }
  std::vector<bool> told;
};

TEST(ReaderNightMode, TheSwitchRepaintsTheOpenDocumentInTheNewColours) {
  ReaderScene s;
  // The registered application is destroyed and replaced before the document opens, so the screen
  // takes its colours from the preference from the start.
  folivo::KNApp::Destroy();
  folivo::KNApp::Register(new ReaderNightApp);
  // The preferences are shared, so the test sets its own starting value and leaves night colours
  // off at the end.
  folivo::KNPrefs::shared().set_nightMode(false);
  s.open(std::make_shared<CountedFileInfo>(s.pdf("night.pdf", 2)));
  PKNDocumentViewControllerReader* screen = ReaderScreen(s);
  ASSERT_NE(screen, nullptr);
  // Not deleted here: the handler stays with the view manager, which deletes it.
  auto* recorder = new ReaderNightRecorder;
  screen->docViewManager()->addHandler(recorder);
  // The day background is 192 / 255, about 0.753, and the night one its inverse, about 0.247.
  constexpr double kGrey = 192.0 / 255;
  EXPECT_EQ(screen->view()->background_color(), platform::ui::Color::Gray(kGrey));

  folivo::KNPrefs::shared().set_nightMode(true);
  EXPECT_EQ(recorder->told, std::vector<bool>{true});
  EXPECT_EQ(screen->view()->background_color(), platform::ui::Color::Gray(1 - kGrey));
  // While day colours are held (editing), the pages keep them.
  folivo::KNApp::Get().setDayColoursForced(true);
  folivo::KNPrefs::shared().set_nightMode(false);
  folivo::KNPrefs::shared().set_nightMode(true);
  // The third entry is the telling one: night colours were switched on while day colours were
  // held, and the handler was told false. It hears which colours apply, not what the preference
  // says.
  EXPECT_EQ(recorder->told, (std::vector<bool>{true, false, false}));
  folivo::KNApp::Get().setDayColoursForced(false);
  folivo::KNPrefs::shared().set_nightMode(false);
  // One entry more than before, so ending the hold and switching the preference off told the
  // handler once between them.
  EXPECT_EQ(recorder->told, (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(screen->view()->background_color(), platform::ui::Color::Gray(kGrey));
}

// One page with "Hello" in 24-point Helvetica at (50, 100).
std::string HelloPdf(ReaderScene& s, const std::string& name) {
  const std::string content = "BT /F1 24 Tf 50 100 Td (Hello) Tj ET";
  // The objects are referred to by their place in this list: 1 the catalog, 2 the page tree, 3 the
  // page, 4 its contents, 5 the font. Moving one breaks references such as "4 0 R". The stream's
  // length is taken from the text, so the text can change freely.
  return s.write(name, folivo::testing::WritePdf(
                           {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R "
                            ">> >> /Contents 4 0 R >>",
                            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                                "\nendstream",
                            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
}

// Turns a position on the first page, in page units, into a canvas pixel by way of the view
// manager. The result holds for the current zoom and layout, so it is worked out just before it is
// used. The casts cut off the fraction.
folivo::KNPoint CanvasPoint(folivo::KNDocViewManager& manager, double x, double y) {
  double cx = 0, cy = 0;
  manager.convertPageToCanvas(cx, cy, manager.getPageID(0), x, y);
  return {static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)};
}

// Edit PDF from the tool switcher, over an open PDF: the paragraph editing
// of that document (its tool the edit tool), not a refusal; chosen again,
// it stays.
TEST(ReaderTools, TheEditToolLeadsToParagraphEditing) {
  std::vector<std::string> calls;
  // The factory is shared and refers to the local list of calls, so it is taken out again before
  // the test ends.
  folivo::PVPDFEditToolHandler::installFactory([&calls](folivo::PDFEditViewServices services) {
    return std::make_unique<testing::FakeEditPlatform>(std::move(services), &calls);
  });
  {
    // The scene has a block of its own, so the screen and its editing are gone before the factory
    // is removed.
    ReaderScene s;
    s.open(std::make_shared<CountedFileInfo>(HelloPdf(s, "hello.pdf")));
    PKNDocumentViewControllerReader* screen = ReaderScreen(s);
    ASSERT_NE(screen, nullptr);
    std::optional<platform::Error> error;
    // Two things are asked of the check: that it says yes, and that it leaves the error empty.
    ASSERT_TRUE(screen->canChooseTool(KNTool::edit(), &error));
    EXPECT_FALSE(error);
    screen->chooseTool(KNTool::edit());
    s.settle();
    EXPECT_TRUE(screen->editingModeActive()) << (s.alert() ? s.alert()->message() : "no alert");
    // Tools are compared by address, as there is one object for each.
    EXPECT_EQ(&screen->tool(), &KNTool::edit());
    screen->chooseTool(KNTool::edit());
    EXPECT_TRUE(screen->editingModeActive()) << "chosen again, the editing left";
  }
  folivo::PVPDFEditToolHandler::installFactory(nullptr);
}

TEST(ReaderComments, TheCommentToolHighlightsDraggedWordsAndTheFileKeepsThemAtClose) {
  ReaderScene s;
  const std::string path = HelloPdf(s, "hello.pdf");
  s.open(std::make_shared<CountedFileInfo>(path));
  PKNDocumentViewControllerReader* screen = ReaderScreen(s);
  ASSERT_NE(screen, nullptr);
  std::optional<platform::Error> error;
  ASSERT_TRUE(screen->canChooseTool(KNTool::comment(), &error));
  screen->chooseTool(KNTool::comment());
  auto* mode = dynamic_cast<KNReaderCommentingMode*>(screen->currentMode().get());
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(&screen->tool(), &KNTool::comment());
  EXPECT_EQ(ShownBar(*screen), mode->topBarView());
  EXPECT_FALSE(mode->toolBarItems().empty());
  // From the tool switcher the switcher stays free.
  EXPECT_FALSE(screen->shouldPreventShowingToolSwitcher());

  mode->commenting().highlight();
  folivo::KNDocViewManager& manager = *screen->docViewManager();
  // Makes sure the highlight tool is armed before the drag, which would otherwise mean something
  // else to the view manager.
  ASSERT_EQ(screen->commentManager()->getAuthoringType(), folivo::kPVToolHighlight);
  // The word starts at x = 50 on a baseline of 100. In 24-point Helvetica it is about 54.7 wide
  // and ends near 104.7, so 52 to 100 runs inside it, and y = 108 passes through the letters.
  const folivo::KNPoint from = CanvasPoint(manager, 52, 108), to = CanvasPoint(manager, 100, 108);
  ASSERT_TRUE(manager.wantsDragGesture(7, from));
  // The phases carry the same gesture id and come in this order. The end repeats the last point,
  // so it adds no movement.
  manager.handleDragGesture(folivo::GesturePhase::Began, 7, from);
  manager.handleDragGesture(folivo::GesturePhase::Changed, 7, to);
  manager.handleDragGesture(folivo::GesturePhase::Ended, 7, to);
  s.settle();

  // The commenting mode is left before the document closes, so the highlight has to outlast the
  // mode that made it.
  screen->chooseTool(KNTool::viewer());
  EXPECT_NE(screen->viewingMode(), nullptr);
  s.viewer().closeDocument();
  s.settle();
  // The file's raw bytes are searched for the annotation's subtype, so the check does not go
  // through the viewer that wrote it.
  const std::string saved = folivo::testing::ReadFile(path);
  EXPECT_NE(saved.find("/Highlight"), std::string::npos) << "the highlight is saved with the file";
  // Toasts are listed outside the scene, so those still up are dismissed and do not reach the next
  // test.
  for (const auto& toast : folivo::PKNToast::activeToasts()) toast->dismiss();
}

// The view of the identifier under the view, if any.
platform::ui::View* FindIdentified(platform::ui::View& view, const std::string& identifier) {
  // The view itself is tried first, then its children in order and in depth, so the first match
  // wins. The pointer returned does not own the view.
  if (view.accessibility_identifier() == identifier) return &view;
  for (const auto& child : view.subviews())
    if (platform::ui::View* found = FindIdentified(*child, identifier)) return found;
  return nullptr;
}

TEST(ReaderComments, TheToolbarsCommentButtonKeepsTheSwitcherShutUntilDone) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(HelloPdf(s, "done.pdf")));
  PKNDocumentViewControllerReader* screen = ReaderScreen(s);
  ASSERT_NE(screen, nullptr);
  // Unlike choosing the tool in the switcher, this way in shows Done, and the switcher stays shut
  // until Done is used.
  screen->switchToCommentShowingDoneButton(true);
  auto* mode = dynamic_cast<KNReaderCommentingMode*>(screen->currentMode().get());
  ASSERT_NE(mode, nullptr);
  EXPECT_TRUE(screen->shouldPreventShowingToolSwitcher());
  // Its top bar offers Done.
  ASSERT_NE(ShownBar(*screen), nullptr);
  platform::ui::View* done = FindIdentified(*ShownBar(*screen), "DoneButton");
  ASSERT_NE(done, nullptr);
  EXPECT_FALSE(done->hidden());
  // The handler of Done is called directly, with no sender. It ends the mode and frees the
  // switcher in one step.
  mode->commenting().topBarDone(nullptr);
  EXPECT_NE(screen->viewingMode(), nullptr);
  EXPECT_FALSE(screen->shouldPreventShowingToolSwitcher());
  for (const auto& toast : folivo::PKNToast::activeToasts()) toast->dismiss();
}

TEST(ReaderComments, AReadOnlyFileOffersItsCopyInsteadOfTheTool) {
  ReaderScene s;
  const std::string path = HelloPdf(s, "read-only.pdf");
  // Write permission is taken away before the file is opened and given back at the end of the
  // test.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  s.open(std::make_shared<CountedFileInfo>(path));
  PKNDocumentViewControllerReader* screen = ReaderScreen(s);
  ASSERT_NE(screen, nullptr);
  std::optional<platform::Error> error;
  // The question has a side effect: besides saying no it puts up the alert, so the caller must not
  // show a message of its own. The empty error is what tells it so.
  EXPECT_FALSE(screen->canChooseTool(KNTool::comment(), &error));
  // The user was told by the alert: no second message.
  EXPECT_FALSE(error.has_value());
  ASSERT_NE(s.alert(), nullptr);
  EXPECT_EQ(s.alert()->title(), KNString::IDS_READONLY_TITLE_STR());
  s.alert()->Dismiss(false);
  EXPECT_NE(screen->viewingMode(), nullptr);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A file whose copies note what the way back told them.
class ReturningFileInfo final : public testing::TestFileInfo {
 public:
  ReturningFileInfo(std::string path, std::string id, std::shared_ptr<std::vector<bool>> told)
      : TestFileInfo(std::move(path), std::move(id)), told_(std::move(told)) {}
  // The record is shared with the copies, so the test sees the call whichever of them the screen
  // makes it on.
  bool returnToSourceAppWithPendingChanges(bool pending_changes) override {
    told_->push_back(pending_changes);
    return true;
  }
  std::shared_ptr<PKNFileInfo> copy() const override {
    return std::make_shared<ReturningFileInfo>(path(), fileSystemUniqueId(), told_);
  }

 private:
  std::shared_ptr<std::vector<bool>> told_;
};

// A test file system that uploads, under the name, registered once a run.
void RegisterUploadingFileSystem(const std::string& name) {
  static std::set<std::string> registered;
  // The registry outlasts a scene, and more than one test asks for the same name. Inserting fails
  // for a name already in the set, and the function then returns without registering it twice.
  if (!registered.insert(name).second) return;
  auto back_end = std::make_shared<testing::TestFileSystem>(name, name, nullptr);
  back_end->uploading = true;
  KNFileSystemRegistry::shared().registerFileSystemManager(back_end);
}

// A row queues a store for the file in a given state, or none, and checks the one value the file
// is told. States 0, 1, 2 and 5 count as still to run, 3, 4 and 6 do not. Home is shown in both
// cases.
TEST(ReaderReturn, TheWayBackSaysWhetherAStoreOfTheFileIsStillToRunAndShowsHome) {
  RegisterUploadingFileSystem("return-source");
  const struct {
    const char* back_end;
    std::optional<std::int64_t> status;  // of a queued store of the file
    bool pending;
  } rows[] = {
      {"local", 0, false},  // a back end that takes no uploads waits for nothing
      {"return-source", std::nullopt, false},
      {"return-source", 0, true},
      {"return-source", 1, true},
      {"return-source", 2, true},
      {"return-source", 5, true},
      {"return-source", 3, false},
      {"return-source", 4, false},
      {"return-source", 6, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.back_end) + " " + (row.status ? std::to_string(*row.status) : "none"));
    ReaderScene s;
    auto told = std::make_shared<std::vector<bool>>();
    const auto info = std::make_shared<ReturningFileInfo>(s.pdf("back.pdf"), row.back_end, told);
    s.open(info);
    PKNDocumentViewControllerReader* screen = ReaderScreen(s);
    ASSERT_NE(screen, nullptr);
    folivo::KNOutboxQueue::Options options;
    options.in_background = [] { return true; };  // nothing starts by itself
    const auto queue = folivo::KNOutboxQueue::make(options);
    queue->clearQueue();  // the stored list of the row before
    // The screen finds the queue through this shared pointer, so it is set before the way back is
    // taken and cleared after it.
    folivo::KNOutboxQueue::setShared(queue);
    // Another file's store never counts.
    queue->queueTask(std::make_shared<folivo::KNOutboxTaskStore>(
        std::make_shared<ReturningFileInfo>(s.pdf("other.pdf"), row.back_end, told), nullptr));
    if (row.status) {
      // The task gets a copy, not the file that was opened, so the screen has to recognise its
      // file by what it refers to and not by the object.
      const auto task = std::make_shared<folivo::KNOutboxTaskStore>(info->copy(), nullptr);
      queue->queueTask(task);
      // Set after queueing, so the row's state is the last one written. As nothing starts in the
      // background, it still stands when the screen looks.
      task->setTaskStatus(*row.status);
    }
    screen->returnToSourceApp();
    s.settle();
    queue->clearQueue();
    folivo::KNOutboxQueue::setShared(nullptr);
    // Comparing the whole vector checks the number of calls too: exactly one, with the row's
    // value.
    EXPECT_EQ(*told, std::vector<bool>{row.pending});
    ASSERT_FALSE(s.shell->requests().empty());
    EXPECT_EQ(s.shell->requests().back(), "activateHomeTool");
  }
}


// A file whose stores never finish (one stays the outbox's running task)
// and whose copies note the screen's word that it saved while waiting.
class WaitingStoreFileInfo final : public testing::TestFileInfo {
 public:
  WaitingStoreFileInfo(std::string path, std::string id, std::shared_ptr<std::optional<bool>> modal)
      : TestFileInfo(std::move(path), std::move(id)), modal_(std::move(modal)) {}
  // The callbacks are dropped without being called, so the queue hears neither success nor failure
  // and the task stays its current one.
  void storeWithSuccess(KNSuccessBlock, KNFailureBlock, KNProgressBlock,
                        const std::shared_ptr<const KNPersistentFileMetadata>&) override {}
  bool returnToSourceAppWithPendingChanges(bool) override { return true; }
  // An empty optional means the file was not told at all, which the test must tell apart from
  // being told false.
  void setDidModalSave(bool saved) override { *modal_ = saved; }
  std::shared_ptr<PKNFileInfo> copy() const override {
    return std::make_shared<WaitingStoreFileInfo>(path(), fileSystemUniqueId(), modal_);
  }

 private:
  std::shared_ptr<std::optional<bool>> modal_;
};

TEST(ReaderReturn, TheFileIsToldItWasSavedThroughTheWaitOnlyWhileItsOwnStoreRuns) {
  RegisterUploadingFileSystem("modal-save");
  enum class Store { kNone, kThisRunning, kThisQueued, kOtherRunning };
  const struct {
    const char* name;
    Store store;
    std::optional<bool> told;
  } rows[] = {
      {"no store", Store::kNone, std::nullopt},
      {"its store runs", Store::kThisRunning, true},
      {"its store waits", Store::kThisQueued, std::nullopt},
      {"another file's store runs", Store::kOtherRunning, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ReaderScene s;
    auto modal = std::make_shared<std::optional<bool>>();
    auto other_modal = std::make_shared<std::optional<bool>>();
    const auto info = std::make_shared<WaitingStoreFileInfo>(s.pdf("modal.pdf"), "modal-save", modal);
    s.open(info);
    PKNDocumentViewControllerReader* screen = ReaderScreen(s);
    ASSERT_NE(screen, nullptr);
    // The queue reads this variable through a reference, so the test can change its answer later.
    // True from the start keeps the task waiting; false lets it run at once.
    bool background = row.store == Store::kThisQueued;
    folivo::KNOutboxQueue::Options options;
    options.in_background = [&background] { return background; };
    const auto queue = folivo::KNOutboxQueue::make(options);
    queue->clearQueue();
    folivo::KNOutboxQueue::setShared(queue);
    if (row.store == Store::kThisRunning || row.store == Store::kThisQueued)
      queue->queueTask(std::make_shared<folivo::KNOutboxTaskStore>(info->copy(), nullptr));
    if (row.store == Store::kOtherRunning)
      queue->queueTask(std::make_shared<folivo::KNOutboxTaskStore>(
          std::make_shared<WaitingStoreFileInfo>(s.pdf("other.pdf"), "modal-save", other_modal), nullptr));
    s.settle();
    // Checks that the row is really set up as its name says: there is a current task in the two
    // running rows and none in the others.
    EXPECT_EQ(queue->currentTask() != nullptr,
              row.store == Store::kThisRunning || row.store == Store::kOtherRunning);
    *modal = std::nullopt;  // what opening and queueing said does not count
    screen->returnToSourceApp();
    s.settle();
    // From here on the queue counts as in the background, so clearing it does not start another
    // store.
    background = true;
    queue->clearQueue();
    folivo::KNOutboxQueue::setShared(nullptr);
    EXPECT_EQ(*modal, row.told);
    // The other file hears nothing, even in the row where the running store is its own.
    EXPECT_EQ(*other_modal, std::nullopt);
  }
}

// A file whose store back to its source waits until the test ends it.
struct PendingStore {
  // Shared by the test and the copies of the file. The store leaves its callbacks here, and the
  // test calls one of them to end the store when it chooses.
  KNSuccessBlock success;
  KNFailureBlock failure;
  std::shared_ptr<KNProgress> progress = std::make_shared<KNProgress>();
};

class SlowStoreFileInfo final : public testing::TestFileInfo {
 public:
  SlowStoreFileInfo(std::string path, std::shared_ptr<std::vector<bool>> told, std::shared_ptr<PendingStore> pending)
      : TestFileInfo(std::move(path), "return-source"), told_(std::move(told)), pending_(std::move(pending)) {}
  bool returnToSourceAppWithPendingChanges(bool pending_changes) override {
    told_->push_back(pending_changes);
    return true;
  }
  // Keeps both callbacks for later and passes the progress on at once. With a total of 4 units,
  // the test can then move it in quarters.
  void storeWithSuccess(KNSuccessBlock success, KNFailureBlock failure, KNProgressBlock progress,
                        const std::shared_ptr<const KNPersistentFileMetadata>&) override {
    pending_->success = std::move(success);
    pending_->failure = std::move(failure);
    pending_->progress->setTotalUnitCount(4);
    if (progress) progress(pending_->progress);
  }
  std::shared_ptr<PKNFileInfo> copy() const override {
    return std::make_shared<SlowStoreFileInfo>(path(), told_, pending_);
  }

 private:
  std::shared_ptr<std::vector<bool>> told_;
  std::shared_ptr<PendingStore> pending_;
};

TEST(ReaderReturn, WhileTheFilesStoreRunsTheUploadCardWaitsForIt) {
  RegisterUploadingFileSystem("return-source");
  for (const bool succeeds : {true, false}) {
    SCOPED_TRACE(succeeds ? "stored" : "failed");
    ReaderScene s;
    auto told = std::make_shared<std::vector<bool>>();
    auto pending = std::make_shared<PendingStore>();
    const auto info = std::make_shared<SlowStoreFileInfo>(s.pdf("slow.pdf"), told, pending);
    s.open(info);
    PKNDocumentViewControllerReader* screen = ReaderScreen(s);
    ASSERT_NE(screen, nullptr);
    folivo::KNOutboxQueue::Options options;
    options.in_background = [] { return false; };
    const auto queue = folivo::KNOutboxQueue::make(options);
    queue->clearQueue();
    folivo::KNOutboxQueue::setShared(queue);
    queue->queueTask(std::make_shared<folivo::KNOutboxTaskStore>(info->copy(), nullptr));
    // The store has to be under way already: the task is current and its success callback has
    // arrived. Without that the card would have nothing to wait for.
    ASSERT_NE(queue->currentTask(), nullptr);
    ASSERT_TRUE(pending->success);

    // Taken before the way back, so that a request for home can be shown to be a new one.
    const std::size_t requests = s.shell->requests().size();
    screen->returnToSourceApp();
    s.settle();
    const auto* card = dynamic_cast<folivo::KNUploadProgressViewController*>(s.viewer().presented_view_controller());
    ASSERT_NE(card, nullptr) << "the card waits for the store under way";
    EXPECT_EQ(card->fileName(), "slow.pdf");
    // While the card is up the source app is not told yet; that waits for the store's result.
    EXPECT_TRUE(told->empty());
    pending->progress->setCompletedUnitCount(3);
    s.settle();
    // Three of 4 units done make 0.75. The card follows the same progress object that the store
    // handed over.
    EXPECT_DOUBLE_EQ(card->fractionCompleted(), 0.75);

    if (succeeds) pending->success();
    else pending->failure(platform::Error("test.store", 9));
    s.settle();
    if (succeeds) {
      EXPECT_EQ(s.viewer().presented_view_controller(), nullptr);
      // The file is told false, as its store has finished and nothing is left to run.
      EXPECT_EQ(*told, std::vector<bool>{false});
      ASSERT_GT(s.shell->requests().size(), requests);
      EXPECT_EQ(s.shell->requests().back(), "activateHomeTool");
    } else {
      ASSERT_NE(s.alert(), nullptr) << "a failed store is told; the user stays";
      EXPECT_EQ(s.alert()->message(), KNString::IDS_CLOUD_UPLOAD_ERROR());
      s.alert()->Dismiss(false);
      s.settle();
      // Still empty after the alert is dismissed: a failed store does not send the user back to
      // the source app.
      EXPECT_TRUE(told->empty());
    }
    queue->clearQueue();
    folivo::KNOutboxQueue::setShared(nullptr);
  }
}

}  // namespace
}  // namespace app
