#include "platform/ui/view_controller.h"

#include <gtest/gtest.h>

#include "platform/ui/alert_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/table_view.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_test_support.h"

namespace platform::ui {
namespace {

using testing::ErrorLog;
using testing::ManualMainLoop;

class LoggingController : public ViewController {
 public:
  LoggingController(std::string name, std::vector<std::string>* log) : log_(log) { set_title(std::move(name)); }
  void ViewDidLoad() override { Log("loaded"); }
  void ViewWillAppear(bool) override { Log("will appear"); }
  void ViewDidAppear(bool) override { Log("did appear"); }
  void ViewWillDisappear(bool) override { Log("will disappear"); }
  void ViewDidDisappear(bool) override { Log("did disappear"); }
  void TraitCollectionDidChange(const TraitCollection&) override {
    Log(trait_collection().horizontal == SizeClass::kCompact ? "compact" : "regular");
  }

 private:
  void Log(const std::string& what) { log_->push_back(title() + " " + what); }
  std::vector<std::string>* log_;
};

struct ControllerScene {
  ManualMainLoop m;
  RecordingBackEnd screen{{1024, 768}};
  std::vector<std::string> log;
  std::shared_ptr<LoggingController> root = std::make_shared<LoggingController>("root", &log);
  ControllerScene() { screen.window()->set_root_view_controller(root); }
  double Now() const { return m.clock->Now(); }
};

TEST(ViewController, PresentationAndDismissalCallTheirCompletionsAfterTheTransition) {
  ControllerScene s;
  EXPECT_EQ(s.log, (std::vector<std::string>{"root loaded", "root will appear", "root did appear"}));
  s.log.clear();
  auto sheet = std::make_shared<LoggingController>("sheet", &s.log);
  double presented_at = -1, dismissed_at = -1;
  s.root->Present(sheet, true, [&] { presented_at = s.Now(); });
  EXPECT_EQ(s.root->presented_view_controller(), sheet.get());
  EXPECT_EQ(sheet->presenting_view_controller(), s.root.get());
  s.screen.Wait(1);
  EXPECT_DOUBLE_EQ(presented_at, ViewController::kTransitionDuration);
  sheet->Dismiss(false, [&] { dismissed_at = s.Now(); });
  s.screen.Wait(0);
  EXPECT_DOUBLE_EQ(dismissed_at, 1);
  EXPECT_EQ(s.root->presented_view_controller(), nullptr);
  EXPECT_EQ(s.log, (std::vector<std::string>{"sheet loaded", "sheet will appear",
                                             "root will disappear", "sheet did appear", "root did disappear",
                                             "sheet will disappear", "root will appear", "sheet did disappear",
                                             "root did appear"}));
  EXPECT_EQ(s.screen.presentation_log(), (std::vector<std::string>{"present sheet", "dismiss sheet"}));
}

// An alert's button pressed before its presentation ended (a click as the
// dialog shows): the completion runs at once, as before, and the alert
// still goes, with the dimming behind it, once it is in.
TEST(ViewController, ADismissalAskedDuringThePresentationHappensOnceItEnds) {
  ControllerScene s;
  auto sheet = std::make_shared<LoggingController>("sheet", &s.log);
  sheet->modal_presentation_style = PresentationStyle::kFormSheet;
  s.root->Present(sheet, true);
  const std::size_t shown = s.screen.window()->subviews().size();
  bool dismissed = false;
  // Its completion comes once it has gone: what the completion presents
  // next finds the way clear.
  sheet->Dismiss(false, [&] {
    dismissed = true;
    EXPECT_EQ(s.root->presented_view_controller(), nullptr);
  });
  s.screen.Wait(1);
  EXPECT_TRUE(dismissed);
  EXPECT_EQ(s.root->presented_view_controller(), nullptr);
  // The sheet's view and its dimming are gone from the window.
  EXPECT_EQ(s.screen.window()->subviews().size(), shown - 2);
  EXPECT_EQ(s.screen.presentation_log(), (std::vector<std::string>{"present sheet", "dismiss sheet"}));
}

// A dismissal asked while one is under way (the welcome cards closing as
// the launch goes on): its completion comes once the controller has gone,
// so that an alert it presents shows.
TEST(ViewController, ADismissalAskedDuringAnotherCompletesOnceTheControllerHasGone) {
  ControllerScene s;
  auto deck = std::make_shared<LoggingController>("deck", &s.log);
  s.root->Present(deck, false);
  s.screen.Wait(0);
  deck->Dismiss(true);
  bool presented = false;
  s.root->Dismiss(false, [&] {
    EXPECT_EQ(s.root->presented_view_controller(), nullptr);
    s.root->Present(std::make_shared<LoggingController>("alert", &s.log), false, [&] { presented = true; });
  });
  s.screen.Wait(1);
  EXPECT_TRUE(presented);
  EXPECT_EQ(s.screen.presentation_log(), (std::vector<std::string>{"present deck", "dismiss deck", "present alert"}));
}

// A screen that, as a file list does, opens something of its own when it
// appears with nothing over it.
class OpensWhenFree : public ViewController {
 public:
  std::vector<bool> free_when_appearing;
  void ViewDidAppear(bool) override {
    free_when_appearing.push_back(presented_view_controller() == nullptr);
    if (free_when_appearing.size() == 2) Present(std::make_shared<ViewController>(), false);
  }
};

// The presenter appears again once what covered it has gone: its
// appearance finds nothing presented and may present at once, for a
// dismissal animated or not.
TEST(ViewController, APresenterAppearingAfterADismissalHasNothingOverIt) {
  for (const bool animated : {false, true}) {
    SCOPED_TRACE(animated);
    ManualMainLoop m;
    RecordingBackEnd screen{{1024, 768}};
    ErrorLog errors;
    auto root = std::make_shared<OpensWhenFree>();
    screen.window()->set_root_view_controller(root);
    auto cards = std::make_shared<ViewController>();
    cards->set_title("cards");
    root->Present(cards, false);
    screen.Wait(0);
    cards->Dismiss(animated);
    screen.Wait(1);
    EXPECT_EQ(root->free_when_appearing, (std::vector<bool>{true, true}));
    EXPECT_NE(root->presented_view_controller(), nullptr);
    EXPECT_EQ(errors.names, std::vector<std::string>{});
  }
}

// A button of a sheet pressed before the sheet's presentation ended: what
// it presents shows once the sheet is in, its completion after; nothing is
// reported. A sheet dismissed before it was in presents nothing more.
TEST(ViewController, APresentationAskedOfAControllerStillComingInHappensOnceItIsIn) {
  ControllerScene s;
  ErrorLog errors;
  auto sheet = std::make_shared<LoggingController>("sheet", &s.log);
  auto inner = std::make_shared<LoggingController>("inner", &s.log);
  sheet->modal_presentation_style = PresentationStyle::kFormSheet;
  s.root->Present(sheet, true);
  bool inner_done = false;
  sheet->Present(inner, true, [&] { inner_done = true; });
  EXPECT_EQ(sheet->presented_view_controller(), nullptr);
  s.screen.Wait(ViewController::kTransitionDuration);
  EXPECT_EQ(sheet->presented_view_controller(), inner.get());
  s.screen.Wait(1);
  EXPECT_TRUE(inner_done);
  EXPECT_TRUE(errors.names.empty());

  auto gone = std::make_shared<LoggingController>("gone", &s.log);
  auto never = std::make_shared<LoggingController>("never", &s.log);
  s.root->Dismiss(false);
  s.screen.Wait(1);
  s.root->Present(gone, true);
  gone->Present(never, true);
  gone->Dismiss(false);
  s.screen.Wait(1);
  EXPECT_EQ(s.root->presented_view_controller(), nullptr);
  EXPECT_EQ(never->presenting_view_controller(), nullptr);
  EXPECT_EQ(s.screen.presentation_log(), (std::vector<std::string>{"present sheet", "present inner", "dismiss inner",
                                                                   "dismiss sheet", "present gone", "dismiss gone"}));
  EXPECT_TRUE(errors.names.empty());
}

TEST(ViewController, SheetsAndFormSheetsLeaveThePresenterOnScreen) {
  ControllerScene s;
  s.log.clear();
  auto form = std::make_shared<LoggingController>("form", &s.log);
  form->modal_presentation_style = PresentationStyle::kFormSheet;
  form->set_preferred_content_size({400, 300});
  s.root->Present(form, false);
  s.screen.Wait(0);
  EXPECT_EQ(form->view()->frame(), Rect(312, 234, 400, 300));
  EXPECT_EQ(std::count_if(s.log.begin(), s.log.end(), [](const std::string& l) { return l.rfind("root", 0) == 0; }), 0);
}

TEST(ViewController, OverFullScreenCoversTheWindowAndLeavesThePresenterOnScreen) {
  ControllerScene s;
  s.log.clear();
  auto over = std::make_shared<LoggingController>("over", &s.log);
  over->modal_presentation_style = PresentationStyle::kOverFullScreen;
  s.root->Present(over, false);
  s.screen.Wait(0);
  EXPECT_EQ(over->view()->frame(), Rect(0, 0, 1024, 768));
  EXPECT_EQ(s.root->view()->window(), s.screen.window().get());
  over->Dismiss(false);
  s.screen.Wait(0);
  EXPECT_EQ(s.log, (std::vector<std::string>{"over loaded", "over will appear", "over did appear",
                                             "over will disappear", "over did disappear"}));
}

TEST(ViewController, WhatIsPresentedTakesItsPlaceWhenTheWindowIsResized) {
  ControllerScene s;
  auto form = std::make_shared<LoggingController>("form", &s.log);
  form->modal_presentation_style = PresentationStyle::kFormSheet;
  form->set_preferred_content_size({400, 300});
  s.root->Present(form, false);
  auto over = std::make_shared<LoggingController>("over", &s.log);
  over->modal_presentation_style = PresentationStyle::kOverFullScreen;
  s.screen.Wait(0);
  form->Present(over, false);
  s.screen.Wait(0);
  s.screen.window()->Resize({800, 600});
  EXPECT_EQ(form->view()->frame(), Rect(200, 150, 400, 300));
  EXPECT_EQ(over->view()->frame(), Rect(0, 0, 800, 600));
}

TEST(ViewController, ASecondPresentationIsReportedAndIgnored) {
  ControllerScene s;
  ErrorLog errors;
  auto a = std::make_shared<LoggingController>("a", &s.log);
  auto b = std::make_shared<LoggingController>("b", &s.log);
  bool b_done = false;
  s.root->Present(a, false);
  s.root->Present(b, false, [&] { b_done = true; });
  s.screen.Wait(1);
  EXPECT_FALSE(b_done);
  EXPECT_EQ(s.root->presented_view_controller(), a.get());
  EXPECT_EQ(errors.names, (std::vector<std::string>{"presentation by root"}));
}

TEST(ViewController, CompletionsForAPresenterGoneDoNothing) {
  ControllerScene s;
  auto nav = std::make_shared<NavigationController>(std::make_shared<LoggingController>("inner", &s.log));
  s.screen.window()->set_root_view_controller(nav);
  bool done = false;
  nav->Present(std::make_shared<LoggingController>("x", &s.log), true, [&] { done = true; });
  s.screen.window()->set_root_view_controller(nullptr);
  std::weak_ptr<ViewController> weak = nav;
  nav.reset();
  s.screen.Wait(1);
  EXPECT_FALSE(done);
}

// A view that takes the keys it is given (a field's editing, ended by
// Escape).
class KeyTaker : public View {
 public:
  explicit KeyTaker(std::vector<std::string>* heard) : heard_(heard) {}
  bool CanBecomeFirstResponder() const override { return true; }
  bool KeyPressed(const std::string& key) override {
    heard_->push_back(key);
    return true;
  }

