// The window's keyboard area: the first responder's input view and bar
// docked at the bottom, window-wide, swapped or undocked as the first
// responder changes, each change announced with the docked frame; and
// the touch observer, which sees each touch before the window handles it.
#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/dispatch/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/search_bar.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/ui_test_support.h"

namespace platform::ui {
namespace {

class Responder final : public View {
 public:
  using View::View;
  bool CanBecomeFirstResponder() const override { return true; }
};

struct DockScene {
  testing::ManualMainLoop m;
  RecordingBackEnd screen{{400, 300}};
  std::vector<Rect> notices;
  dispatch::Observation observation = dispatch::NotificationCenter::Default().AddObserver(
      kKeyboardWillChangeFrameNotification, nullptr, nullptr, [this](const dispatch::Notification& n) {
        if (const auto* r = n.Info<Rect>(kKeyboardFrameEndKey)) notices.push_back(*r);
      });
  std::shared_ptr<Responder> add(const Rect& frame) {
    auto view = std::make_shared<Responder>(frame);
    screen.window()->AddSubview(view);
    return view;
  }
};

TEST(WindowKeyboardArea, TheFirstRespondersInputViewAndBarAreDockedAtTheBottom) {
  DockScene s;
  const auto field = s.add({10, 10, 100, 30});
  auto picker = std::make_shared<View>(Rect(0, 0, 50, 162));
  auto bar = std::make_shared<View>(Rect(0, 0, 50, 32));
  field->set_input_view(picker);
  field->set_input_accessory_view(bar);
  EXPECT_TRUE(s.notices.empty());  // not first responder yet
  ASSERT_TRUE(field->BecomeFirstResponder());
  Window& w = *s.screen.window();
  EXPECT_EQ(w.docked_input_view(), picker.get());
  EXPECT_EQ(w.docked_input_accessory_view(), bar.get());
  EXPECT_EQ(picker->frame(), Rect(0, 138, 400, 162));
  EXPECT_EQ(bar->frame(), Rect(0, 106, 400, 32));
  EXPECT_EQ(w.subviews().back(), bar);
  ASSERT_EQ(s.notices.size(), 1u);
  EXPECT_EQ(s.notices.back(), Rect(0, 106, 400, 194));
  // The input view taken away while first responder: only the bar stays.
  field->set_input_view(nullptr);
  EXPECT_EQ(picker->superview(), nullptr);
  EXPECT_EQ(bar->frame(), Rect(0, 268, 400, 32));
  EXPECT_EQ(s.notices.back(), Rect(0, 268, 400, 32));
  // A resize keeps the bar at the bottom, window-wide.
  w.Resize({500, 400});
  EXPECT_EQ(bar->frame(), Rect(0, 368, 500, 32));
  field->ResignFirstResponder();
  EXPECT_EQ(bar->superview(), nullptr);
  EXPECT_EQ(w.docked_input_accessory_view(), nullptr);
  EXPECT_EQ(s.notices.back(), Rect(0, 400, 500, 0));  // below the window
}

TEST(WindowKeyboardArea, AnotherResponderDocksItsOwnAndARemovedOneUndocks) {
  DockScene s;
  const auto first = s.add({10, 10, 100, 30});
  const auto second = s.add({10, 50, 100, 30});
  auto shared_bar = std::make_shared<View>(Rect(0, 0, 50, 44));
  first->set_input_accessory_view(shared_bar);
  second->set_input_accessory_view(shared_bar);
  auto picker = std::make_shared<View>(Rect(0, 0, 50, 100));
  second->set_input_view(picker);
  ASSERT_TRUE(first->BecomeFirstResponder());
  ASSERT_TRUE(second->BecomeFirstResponder());
  EXPECT_EQ(shared_bar->superview(), s.screen.window().get());
  EXPECT_EQ(picker->frame(), Rect(0, 200, 400, 100));
  EXPECT_EQ(shared_bar->frame(), Rect(0, 156, 400, 44));
  second->RemoveFromSuperview();
  s.m.loop.AdvanceBy(0.01);
  EXPECT_EQ(picker->superview(), nullptr);
  EXPECT_EQ(shared_bar->superview(), nullptr);
  EXPECT_EQ(s.notices.back().height(), 0);
}

// Records what reaches it, and what the observer had seen by then.
class TouchPad final : public View {
 public:
  explicit TouchPad(const std::vector<std::string>* seen) : seen_(seen) {}
  void TouchesBegan(const TouchEvent&) override { reached.push_back(seen_->size()); }
  std::vector<std::size_t> reached;

