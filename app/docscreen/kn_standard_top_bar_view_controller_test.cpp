// The standard top bar on the recording back end: a button shows exactly
// when its delegate takes the action; the back and undo buttons by width
// class and language; the title and its accessibility identifier.
#include "app/docscreen/kn_standard_top_bar_view_controller.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace app {
namespace {

class BarTool final : public KNTool {
 public:
  std::optional<std::string> name() const override { return "Reader"; }
  std::optional<std::string> accessibilityIdentifier() const override { return identifier; }
  platform::ui::Color color() const override { return {0.2, 0.4, 0.6, 1}; }
  std::string toolSwitcherImageName() const override { return "no-such-image"; }
  // Public and changeable, so a test can take the identifier away before it refreshes the bar.
  std::optional<std::string> identifier = "Reader";
};

// A delegate driven by its fields: the set of taken actions decides which buttons show, and each
// action received is appended to a list in order, so a test can check both what was sent and how
// often.
class BarDelegate final : public KNStandardTopBarViewControllerDelegate {
 public:
  const KNTool& tool() const override { return bar_tool; }
  bool respondsToTopBarAction(KNTopBarAction action) const override { return takes.count(action) > 0; }
  void topBarTools(platform::ui::View*) override { heard.push_back("tools"); }
  void topBarBack(platform::ui::View*) override { heard.push_back("back"); }
  void topBarUndo(platform::ui::View*) override { heard.push_back("undo"); }
  void topBarDone(platform::ui::View*) override { heard.push_back("done"); }
  void topBarShare(platform::ui::View*) override { heard.push_back("share"); }
  std::optional<std::string> topBarLabelOverride() const override { return title; }
  BarTool bar_tool;
  std::set<KNTopBarAction> takes;
  // Left empty, this makes the bar fall back to the tool's name.
  std::optional<std::string> title;
  std::vector<std::string> heard;
};

// Sets the user's language for one scope through the environment, which the whole process shares,
// and puts the old values back at the end. A null language leaves all four variables unset.
class ScopedLanguage {
 public:
  explicit ScopedLanguage(const char* language) {
    // All four are cleared, not just the one set below, so the locale of the machine running the
    // tests cannot decide the result.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* old = getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      unsetenv(name);
    }
    if (language) setenv("LANGUAGE", language, 1);
  }
  ~ScopedLanguage() {
    // A variable that was unset before is unset again rather than set to an empty string.
    for (const auto& [name, value] : saved_) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A window of the given width with the bar as its root. The bar holds its delegate weakly, so the
// scene has to own the delegate for as long as the bar should answer.
struct BarScene {
  explicit BarScene(double width) : screen({width, 600}) {
    // The delegate already exists here, because the default member initialisers run before the
    // constructor's body.
    bar = std::make_shared<KNStandardTopBarViewController>(delegate);
    screen.window()->set_root_view_controller(bar);
    screen.window()->LayoutIfNeeded();
  }
  platform::ui::RecordingBackEnd screen;
  std::shared_ptr<BarDelegate> delegate = std::make_shared<BarDelegate>();
  std::shared_ptr<KNStandardTopBarViewController> bar;
};

TEST(StandardTopBar, ADelegateWithItsToolAloneGetsTheTitleAlone) {
  BarScene s(800);
  s.bar->updateState();
  // The delegate's set of actions starts out empty, so no button may show.
  for (platform::ui::Button* button : {s.bar->toolSwitcherButton(), s.bar->backIconButton(), s.bar->backLabelButton(),
                                       s.bar->doneButton(), s.bar->undoButton(), s.bar->shareButton()})
    EXPECT_TRUE(button->hidden()) << button->accessibility_identifier();
  EXPECT_EQ(s.bar->topBarLabel()->text(), "Reader");
  EXPECT_EQ(s.bar->topBarLabel()->accessibility_identifier(), "TopBarLabel_Reader");
}

TEST(StandardTopBar, EachButtonShowsExactlyWhenItsActionIsTakenAndSendsIt) {
  struct Row {
    KNTopBarAction action;
    platform::ui::Button* (KNStandardTopBarViewController::*button)() const;
    const char* identifier;
    const char* heard;
  };
  // At 800 points the width is not compact, so the back action is expected on the word button and
  // not on the arrow.
  const Row rows[] = {
      {KNTopBarAction::kTools, &KNStandardTopBarViewController::toolSwitcherButton, "ToolSwitcher", "tools"},
      {KNTopBarAction::kBack, &KNStandardTopBarViewController::backLabelButton, "BackButton", "back"},
      {KNTopBarAction::kUndo, &KNStandardTopBarViewController::undoButton, "UndoButton", "undo"},
      {KNTopBarAction::kDone, &KNStandardTopBarViewController::doneButton, "DoneButton", "done"},
      {KNTopBarAction::kShare, &KNStandardTopBarViewController::shareButton, "ViewingNonPDFShareButton", "share"},
  };
  for (const Row& row : rows) {
    // A fresh scene for each row keeps the list of received actions down to this row's single
    // press.
    BarScene s(800);
    s.delegate->takes = {row.action};
    s.bar->updateState();
    platform::ui::Button* button = (s.bar.get()->*row.button)();
    EXPECT_FALSE(button->hidden()) << row.identifier;
    EXPECT_EQ(button->accessibility_identifier(), row.identifier);
    // Sends the event straight to the button, so this checks the wiring and not where a touch
    // lands.
    button->SendActions(platform::ui::ControlEvent::kPrimaryAction);
    EXPECT_EQ(s.delegate->heard, std::vector<std::string>{row.heard});
    // The others stay hidden.
    int shown = 0;
    // Counting all six also catches both back buttons showing at once, which checking the row's
    // own button would miss.
    for (platform::ui::Button* b : {s.bar->toolSwitcherButton(), s.bar->backIconButton(), s.bar->backLabelButton(),
                                    s.bar->doneButton(), s.bar->undoButton(), s.bar->shareButton()})
      shown += b->hidden() ? 0 : 1;
    EXPECT_EQ(shown, 1) << row.identifier;
  }
}

// Every button the bar shows draws something inside its frame (a press
// there answers where the user sees it), each beside the next.
TEST(StandardTopBar, EveryButtonShownIsDrawnWhereItAnswers) {
  // One compact width and one that is not, so that the arrow and the back word each get drawn
  // once.
  for (const double width : {400.0, 1100.0}) {
    SCOPED_TRACE(width);
    BarScene s(width);
    s.delegate->takes = {KNTopBarAction::kBack, KNTopBarAction::kUndo, KNTopBarAction::kDone, KNTopBarAction::kShare};
    s.bar->updateState();
    // Gives the view the bar's own height, so that the buttons, which fill it from top to bottom,
    // are 44 points tall.
    s.bar->view()->set_frame({0, 0, width, KNStandardTopBarViewController::kHeight});
    s.screen.window()->LayoutIfNeeded();
    const platform::Image shot = s.screen.window()->Snapshot();
    for (platform::ui::Button* button : {s.bar->backIconButton(), s.bar->backLabelButton(), s.bar->doneButton(),
                                         s.bar->undoButton(), s.bar->shareButton()}) {
      // One of the two back buttons is hidden at either width, so four of the five are examined.
      if (button->hidden()) continue;
      const platform::ui::Rect f = button->frame();
      const auto at = [&](double x, double y) {
        return platform::ui::testing::PixelAt(shot, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
      };
      // Ink: what differs from the bar's background at the frame's corner.
      int inked = 0;
      // Samples the frame once per point and counts the pixels unlike its top left corner. A 44 by
      // 44 button gives 1936 samples, of which more than 10 must differ; a blank button gives
      // none.
      for (double y = f.y(); y < f.y() + f.height(); ++y)
        for (double x = f.x(); x < f.x() + f.width(); ++x) inked += at(x, y) != at(f.x(), f.y());
      EXPECT_GT(inked, 10) << button->accessibility_label() << " at " << f.x();
      EXPECT_GE(f.x(), 0);
      EXPECT_LE(f.x() + f.width(), width);
    }
  }
}

TEST(StandardTopBar, TheWidthClassPicksTheBackIconOrTheWordAndOutsideEnglishTheUndoIcon) {
  struct Row {
    double width;
    const char* language;
    bool back_icon;
    bool undo_word;
  };
  // Each row gives the width, the language, whether back is the arrow, and whether undo must be a
  // word.
  const Row rows[] = {
      {400, "en", true, true},   // English: the word in every width
      {800, "en", false, true},
      {400, "de", true, false},  // compact and not English: the icon (its word when the image is missing)
      {800, "de", false, true},
  };
  for (const Row& row : rows) {
    // Must come before updateState, which reads the language afresh on each call. It goes out of
    // scope with the row, so the next row starts from the original environment.
    ScopedLanguage language(row.language);
    BarScene s(row.width);
    s.delegate->takes = {KNTopBarAction::kBack, KNTopBarAction::kUndo};
    s.bar->updateState();
    EXPECT_EQ(!s.bar->backIconButton()->hidden(), row.back_icon) << row.width << " " << row.language;
    // The word button must be the exact opposite of the arrow, so that one and only one of them
    // shows.
    EXPECT_EQ(!s.bar->backLabelButton()->hidden(), !row.back_icon) << row.width << " " << row.language;
    EXPECT_EQ(s.bar->backIconButton()->accessibility_identifier(), "BackButton");
    EXPECT_EQ(s.bar->undoButton()->accessibility_label(), KNString::IDS_UNDO_STR());
    // The compact German row leaves the title unchecked, since it is empty or the word depending
    // on whether the icon's image was found.
    if (row.undo_word) {
      EXPECT_EQ(s.bar->undoButton()->current_title(), KNString::IDS_UNDO_STR());
    }
  }
}

TEST(StandardTopBar, ResizingAcrossTheWidthClassesSwapsTheBackButtons) {
  BarScene s(800);
  s.delegate->takes = {KNTopBarAction::kBack};
  s.bar->updateState();
  EXPECT_FALSE(s.bar->backLabelButton()->hidden());
  // No updateState follows the resize: the swap has to come from the bar's own answer to the trait
  // change.
  s.screen.window()->Resize({400, 600});
  s.screen.window()->LayoutIfNeeded();
  EXPECT_FALSE(s.bar->backIconButton()->hidden());
  EXPECT_TRUE(s.bar->backLabelButton()->hidden());
}

TEST(StandardTopBar, AnOverriddenTitleShowsAndTheIdentifierStillFollowsTheTool) {
  BarScene s(800);
  s.delegate->title = "Report.pdf";
  s.bar->updateState();
  EXPECT_TRUE(s.bar->overridesTopBarLabel());
  EXPECT_EQ(s.bar->topBarLabel()->text(), "Report.pdf");
  EXPECT_EQ(s.bar->topBarLabel()->accessibility_identifier(), "TopBarLabel_Reader");
}

TEST(StandardTopBar, AToolWithoutAnIdentifierLeavesTheLabelsIdentifierAsItWas) {
  BarScene s(800);
  s.delegate->bar_tool.identifier.reset();
  // Loads the view first, because the label does not exist until then and could not be given an
  // identifier.
  s.bar->view();
  s.bar->topBarLabel()->set_accessibility_identifier("Kept");
  s.bar->updateState();
  EXPECT_EQ(s.bar->topBarLabel()->accessibility_identifier(), "Kept");
}

TEST(StandardTopBar, TheBarNeverKeepsItsDelegateAlive) {
  auto delegate = std::make_shared<BarDelegate>();
  auto bar = std::make_shared<KNStandardTopBarViewController>(delegate);
  const std::weak_ptr<BarDelegate> weak = delegate;
  // Drops the only strong reference the test holds; if the bar kept one of its own, the weak
  // pointer would not expire.
  delegate.reset();
  EXPECT_TRUE(weak.expired());
  bar->updateState();  // nothing to ask: nothing happens
  EXPECT_FALSE(bar->showBackButton());
}

}  // namespace
}  // namespace app