 private:
  std::vector<std::string>* heard_;
};

// Escape goes to the innermost thing open: a sheet's own first responder,
// else the sheet, closed as its Cancel closes it (its action, which may do
// more than dismiss) or, without one, as its window's close button does;
// never a field below the sheet. A full-screen presentation is closed so
// only where its screen has such a Cancel; a popover over the sheet is
// left to its own handling, and a greyed Cancel is not gone round.
TEST(ViewController, EscapeClosesTheInnermostSheetAsItsCancelWould) {
  constexpr PresentationStyle kForm = PresentationStyle::kFormSheet, kFull = PresentationStyle::kFullScreen;
  struct Case {
    const char* name;
    PresentationStyle style;
    bool cancel;          // the sheet's screen has a Cancel answering Escape
    bool cancel_enabled;
    bool field_in_sheet;  // the first responder lies in the sheet, else below it
    bool popover;         // a popover over the sheet (no first responder)
    bool taken;
    std::vector<std::string> cancelled;  // what Cancel's action heard
    bool sheet_stays;
    std::vector<std::string> heard_below, heard_in_sheet;
  };
  const Case cases[] = {
      {"Cancel pressed", kForm, true, true, false, false, true, {"cancel"}, false, {}, {}},
      {"no Cancel: dismissed", kForm, false, true, false, false, true, {}, false, {}, {}},
      {"a greyed Cancel", kForm, true, false, false, false, true, {}, true, {}, {}},
      {"the sheet's field first", kForm, true, true, true, false, true, {}, true, {}, {"Escape"}},
      {"a popover over the sheet", kForm, true, true, false, true, false, {}, true, {}, {}},
      {"full screen with a Cancel", kFull, true, true, false, false, true, {"cancel"}, false, {}, {}},
      {"full screen without", kFull, false, true, false, false, true, {}, true, {"Escape"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerScene s;
    std::vector<std::string> heard_below, heard_in_sheet, cancelled;
    auto below = std::make_shared<KeyTaker>(&heard_below);
    s.root->view()->AddSubview(below);
    auto screen = std::make_shared<LoggingController>("screen", &s.log);
    auto sheet = std::make_shared<NavigationController>(screen);
    sheet->modal_presentation_style = c.style;
    if (c.cancel) {
      auto cancel = std::make_shared<BarButtonItem>("Cancel", [&](BarButtonItem&) {
        cancelled.push_back("cancel");
        sheet->Dismiss(false);
      });
      cancel->set_answers_escape(true);
      cancel->set_enabled(c.cancel_enabled);
      screen->navigation_item().right_items = {cancel};
    }
    // Another item of the bar never answers Escape (a sheet's Move).
    screen->navigation_item().left_items = {
        std::make_shared<BarButtonItem>("Move", [&](BarButtonItem&) { cancelled.push_back("move"); })};
    if (!c.popover) {
      ASSERT_TRUE(below->BecomeFirstResponder());
    }
    s.root->Present(sheet, false);
    s.screen.Wait(0);
    if (c.field_in_sheet) {
      auto field = std::make_shared<KeyTaker>(&heard_in_sheet);
      screen->view()->AddSubview(field);
      ASSERT_TRUE(field->BecomeFirstResponder());
    }
    if (c.popover) {
      auto popover = std::make_shared<LoggingController>("popover", &s.log);
      popover->modal_presentation_style = PresentationStyle::kPopover;
      popover->popover_presentation_controller()->set_source_view(screen->shared_view());
      sheet->Present(popover, false);
      s.screen.Wait(0);
    }
    EXPECT_EQ(s.screen.window()->HandleKey("Escape"), c.taken);
    s.screen.Wait(1);
    EXPECT_EQ(cancelled, c.cancelled);
    EXPECT_EQ(s.root->presented_view_controller() == sheet.get(), c.sheet_stays);
    EXPECT_EQ(heard_below, c.heard_below);
    EXPECT_EQ(heard_in_sheet, c.heard_in_sheet);
  }
}

TEST(ViewController, TraitsFollowTheWindowWidth) {
  ControllerScene s;
  s.log.clear();
  s.screen.window()->Resize({500, 768});
  EXPECT_EQ(s.log, (std::vector<std::string>{"root compact"}));
  EXPECT_EQ(s.root->trait_collection().idiom, Idiom::kPhone);
  EXPECT_EQ(s.root->view()->frame(), Rect(0, 0, 500, 768));
}

TEST(NavigationController, PushAndPopTellAppearancesAndTheBackButtonPops) {
  ControllerScene s;
  auto first = std::make_shared<LoggingController>("first", &s.log);
  auto nav = std::make_shared<NavigationController>(first);
  s.screen.window()->set_root_view_controller(nav);
  s.log.clear();
  auto second = std::make_shared<LoggingController>("second", &s.log);
  nav->Push(second, true);
  s.screen.Wait(1);
  EXPECT_EQ(s.log, (std::vector<std::string>{"second loaded", "second will appear",
                                             "first will disappear", "first did disappear", "second did appear"}));
  EXPECT_EQ(nav->navigation_bar()->title(), "second");
  EXPECT_EQ(second->navigation_controller(), nav.get());
  EXPECT_EQ(second->view()->frame(), Rect(0, BarView::kHeight, 1024, 768 - BarView::kHeight));
  // The back button, titled after the controller beneath.
  const auto items = nav->navigation_bar()->ItemFrames();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].first->title(), "first");
  s.screen.Tap(items[0].second.Center());
  s.screen.Wait(1);
  EXPECT_EQ(nav->top_view_controller(), first.get());
  EXPECT_EQ(nav->view_controllers().size(), 1u);
  EXPECT_EQ(second->parent(), nullptr);
}

// The bar's title is one label of the bar, saying the whole title: centred
// in the bar where its buttons leave room, else filling the room between
// them and ellipsized there, never over a button; each screen pushed or
// popped shows its own title in that one label; a toolbar has none shown.
TEST(NavigationController, TheBarsTitleIsOneLabelBetweenItsButtonsEllipsizedWhenLong) {
  ControllerScene s;
  const std::string long_title =
      "Chapter one, on the long history of the harbour and of everyone who worked there, told by them all";
  auto first = std::make_shared<LoggingController>("Bookmarks", &s.log);
  auto nav = std::make_shared<NavigationController>(first);
  s.screen.window()->set_root_view_controller(nav);
  auto close = std::make_shared<BarButtonItem>("Close");
  // How the title fits: whole on the bar's middle, whole in the room
  // between the buttons only, or ellipsized there.
  enum class Fit { kCentred, kInRoom, kCut };
  struct Case {
    double width;
    std::string title;
    Fit fit;
  };
  for (const Case& c : {Case{1024, "Second section", Fit::kCentred}, Case{320, "Annex", Fit::kCentred},
                        Case{320, "Second section", Fit::kInRoom}, Case{320, long_title, Fit::kCut},
                        Case{1024, long_title, Fit::kInRoom}}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.width)) + " " + c.title);
    s.screen.window()->Resize({c.width, 768});
    auto level = std::make_shared<LoggingController>(c.title, &s.log);
    level->navigation_item().right_items = {close};
    nav->Push(level, false);
    s.screen.Wait(1);
    BarView& bar = *nav->navigation_bar();
    std::vector<const Label*> labels;
    for (const auto& v : bar.subviews())
      if (const auto* label = dynamic_cast<const Label*>(v.get()); label && !label->hidden()) labels.push_back(label);
    ASSERT_EQ(labels.size(), 1u);
    ASSERT_EQ(labels[0], bar.title_label());
    const Label& title = *labels[0];
    EXPECT_EQ(title.text(), c.title);
    const auto items = bar.ItemFrames();
    ASSERT_EQ(items.size(), 2u);  // the way back (Bookmarks), Close
    const double left = items[0].second.MaxX() + BarView::kSpacing, right = items[1].second.MinX() - BarView::kSpacing;
    const double half = std::min(c.width / 2 - left, right - c.width / 2), wide = title.font().Width(c.title);
    // The case is what it says it is.
    ASSERT_EQ(wide <= 2 * half ? Fit::kCentred : wide <= right - left ? Fit::kInRoom : Fit::kCut, c.fit)
        << wide << " points wide, " << 2 * half << " about the middle, " << right - left << " between the buttons";
    const Rect frame = title.frame();
    EXPECT_GE(frame.MinX(), left - 0.01);
    EXPECT_LE(frame.MaxX(), right + 0.01);
    if (c.fit == Fit::kCentred) EXPECT_NEAR(frame.MidX(), c.width / 2, 0.01);
    else EXPECT_NEAR(frame.width(), right - left, 0.01);
    const std::vector<std::string> lines = title.Lines(frame.width());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0] != c.title, c.fit == Fit::kCut) << lines[0];
    if (c.fit == Fit::kCut) {
      EXPECT_EQ(lines[0].substr(lines[0].size() - 3), "\u2026");
    }
    EXPECT_LE(title.font().Width(lines[0]), frame.width() + 0.01);
    nav->Pop(false);
    s.screen.Wait(1);
    EXPECT_EQ(bar.title_label()->text(), "Bookmarks");
  }
  ASSERT_NE(nav->toolbar(), nullptr);
  nav->toolbar()->SetItems({}, {std::make_shared<BarButtonItem>("Share")}, {});
  ASSERT_NE(nav->toolbar()->title_label(), nullptr);
  EXPECT_TRUE(nav->toolbar()->title_label()->hidden());
}