 private:
  const std::vector<std::string>* seen_;
};

TEST(WindowTouchObserver, SeesEachTouchBeforeTheWindowHandlesIt) {
  testing::ManualMainLoop m;
  RecordingBackEnd screen{{400, 300}};
  std::vector<std::string> seen;
  auto root = std::make_shared<ViewController>();
  auto pad = std::make_shared<TouchPad>(&seen);
  root->set_view(pad);
  screen.window()->set_root_view_controller(root);
  screen.window()->LayoutIfNeeded();
  Window::SetTouchObserver([&](Window& window, const TouchEvent& event) {
    EXPECT_EQ(&window, screen.window().get());
    std::string line;
    for (const Touch& touch : event.touches)
      line += std::to_string(touch.id) + ":" + std::to_string(static_cast<int>(touch.phase)) + "@" +
              std::to_string(static_cast<int>(touch.location.x)) + " ";
    ASSERT_EQ(event.changed.size(), 1u);
    seen.push_back(line + "changed " + std::to_string(event.changed[0]));
  });
  screen.window()->HandleTouch(1, TouchPhase::kBegan, {10, 10}, 0);
  screen.window()->HandleTouch(2, TouchPhase::kBegan, {50, 10}, 0);
  screen.window()->HandleTouch(1, TouchPhase::kMoved, {20, 10}, 0.1);
  screen.window()->HandleTouch(1, TouchPhase::kEnded, {20, 10}, 0.2);
  screen.window()->HandleTouch(2, TouchPhase::kCancelled, {50, 10}, 0.2);
  Window::SetTouchObserver(nullptr);
  screen.window()->HandleTouch(3, TouchPhase::kBegan, {10, 10}, 1);
  screen.window()->HandleTouch(3, TouchPhase::kEnded, {10, 10}, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"1:0@10 changed 1", "1:0@10 2:0@50 changed 2", "2:0@50 1:1@20 changed 1",
                                            "2:0@50 1:3@20 changed 1", "2:4@50 changed 2"}));
  // Each touch reached the view after the observer had seen it, and without it.
  EXPECT_EQ(pad->reached, (std::vector<std::size_t>{1, 2, 5}));
  screen.window()->set_root_view_controller(nullptr);
}

}  // namespace
}  // namespace platform::ui

namespace platform::ui {
namespace {

TEST(WindowTitle, WhatTheWindowShowsComesBeforeTheAppsName) {
  struct TitleBackEnd : BackEnd {
    std::vector<std::string> heard;
    void SetNeedsDisplay(Window&) override {}
    void RequestDisplayFrame(Window&) override {}
    bool OpenUrl(const std::string&) override { return false; }
    void DidChangeTitle(Window& window) override { heard.push_back(window.title()); }
  } back_end;
  Window window({800, 600});
  window.set_back_end(&back_end);
  window.set_title("Folivo");
  // A window titled by its own file shows no subject.
  window.set_subject("Глава-π.pdf");
  EXPECT_EQ(window.title(), "Folivo");
  window.set_shows_subject(true);
  EXPECT_EQ(window.title(), "Глава-π.pdf \u2014 Folivo");
  window.set_subject("Глава-π.pdf");  // no change, nothing told
  window.set_subject("");
  EXPECT_EQ(window.title(), "Folivo");
  EXPECT_EQ(back_end.heard, (std::vector<std::string>{"Folivo", "Глава-π.pdf \u2014 Folivo", "Folivo"}));
  window.set_back_end(nullptr);
}

// The keyboard's focus: Tab and Shift+Tab go round what a user presses in
// reading order (lines top to bottom, a bar's buttons of different heights
// one line, left to right within it; a segmented control's segments one by
// one), passing over what is hidden, faded out, disabled, cut off or
// taking no touches; Space
// and Return press the focused one as a tap does, a field takes the
// typing; the pointer's press ends the focus. A sheet shown from the
// keyboard takes the focus, keeps it in it and gives it back, where it
// was, when it goes.
TEST(WindowFocus, TabGoesRoundInReadingOrderKeysPressAndASheetKeepsAndGivesBackTheFocus) {
  testing::ManualMainLoop m;
  RecordingBackEnd screen{{400, 300}};
  Window& window = *screen.window();
  auto root = std::make_shared<ViewController>();
  window.set_root_view_controller(root);
  View& content = *root->view();
  std::vector<std::string> pressed;
  std::map<const View*, std::string> names;
  const auto button = [&](View& in, const std::string& name, const Rect& frame) {
    auto b = std::make_shared<Button>(frame);
    b->SetTitle(name);
    b->AddAction(ControlEvent::kTouchUpInside, [&pressed, name](Control&) { pressed.push_back(name); });
    in.AddSubview(b);
    names[b.get()] = name;
    return b;
  };
  button(content, "B", {300, 5, 40, 30});
  button(content, "A", {10, 10, 40, 20});
  button(content, "C", {200, 8, 40, 24});
  button(content, "row 2", {10, 100, 80, 30});
  button(content, "hidden", {10, 60, 40, 20})->set_hidden(true);
  button(content, "faded", {60, 60, 40, 20})->set_alpha(0);
  button(content, "disabled", {110, 60, 40, 20})->set_enabled(false);
  auto inert = std::make_shared<View>(Rect(160, 60, 100, 30));
  inert->set_user_interaction_enabled(false);
  content.AddSubview(inert);
  button(*inert, "in what takes no touches", {0, 0, 40, 20});
  auto clip = std::make_shared<View>(Rect(270, 60, 100, 30));
  clip->set_clips_to_bounds(true);
  content.AddSubview(clip);
  button(*clip, "cut off", {0, 40, 40, 20});
  auto segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"one", "two"});
  segments->set_frame({10, 150, 160, 30});
  content.AddSubview(segments);
  names[segments->segment(0)] = "one";
  names[segments->segment(1)] = "two";
  // An element read as a button that a tap acts on.
  auto element = std::make_shared<View>(Rect(150, 105, 40, 30));
  element->set_is_accessibility_element(true);
  element->set_accessibility_traits(View::kAccessibilityTraitButton);
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->AddTarget([&](GestureRecognizer& r) {
    if (r.state() == GestureState::kEnded) pressed.push_back("element");
  });
  element->AddGestureRecognizer(tap);
  content.AddSubview(element);
  names[element.get()] = "element";
  auto field = std::make_shared<TextField>(Rect(10, 250, 100, 30));
  content.AddSubview(field);
  names[field.get()] = "field";
  screen.Wait(0);

