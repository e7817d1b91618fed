// The no-document page on the recording back end: its colours and text,
// the text's identifier after the tool's, its height at the page's width
// and never past the page's height (again after a resize), the tool's
// top bar, and links that open only what the frame's answer allows.
#include "app/shell/kn_no_doc_error_view_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/ui/ui_categories.h"

namespace app {
namespace {

namespace ui = platform::ui;

// Puts a page for the comment tool into a recording window, with a main loop that moves only when
// the test advances it. Every page of these tests goes through Show.
class NoDocPage : public ::testing::Test {
 protected:
  // The window belongs to back_end_, which ends with the fixture, while the application object is
  // shared, so the key window is cleared here.
  void TearDown() override {
    back_end_.window()->set_root_view_controller(nullptr);
    ui::Application::Shared().set_key_window(nullptr);
  }
  std::shared_ptr<KNNoDocErrorViewController> Show(const std::string& instruction, double width, double height,
                                                   KNNoDocErrorViewController::ShouldInteractWithURL block = nullptr) {
    KNNoDocErrorMessage message;
    message.heading = "Nothing is open";
    message.instruction = instruction;
    message.text = message.heading + "\n\n" + instruction;
    // The link is located as an offset into the whole text, heading included. For "Open a file in
    // Home." it is 15 for the heading, 2 for the blank line and 15 into the instruction, so 32,
    // with length 4. A text without the word gets no link.
    if (const std::size_t at = message.text.find("Home"); at != std::string::npos) {
      message.link_location = at;
      message.link_length = 4;
      message.link_url = "go://home";
    }
    auto page = KNNoDocErrorViewController::controllerWithTool(KNTool::comment(), std::move(message), std::move(block));
    back_end_.window()->set_root_view_controller(page);
    ui::Application::Shared().set_key_window(back_end_.window());
    Resize(*page, width, height);
    return page;
  }
  // Sets the view's size directly, forces the layout pass and then lets a tenth of a second go by
  // on the loop, so a test can read the new frames at once.
  void Resize(KNNoDocErrorViewController& page, double width, double height) {
    page.view()->set_frame({0, 0, width, height});
    back_end_.window()->LayoutIfNeeded();
    main_.loop.AdvanceBy(0.1);
  }