// A controller whose view is one button over all of it, counting its taps.
std::shared_ptr<Button> CoveringButton(ViewController& controller, int* taps) {
  auto button = std::make_shared<Button>();
  button->set_frame(Rect(0, 0, 4000, 4000));
  button->AddAction(ControlEvent::kTouchUpInside, [taps](Control&) { ++*taps; });
  controller.view()->AddSubview(button);
  return button;
}

// While a push or a pop is under way (the screen leaving still in the
// view until its transition ends) the screen coming in is drawn over it
// and a tap reaches it; a pop asked before the push is over leaves the
// screen beneath on show.
TEST(NavigationController, ATapDuringATransitionReachesTheScreenComingIn) {
  ControllerScene s;
  auto first = std::make_shared<LoggingController>("first", &s.log);
  auto nav = std::make_shared<NavigationController>(first);
  s.screen.window()->set_root_view_controller(nav);
  s.screen.Wait(1);
  int first_taps = 0, second_taps = 0;
  CoveringButton(*first, &first_taps);
  auto second = std::make_shared<LoggingController>("second", &s.log);
  CoveringButton(*second, &second_taps);
  const Point middle(512, 400);
  nav->Push(second, true);
  s.screen.Wait(0);
  // Drawn over the first, which is still there.
  ASSERT_EQ(first->view()->superview(), nav->view());
  const auto& shown = nav->view()->subviews();
  const auto place = [&](ViewController& c) {
    return std::find_if(shown.begin(), shown.end(), [&](const auto& v) { return v.get() == c.view(); }) - shown.begin();
  };
  EXPECT_GT(place(*second), place(*first));
  s.screen.Tap(middle);
  EXPECT_EQ(second_taps, 1) << "the tap went to the screen leaving";
  EXPECT_EQ(first_taps, 0);
  s.screen.Wait(1);
  nav->Pop(true);
  s.screen.Wait(0);
  s.screen.Tap(middle);
  EXPECT_EQ(first_taps, 1);
  EXPECT_EQ(second_taps, 1);
  s.screen.Wait(1);
  // Back before the push is over: the first screen stays, taking taps.
  nav->Push(second, true);
  s.screen.Wait(0);
  nav->Pop(true);
  s.screen.Wait(1);
  EXPECT_EQ(nav->top_view_controller(), first.get());
  EXPECT_EQ(first->view()->superview(), nav->view());
  EXPECT_EQ(second->view()->superview(), nullptr);
  s.screen.Tap(middle);
  EXPECT_EQ(first_taps, 2);
  EXPECT_EQ(second_taps, 1);
}

