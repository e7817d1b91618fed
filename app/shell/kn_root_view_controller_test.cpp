#include "app/shell/kn_root_view_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/files/kn_document_viewer.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/shell/kn_no_doc_error_view_controller.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_home_tool_screen.h"
#include "app/tools/kn_scan_promotion.h"
#include "app/tools/kn_tool_flows.h"
#include "app/tools/kn_viewer_tool_screen.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/text_field.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/analytics_client.h"
#include "pods/building-blocks/categories.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/building-blocks/zfk_analytics.h"
#include "pods/emm/emm_application.h"
#include "viewer/ui/pkn_base_ui.h"
#include "viewer/ui/pv_analytics.h"

namespace app {
namespace {

namespace ui = platform::ui;
using T = KNPrimaryViewControllerTransition;

// A primary screen that notes what it hears; its answers are the test's.
class Screen : public ui::ViewController, public KNToolPrimaryControllerProtocol {
 public:
  // Holds the tool by reference and the log by plain pointer, so both must outlive the screen. The
  // fixture declares its log before its screens for this reason.
  Screen(std::string name, const KNTool& tool, std::vector<std::string>* log) : name_(std::move(name)), tool_(tool), log_(log) {}
  std::shared_ptr<ui::View> topBarView() override { return bar; }
  const KNTool& tool() const override { return tool_; }
  bool canDeactivate() override { return may_leave; }
  void willActivateWithPreviousTool(const KNTool* previous) override { Note("willActivate", previous); }
  void didActivateWithPreviousTool(const KNTool* previous) override { Note("didActivate", previous); }
  void willDeactivate() override { log_->push_back(name_ + " willDeactivate"); }
  void didDeactivate() override { log_->push_back(name_ + " didDeactivate"); }
  void willShowToolSwitcher() override { log_->push_back(name_ + " willShowToolSwitcher"); }
  bool shouldPreventShowingToolSwitcher() override { return prevents_switcher; }
  // Notes the question before answering, so the log shows who was asked even when the answer is
  // no. The error is filled in whenever a refusal is set. A tool is taken by address, not by name:
  // takes must point at the very KNTool object the caller passes, and null takes nothing.
  bool canChooseTool(const KNTool& tool, std::optional<platform::Error>* error) override {
    log_->push_back(name_ + " canChooseTool");
    if (refusal && error) *error = *refusal;
    return takes && &tool == takes;
  }
  void chooseTool(const KNTool& tool) override { log_->push_back(name_ + " chooseTool " + tool.name().value_or("")); }

  std::shared_ptr<ui::View> bar = std::make_shared<ui::View>();
  bool may_leave = true;
  bool prevents_switcher = false;
  const KNTool* takes = nullptr;
  std::optional<platform::Error> refusal;

 private:
  // Writes the name of the previous tool after the event: "none" for a null pointer, as on the
  // very first activation, and "?" for a tool without a name. A log line thus reads "home
  // willActivate none".
  void Note(const std::string& what, const KNTool* previous) {
    log_->push_back(name_ + " " + what + " " + (previous ? previous->name().value_or("?") : "none"));
  }
  std::string name_;
  const KNTool& tool_;
  std::vector<std::string>* log_;
};

// A viewer whose one changeable answer is whether a document is open. Loading and closing do
// nothing, so a test sets opened by hand to choose the branch the root takes.
class Viewer final : public KNDocumentViewer {
 public:
  bool opened = false;
  void loadAndOpenDocWithFileInfo(const PKNFileInfoPtr&, std::uint32_t) override {}
  bool documentOpened() const override { return opened; }
  bool documentOpenPending() const override { return false; }
  PKNFileInfoPtr currentDocFileInfo() const override { return nullptr; }
  void closeDocument() override {}
};

class Flows final : public KNToolFlows {
 public:
  bool scanFlowAvailable() const override { return true; }
  // Must point at a log before a scan starts, since the start writes through it unchecked. The
  // fixture sets it before installing the flows.
  std::vector<std::string>* log = nullptr;
  // Empty stands for a cancelled scan: the completion then gets neither an error nor a result.
  // With a value, the scan fails with that error.
  std::optional<platform::Error> scan_error;
  // Calls the completion before returning, so whatever the root does with a scan's end already
  // begins inside the call that started it.
  void initiateScanWorkflow(ui::ViewController&, ScanCompletion completion) override {
    log->push_back("scan started");
    completion(scan_error, nullptr, 0);
  }
};

// A field that will not end editing while told so.
class HoldingDelegate final : public ui::TextField::Delegate {
 public:
  bool holds = true;
  // Refusing here keeps the field as first responder. Setting holds to false lets a test release
  // the field again before it goes on to the next case.
  bool ShouldEndEditing(ui::TextField&) override { return !holds; }
};

class RootFrame : public ::testing::Test {
 protected:
  RootFrame() {
    pods::userOptInStatus.set(true);
    analytics_ = pods::ZFKAnalytics::Create(client_);
    folivo::PVAnalytics::shared().setAnalytics(analytics_);
    KNDocumentViewer::install(viewer_);
    flows_->log = &log_;
    KNToolFlows::install(flows_);
    // This maker and the next capture the fixture itself, and read the member when asked for a
    // screen. They must not stay installed past the fixture's life, which is why the destructor
    // replaces both with null.
    KNHomeToolScreen::install([this] { return home_; });
    KNViewerToolScreen::install([this] { return viewer_screen_; });
    ui::Application::Shared().set_key_window(screen_.window());
    screen_.window()->set_root_view_controller(root_);
    // The first layout and the work it queued are finished here, so a test starts from a placed
    // frame and an idle loop, and what it reads afterwards comes from its own steps.
    screen_.window()->LayoutIfNeeded();
    m_.loop.RunUntilIdle();
  }
  ~RootFrame() override {
    // Runs before the members are destroyed, so the application lets go of the window while the
    // back end that owns it still exists.
    ui::Application::Shared().set_key_window(nullptr);
    folivo::PVAnalytics::shared().setAnalytics(nullptr);
    KNDocumentViewer::install(nullptr);
    KNToolFlows::install(nullptr);
    KNHomeToolScreen::install(nullptr);
    KNViewerToolScreen::install(nullptr);
  }
  // One second outlasts the frame's named animations, 0.35 for a change of screen and 0.5 for the
  // switcher, so afterwards their end values and completions can be checked.
  void Settle(double seconds = 1) { screen_.Wait(seconds); }
  // Looks at the screen presented last. Null means either that nothing is presented or that the
  // top one is not an alert, so a test that goes on to present something else must close the alert
  // first.
  ui::AlertController* Alert() {
    const auto& shown = screen_.presented();
    return shown.empty() ? nullptr : dynamic_cast<ui::AlertController*>(shown.back());
  }
  std::vector<std::string> Events() { return client_->names("trackAction"); }

