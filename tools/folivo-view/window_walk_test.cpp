// The walk library's readings of what the app and GTK show: a control's
// accessible name read as the label a user sees on it (GTK's stock dialog
// buttons named by mnemonic and label, or once), and the app's window
// titles matched to the letter.
#include "tools/folivo-view/window_walk.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tools/folivo-view/window_title.h"

namespace folivo::view::walk {
namespace {

TEST(WindowWalk, AControlsNameIsItsLabelWhetherGtkNamesItOnceOrTwice) {
  const struct {
    const char* name;
    const char* label;
    bool named;
  } cases[] = {
      // GTK 4.8's print dialog and file chooser: the mnemonic, then the label.
      {"_Print Print", "Print", true},
      {"_Cancel Cancel", "Cancel", true},
      {"_Replace Replace", "Replace", true},
      {"_Select Select", "Select", true},
      {"Cancel Cancel", "Cancel", true},
      // A GTK that names a button once, as a screen reader should say it.
      {"Print", "Print", true},
      {"Cancel", "Cancel", true},
      // A check box named by its mnemonic, or without it.
      {"C_urrent Page", "Current Page", true},
      {"Current Page", "Current Page", true},
      {"Pag_es:", "Pages:", true},
      {"_Reverse", "Reverse", true},
      // A label given with its mnemonic still reads as the label.
      {"Current Page", "C_urrent Page", true},
      // A doubled underscore is a literal one.
      {"report__2.pdf", "report_2.pdf", true},
      {"report_2.pdf", "report_2.pdf", true},
      // Another control, or a name that only ends with the label.
      {"_Cancel Cancel", "Print", false},
      {"Share Print", "Print", false},
      {"Print Preview", "Print", false},
      {"Print Print Print", "Print", false},
      {"", "Print", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NamedAs(c.name, c.label), c.named) << '"' << c.name << "\" as \"" << c.label << '"';
}

TEST(WindowWalk, AFindTakesTheWidestControlOfThatRoleAndLabelTakingInput) {
  const Controls tree = {
      {.role = "push button", .name = "_Print Print", .x = 10, .width = 60, .height = 20},
      {.role = "push button", .name = "Print", .states = "disabled", .x = 100, .width = 90, .height = 20},
      {.role = "push button", .name = "Print", .x = 200, .width = 80, .height = 20},
      {.role = "label", .name = "Print", .x = 300, .width = 200, .height = 20},
      {.role = "push button", .name = "Print", .x = 400, .width = 0, .height = 0},
  };
  const Control* found = Find(tree, "push button", "Print");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->x, 200);
  const Control* shown = FindShown(tree, "push button", "Print");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->x, 100) << "greyed, but drawn";
  EXPECT_EQ(Find(tree, "check box", "Print"), nullptr);
  EXPECT_TRUE(Named(tree, "Print"));
  EXPECT_FALSE(Named(tree, "Cancel"));
}

TEST(WindowWalk, ATitleIsMatchedToTheLetter) {
  const struct {
    std::string shows, title;
    bool matched;
  } cases[] = {
      {"sample.pdf", "sample.pdf \u2014 Folivo", true},
      {"sample.pdf", "sampleXpdf \u2014 Folivo", false},
      {"sample.pdf", "my sample.pdf \u2014 Folivo", false},
      {"sample.pdf", "sample.pdf \u2014 Folivo 2", false},
      {"Report \"Q1\"; final (2).pdf", "Report \"Q1\"; final (2).pdf \u2014 Folivo", true},
      {"a+b [1].pdf", "a+b [1].pdf \u2014 Folivo", true},
      {"a+b [1].pdf", "aab 1.pdf \u2014 Folivo", false},
      {"Welcome", "Welcome \u2014 Folivo", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::regex_search(c.title, std::regex(TitleOf(c.shows), std::regex::extended)), c.matched)
        << c.shows << " in " << c.title;
  EXPECT_EQ(DocumentTitle("/tmp/some folder/notes.pdf"), TitleOf("notes.pdf"));
  EXPECT_EQ(TitleText("My Account"), "My Account \u2014 Folivo");
  for (const char* name : {"Folivo", "Home \u2014 Folivo", "sample.pdf \u2014 Folivo"})
    EXPECT_TRUE(IsAppTitle(name)) << name;
  for (const char* name : {"Print", "Folivo help", "Password Required"}) EXPECT_FALSE(IsAppTitle(name)) << name;
  EXPECT_TRUE(std::regex_search("Home \u2014 Folivo", std::regex(AnyAppTitle(), std::regex::extended)));
}

}  // namespace
}  // namespace folivo::view::walk