TEST(NavigationController, BarButtonsTriggerTheirActionsAndHoldTargetsWeakly) {
  ControllerScene s;
  auto first = std::make_shared<LoggingController>("first", &s.log);
  auto nav = std::make_shared<NavigationController>(first);
  int done = 0;
  first->navigation_item().right_items.push_back(BarButtonItem::System(BarButtonItem::SystemItem::kDone,
                                                                       [&](BarButtonItem&) { ++done; }));
  auto target = std::make_shared<int>(0);
  auto edit = BarButtonItem::System(BarButtonItem::SystemItem::kEdit);
  edit->SetTarget<int>(target, [](int& n, BarButtonItem&) { ++n; });
  first->navigation_item().right_items.push_back(edit);
  s.screen.window()->set_root_view_controller(nav);
  nav->UpdateBars();
  s.screen.Wait(0);  // the layout pass places the bar
  const auto items = nav->navigation_bar()->ItemFrames();
  ASSERT_EQ(items.size(), 2u);
  s.screen.Tap(items[0].second.Center());
  s.screen.Wait(1);
  s.screen.Tap(items[1].second.Center());
  EXPECT_EQ(done, 1);
  EXPECT_EQ(*target, 1);
  target.reset();
  edit->Trigger();  // nothing to call
}

// Each item is a view of the bar: a button that says its label and hint,
// follows the item's changes, or the item's own view at its own size.
TEST(NavigationController, BarItemsAreViewsWithTheirLabelsOrTheirOwnView) {
  ControllerScene s;
  auto first = std::make_shared<LoggingController>("first", &s.log);
  auto nav = std::make_shared<NavigationController>(first);
  auto share = std::make_shared<BarButtonItem>("Share");
  share->set_accessibility_label("Share the document");
  share->set_accessibility_hint("Opens the share menu");
  auto plain = std::make_shared<BarButtonItem>("Edit");
  int custom_taps = 0;
  auto custom = std::make_shared<BarButtonItem>();
  auto own = std::make_shared<Button>(Rect(0, 0, 60, 30));
  own->SetTitle("Own");
  own->AddAction(ControlEvent::kTouchUpInside, [&](Control&) { ++custom_taps; });
  custom->set_custom_view(own);
  first->navigation_item().right_items = {share, plain, custom};
  EXPECT_EQ(share->view(), nullptr);  // not in a bar yet
  s.screen.window()->set_root_view_controller(nav);
  nav->UpdateBars();
  s.screen.Wait(0);
  ASSERT_NE(share->view(), nullptr);
  EXPECT_EQ(share->view()->superview(), nav->navigation_bar());
  EXPECT_EQ(share->view()->accessibility_label(), "Share the document");
  EXPECT_EQ(share->view()->accessibility_hint(), "Opens the share menu");
  EXPECT_EQ(plain->view()->accessibility_label(), "Edit");
  EXPECT_EQ(custom->view(), own);
  EXPECT_EQ(own->frame().size, (Size{60, 30}));
  EXPECT_NEAR(own->frame().MidY(), BarView::kHeight / 2, 0.5);
  s.screen.Tap(own->frame().Center());
  EXPECT_EQ(custom_taps, 1);
  // A disabled item's button is disabled and its tap does nothing.
  int edits = 0;
  plain->set_action([&](BarButtonItem&) { ++edits; });
  plain->set_enabled(false);
  EXPECT_FALSE(static_cast<Control&>(*plain->view()).enabled());
  s.screen.Tap(plain->view()->frame().Center());
  plain->set_enabled(true);
  s.screen.Tap(plain->view()->frame().Center());
  EXPECT_EQ(edits, 1);
  plain->set_title("Done");
  EXPECT_EQ(static_cast<Button&>(*plain->view()).current_title(), "Done");
}