  const auto focused = [&] { return window.focused_view() ? names[window.focused_view()] : std::string("none"); };
  std::vector<std::string> order;
  for (View* v : window.FocusOrder()) order.push_back(names[v]);
  EXPECT_EQ(order, (std::vector<std::string>{"A", "C", "B", "row 2", "element", "one", "two", "field"}));
  std::vector<std::string> reached;
  for (int i = 0; i < 9; ++i) {
    EXPECT_TRUE(screen.Key("Tab"));
    reached.push_back(focused());
  }
  EXPECT_EQ(reached, (std::vector<std::string>{"A", "C", "B", "row 2", "element", "one", "two", "field", "A"}));
  EXPECT_TRUE(screen.Key("Shift+Tab"));
  EXPECT_EQ(focused(), "field");
  EXPECT_TRUE(field->IsFirstResponder()) << "the field the focus reached takes no typing";
  EXPECT_TRUE(screen.Key("Tab"));
  EXPECT_FALSE(field->IsFirstResponder()) << "the field the focus left still takes the typing";
  EXPECT_TRUE(screen.Key(" "));
  for (int i = 0; i < 4; ++i) screen.Key("Shift+Tab");
  EXPECT_EQ(focused(), "element");
  EXPECT_TRUE(screen.Key("Return"));
  screen.Wait(1);
  EXPECT_EQ(pressed, (std::vector<std::string>{"A", "element"}));
  screen.Tap({300, 200});
  EXPECT_EQ(focused(), "none") << "the pointer's press left the focus drawn";

  // A sheet shown while the focus is on B takes the focus on its first
  // button (once it has one), keeps it going round inside it, and gives it
  // back to B when it goes.
  for (int i = 0; i < 3; ++i) screen.Key("Tab");
  ASSERT_EQ(focused(), "B");
  auto sheet = std::make_shared<ViewController>();
  sheet->modal_presentation_style = PresentationStyle::kFormSheet;
  sheet->set_preferred_content_size({200, 100});
  root->Present(sheet, false);
  screen.Wait(0);
  button(*sheet->view(), "OK", {120, 60, 60, 30});
  button(*sheet->view(), "Cancel", {20, 60, 60, 30});
  screen.Wait(0);
  EXPECT_EQ(focused(), "Cancel");
  reached.clear();
  for (int i = 0; i < 3; ++i) {
    screen.Key("Tab");
    reached.push_back(focused());
  }
  EXPECT_EQ(reached, (std::vector<std::string>{"OK", "Cancel", "OK"}));
  EXPECT_TRUE(screen.Key("Escape"));
  screen.Wait(1);
  EXPECT_EQ(focused(), "B") << "the focus did not come back from the sheet";
}