  // Members are destroyed in reverse order of declaration, so the order here matters: the loop
  // outlasts the window, the log outlasts the screens that point at it, and the root goes first,
  // while the screens it shows still exist.
  ui::testing::ManualMainLoop m_;
  ui::RecordingBackEnd screen_{{1024, 768}};
  pods::testing::TestFolders folders_;
  std::shared_ptr<pods::RecordingAnalyticsClient> client_ = std::make_shared<pods::RecordingAnalyticsClient>();
  std::shared_ptr<pods::ZFKAnalytics> analytics_;
  std::shared_ptr<Viewer> viewer_ = std::make_shared<Viewer>();
  std::shared_ptr<Flows> flows_ = std::make_shared<Flows>();
  std::vector<std::string> log_;
  std::shared_ptr<Screen> home_ = std::make_shared<Screen>("home", KNTool::home(), &log_);
  std::shared_ptr<Screen> viewer_screen_ = std::make_shared<Screen>("viewer", KNTool::viewer(), &log_);
  std::shared_ptr<KNRootViewController> root_ = std::make_shared<KNRootViewController>();
};

// ---- Activation

TEST_F(RootFrame, TheFirstActivationIsNeverAnimatedAndTheActiveOneOnlyCompletes) {
  // Counts the completions rather than noting that one ran, so a block called twice by one
  // activation would show up too. The slide asked for below is ignored because there is no earlier
  // screen to slide away.
  int completions = 0;
  root_->activatePrimaryViewController(home_, T::KNPrimaryViewControllerTransitionSlideFromRight, [&] { ++completions; });
  // At once, with no animation: the screen fills the contents area.
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(root_->activePrimaryViewController(), home_.get());
  EXPECT_EQ(root_->activeTool(), &KNTool::home());
  EXPECT_EQ(home_->view()->superview(), &root_->contentsView());
  EXPECT_FALSE(home_->view()->IsAnimating());
  EXPECT_EQ(log_, (std::vector<std::string>{"home willActivate none", "home didActivate none"}));
  // Its bar is in the top bar area.
  EXPECT_EQ(home_->bar->superview(), &root_->topBarViewContainer());
  log_.clear();
  // The screen is already active, so neither the cross-dissolve nor any notice happens, yet the
  // caller's block runs. Code that waits for the completion can therefore activate without first
  // asking what is shown.
  root_->activatePrimaryViewController(home_, T::KNPrimaryViewControllerTransitionCrossDissolve, [&] { ++completions; });
  EXPECT_EQ(completions, 2);
  EXPECT_TRUE(log_.empty());
}

// The outgoing screen is asked before anyone is told of a change. With its refusal the log stays
// empty, so neither screen has to undo a half-made switch, and the completion still runs once. A
// completion therefore does not prove that the switch took place.
TEST_F(RootFrame, AVetoKeepsTheScreenAndStillCompletes) {
  root_->activatePrimaryViewController(home_, T::KNPrimaryViewControllerTransitionNone);
  home_->may_leave = false;
  log_.clear();
  int completions = 0;
  root_->activatePrimaryViewController(viewer_screen_, T::KNPrimaryViewControllerTransitionNone, [&] { ++completions; });
  Settle();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(root_->activePrimaryViewController(), home_.get());
  EXPECT_TRUE(log_.empty());
}

TEST_F(RootFrame, TransitionsMoveTheViewsAsTheirKindSays) {
  struct Case {
    const char* label;
    T transition;
    double new_start_x;  // in widths of the contents area
    bool new_from_old_frame;
    double old_end_x;
    double new_alpha_at_start;
    double duration;
  };
  // The x positions are factors of the contents width w. A slide from the right starts the new
  // view at 1 * w and ends the old one at -1 * w, so both travel left by one width; from the left
  // the signs are reversed. Cross-dissolve moves neither view and starts the new one at alpha 0.
  const std::vector<Case> cases = {
      {"none", T::KNPrimaryViewControllerTransitionNone, 0, true, 0, 1, 0},
      {"cross-dissolve", T::KNPrimaryViewControllerTransitionCrossDissolve, 0, true, 0, 0, 0.35},
      {"slide from the right", T::KNPrimaryViewControllerTransitionSlideFromRight, 1, false, -1, 1, 0.35},
      {"slide from the left", T::KNPrimaryViewControllerTransitionSlideFromLeft, -1, false, 1, 1, 0.35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // New screens for each kind, so alpha, frame or parent left over from the previous kind cannot
    // make a case pass. The old one is activated and settled first, because the very first
    // activation is not animated.
    auto old = std::make_shared<Screen>("old", KNTool::home(), &log_);
    auto next = std::make_shared<Screen>("new", KNTool::viewer(), &log_);
    root_->activatePrimaryViewController(old, T::KNPrimaryViewControllerTransitionNone);
    Settle();
    screen_.window()->LayoutIfNeeded();
    // Read after the layout and before the change, as the measure for both the start positions and
    // the final frame.
    const ui::Rect area = root_->contentsView().bounds();
    const double w = area.width();
    log_.clear();
    bool done = false;
    root_->activatePrimaryViewController(next, c.transition, [&] { done = true; });
    // The new screen already counts as active while the animation runs.
    EXPECT_EQ(root_->activeTool(), &KNTool::viewer());
    EXPECT_EQ(log_, (std::vector<std::string>{"old willDeactivate", "new willActivate " + *KNTool::home().name()}));
    // Where the new view starts: what it draws now.
    const ui::Rect start = next->view()->presentation_frame();
    EXPECT_DOUBLE_EQ(start.x(), c.new_start_x * w);
    EXPECT_DOUBLE_EQ(start.width(), w);
    EXPECT_DOUBLE_EQ(next->view()->presentation_alpha(), c.new_alpha_at_start);
    // The model values are the ends of the animation.
    EXPECT_DOUBLE_EQ(next->view()->frame().x(), 0);
    EXPECT_DOUBLE_EQ(old->view()->frame().x(), c.old_end_x * w);
    // Holds for the kind without animation too: once another screen is shown, the completion does
    // not run inside the call, even with a duration of 0. Only the first activation and one of the
    // active screen complete at once.
    EXPECT_FALSE(done);
    // Half of 0.35 is 0.175 seconds, at which point an animated kind must still be under way. The
    // kind with duration 0 is left out of the check that follows, since it may end at any moment
    // from here.
    screen_.Wait(c.duration / 2);
    if (c.duration > 0) {
      EXPECT_FALSE(done);
    }
    Settle();
    EXPECT_TRUE(done);
    EXPECT_EQ(next->view()->frame(), area);
    // The old view is back in place and gone from the screen.
    EXPECT_EQ(old->view()->frame().origin, (ui::Point{0, 0}));
    EXPECT_EQ(old->view()->superview(), nullptr);
    EXPECT_EQ(old->parent(), nullptr);
    EXPECT_EQ(next->parent(), root_.get());
    EXPECT_EQ(next->bar->superview(), &root_->topBarViewContainer());
    EXPECT_EQ(old->bar->superview(), nullptr);
    // The last two entries fix the order at the end: the old screen hears that it is gone before
    // the new one hears that it has arrived. The new one is still told the tool that was active
    // before it.
    EXPECT_EQ(log_.back(), "new didActivate " + *KNTool::home().name());
    EXPECT_EQ(log_[log_.size() - 2], "old didDeactivate");
  }
}

// The screen that went is brought back before the animation that took it
// away has ended (a file opened while the browser slides in after a failed
// open): it stays on screen with its bar, and each screen hears its
// leaving and coming in order.
TEST_F(RootFrame, AScreenBroughtBackWhileItLeavesStaysWithItsBar) {
  // The kind without animation belongs here as well, because its end also comes after the call
  // returns and so can be overtaken by the second activation.
  for (const T transition : {T::KNPrimaryViewControllerTransitionNone, T::KNPrimaryViewControllerTransitionCrossDissolve,
                             T::KNPrimaryViewControllerTransitionSlideFromLeft}) {
    SCOPED_TRACE(static_cast<int>(transition));
    root_->activatePrimaryViewController(viewer_screen_, T::KNPrimaryViewControllerTransitionNone);
    Settle();
    log_.clear();
    std::vector<std::string> completed;
    root_->activatePrimaryViewController(home_, transition, [&] { completed.push_back("home"); });
    // Called with no wait in between, so the end of the first change is still outstanding. That
    // end takes the viewer off the screen; if it ran after this call had put the viewer back, it
    // would remove the screen that is now active.
    root_->activatePrimaryViewController(viewer_screen_, transition, [&] { completed.push_back("viewer"); });
    Settle();
    // The overtaken change is finished, not dropped: its completion runs, and before that of the
    // second change.
    EXPECT_EQ(completed, (std::vector<std::string>{"home", "viewer"}));
    EXPECT_EQ(root_->activePrimaryViewController(), viewer_screen_.get());
    EXPECT_EQ(viewer_screen_->view()->superview(), &root_->contentsView());
    EXPECT_EQ(viewer_screen_->parent(), root_.get());
    EXPECT_EQ(viewer_screen_->view()->frame(), root_->contentsView().bounds());
    EXPECT_DOUBLE_EQ(viewer_screen_->view()->presentation_alpha(), 1);
    EXPECT_EQ(home_->view()->superview(), nullptr);
    EXPECT_EQ(home_->parent(), nullptr);
    EXPECT_EQ(viewer_screen_->bar->superview(), &root_->topBarViewContainer());
    EXPECT_DOUBLE_EQ(viewer_screen_->bar->presentation_alpha(), 1);
    EXPECT_EQ(home_->bar->superview(), nullptr);
    const std::string viewer = KNTool::viewer().name().value_or("?"), home = *KNTool::home().name();
    // The whole first change, including its two closing notices, comes before the first notice of
    // the second. A screen thus never hears that it is about to come back before it has heard that
    // it is gone.
    EXPECT_EQ(log_, (std::vector<std::string>{"viewer willDeactivate", "home willActivate " + viewer,
                                              "viewer didDeactivate", "home didActivate " + viewer,
                                              "home willDeactivate", "viewer willActivate " + home,
                                              "home didDeactivate", "viewer didActivate " + home}));
  }
}

// ---- Choosing a tool

TEST_F(RootFrame, ToolChoicesGoToTheScreenThenTheViewerElseTheRootAnswers) {
  const std::string not_pdf = KNString::IDS_DOCUMENT_IS_NOT_A_PDF_HEADING();
  struct Case {
    const char* label;
    bool document_open;
    const KNTool* tool;
    bool screen_takes, viewer_takes;
    std::optional<long> screen_refuses;  // the refusal's code
    const char* alert;                   // the alert's title, or null for none
    bool no_doc_page;
  };
  // The rows follow the order of the questions: the screen shown, then the viewer, then the root
  // itself. Comment with a document open is refused silently or with an alert, depending on the
  // error's code; without a document the same choice leads to a page in place of the alert.
  const std::vector<Case> cases = {
      {"the screen takes it", true, &KNTool::comment(), true, false, std::nullopt, nullptr, false},
      {"the viewer takes it", true, &KNTool::comment(), false, true, std::nullopt, nullptr, false},
      {"already explained", true, &KNTool::comment(), false, false, KNAppErrorAlreadyHandled, nullptr, false},
      {"refused with a reason", true, &KNTool::comment(), false, false, KNAppErrorToolUnavailable, "Refused", false},
      {"a document nobody takes it for", true, &KNTool::organizePages(), false, false, std::nullopt, "not-pdf", false},
      {"no document", false, &KNTool::comment(), false, false, std::nullopt, nullptr, true},
      {"convert with no document", false, &KNTool::dravo(), false, false, std::nullopt, nullptr, true},
      {"fill and sign with no document", false, &KNTool::pennet(), false, false, std::nullopt, nullptr, true},
      {"convert a document", true, &KNTool::dravo(), false, false, std::nullopt,
       "IDS_CREATE_FAILED_UNSUPPORTED_TYPE_TITLE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new screen each time, since the row before may have left a no-document page active, and
    // that page would then be the one asked.
    auto shown = std::make_shared<Screen>("shown", KNTool::home(), &log_);
    root_->activatePrimaryViewController(shown, T::KNPrimaryViewControllerTransitionNone);
    Settle();
    // Set before the choice, because it decides between the alert for an open document and the
    // no-document page.
    viewer_->opened = c.document_open;
    shown->takes = c.screen_takes ? c.tool : nullptr;
    viewer_screen_->takes = c.viewer_takes ? c.tool : nullptr;
    shown->refusal = c.screen_refuses ? std::optional(KNToolUnavailableError("Refused", "Because")) : std::nullopt;
    // Rebuilds the error with the row's code but keeps its title and message. The already handled
    // refusal therefore carries the text "Refused" as well, and the missing alert can only be due
    // to its code.
    if (c.screen_refuses) shown->refusal = platform::Error(KNAppErrorDomain, *c.screen_refuses, shown->refusal->user_info());
    log_.clear();
    root_->toolChosen(*c.tool);
    Settle();
    if (c.screen_takes) {
      EXPECT_EQ(log_.back(), "shown chooseTool " + *c.tool->name());
    }
    if (c.viewer_takes) {
      EXPECT_EQ(log_.back(), "viewer chooseTool " + *c.tool->name());
    }
    auto* alert = Alert();
    if (c.alert) {
      ASSERT_NE(alert, nullptr);
      const std::string expected = std::string(c.alert) == "not-pdf" ? not_pdf
                                   : std::string(c.alert) == "IDS_CREATE_FAILED_UNSUPPORTED_TYPE_TITLE"
                                       ? KNString::IDS_CREATE_FAILED_UNSUPPORTED_TYPE_TITLE()
                                       : c.alert;
      EXPECT_EQ(alert->title(), expected);
      EXPECT_TRUE(alert->may_be_dismissed());
      if (c.screen_refuses) {
        EXPECT_EQ(alert->message(), "Because");
      }
      // Pressing OK closes the alert. Left open, it would still be the last thing presented and
      // the next row would find it.
      alert->TriggerAction(KNString::IDS_OK_STR());
      Settle();
    } else {
      EXPECT_EQ(alert, nullptr);
    }
    auto* page = dynamic_cast<KNNoDocErrorViewController*>(root_->activePrimaryViewController());
    EXPECT_EQ(page != nullptr, c.no_doc_page);
    if (page) {
      // Compared by address: the page stands for the tool that was chosen, so the root reports
      // that tool as active although its own screen never opened.
      EXPECT_EQ(&page->tool(), c.tool);
    }
  }
}

TEST_F(RootFrame, TheNoDocumentPageLinksHomeWithACrossDissolve) {
  root_->activatePrimaryViewController(home_, T::KNPrimaryViewControllerTransitionNone);
  // No document is open in a new fixture and the home screen takes no tool, so the choice falls
  // through to the no-document page.
  root_->toolChosen(KNTool::comment());
  Settle();
  auto* shown = dynamic_cast<KNNoDocErrorViewController*>(root_->activePrimaryViewController());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->message().heading, KNString::IDS_NO_PDF_OPENED_HEADER());
  EXPECT_EQ(shown->message().instruction, KNTool::comment().errorInstruction());
  EXPECT_EQ(root_->activeTool(), &KNTool::comment());

  const std::string home = *KNTool::home().name();
  struct Case {
    const char* instruction;
    std::string text;       // the instruction filled in
    std::size_t link_at;    // in the instruction; npos: no link
  };
  // "Open a file in " is 15 characters long, so the token, and the name that replaces it, start at
  // 15. In the second row both tokens are filled in but the link covers the first one, at 0.
  // Without a home token the text is still built, with a link of length 0.
  const std::vector<Case> cases = {
      {"Open a file in $HOME$ to use $TOOLNAME$.", "Open a file in " + home + " to use Mark.", 15},
      {"$HOME$ first, then $HOME$ again.", home + " first, then " + home + " again.", 0},
      {"No token here for $TOOLNAME$.", "No token here for Mark.", std::string::npos},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instruction);
    const auto message = KNRootViewController::noDocErrorMessage(c.instruction, "Mark", "Head");
    EXPECT_EQ(message.text, "Head\n\n" + c.text);
    if (c.link_at == std::string::npos) {
      EXPECT_EQ(message.link_length, 0u);
      continue;
    }
    // The heading "Head" and two line breaks put 6 characters before the instruction, so the link
    // in the first row lies at 15 + 6 = 21 in the whole text.
    EXPECT_EQ(message.link_location, c.link_at + 6);
    EXPECT_EQ(message.text.substr(message.link_location, message.link_length), home);
    EXPECT_EQ(message.link_url, "go://home");
  }
  // A tap on the link goes to the file browser with a cross-dissolve and
  // opens nothing.
  auto page = root_->noDocErrorPage(KNTool::comment(), KNRootViewController::noDocErrorMessage(cases[0].instruction, "Mark", "Head"));
  // Built directly from the first row's instruction, so the page surely has a link whatever the
  // real tool's text says.
  root_->activatePrimaryViewController(page, T::KNPrimaryViewControllerTransitionNone);
  Settle();
  ASSERT_NE(page->linkButton(), nullptr);
  page->linkButton()->SendActions(ui::ControlEvent::kTouchUpInside);
  EXPECT_EQ(root_->activeTool(), &KNTool::home());
  // Read right after the tap: the home screen is active already but not fully opaque, which tells
  // a cross-dissolve from a plain switch or a slide, both of which start at alpha 1.
  EXPECT_LT(home_->view()->presentation_alpha(), 1);
  Settle();
  EXPECT_EQ(home_->view()->presentation_alpha(), 1);
  EXPECT_TRUE(screen_.opened_urls().empty());
  auto plain = root_->noDocErrorPage(KNTool::edit(), KNRootViewController::noDocErrorMessage("Plain.", "Edit", "Head"));
  // This page is never activated, so its view is asked for directly before looking for the link
  // button.
  plain->view();
  EXPECT_EQ(plain->linkButton(), nullptr);
}

TEST_F(RootFrame, AnAlertFillsTheHomeAndToolNames) {
  // Called straight on the root, without a choice of tool. The tokens stand in the error's
  // message, and the second $TOOLNAME$ shows that each occurrence is replaced, not just the first.
  root_->showErrorAlertForTool(KNTool::comment(),
                               KNToolUnavailableError("Title", "Use $TOOLNAME$ from $HOME$, then $TOOLNAME$."));
  Settle();
  ASSERT_NE(Alert(), nullptr);
  EXPECT_EQ(Alert()->message(), "Use " + *KNTool::comment().name() + " from " + *KNTool::home().name() + ", then " +
                                    *KNTool::comment().name() + ".");
  ASSERT_EQ(Alert()->actions().size(), 1u);
  EXPECT_EQ(Alert()->actions()[0].title, KNString::IDS_OK_STR());
}

TEST_F(RootFrame, HomeViewerScanAccountAndHelp) {
  // No wait is needed: this is the first activation, which is done when the call returns. The
  // viewer after it replaces a screen and has to settle.
  root_->toolChosen(KNTool::home());
  EXPECT_EQ(root_->activePrimaryViewController(), home_.get());
  root_->toolChosen(KNTool::viewer());
  Settle();
  EXPECT_EQ(root_->activePrimaryViewController(), viewer_screen_.get());
  // A scan cancelled shows nothing; one that fails shows its alert.
  root_->toolChosen(KNTool::scanToPDF());
  Settle();
  EXPECT_EQ(Alert(), nullptr);
  // The same flow now ends with an error, and the root turns it into an alert. The run before had
  // neither error nor result, which counts as a cancelled scan and must stay silent.
  flows_->scan_error = platform::Error("test", 5);
  root_->toolChosen(KNTool::scanToPDF());
  Settle();
  EXPECT_NE(Alert(), nullptr);
  // Closes the alert through its own first button, so that the account page below is the last
  // thing presented.
  Alert()->TriggerAction(Alert()->actions().front().title);
  Settle();
  client_->clear();
  root_->myAccountChosen();
  Settle();
  ASSERT_FALSE(screen_.presented().empty());
  EXPECT_EQ(screen_.presented().back()->title(), KNString::IDS_MY_ACCOUNT_TITLE());
  EXPECT_FALSE(screen_.presented().back()->may_be_dismissed());
  // The account page cannot be dismissed by the user, so the test takes it down itself. Help is
  // presented next and must not land on top of it.
  screen_.presented().back()->Dismiss(false);
  Settle();
  root_->helpChosen();
  Settle();
  ASSERT_FALSE(screen_.presented().empty());
  EXPECT_EQ(screen_.presented().back()->title(), KNString::IDS_HELP_COMMAND_LABEL());
  EXPECT_TRUE(screen_.presented().back()->may_be_dismissed());
}

// ---- The switcher panel

TEST_F(RootFrame, TheFractionPlacesThePanelShrinksTheContentAndDimsTheCurtain) {
  root_->activatePrimaryViewController(home_, T::KNPrimaryViewControllerTransitionNone);
  const double w = root_->toolsMenuView().frame().width();
  struct Case {
    double fraction;
    double panel_x;
    double scale;
    double curtain;
  };
  // At 0.5 the panel is half out at -w / 2, the content has shrunk by half of 0.05 to 0.975, and
  // the curtain has half of its 0.5 alpha. At -0.2 the position and scale run on past closed, to
  // -1.2 * w and 1 + 0.2 * 0.05 = 1.01, while the curtain's alpha stops at 0.
  const std::vector<Case> cases = {
      {0, -w, 1, 0}, {0.5, -w / 2, 0.975, 0.25}, {1, 0, 0.95, 0.5},
      // Above 1 is held at 1; below 0 is not limited.
      {1.5, 0, 0.95, 0.5}, {-0.2, -1.2 * w, 1.01, 0},  // the curtain stays fully transparent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    root_->updateTransitionStateForFraction(c.fraction);
    // The call changes layout values; the panel's frame follows in the root view's layout pass, so
    // reading it without this could give the position of the previous row.
    screen_.window()->LayoutIfNeeded();
    EXPECT_NEAR(root_->toolsMenuView().frame().x(), c.panel_x, 1e-9);
    // An exact comparison would fail: the shrinkage is a float, and 0.05f differs from 0.05 by
    // about 7.5e-10, which is just inside the tolerance of 1e-9.
    EXPECT_NEAR(root_->appContainerView().transform().a, c.scale, 1e-9);
    EXPECT_NEAR(root_->curtainView().alpha(), c.curtain, 1e-9);
  }
}

TEST_F(RootFrame, ASwipeOpensByItsSpeedOrItsDistance) {
  root_->activatePrimaryViewController(home_, T::KNPrimaryViewControllerTransitionNone);
  const double w = root_->toolsMenuView().frame().width();
  struct Case {
    const char* label;
    double tx, vx;
    bool opens;
  };
  // Speed is weighed before distance, with 3 as the limit. At 0.3 of the width 3.5 opens and 1
  // does not; at 0.7 a speed of 2.9 opens, since half the width is passed. Exactly 3 in either
  // direction counts as neither slow nor fast enough to open, so the panel closes even from 0.7.
  const std::vector<Case> cases = {
      {"short but fast to the right", w * 0.3, 3.5, true},
      {"past half, fast to the left", w * 0.7, -3, false},
      {"past half, slow", w * 0.7, 2.9, true},
      {"short and slow", w * 0.3, 1, false},
      {"past half at exactly 3 to the right", w * 0.7, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    client_->clear();
    root_->edgePanStep(ui::GestureState::kBegan, 0, 0);
    // The panel counts as visible from the first step of the pan, before it has moved. A swipe
    // that is given up must therefore be closed again at its end, not simply left.
    EXPECT_TRUE(root_->toolsMenuVisible());
    root_->edgePanStep(ui::GestureState::kChanged, c.tx, c.vx);
    root_->edgePanStep(ui::GestureState::kEnded, c.tx, c.vx);
    Settle();
    EXPECT_EQ(root_->toolsMenuVisible(), c.opens);
    // Opening by swipe is reported once, at the end; a swipe that falls back reports nothing,
    // although the panel was visible for a while.
    EXPECT_EQ(Events(), c.opens ? std::vector<std::string>{"Tools:Opened:Bezel Swipe"} : std::vector<std::string>{});
    // Closes without animation, so the next row starts from a shut panel. Events this might send
    // are dropped by the clear at the top of the loop.
    root_->hideToolsMenu();
  }
}

TEST_F(RootFrame, OpeningAndClosingPostTheirNoticesAndTheCurtainTapCloses) {
  root_->activatePrimaryViewController(home_, T::KNPrimaryViewControllerTransitionNone);
  std::vector<std::string> notices;
  auto shown = platform::dispatch::NotificationCenter::Default().AddObserver(
      KNRootViewController::notificationToolsMenuDidShow(), nullptr, nullptr,
      [&](const platform::dispatch::Notification&) { notices.push_back("show"); });
  auto hidden = platform::dispatch::NotificationCenter::Default().AddObserver(
      KNRootViewController::notificationToolsMenuDidHide(), nullptr, nullptr,
      [&](const platform::dispatch::Notification&) { notices.push_back("hide"); });
  log_.clear();
  root_->showToolsMenu();
  // The screen is told at once, before the panel moves, whereas the notice to the rest of the app
  // is posted when the animation has ended. This is why notices is still empty two lines on.
  EXPECT_EQ(log_, (std::vector<std::string>{"home willShowToolSwitcher"}));
  EXPECT_TRUE(root_->toolsMenuVisible());
  EXPECT_TRUE(notices.empty());
  Settle();
  EXPECT_EQ(notices, (std::vector<std::string>{"show"}));
  // The curtain takes touches just while the panel is open. If it kept them afterwards, it would
  // swallow the taps meant for the screen under it.
  EXPECT_TRUE(root_->curtainView().user_interaction_enabled());
  EXPECT_TRUE(root_->prefersStatusBarHidden());
  // No document: the list starts at Home.
  EXPECT_EQ(root_->toolSwitcherViewController().toolForRow(0, nullptr), &KNTool::home());
  // The widest panel is 325, so x = 900 lies on the curtain and not on a row of the switcher.
  screen_.Tap({900, 400});
  Settle();
  EXPECT_FALSE(root_->toolsMenuVisible());
  EXPECT_FALSE(root_->curtainView().user_interaction_enabled());
  EXPECT_EQ(notices, (std::vector<std::string>{"show", "hide"}));
  // The event names how the panel was opened: showToolsMenu reports the home icon, a pan the bezel
  // swipe. The tap on the curtain adds the dismissal.
  EXPECT_EQ(Events(), (std::vector<std::string>{"Tools:Opened:Home Icon", "Tools:Dismissed"}));
  // With a document open, the viewer leads the list.
  viewer_->opened = true;
  root_->showToolsMenu();
  // Checked without waiting: the list is brought up to date as part of opening, not after the
  // animation, so the user never sees the rows for the earlier state slide in.
  EXPECT_EQ(root_->toolSwitcherViewController().toolForRow(0, nullptr), &KNTool::viewer());
  // The dismiss-transient-UI notice closes it at once.
  platform::dispatch::NotificationCenter::Default().Post(PKNAppDelegateConstants::notificationDismissTransientUI(),
                                                         nullptr);
  // Just runs the queued work and lets no time pass, which is all this way of closing may need.
  m_.loop.RunUntilIdle();
  EXPECT_FALSE(root_->toolsMenuVisible());
}

// Opened from the keys, the switcher keeps the focus as a sheet does: on
// its first row, Tab going round its rows alone (never the dimmed screen
// beside it); Escape closes it and gives the focus back to the bar's tool
// button.
TEST_F(RootFrame, TheSwitcherOpenedByKeysKeepsTheFocusAndEscapeGivesItBack) {
  auto tools = std::make_shared<ui::Button>(ui::Rect(4, 4, 44, 40));
  tools->SetTitle("Tools");
  tools->AddAction(ui::ControlEvent::kTouchUpInside, [this](ui::Control&) { root_->showToolsMenu(); });
  home_->bar->AddSubview(tools);
  // Something in the content that could take the focus. Without it, Tab might stay in the panel
  // merely because there was nowhere else to go.
  auto beside = std::make_shared<ui::Button>(ui::Rect(300, 300, 120, 40));
  beside->SetTitle("Create folder");
  home_->view()->AddSubview(beside);
  root_->activatePrimaryViewController(home_, T::KNPrimaryViewControllerTransitionNone);
  Settle();
  ui::Window& window = *screen_.window();
  ASSERT_TRUE(screen_.Key("Tab"));
  ASSERT_EQ(window.focused_view(), tools.get());
  // Opens the panel through the focused button, so the root has a view to give the focus back to
  // when it closes.
  ASSERT_TRUE(screen_.Key("Return"));
  Settle();
  ASSERT_TRUE(root_->toolsMenuVisible());
  ui::View& panel = root_->toolsMenuView();
  ASSERT_NE(window.focused_view(), nullptr);
  EXPECT_TRUE(window.focused_view()->IsDescendantOf(&panel)) << "the switcher did not take the focus";
  const ui::View* first = window.focused_view();
  const std::size_t rows = window.FocusOrder().size();
  // A round through one or two rows would prove little about staying inside, so the test stops
  // here if the list is that short.
  ASSERT_GT(rows, 2u);
  // As many steps as there are places in the focus order bring the focus back to where it began.
  // With 5 rows the fifth Tab lands on the first row again, and each step on the way is checked to
  // be within the panel.
  for (std::size_t i = 0; i < rows; ++i) {
    ASSERT_TRUE(screen_.Key("Tab"));
    EXPECT_TRUE(window.focused_view() && window.focused_view()->IsDescendantOf(&panel))
        << "Tab left the switcher for " << (window.focused_view() ? window.focused_view()->DebugName() : "nothing");
  }
  EXPECT_EQ(window.focused_view(), first) << "Tab did not go round the switcher's rows";
  ASSERT_TRUE(screen_.Key("Escape"));
  Settle();
  EXPECT_FALSE(root_->toolsMenuVisible());
  EXPECT_EQ(window.focused_view(), tools.get()) << "the focus did not come back to the tool button";
}

TEST_F(RootFrame, TheSwitcherStaysShutWhileHeldBackOrWhileEditingWillNotEnd) {
  root_->activatePrimaryViewController(home_, T::KNPrimaryViewControllerTransitionNone);
  struct Case {
    const char* label;
    bool screen_prevents, gate_held, field_holds;
  };
  // Each row sets one reason alone, so a reason that had stopped working could not hide behind
  // another.
  const std::vector<Case> cases = {
      {"the screen prevents it", true, false, false},
      {"the gate is held", false, true, false},
      {"a text field will not let go", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    home_->prevents_switcher = c.screen_prevents;
    // The gate is held in the name of an object and given up by that object's address, so the
    // holder must live until endFor below.
    auto holder = std::make_shared<int>(0);
    if (c.gate_held) folivo::PKNPreventToolSwitcher::beginFor(holder);
    auto field = std::make_shared<ui::TextField>();
    field->set_frame({{300, 300}, {200, 30}});
    auto holding = std::make_shared<HoldingDelegate>();
    field->set_delegate(holding);
    if (c.field_holds) {
      // The field has to be in the window and be first responder, or there would be no editing to
      // end and the switcher would open.
      home_->view()->AddSubview(field);
      ASSERT_TRUE(field->BecomeFirstResponder());
    }
    bool completed = false;
    root_->setToolsMenuVisible(true, true, 0, [&] { completed = true; });
    Settle();
    EXPECT_FALSE(root_->toolsMenuVisible());
    // A refused opening drops the completion, unlike a vetoed change of screen, which runs it. A
    // caller must not rely on this block to continue its work.
    EXPECT_FALSE(completed);
    // The same reasons stop the pan before it begins, so the panel does not start to follow the
    // finger. The curtain's tap is let through, since it closes the panel and has no cause to be
    // held back.
    EXPECT_FALSE(root_->ShouldBegin(root_->edgePanRecognizer()));
    EXPECT_TRUE(root_->ShouldBegin(root_->curtainTapRecognizer()));
    home_->prevents_switcher = false;
    folivo::PKNPreventToolSwitcher::endFor(holder.get());
    // Let go before resigning: while the delegate still refuses, the field would stay first
    // responder and block the switcher in the rows that follow.
    holding->holds = false;
    field->ResignFirstResponder();
    field->RemoveFromSuperview();
    m_.loop.RunUntilIdle();
  }
}

TEST_F(RootFrame, ADragFromTheLeftEdgeOpensTheSwitcher) {
  root_->activatePrimaryViewController(home_, T::KNPrimaryViewControllerTransitionNone);
  Settle();
  // Starts at x = 2, within the 10 wide strip at the left edge. The travel of 398 is more than
  // even the widest panel's 325, so the swipe passes the half mark in any language.
  screen_.Drag({2, 300}, {400, 300}, 0.3, 10);
  Settle();
  EXPECT_TRUE(root_->toolsMenuVisible());
  EXPECT_EQ(Events(), (std::vector<std::string>{"Tools:Opened:Bezel Swipe"}));
  // A tool chosen in the list closes it and switches.
  root_->toolChosen(KNTool::comment());
  EXPECT_FALSE(root_->toolsMenuVisible());
}

// ---- Bars and the status bar

TEST_F(RootFrame, BarOffsetsWithAndWithoutAnAuxiliaryBar) {
  root_->activatePrimaryViewController(home_, T::KNPrimaryViewControllerTransitionNone);
  screen_.window()->LayoutIfNeeded();
  const double bar = root_->topBarViewHeight.constant;
  EXPECT_DOUBLE_EQ(bar, 60);
  // The return value is how far the content moves, signed: -60 when the bar goes and 60 when it
  // comes back. It is known at once, while the views need time to get there.
  EXPECT_DOUBLE_EQ(root_->hideTopBarAndCalculateOffset(), -bar);
  Settle();
  EXPECT_TRUE(root_->topBarViewContainer().hidden());
  EXPECT_DOUBLE_EQ(root_->contentsView().frame().y(), 0);
  EXPECT_DOUBLE_EQ(root_->showTopBarAndCalculateOffset(), bar);
  Settle();
  EXPECT_FALSE(root_->topBarViewContainer().hidden());
  // The content starts lower than the bar's height alone, so the offset returned above is not the
  // content's y position and must not be used as such.
  EXPECT_GT(root_->contentsView().frame().y(), bar);

  auto strip = std::make_shared<KNTopAuxiliaryBarViewController>("Back");
  root_->showTopAuxiliaryBarEmbeddingView(strip->shared_view(), strip->barHeight());
  // The strip has its height at once; the content makes room with a spring.
  EXPECT_DOUBLE_EQ(strip->view()->frame().height(), 20);
  // After a tenth of a second the content is drawn somewhere between 0 and 20, which shows that it
  // is moving and has not jumped.
  screen_.Wait(0.1);
  EXPECT_GT(root_->appContainerView().presentation_frame().y(), 0);
  EXPECT_LT(root_->appContainerView().presentation_frame().y(), 20);
  Settle();
  EXPECT_DOUBLE_EQ(root_->topAuxiliaryBarOuterView().frame().height(), 20);
  EXPECT_DOUBLE_EQ(strip->view()->frame().height(), 20);
  EXPECT_DOUBLE_EQ(root_->appContainerView().frame().y(), 20);
  EXPECT_TRUE(root_->prefersStatusBarHidden());
  // While the strip shows, the switcher leaves the status bar hidden.
  root_->showToolsMenu();
  Settle();
  // Closing the switcher would normally bring the status bar back. The strip still needs it
  // hidden, so the switcher must leave it alone here.
  root_->hideToolsMenu();
  Settle();
  EXPECT_TRUE(root_->prefersStatusBarHidden());
  // Hiding the top bar collapses the slot and keeps the strip.
  EXPECT_DOUBLE_EQ(root_->hideTopBarAndCalculateOffset(), -(20 + bar));
  Settle();
  EXPECT_DOUBLE_EQ(root_->topAuxiliaryBarOuterHeight.constant, 0);
  // A hide now does nothing: the strip opens again with the top bar.
  root_->hideTopAuxiliaryBar();
  EXPECT_DOUBLE_EQ(root_->topAuxiliaryBarInnerHeight.constant, 20);
  // Both come back, 20 + 60 = 80, without anyone embedding the strip again.
  EXPECT_DOUBLE_EQ(root_->showTopBarAndCalculateOffset(), 20 + bar);
  Settle();
  EXPECT_DOUBLE_EQ(root_->topAuxiliaryBarOuterHeight.constant, 20);
  // With the slot open the same call now takes effect: both heights go to 0 and the strip leaves
  // its parent before the call returns. The status bar comes back with a fade.
  root_->hideTopAuxiliaryBar();
  EXPECT_DOUBLE_EQ(root_->topAuxiliaryBarOuterHeight.constant, 0);
  EXPECT_DOUBLE_EQ(root_->topAuxiliaryBarInnerHeight.constant, 0);
  EXPECT_EQ(strip->view()->superview(), nullptr);
  EXPECT_FALSE(root_->prefersStatusBarHidden());
  EXPECT_EQ(root_->preferredStatusBarUpdateAnimation(), KNStatusBarAnimation::kFade);
  EXPECT_DOUBLE_EQ(root_->expectedStatusBarHeight(), 0);

  // The bottom slot.
  auto bottom = std::make_shared<ui::View>();
  root_->showBottomAuxiliaryBarEmbeddingView(bottom, 44);
  Settle();
  EXPECT_DOUBLE_EQ(root_->bottomAuxiliaryBarOuterView().frame().height(), 44);
  // The content ends exactly where the bottom bar begins, so the bar takes its 44 from the content
  // and does not cover it.
  EXPECT_DOUBLE_EQ(root_->contentsView().frame().MaxY(), root_->bottomAuxiliaryBarOuterView().frame().y());
  root_->hideBottomAuxiliaryBar();
  // Unlike the top strip, the bottom bar stays in its slot until the closing animation has run,
  // and is removed after that. Code that reuses the view must wait for this.
  EXPECT_EQ(bottom->superview(), &root_->bottomAuxiliaryBarInnerView());
  Settle();
  EXPECT_EQ(bottom->superview(), nullptr);
  EXPECT_DOUBLE_EQ(root_->bottomAuxiliaryBarInnerHeight.constant, 0);
  // Hiding an empty slot is allowed and leaves the height at 0.
  root_->hideBottomAuxiliaryBar();
  EXPECT_DOUBLE_EQ(root_->bottomAuxiliaryBarOuterHeight.constant, 0);
}

TEST_F(RootFrame, TheTopBarIsShorterInAWideShortWindow) {
  // At 900 by 400 the window is wide but short, and the layout pass picks the compact height of
  // 50. Going back to 1024 by 768 gives 60 again, so the value is worked out anew on layout and
  // not fixed at the start.
  screen_.window()->Resize({900, 400});
  screen_.window()->LayoutIfNeeded();
  EXPECT_DOUBLE_EQ(root_->topBarViewHeight.constant, 50);
  screen_.window()->Resize({1024, 768});
  screen_.window()->LayoutIfNeeded();
  EXPECT_DOUBLE_EQ(root_->topBarViewHeight.constant, 60);
}

TEST(AppContainerView, ItsSubviewsAreItsAccessibilityElements) {
  // Needs no window or root: the container answers from its list of subviews alone, in the order
  // they were added.
  KNAppContainerView container;
  auto a = std::make_shared<ui::View>(), b = std::make_shared<ui::View>();
  container.AddSubview(a);
  container.AddSubview(b);
  EXPECT_EQ(container.accessibilityElementCount(), 2);
  EXPECT_EQ(container.accessibilityElementAtIndex(1), b.get());
  // Two subviews have the indices 0 and 1, so 2 is the first one past the end. It and -1 give null
  // and do not read outside the list.
  EXPECT_EQ(container.accessibilityElementAtIndex(2), nullptr);
  EXPECT_EQ(container.accessibilityElementAtIndex(-1), nullptr);
  EXPECT_EQ(container.indexOfAccessibilityElement(a.get()), 0);
  ui::View stranger;
  // A view outside the container gives -1, which differs from every valid index, 0 included.
  EXPECT_EQ(container.indexOfAccessibilityElement(&stranger), -1);
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// The scan tool's questions, answered as the test says; what was asked of it.
class Promotion final : public KNScanPromotion {
 public:
  bool installed = false, enabled = true, due = false, banner = false;
  // Has to be set before the promotion is installed and used, since launching and showing the
  // download screen write through it unchecked.
  std::vector<std::string>* log = nullptr;
  // Keeps the block the root hands over with the download screen, so the test can press "not now"
  // later. It stays empty when that screen was not shown.
  std::function<void()> skip;
  bool isScanAppInstalled() override { return installed; }
  bool scanIsEnabled() override { return enabled; }
  void launchScanApp() override { log->push_back("scan app launched"); }
  // Answers true once and clears itself, so a single tap on the banner is counted for one launch
  // and not for the next.
  bool takeScanBannerButtonTapped() override { return std::exchange(banner, false); }
  bool shouldShowScanAppDownloadScreen() override { return due; }
  void presentScanAppDownloadFromViewController(ui::ViewController&, std::function<void()> skip_action) override {
    log->push_back("download screen");
    skip = std::move(skip_action);
  }
};

TEST_F(RootFrame, TheScanToolLaunchesTheScanAppOrOffersItBeforeTheOwnFlow) {
  struct Case {
    const char* label;
    bool installed, enabled, due, banner;
    std::vector<std::string> log;
    std::vector<std::string> events;
  };
  // An installed scan app is launched only if scanning is enabled. Otherwise the download screen
  // comes first when it is due, and the app's own flow is the last resort. A tap on the banner
  // changes no route; it adds an event that names which of the two was launched.
  const std::vector<Case> cases = {
      {"the scan app is there", true, true, false, false, {"scan app launched"}, {}},
      {"there, from the banner", true, true, false, true, {"scan app launched"},
       {"Scan:Scan Promotion:Scan Banner Scan App Launched"}},
      {"there but scanning is off: its screen, when due", true, false, true, false, {"download screen"}, {}},
      {"not there, its screen due", false, true, true, false, {"download screen"}, {}},
      {"not there, nothing due", false, true, false, false, {"scan started"}, {}},
      {"the own flow, from the banner", false, true, false, true, {"scan started"},
       {"Scan:Scan Promotion:Scan Banner Scan Component Launched"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto promotion = std::make_shared<Promotion>();
    promotion->installed = c.installed;
    promotion->enabled = c.enabled;
    promotion->due = c.due;
    promotion->banner = c.banner;
    // The promotion and the flows write into the same log, so one comparison shows both what was
    // started and that nothing else was.
    promotion->log = &log_;
    KNScanPromotion::install(promotion);
    log_.clear();
    client_->clear();
    root_->handleScanToPDFWorkflow();
    EXPECT_EQ(log_, c.log);
    EXPECT_EQ(Events(), c.events);
    // Not now on the download screen goes on with the app's own flow.
    if (promotion->skip) {
      // Runs the kept block as the download screen would. The choice to skip leads on to the app's
      // own scan, so the user's request is not lost.
      promotion->skip();
      EXPECT_EQ(log_.back(), "scan started");
    }
  }
  // The hook is process-wide and would otherwise keep a promotion that points at this test's log.
  KNScanPromotion::install(nullptr);
}

TEST_F(RootFrame, HelpIsThePlainPageUntilTheServiceScreensInstallTheirs) {
  std::string asked;
  // The maker writes into a local variable by reference, so it must be replaced or removed before
  // the test returns.
  KNRootViewController::installHelpScreen([&](const std::string& identifier) {
    asked = identifier;
    auto help = std::make_shared<ui::ViewController>();
    help->set_title("installed help");
    return help;
  });
  root_->helpChosen();
  Settle();
  ASSERT_FALSE(screen_.presented().empty());
  EXPECT_EQ(screen_.presented().back()->title(), "installed help");
  // The identifier depends on the kind of device, so the test asks the same question as the root
  // and does not assume one answer.
  EXPECT_EQ(asked, KNTool::deviceIsPad() ? "helpNavigationControlleriPad" : "helpNavigationControlleriPhone");
  EXPECT_TRUE(screen_.presented().back()->may_be_dismissed());
  // Taken down before the second request, so that the page found next is the new one and not this
  // one.
  screen_.presented().back()->Dismiss(false);
  Settle();
  // A maker with nothing to give: the plain page again.
  KNRootViewController::installHelpScreen([](const std::string&) { return nullptr; });
  root_->helpChosen();
  Settle();
  ASSERT_FALSE(screen_.presented().empty());
  EXPECT_EQ(screen_.presented().back()->title(), KNString::IDS_HELP_COMMAND_LABEL());
  // Removes the process-wide maker, so that tests which expect the plain Help page find it, in
  // whatever order they run.
  KNRootViewController::installHelpScreen(nullptr);
}

}  // namespace
}  // namespace app