// A toolbar with room keeps its spacing; narrower, the spaces and then
// the buttons' margins shrink; narrower still, its
// last buttons move into the menu of a More button at its end, each named
// there, and choosing one acts as its button would. At each width every
// button shown lies whole in the bar, over no other, and what points at an
// item in the menu (a popover from it) points at More.
TEST(NavigationController, AToolbarThatHasNoRoomMovesItsLastButtonsIntoMoresMenu) {
  ControllerScene s;
  const std::vector<std::string> titles = {"View mode", "Comments", "Search", "Share", "Bookmarks"};
  std::vector<std::string> acted;
  std::vector<std::shared_ptr<BarButtonItem>> items, buttons;
  const auto space = [] { return BarButtonItem::System(BarButtonItem::SystemItem::kFlexibleSpace); };
  for (const std::string& title : titles) {
    items.push_back(space());
    auto item = std::make_shared<BarButtonItem>(title, [&acted, title](BarButtonItem&) { acted.push_back(title); });
    items.push_back(item);
    buttons.push_back(item);
  }
  items.push_back(space());
  auto bar = std::make_shared<BarView>();
  s.screen.window()->AddSubview(bar);
  bar->SetItems({}, items, {});
  const Font font(17);
  struct Case {
    double width;
    std::size_t in_menu;  // the last buttons in More's menu
    bool spaced;          // the bar's own spacing: margins of 8 points, spaces of 16
  };
  for (const Case c : {Case{1000, 0, true}, Case{420, 0, false}, Case{300, 3, false}, Case{200, 4, false},
                       Case{60, 5, false}, Case{1000, 0, true}}) {
    SCOPED_TRACE(c.width);
    bar->set_frame(Rect(0, 700, c.width, BarView::kHeight));
    s.screen.Wait(0);
    const auto overflow = bar->OverflowItems();
    ASSERT_EQ(overflow.size(), c.in_menu);
    for (std::size_t i = 0; i < c.in_menu; ++i) EXPECT_EQ(overflow[i], buttons[buttons.size() - c.in_menu + i]);
    std::vector<Rect> shown;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      const auto& item = buttons[i];
      ASSERT_NE(item->view(), nullptr);
      const bool moved = i + c.in_menu >= buttons.size();
      EXPECT_EQ(item->view() == bar->more_item()->view(), moved) << item->title();
      if (moved) continue;
      const Rect frame = item->view()->frame();
      EXPECT_FALSE(item->view()->hidden()) << item->title();
      shown.push_back(frame);
      EXPECT_GE(frame.width(), font.Width(item->title()) + 2 * BarView::kLeastSpacing - 0.01) << item->title();
      if (c.spaced) {
        EXPECT_NEAR(frame.width(), font.Width(item->title()) + 2 * BarView::kSpacing, 0.01);
      }
    }
    const auto more = bar->more_item()->view();
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->hidden(), c.in_menu == 0);
    if (c.in_menu > 0) {
      shown.push_back(more->frame());
      EXPECT_EQ(more->accessibility_label(), "More");
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_GE(shown[i].MinX(), -0.01);
      EXPECT_LE(shown[i].MaxX(), c.width + 0.01) << i;
      for (std::size_t j = i + 1; j < shown.size(); ++j) EXPECT_LE(shown[i].MaxX(), shown[j].MinX() + 0.01) << i;
    }
    // Spaced: the buttons from the bar's start, a space of 16 points
    // between each two.
    if (c.spaced) {
      EXPECT_NEAR(shown[0].MinX(), BarView::kSpacing + 2 * BarView::kSpacing, 0.01);
      for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_NEAR(shown[i].MinX() - shown[i - 1].MaxX(), 2 * BarView::kSpacing, 0.01);
    }
  }
  // At 300 points: More, pressed, opens its menu at it, a row named after
  // each item in it; the row of Bookmarks, chosen, closes the menu and
  // acts as the Bookmarks button would.
  bar->set_frame(Rect(0, 700, 300, BarView::kHeight));
  s.screen.Wait(0);
  const auto more = bar->more_item()->view();
  s.screen.Tap(more->ConvertRectTo(more->bounds(), nullptr).Center());
  s.screen.Wait(1);
  ViewController* menu = s.root->presented_view_controller();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->modal_presentation_style, PresentationStyle::kPopover);
  EXPECT_EQ(menu->popover_presentation_controller()->source_view(), more.get());
  const Rect placed = menu->view()->frame();
  EXPECT_LE(placed.MaxY(), 700 + 0.01) << "the menu stands above the bar";
  auto* table = dynamic_cast<TableView*>(menu->view());
  ASSERT_NE(table, nullptr);
  std::vector<std::string> rows;
  for (ListCell* cell : table->VisibleCells()) {
    EXPECT_TRUE(cell->is_accessibility_element());
    rows.push_back(cell->accessibility_label());
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"Search", "Share", "Bookmarks"}));
  ASSERT_EQ(table->VisibleCells().size(), 3u);
  ListCell* bookmarks = table->VisibleCells()[2];
  s.screen.Tap(bookmarks->ConvertRectTo(bookmarks->bounds(), nullptr).Center());
  s.screen.Wait(1);
  EXPECT_EQ(acted, (std::vector<std::string>{"Bookmarks"}));
  EXPECT_EQ(s.root->presented_view_controller(), nullptr);
  // A popover from an item in the menu points at More.
  auto list = std::make_shared<LoggingController>("list", &s.log);
  list->modal_presentation_style = PresentationStyle::kPopover;
  list->popover_presentation_controller()->set_bar_button_item(buttons.back());
  EXPECT_EQ(list->popover_presentation_controller()->source_view(), more.get());
  // A tap on a button shown acts at once.
  s.screen.Tap(buttons[0]->view()->ConvertRectTo(buttons[0]->view()->bounds(), nullptr).Center());
  EXPECT_EQ(acted, (std::vector<std::string>{"Bookmarks", "View mode"}));
}