// A window of a plain root screen, for the focus's walks.
struct FocusScene {
  FocusScene() { screen.window()->set_root_view_controller(root); }
  testing::ManualMainLoop m;
  RecordingBackEnd screen{{400, 300}};
  std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
};

// A sheet opened from a row of a list that went away as it opened it (a
// drawer that hid, or its rows made again) gives the focus back, when it
// goes, to what opened the list: the newest control pressed by a key
// that is still on show, not the last one the focus passed on the way.
// A sheet over the whole window gives it back so too, the screen under it
// (which takes the focus when shown) shown again as it goes.
TEST(WindowFocus, ASheetOpenedFromAListThatWentGivesTheFocusBackToWhatOpenedTheList) {
  struct Case {
    const char* what;
    bool removed, full_screen;
  };
  for (const Case& c : {Case{"the list hidden", false, false}, Case{"the row removed", true, false},
                        Case{"a full-screen sheet over a screen that takes the focus", false, true}}) {
    SCOPED_TRACE(c.what);
    const bool removed = c.removed;
    FocusScene f;
    RecordingBackEnd& screen = f.screen;
    Window& window = *screen.window();
    View& content = *f.root->view();
    // The screen under the sheet, its field last in reading order.
    auto home = std::make_shared<ViewController>();
    home->set_takes_focus_when_shown(true);
    f.root->AddChild(home);
    content.AddSubview(home->shared_view());
    home->view()->set_frame({0, 250, 400, 50});
    auto search = std::make_shared<Button>(Rect(10, 10, 100, 30));
    search->SetTitle("Search");
    home->view()->AddSubview(search);
    home->EndAppearance(true, false);
    auto opener = std::make_shared<Button>(Rect(10, 10, 60, 30));
    opener->SetTitle("Tools");
    content.AddSubview(opener);
    // Passed on the way to the list's row.
    auto beside = std::make_shared<Button>(Rect(100, 10, 60, 30));
    beside->SetTitle("report.pdf");
    content.AddSubview(beside);
    auto list = std::make_shared<View>(Rect(0, 50, 200, 200));
    list->set_hidden(true);
    content.AddSubview(list);
    auto row = std::make_shared<Button>(Rect(0, 0, 200, 40));
    row->SetTitle("My Account");
    list->AddSubview(row);
    opener->AddAction(ControlEvent::kTouchUpInside, [&](Control&) { list->set_hidden(false); });
    auto sheet = std::make_shared<ViewController>();
    sheet->modal_presentation_style = c.full_screen ? PresentationStyle::kFullScreen : PresentationStyle::kFormSheet;
    sheet->set_preferred_content_size({200, 100});
    row->AddAction(ControlEvent::kTouchUpInside, [&](Control&) {
      list->set_hidden(true);
      if (removed) row->RemoveFromSuperview();
      f.root->Present(sheet, false);
    });
    screen.Wait(0);
    ASSERT_TRUE(screen.Key("Tab"));
    ASSERT_EQ(window.focused_view(), opener.get());
    screen.Key(" ");
    screen.Wait(1);
    ASSERT_TRUE(screen.Key("Tab"));
    ASSERT_EQ(window.focused_view(), beside.get());
    ASSERT_TRUE(screen.Key("Tab"));
    ASSERT_EQ(window.focused_view(), row.get());
    screen.Key("Return");
    screen.Wait(1);
    ASSERT_EQ(sheet->presenting_view_controller(), f.root.get());
    auto done = std::make_shared<Button>(Rect(20, 60, 60, 30));
    done->SetTitle("Done");
    sheet->view()->AddSubview(done);
    screen.Key("Tab");
    ASSERT_EQ(window.focused_view(), done.get());
    if (c.full_screen)
      f.root->Dismiss(false);
    else
      EXPECT_TRUE(screen.Key("Escape"));
    screen.Wait(1);
    const View* back = window.focused_view();
    EXPECT_EQ(back, opener.get()) << "the focus went back to " << (back ? back->DebugName() : "nothing");
  }
}

