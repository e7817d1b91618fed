// What a bar's button shows and says follows its item after the bar made
// it: a screen that renames Edit to Done, names a button late or disables
// it is read and drawn as it is now, not as it was when the bar was laid
// out.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace platform::ui {
namespace {

using testing::ManualMainLoop;

Image NameTestSquare(int side) {
  return Image(platform::Image(side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side * side * 4), 0)));
}

struct NamedBarScene {
  ManualMainLoop m;
  RecordingBackEnd screen{{600, 400}};
  std::shared_ptr<BarView> bar = std::make_shared<BarView>();
  NamedBarScene() {
    bar->set_frame(Rect(0, 0, 600, BarView::kHeight));
    screen.window()->AddSubview(bar);
  }
  // The item's button, laid out.
  Button& Shown(const std::shared_ptr<BarButtonItem>& item) {
    screen.Wait(0);
    auto* button = dynamic_cast<Button*>(item->view().get());
    EXPECT_NE(button, nullptr);
    return *button;
  }
};

struct ButtonShows {
  std::string title, label, hint, identifier;
  bool image = false, enabled = true;
};

ButtonShows ReadButton(Button& b) {
  return {b.current_title(), b.accessibility_label(), b.accessibility_hint(), b.accessibility_identifier(),
          !b.current_image().empty(), b.enabled()};
}

TEST(BarButtonName, EachChangeToAnItemReachesTheButtonTheBarMadeOfIt) {
  struct Case {
    const char* what;
    std::function<void(BarButtonItem&)> before, after;
    ButtonShows expected;
  };
  const auto none = [](BarButtonItem&) {};
  const Case cases[] = {
      {"a title renamed", none, [](BarButtonItem& i) { i.set_title("Done"); }, {"Done", "Done", "", "", false, true}},
      {"a label given late", none, [](BarButtonItem& i) { i.set_accessibility_label("Edit the list"); },
       {"Edit", "Edit the list", "", "", false, true}},
      {"a title renamed under a label of its own",
       [](BarButtonItem& i) { i.set_accessibility_label("Edit the list"); },
       [](BarButtonItem& i) { i.set_title("Done"); }, {"Done", "Edit the list", "", "", false, true}},
      {"a label taken away", [](BarButtonItem& i) { i.set_accessibility_label("Edit the list"); },
       [](BarButtonItem& i) { i.set_accessibility_label(""); }, {"Edit", "Edit", "", "", false, true}},
      {"a hint and an identifier given late", none,
       [](BarButtonItem& i) {
         i.set_accessibility_hint("Lets you pick files");
         i.set_accessibility_identifier("EditButton");
       },
       {"Edit", "Edit", "Lets you pick files", "EditButton", false, true}},
      {"an image given late", none, [](BarButtonItem& i) { i.set_image(NameTestSquare(20)); }, {"", "Edit", "", "", true, true}},
      {"an image taken away", [](BarButtonItem& i) { i.set_image(NameTestSquare(20)); },
       [](BarButtonItem& i) { i.set_image(Image()); }, {"Edit", "Edit", "", "", false, true}},
      {"a title renamed while an image shows", [](BarButtonItem& i) { i.set_image(NameTestSquare(20)); },
       [](BarButtonItem& i) { i.set_title("Done"); }, {"", "Done", "", "", true, true}},
      {"disabled", none, [](BarButtonItem& i) { i.set_enabled(false); }, {"Edit", "Edit", "", "", false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NamedBarScene s;
    auto item = std::make_shared<BarButtonItem>("Edit");
    c.before(*item);
    s.bar->SetItems("Files", {}, {item});
    Button& button = s.Shown(item);
    c.after(*item);
    const ButtonShows now = ReadButton(s.Shown(item));
    EXPECT_EQ(&s.Shown(item), &button);  // the same button, not a new bar
    EXPECT_EQ(now.title, c.expected.title);
    EXPECT_EQ(now.label, c.expected.label);
    EXPECT_EQ(now.hint, c.expected.hint);
    EXPECT_EQ(now.identifier, c.expected.identifier);
    EXPECT_EQ(now.image, c.expected.image);
    EXPECT_EQ(now.enabled, c.expected.enabled);
  }
}

// A longer title takes more of the bar: the buttons are placed anew, each
// as wide as what it shows, without the bar being given its items again.
TEST(BarButtonName, ARenamedButtonTakesTheWidthOfItsNewTitle) {
  NamedBarScene s;
  auto edit = BarButtonItem::System(BarButtonItem::SystemItem::kEdit);
  auto add = BarButtonItem::System(BarButtonItem::SystemItem::kAdd);
  s.bar->SetItems("Files", {edit}, {add});
  const double before = s.Shown(edit).frame().width();
  edit->set_title("Select all the files");
  const double after = s.Shown(edit).frame().width();
  EXPECT_GT(after, before + 50);
  EXPECT_EQ(s.Shown(edit).current_title(), "Select all the files");
  for (const auto& [item, frame] : s.bar->ItemFrames()) {
    if (item == edit) {
      EXPECT_EQ(frame, s.Shown(edit).frame());
    }
  }
}

// What the bar's owner told the button itself (the name UI automation
// finds it by) stays through the item's other changes.
TEST(BarButtonName, WhatTheOwnerToldTheButtonStaysThroughTheItemsOtherChanges) {
  NamedBarScene s;
  auto item = std::make_shared<BarButtonItem>("Share");
  s.bar->SetItems({}, {item}, {});
  s.Shown(item).set_accessibility_identifier("ShareButton");
  item->set_enabled(false);
  item->set_title("Send");
  item->set_accessibility_label("Send a copy");
  EXPECT_EQ(s.Shown(item).accessibility_identifier(), "ShareButton");
  EXPECT_EQ(s.Shown(item).accessibility_label(), "Send a copy");
}

// An item shown by a view of its own keeps that view as it is: the item's
// title is no name of that view.
TEST(BarButtonName, AnItemsOwnViewIsLeftAsItIs) {
  NamedBarScene s;
  auto item = std::make_shared<BarButtonItem>();
  auto own = std::make_shared<Button>(Rect(0, 0, 60, 30));
  own->SetTitle("Own");
  own->set_accessibility_label("Own button");
  item->set_custom_view(own);
  s.bar->SetItems({}, {item}, {});
  s.screen.Wait(0);
  item->set_title("Other");
  item->set_accessibility_label("Other button");
  item->set_enabled(false);
  EXPECT_EQ(own->current_title(), "Own");
  EXPECT_EQ(own->accessibility_label(), "Own button");
  EXPECT_TRUE(own->enabled());
}

}  // namespace
}  // namespace platform::ui