class PopoverLog : public PopoverPresentationController::Delegate {
 public:
  std::vector<std::string> calls;
  bool keep = false;
  bool ShouldDismissPopover(PopoverPresentationController&) override {
    calls.push_back("should dismiss");
    return !keep;
  }
  void DidDismissPopover(PopoverPresentationController&) override { calls.push_back("did dismiss"); }
};

struct PopoverScene : ControllerScene {
  std::shared_ptr<Button> source = std::make_shared<Button>(Rect(100, 100, 80, 40));
  std::shared_ptr<Button> passthrough = std::make_shared<Button>(Rect(800, 600, 80, 40));
  std::shared_ptr<LoggingController> content = std::make_shared<LoggingController>("popover", &log);
  std::shared_ptr<PopoverLog> delegate = std::make_shared<PopoverLog>();
  int passthrough_taps = 0;
  PopoverScene() {
    root->view()->AddSubview(source);
    root->view()->AddSubview(passthrough);
    passthrough->AddAction(ControlEvent::kTouchUpInside, [this](Control&) { ++passthrough_taps; });
    content->modal_presentation_style = PresentationStyle::kPopover;
    content->set_preferred_content_size({300, 200});
    auto* popover = content->popover_presentation_controller();
    popover->set_source_view(source);
    popover->set_delegate(delegate);
    popover->set_passthrough_views({passthrough});
    root->Present(content, false);
    screen.Wait(0);
  }
};