// A field kept above a list's rows until scrolled to (as on a phone) that
// says the focus scrolls it into view: Tab reaches it between what is
// above the list and the list's first row, and brings it into view; Tab
// passes over one that does not say so.
TEST(WindowFocus, TabReachesAFieldScrolledAwayAboveAListAndBringsItIntoView) {
  for (const bool scrolls : {true, false}) {
    SCOPED_TRACE(scrolls ? "scrolled into view" : "left out of sight");
    FocusScene f;
    RecordingBackEnd& screen = f.screen;
    Window& window = *screen.window();
    View& content = *f.root->view();
    auto bar_button = std::make_shared<Button>(Rect(10, 5, 60, 30));
    bar_button->SetTitle("Tools");
    content.AddSubview(bar_button);
    auto list = std::make_shared<ScrollView>(Rect(0, 40, 400, 260));
    list->set_clips_to_bounds(true);
    list->set_content_size({400, 600});
    content.AddSubview(list);
    auto field = std::make_shared<TextField>(Rect(0, 0, 400, 44));
    field->set_focus_scrolls_into_view(scrolls);
    list->AddSubview(field);
    auto row = std::make_shared<Button>(Rect(0, 44, 400, 60));
    row->SetTitle("report.pdf");
    list->AddSubview(row);
    list->SetContentOffset({0, 44});
    screen.Wait(0);
    std::vector<View*> order = window.FocusOrder();
    if (!scrolls) {
      EXPECT_EQ(order, (std::vector<View*>{bar_button.get(), row.get()}));
      continue;
    }
    EXPECT_EQ(order, (std::vector<View*>{bar_button.get(), field.get(), row.get()}));
    screen.Key("Tab");
    screen.Key("Tab");
    EXPECT_EQ(window.focused_view(), field.get());
    EXPECT_EQ(list->content_offset().y, 0) << "the field the focus reached is still out of sight";
    EXPECT_TRUE(field->IsFirstResponder()) << "the field the focus reached takes no typing";
    screen.Key("Tab");
    EXPECT_EQ(window.focused_view(), row.get());
    screen.Key("Shift+Tab");
    EXPECT_EQ(window.focused_view(), field.get());
  }
}

// A sheet opened while the focus is on a search field gives the focus
// back to it when it goes, as Tab would put it there: no search starts
// (no Cancel shows) until a letter is typed.
TEST(WindowFocus, AFocusGivenBackToASearchFieldStartsNoSearch) {
  FocusScene f;
  RecordingBackEnd& screen = f.screen;
  Window& window = *screen.window();
  auto bar = std::make_shared<SearchBar>(Rect(0, 40, 400, 44));
  f.root->view()->AddSubview(bar);
  screen.Wait(0);
  screen.Key("Tab");
  ASSERT_EQ(window.focused_view(), &bar->text_field());
  ASSERT_FALSE(bar->shows_cancel_button());
  auto sheet = std::make_shared<ViewController>();
  sheet->modal_presentation_style = PresentationStyle::kFormSheet;
  sheet->set_preferred_content_size({200, 100});
  f.root->Present(sheet, false);
  screen.Wait(0);
  auto done = std::make_shared<Button>(Rect(20, 60, 60, 30));
  done->SetTitle("Done");
  sheet->view()->AddSubview(done);
  screen.Wait(0);
  ASSERT_EQ(window.focused_view(), done.get());
  ASSERT_TRUE(screen.Key("Escape"));
  screen.Wait(1);
  EXPECT_EQ(window.focused_view(), &bar->text_field()) << "the focus did not come back from the sheet";
  EXPECT_FALSE(bar->shows_cancel_button()) << "the focus given back started a search";
}

// A menu of rows in a popover: three rows a press chooses, then a row
// that holds only a switch; its rows come once it is shown, as a list
// filled later does.
class RowMenu final : public ViewController, public CellListView::DataSource, public CellListView::Delegate {
 public:
  void LoadView() override {
    table = std::make_shared<TableView>();
    table->RegisterCell("row", [] { return std::make_shared<TableViewCell>(); });
    set_view(table);
  }
  void Fill() {
    rows = 4;
    table->ReloadData();
  }
  int NumberOfItems(CellListView&, int) override { return rows; }
  std::shared_ptr<ListCell> CellForItem(CellListView& list, const IndexPath& path) override {
    auto cell = std::static_pointer_cast<TableViewCell>(list.DequeueReusableCell("row", path));
    const bool last = path.item == 3;
    cell->text_label().set_text(last ? "Night" : "Row " + std::to_string(path.item + 1));
    cell->set_is_accessibility_element(!last);
    if (last && cell->subviews().size() < 2) {
      auto toggle = std::make_shared<Switch>();
      toggle->set_frame({140, 6, 50, 30});
      toggle->set_accessibility_label("Night");
      cell->AddSubview(toggle);
    }
    return cell;
  }
  void DidSelectItem(CellListView&, const IndexPath& path) override {
    chosen.push_back(path.item);
    // A menu that stays marks the row chosen: its rows made anew.
    if (stays)
      table->ReloadData();
    else
      Dismiss(false);
  }
  std::shared_ptr<TableView> table;
  int rows = 0;
  std::vector<int> chosen;
  bool stays = false;
};