  // Declared before the back end, so the loop is made first and destroyed last.
  ui::testing::ManualMainLoop main_;
  ui::RecordingBackEnd back_end_{{1024, 768}};
};

TEST_F(NoDocPage, ColoursTextAndTheToolsIdentifier) {
  auto page = Show("Open a file in Home to comment.", 1024, 768);
  EXPECT_EQ(page->view()->background_color(), KNNoDocErrorViewControllerConstants::viewBackgroundColor());
  EXPECT_EQ(KNNoDocErrorViewControllerConstants::viewBackgroundColor(), pods::colorFromHexRGB(0xebebeb));
  EXPECT_EQ(KNNoDocErrorViewControllerConstants::textViewFontColor(), pods::colorFromHexRGB(0x797979));
  ASSERT_TRUE(page->textView());
  EXPECT_EQ(page->textView()->accessibility_identifier(),
            "NoDocErrorTextView_" + KNTool::comment().accessibilityIdentifier().value_or("?"));
  std::vector<std::string> texts;
  // The link button sits in the same column, but the cast to a label passes over it, which leaves
  // the heading and the instruction.
  for (const auto& piece : page->textView()->subviews())
    if (auto* label = dynamic_cast<ui::Label*>(piece.get())) {
      texts.push_back(label->text());
      EXPECT_EQ(label->text_color(), KNNoDocErrorViewControllerConstants::textViewFontColor());
      EXPECT_TRUE(label->is_accessibility_element());
    }
  EXPECT_EQ(texts, (std::vector<std::string>{"Nothing is open", "Open a file in Home to comment."}));
  ASSERT_TRUE(page->linkButton());
  EXPECT_EQ(page->linkButton()->current_title(), "Home");
  EXPECT_EQ(page->linkButton()->accessibility_label(), "Home");
  EXPECT_EQ(page->imageView()->tint_color(), KNTool::comment().color());
  // The tool's own bar: the switcher and back to the home tool.
  ASSERT_TRUE(page->topBarView());
  // The page answers for the tools and back actions and for no other, and share stands in for the
  // rest.
  EXPECT_TRUE(page->respondsToTopBarAction(KNTopBarAction::kTools));
  EXPECT_TRUE(page->respondsToTopBarAction(KNTopBarAction::kBack));
  EXPECT_FALSE(page->respondsToTopBarAction(KNTopBarAction::kShare));
  EXPECT_EQ(&page->tool(), &KNTool::comment());
  // Its buttons show, though the bar is no child of the page (the root
  // holds it) and never hears that it appeared.
  KNStandardTopBarViewController& bar = *page->topBarViewController();
  EXPECT_FALSE(bar.toolSwitcherButton()->hidden());
  // The bar may show its back button as a label or as an icon; either one will do.
  EXPECT_TRUE(!bar.backLabelButton()->hidden() || !bar.backIconButton()->hidden());
  EXPECT_EQ(bar.topBarLabel()->text(), KNTool::comment().name().value_or(""));
}

TEST_F(NoDocPage, TheTextIsAsHighAsItNeedsAndNoHigherThanThePage) {
  std::string long_text;
  // 400 repeats of a sentence of 52 characters make 20,800, which cannot fit even the largest page
  // used here. The sentence lacks the word "Home", so these cases also cover a page without a
  // link.
  for (int i = 0; i < 400; ++i) long_text += "Open a document first, then come back to this tool. ";
  struct Case {
    const char* what;
    std::string text;
    double width, height;
    bool capped;
  };
  const Case cases[] = {
      {"short, wide", "Open a file in Home.", 1024, 768, false},
      {"short, narrow", "Open a file in Home.", 320, 568, false},
      {"longer than the page", long_text, 1024, 768, true},
      {"longer than a small page", long_text, 320, 300, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto page = Show(c.text, c.width, c.height);
    EXPECT_GT(page->textViewHeight(), 0);
    EXPECT_LE(page->textViewHeight(), c.height);
    // Checked in both directions: a long text must come out at exactly the page's height, and a
    // short one must stay below it.
    EXPECT_EQ(page->textViewHeight() == c.height, c.capped);
    EXPECT_EQ(page->textView()->frame().height(), page->textViewHeight());
    EXPECT_LE(page->textView()->frame().width(), c.width);
  }
  // A narrower page (a turned screen) wraps into more lines: the height follows.
  auto page = Show("Open a file in Home to use this tool on it, then come back here to go on.", 1024, 768);
  const double wide = page->textViewHeight();
  // The column shrinks from its limit of 480 to 200 - 2 * 20 = 160, so the same words take more
  // lines.
  Resize(*page, 200, 768);
  EXPECT_GT(page->textViewHeight(), wide);
  Resize(*page, 1024, 768);
  // Exact equality holds because each pass measures the pieces afresh and carries nothing over
  // from the narrow one.
  EXPECT_EQ(page->textViewHeight(), wide);
}

// Taps the link with no block, with a block that answers no and with one that answers yes; only
// the last may reach the back end's list of opened addresses.
TEST_F(NoDocPage, ALinkOpensOnlyWhatTheFramesAnswerAllows) {
  struct Case {
    const char* what;
    bool has_block;
    bool answer;
    bool opened;
  };
  const Case cases[] = {
      {"no block", false, false, false},
      {"the frame handles it", true, false, false},
      {"the frame lets the page open it", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> asked;
    KNNoDocErrorViewController::ShouldInteractWithURL block;
    if (c.has_block)
      block = [&asked, answer = c.answer](const std::string& url) {
        asked.push_back(url);
        return answer;
      };
    auto page = Show("Open a file in Home.", 1024, 768, block);
    // The back end goes on recording through all the cases, so each case compares with the count
    // it started from.
    const std::size_t opened_before = back_end_.opened_urls().size();
    ASSERT_TRUE(page->linkButton());
    page->linkButton()->SendActions(ui::ControlEvent::kTouchUpInside);
    // One tap asks the block exactly once. This has to come before the direct call to
    // shouldInteractWithURL below, which would add a second entry.
    EXPECT_EQ(asked, c.has_block ? std::vector<std::string>{"go://home"} : std::vector<std::string>{});
    EXPECT_EQ(back_end_.opened_urls().size() - opened_before, c.opened ? 1u : 0u);
    EXPECT_EQ(page->shouldInteractWithURL("go://home"), c.has_block && c.answer);
  }
}

}  // namespace
}  // namespace app