TEST(Popover, SitsBelowItsSourceWithTheArrowUp) {
  PopoverScene s;
  auto* popover = s.content->popover_presentation_controller();
  EXPECT_EQ(popover->arrow_direction(), kArrowUp);
  EXPECT_EQ(s.content->view()->frame(), Rect(10, 140 + PopoverPresentationController::kArrowSize, 300, 200));
}

// A popover's content ends at its frame: a view in it reaching past the
// frame (a list's rows below its room) draws nothing outside.
TEST(Popover, ItsContentIsClippedToItsFrame) {
  PopoverScene s;
  const Rect frame = s.content->view()->frame();
  auto rows = std::make_shared<View>(Rect(0, 0, frame.width(), frame.height() + 200));
  rows->set_background_color(Color::Rgb(1, 0, 0));
  s.content->view()->AddSubview(rows);
  s.screen.Wait(0);
  const platform::Image shot = s.screen.window()->Snapshot();
  const auto red = [&](double x, double y) {
    const auto p = testing::PixelAt(shot, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    return p.r > 200 && p.g < 60 && p.b < 60;
  };
  EXPECT_TRUE(red(frame.MidX(), frame.MaxY() - 2));
  EXPECT_FALSE(red(frame.MidX(), frame.MaxY() + 2));
  EXPECT_FALSE(red(frame.MidX(), frame.MaxY() + 150));
}

TEST(Popover, PassthroughViewsTakeTouchesAndOtherTapsDismiss) {
  PopoverScene s;
  s.screen.Tap(s.passthrough->frame().Center());
  EXPECT_EQ(s.passthrough_taps, 1);
  EXPECT_EQ(s.root->presented_view_controller(), s.content.get());
  s.delegate->keep = true;
  s.screen.Tap({600, 100});
  s.screen.Wait(1);
  EXPECT_EQ(s.root->presented_view_controller(), s.content.get());
  s.delegate->keep = false;
  s.screen.Tap({600, 100});
  s.screen.Wait(1);
  EXPECT_EQ(s.root->presented_view_controller(), nullptr);
  EXPECT_EQ(s.delegate->calls, (std::vector<std::string>{"should dismiss", "should dismiss", "did dismiss"}));
}

TEST(Popover, PassthroughViewsAreObservableAndHeldWeakly) {
  PopoverScene s;
  auto* popover = s.content->popover_presentation_controller();
  std::vector<std::string> heard;
  auto observation = popover->Observe("passthroughViews", [&](std::string_view, dispatch::Change change) {
    heard.push_back(change == dispatch::Change::kWill ? "will" : "did");
  });
  popover->set_passthrough_views({});
  EXPECT_EQ(heard, (std::vector<std::string>{"will", "did"}));
  popover->set_passthrough_views({s.passthrough});
  s.passthrough->RemoveFromSuperview();
  s.passthrough.reset();
  EXPECT_TRUE(popover->passthrough_views().empty());
}

TEST(Popover, ACompactWidthAdaptsItToFullScreen) {
  ControllerScene s;
  s.screen.window()->Resize({400, 700});
  auto content = std::make_shared<LoggingController>("popover", &s.log);
  content->modal_presentation_style = PresentationStyle::kPopover;
  s.root->Present(content, false);
  s.screen.Wait(0);
  EXPECT_EQ(content->modal_presentation_style, PresentationStyle::kFullScreen);
  EXPECT_EQ(content->view()->frame(), Rect(0, 0, 400, 700));
}

// The alert rule: Cancel first, the default last, the rest between in
// the order added; the default (what Return and the first focus take) is
// the last plain action, else Cancel, never a destructive one.
TEST(AlertController, CancelStandsFirstTheSafeDefaultLastAndNoDestructiveChoiceIsTheDefault) {
  using S = AlertAction::Style;
  struct Case {
    std::vector<std::pair<std::string, S>> added;
    std::vector<std::string> shown;
    std::string fallback;  // the default's title; empty: none
  };
  const Case cases[] = {
      {{{"Keep Editing", S::kCancel}, {"Save a Copy…", S::kDefault}, {"Close Without Saving", S::kDestructive}},
       {"Keep Editing", "Close Without Saving", "Save a Copy…"},
       "Save a Copy…"},
      {{{"Delete", S::kDestructive}, {"Cancel", S::kCancel}}, {"Cancel", "Delete"}, "Cancel"},
      {{{"Sign Out", S::kDestructive}, {"Cancel", S::kCancel}}, {"Cancel", "Sign Out"}, "Cancel"},
      {{{"Select", S::kDefault}, {"New Folder", S::kDefault}, {"Cancel", S::kCancel}},
       {"Cancel", "Select", "New Folder"},
       "New Folder"},
      {{{"Delete for Good", S::kDestructive}}, {"Delete for Good"}, ""},
      {{{"OK", S::kDefault}}, {"OK"}, "OK"},
  };
  for (const Case& c : cases) {
    auto alert = AlertController::Make("Asked", "");
    for (const auto& [title, style] : c.added) alert->AddAction({title, style, nullptr});
    std::vector<std::string> shown;
    for (const std::size_t i : alert->ShownOrder()) shown.push_back(alert->actions()[i].title);
    EXPECT_EQ(shown, c.shown) << c.fallback;
    const std::optional<std::size_t> chosen = alert->DefaultAction();
    EXPECT_EQ(chosen ? alert->actions()[*chosen].title : "", c.fallback);
  }
}

TEST(AlertController, AHandlerRunsOnceTheAlertIsGone) {
  ControllerScene s;
  auto alert = AlertController::Make("Delete page?", "This cannot be undone.");
  std::vector<std::string> handled;
  alert->AddAction({"Cancel", AlertAction::Style::kCancel, [&](const AlertAction& a) { handled.push_back(a.title); }});
  alert->AddAction({"Delete", AlertAction::Style::kDestructive, [&](const AlertAction& a) {
                      handled.push_back(a.title + (s.root->presented_view_controller() ? " shown" : " gone"));
                    }});
  EXPECT_FALSE(alert->AddAction({"Also cancel", AlertAction::Style::kCancel, nullptr}));
  s.root->Present(alert, true);
  s.screen.Wait(1);
  ASSERT_EQ(s.screen.presented().size(), 1u);
  // Tap the Delete button.
  Button* del = nullptr;
  for (const auto& v : alert->view()->subviews())
    if (auto* b = dynamic_cast<Button*>(v.get()); b && b->current_title() == "Delete") del = b;
  ASSERT_NE(del, nullptr);
  s.screen.Tap(del->ConvertPointTo(del->bounds().Center(), nullptr));
  s.screen.Tap(del->ConvertPointTo(del->bounds().Center(), nullptr));  // during the dismissal: nothing
  s.screen.Wait(1);
  EXPECT_EQ(handled, (std::vector<std::string>{"Delete gone"}));
  EXPECT_TRUE(s.screen.presented().empty());
}

TEST(AlertController, TextFieldsTakeTypingAndEscapeCancels) {
  ControllerScene s;
  auto alert = AlertController::Make("Password", "");
  std::string entered;
  alert->AddTextField([](TextField& f) {
    f.secure_text_entry = true;
    f.placeholder = "Password";
  });
  alert->AddAction({"OK", AlertAction::Style::kDefault,
                    [&](const AlertAction&) { entered = alert->text_fields()[0]->text(); }});
  bool cancelled = false;
  alert->AddAction({"Cancel", AlertAction::Style::kCancel, [&](const AlertAction&) { cancelled = true; }});
  s.root->Present(alert, false);
  s.screen.Wait(0);
  EXPECT_TRUE(s.screen.Text("s3cr\xC3\xA9"));
  EXPECT_TRUE(s.screen.Key("Backspace"));
  EXPECT_EQ(alert->text_fields()[0]->DisplayText(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
  EXPECT_TRUE(alert->TriggerAction("OK"));
  s.screen.Wait(1);
  EXPECT_EQ(entered, "s3cr");
  EXPECT_FALSE(cancelled);

  auto second = AlertController::Make("Leave?", "");
  second->AddAction({"Cancel", AlertAction::Style::kCancel, [&](const AlertAction&) { cancelled = true; }});
  s.root->Present(second, false);
  s.screen.Wait(0);
  EXPECT_TRUE(s.screen.Key("Escape"));
  s.screen.Wait(1);
  EXPECT_TRUE(cancelled);
}

}  // namespace
}  // namespace platform::ui