// The rows of a menu opened by a key take the focus (the first, once they
// come), the arrows move it among them (Home and End to the ends; a row
// of a switch gives it to its switch), Return chooses the focused row and
// the focus goes back to what opened the menu; the keyboard's press of the
// row is the screen reader's too. A menu opened by the pointer takes no
// focus.
TEST(WindowFocus, AMenuOpenedByAKeyTakesTheFocusAndTheArrowsMoveItAmongTheRows) {
  FocusScene f;
  RecordingBackEnd& screen = f.screen;
  Window& window = *screen.window();
  auto opener = std::make_shared<Button>(Rect(10, 250, 80, 30));
  opener->SetTitle("View mode");
  f.root->view()->AddSubview(opener);
  std::shared_ptr<RowMenu> menu;
  opener->AddAction(ControlEvent::kTouchUpInside, [&](Control&) {
    menu = std::make_shared<RowMenu>();
    menu->modal_presentation_style = PresentationStyle::kPopover;
    menu->set_preferred_content_size({200, 176});
    menu->popover_presentation_controller()->set_source_view(opener);
    menu->popover_presentation_controller()->set_source_rect(opener->bounds());
    f.root->Present(menu, false);
    menu->table->set_data_source(std::shared_ptr<CellListView::DataSource>(menu, menu.get()));
    menu->table->set_list_delegate(std::shared_ptr<CellListView::Delegate>(menu, menu.get()));
  });
  screen.Wait(0);
  const auto focused = [&]() -> std::string {
    View* v = window.focused_view();
    if (!v) return "none";
    if (v == opener.get()) return "View mode";
    if (auto* cell = dynamic_cast<TableViewCell*>(v)) return cell->text_label().text();
    return v->accessibility_label().empty() ? v->DebugName() : v->accessibility_label();
  };

  // By the pointer: no focus.
  screen.Tap(opener->ConvertPointTo(opener->bounds().Center(), nullptr));
  screen.Wait(1);
  ASSERT_TRUE(menu && menu->presenting_view_controller());
  menu->Fill();
  screen.Wait(0);
  EXPECT_EQ(focused(), "none");
  menu->Dismiss(false);
  screen.Wait(1);

  ASSERT_TRUE(screen.Key("Tab"));
  ASSERT_EQ(window.focused_view(), opener.get());
  screen.Key("Return");
  screen.Wait(1);
  ASSERT_TRUE(menu && menu->presenting_view_controller());
  EXPECT_EQ(focused(), "View mode") << "a menu with no rows yet has nothing to focus";
  menu->Fill();
  screen.Wait(0);
  EXPECT_EQ(focused(), "Row 1");
  std::vector<std::string> reached;
  for (const char* key : {"Down", "Down", "Down", "Down", "Up", "Home", "End", "Up", "Up"}) {
    EXPECT_TRUE(screen.Key(key)) << key;
    reached.push_back(focused());
  }
  EXPECT_EQ(reached, (std::vector<std::string>{"Row 2", "Row 3", "Night", "Night", "Row 3", "Row 1", "Night",
                                               "Row 3", "Row 2"}));
  EXPECT_TRUE(screen.Key("Return"));
  screen.Wait(1);
  EXPECT_EQ(menu->chosen, (std::vector<int>{1}));
  EXPECT_FALSE(menu->presenting_view_controller());
  EXPECT_EQ(window.focused_view(), opener.get()) << "the focus did not come back from the menu";
}

// A menu that stays open once a row is chosen and makes its rows anew to
// mark it (the view mode menu): the focus stays on the row chosen, not on
// whichever row its old cell comes to show, and moves on from there; on
// the night row's switch it stays on the switch.
TEST(WindowFocus, TheFocusStaysOnTheRowChosenWhenTheMenuMakesItsRowsAnew) {
  FocusScene f;
  RecordingBackEnd& screen = f.screen;
  Window& window = *screen.window();
  auto opener = std::make_shared<Button>(Rect(10, 250, 80, 30));
  opener->SetTitle("View mode");
  f.root->view()->AddSubview(opener);
  std::shared_ptr<RowMenu> menu;
  opener->AddAction(ControlEvent::kTouchUpInside, [&](Control&) {
    menu = std::make_shared<RowMenu>();
    menu->stays = true;
    menu->modal_presentation_style = PresentationStyle::kPopover;
    menu->set_preferred_content_size({200, 176});
    menu->popover_presentation_controller()->set_source_view(opener);
    menu->popover_presentation_controller()->set_source_rect(opener->bounds());
    f.root->Present(menu, false);
    menu->table->set_data_source(std::shared_ptr<CellListView::DataSource>(menu, menu.get()));
    menu->table->set_list_delegate(std::shared_ptr<CellListView::Delegate>(menu, menu.get()));
    menu->Fill();
  });
  screen.Wait(0);
  const auto focused = [&]() -> std::string {
    View* v = window.focused_view();
    if (!v) return "none";
    if (auto* cell = dynamic_cast<TableViewCell*>(v)) return cell->text_label().text();
    return v->accessibility_label().empty() ? v->DebugName() : v->accessibility_label();
  };
  ASSERT_TRUE(screen.Key("Tab"));
  ASSERT_EQ(window.focused_view(), opener.get());
  screen.Key("Return");
  screen.Wait(1);
  ASSERT_TRUE(menu && menu->presenting_view_controller());
  ASSERT_EQ(focused(), "Row 1");
  std::vector<std::string> reached;
  for (const char* key : {"Down", "Return", "Down", "Up", "Up", "Return", "End", "Return"}) {
    EXPECT_TRUE(screen.Key(key)) << key;
    screen.Wait(0);
    reached.push_back(focused());
  }
  EXPECT_EQ(reached, (std::vector<std::string>{"Row 2", "Row 2", "Row 3", "Row 2", "Row 1", "Row 1", "Night", "Night"}));
  EXPECT_EQ(menu->chosen, (std::vector<int>{1, 0}));
  EXPECT_TRUE(menu->presenting_view_controller());
  // Made anew from outside while the focus is on the switch: on it still.
  menu->Fill();
  screen.Wait(0);
  EXPECT_EQ(focused(), "Night");
}

// A panel that holds the focus (a drawer), shown from the keys: it takes
// the focus, Tab goes round its buttons alone, Escape reaches it before
// what lies beside it, and hidden it gives the focus back to its opener.
TEST(WindowFocus, APanelThatHoldsTheFocusKeepsItAndGivesItBackWhenHidden) {
  class Drawer final : public View {
   public:
    using View::View;
    bool KeyPressed(const std::string& key) override {
      if (key != "Escape") return false;
      set_hidden(true);
      return true;
    }
  };
  FocusScene f;
  RecordingBackEnd& screen = f.screen;
  Window& window = *screen.window();
  View& content = *f.root->view();
  auto drawer = std::make_shared<Drawer>(Rect(0, 0, 150, 300));
  drawer->set_holds_focus(true);
  drawer->set_hidden(true);
  const auto add = [](View& in, const std::string& title, const Rect& frame) {
    auto b = std::make_shared<Button>(frame);
    b->SetTitle(title);
    in.AddSubview(b);
    return b;
  };
  auto tools = add(content, "Tools", {200, 10, 60, 30});
  auto beside = add(content, "Search", {200, 100, 60, 30});
  auto home = add(*drawer, "Home", {0, 0, 150, 40});
  auto help = add(*drawer, "Help", {0, 250, 150, 40});
  content.AddSubview(drawer);
  tools->AddAction(ControlEvent::kTouchUpInside, [&](Control&) { drawer->set_hidden(false); });
  screen.Wait(0);
  ASSERT_TRUE(screen.Key("Tab"));
  ASSERT_EQ(window.focused_view(), tools.get());
  screen.Key("Return");
  screen.Wait(0);
  EXPECT_EQ(window.focused_view(), home.get());
  EXPECT_EQ(window.FocusOrder(), (std::vector<View*>{home.get(), help.get()}));
  screen.Key("Tab");
  EXPECT_EQ(window.focused_view(), help.get());
  screen.Key("Tab");
  EXPECT_EQ(window.focused_view(), home.get());
  EXPECT_TRUE(screen.Key("Escape"));
  EXPECT_TRUE(drawer->hidden());
  EXPECT_EQ(window.focused_view(), tools.get());
  screen.Key("Tab");
  EXPECT_EQ(window.focused_view(), beside.get());
}

// A screen that takes the focus when shown: shown while the keys are in
// use (a row pressed by Return opened it), its preferred view takes the
// focus once it can (the pages once a document shows them); when the
// view the focus is on goes (a find bar's field), the screen takes it
// again. After a press of the pointer it takes nothing.
TEST(WindowFocus, AScreenShownFromTheKeysTakesTheFocusAndTakesItBackWhenItsViewGoes) {
  class Screen final : public ViewController {
   public:
    View* PreferredFocusView() override { return pages.get(); }
    std::shared_ptr<Button> pages;
  };
  FocusScene f;
  RecordingBackEnd& screen = f.screen;
  Window& window = *screen.window();
  View& content = *f.root->view();
  auto row = std::make_shared<Button>(Rect(10, 10, 200, 40));
  row->SetTitle("report.pdf");
  content.AddSubview(row);
  auto document = std::make_shared<Screen>();
  document->set_takes_focus_when_shown(true);
  row->AddAction(ControlEvent::kTouchUpInside, [&](Control&) {
    row->RemoveFromSuperview();
    f.root->AddChild(document);
    content.AddSubview(document->shared_view());
    document->view()->set_frame({0, 0, 400, 300});
    document->EndAppearance(true, false);
  });
  screen.Wait(0);
  ASSERT_TRUE(screen.Key("Tab"));
  ASSERT_EQ(window.focused_view(), row.get());
  screen.Key("Return");
  screen.Wait(0);
  EXPECT_EQ(window.focused_view(), nullptr) << "the pages are not there yet";
  auto back = std::make_shared<Button>(Rect(10, 10, 60, 30));
  back->SetTitle("Back");
  document->view()->AddSubview(back);
  document->pages = std::make_shared<Button>(Rect(0, 50, 400, 200));
  document->pages->SetTitle("Page 1 of 3");
  document->view()->AddSubview(document->pages);
  screen.Wait(0);
  EXPECT_EQ(window.focused_view(), document->pages.get()) << "the pages did not take the focus";
  // The find bar's field takes the focus with the typing, and gives it
  // back to the pages as it goes.
  auto field = std::make_shared<TextField>(Rect(100, 10, 200, 30));
  document->view()->AddSubview(field);
  field->BecomeFirstResponder();
  EXPECT_EQ(window.focused_view(), field.get());
  field->RemoveFromSuperview();
  screen.Wait(0);
  EXPECT_EQ(window.focused_view(), document->pages.get());
  screen.Key("Shift+Tab");
  EXPECT_EQ(window.focused_view(), back.get());
  // After the pointer's press, a screen shown takes nothing.
  screen.Tap({390, 290});
  document->EndAppearance(true, false);
  screen.Wait(0);
  EXPECT_EQ(window.focused_view(), nullptr);
}

// A popover open while the window changes size goes, its delegate told,
// and the next click reaches what it lands on (the backdrop took it
// before); a layout at the same size keeps it.
TEST(WindowResize, APopoverOpenDuringAResizeGoesAndSwallowsNoClick) {
  struct Told final : PopoverPresentationController::Delegate {
    PresentationStyle AdaptivePresentationStyle(const TraitCollection&) override { return PresentationStyle::kPopover; }
    void DidDismissPopover(PopoverPresentationController&) override { ++dismissed; }
    int dismissed = 0;
  };
  FocusScene f;
  RecordingBackEnd& screen = f.screen;
  Window& window = *screen.window();
  auto more = std::make_shared<Button>(Rect(340, 250, 50, 40));
  more->SetTitle("More");
  f.root->view()->AddSubview(more);
  auto done = std::make_shared<Button>(Rect(10, 10, 60, 30));
  done->SetTitle("Done");
  int done_pressed = 0;
  done->AddAction(ControlEvent::kTouchUpInside, [&](Control&) { ++done_pressed; });
  f.root->view()->AddSubview(done);
  auto told = std::make_shared<Told>();
  auto menu = std::make_shared<ViewController>();
  menu->modal_presentation_style = PresentationStyle::kPopover;
  menu->set_preferred_content_size({150, 80});
  menu->popover_presentation_controller()->set_delegate(told);
  menu->popover_presentation_controller()->set_source_view(more);
  menu->popover_presentation_controller()->set_source_rect(more->bounds());
  f.root->Present(menu, false);
  screen.Wait(0);
  ASSERT_EQ(menu->presenting_view_controller(), f.root.get());
  window.Resize({400, 300});
  screen.Wait(0);
  EXPECT_EQ(menu->presenting_view_controller(), f.root.get()) << "the same size closed the popover";
  window.Resize({1100, 300});
  screen.Wait(1);
  EXPECT_EQ(menu->presenting_view_controller(), nullptr) << "the popover stayed open through the resize";
  EXPECT_EQ(told->dismissed, 1);
  screen.Tap({40, 25});
  screen.Wait(1);
  EXPECT_EQ(done_pressed, 1) << "the click after the resize was swallowed";
}

}  // namespace
}  // namespace platform::ui
