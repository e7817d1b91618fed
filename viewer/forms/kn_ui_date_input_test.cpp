// The date input and its picker: the mode and popover size of each kind
// of pattern, opening on an empty or a dated field, writing on a change or
// a tap, the keyboard area's input view, the popover pointing left or
// right, and Clear Field while it shows.
#include "viewer/forms/kn_ui_date_input.h"

#include <gtest/gtest.h>

#include "platform/dispatch/notification_center.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/forms/kn_ui_date_picker.h"
#include "viewer/forms/pkn_forms_keyboard_toolbar_view_controller.h"
#include "viewer/forms/pkn_input_view_container_view.h"

namespace {

using platform::ui::Rect;

// 11/14/2023 22:13:20 UTC.
constexpr double kNow = 1700000000;

// Stands in for a real editor as both the view a popover points at and the picker's delegate. It
// logs each write, so a test can tell a text left alone from one written again with the same
// words.
class DatedEditor final : public platform::ui::View, public KNUIDateInputDelegate {
 public:
  DatedEditor(std::optional<std::string> pattern, std::string text)
      : View(Rect(100, 100, 120, 24)), pattern_(std::move(pattern)), text_(std::move(text)) {}
  // An empty pattern counts as none, so the input builds no picker for it.
  bool hasDateFormat() override { return pattern_ && !pattern_->empty(); }
  std::optional<std::string> pdfDateFormat() override { return pattern_; }
  std::string dateInputText() override { return text_; }
  void setDateInputText(const std::string& text) override {
    // Tests that assign text_ directly bypass this log, which then holds only what the picker
    // wrote.
    text_ = text;
    writes.push_back(text);
  }
  std::shared_ptr<platform::ui::View> inputView() override { return input_view(); }
  void setInputView(std::shared_ptr<platform::ui::View> view) override { set_input_view(std::move(view)); }
  platform::ui::View* dateSpawningView() override { return this; }
  void datePickerValueChanged() override { ++hooks; }
  bool CanBecomeFirstResponder() const override { return true; }

  std::optional<std::string> pattern_;
  std::string text_;
  std::vector<std::string> writes;
  int hooks = 0;
};

// A window, an application object and a hand-driven main loop for one test. The loop is declared
// first, so it is destroyed last and outlives the screen and the controllers.
struct DateScene {
  platform::ui::testing::ManualMainLoop m;
  platform::ui::RecordingBackEnd screen{{1024, 768}};
  std::shared_ptr<platform::ui::ViewController> root = std::make_shared<platform::ui::ViewController>();
  folivo::testing::TestApp* app = new folivo::testing::TestApp(72);
  explicit DateScene(bool tablet) {
    // The flag decides which presentation a test sees: the scenes with true get popovers, the one
    // with false gets the picker as the editor's input view.
    app->tablet = tablet;
    folivo::KNApp::Register(app);
    screen.window()->set_root_view_controller(root);
    platform::ui::Application::Shared().set_key_window(screen.window());
    // With the clock fixed, a picker opened on an empty field shows a date the tests can name.
    KNUIDatePicker::setClock([] { return kNow; });
  }
  // A popover still up is dismissed and the loop run on while the clock, key window and
  // application are still in place, so late callbacks find them. The shared state is reset after
  // that, or it would leak into the next test.
  ~DateScene() {
    if (root->presented_view_controller()) root->Dismiss(false);
    m.loop.AdvanceBy(1);
    KNUIDatePicker::setClock(nullptr);
    platform::ui::Application::Shared().set_key_window(nullptr);
    folivo::KNApp::Destroy();
  }
  std::shared_ptr<DatedEditor> editor(std::optional<std::string> pattern, std::string text) {
    auto e = std::make_shared<DatedEditor>(std::move(pattern), std::move(text));
    // The editor needs a window: the popover points at it and it must be able to take the focus.
    root->view()->AddSubview(e);
    return e;
  }
  void settle() { m.loop.AdvanceBy(0.5); }
};

// Searches depth first, starting with the view itself. A popover controller's view is the picker,
// while the keyboard area wraps the picker in a container, so both cases are found.
KNUIDatePicker* PickerIn(platform::ui::View* view) {
  if (auto* p = dynamic_cast<KNUIDatePicker*>(view)) return p;
  for (const auto& sub : view->subviews())
    if (auto* p = PickerIn(sub.get())) return p;
  return nullptr;
}

TEST(DatePicker, EachPatternKindHasItsModeAndPopoverSize) {
  DateScene s(true);
  struct Row {
    const char* pattern;
    platform::ui::DatePicker::Mode mode;
    platform::ui::Size size;
  };
  using Mode = platform::ui::DatePicker::Mode;
  // The position of the hour letter decides. "hh:mm a" begins with one and is a time, "yyyy HH"
  // has one later and is both, and "dd-MMM-yyyy" has none and is a date. Only the pure times get
  // the narrow 214 width.
  for (const Row& row : {Row{"HH:mm", Mode::kTime, {214, 162}}, Row{"hh:mm a", Mode::kTime, {214, 162}},
                         Row{"MM/dd/yyyy hh:mm a", Mode::kDateAndTime, {320, 162}},
                         Row{"dd-MMM-yyyy", Mode::kDate, {320, 162}}, Row{"yyyy HH", Mode::kDateAndTime, {320, 162}}}) {
    SCOPED_TRACE(row.pattern);
    const auto e = s.editor(row.pattern, "");
    const auto controller = KNUIDatePicker::popoverControllerWithDelegate(e);
    // Asking for the view loads it, so the picker exists without the popover being presented.
    auto* picker = dynamic_cast<KNUIDatePicker*>(controller->view());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->mode(), row.mode);
    EXPECT_EQ(controller->preferred_content_size(), row.size);
    EXPECT_EQ(controller->modal_presentation_style, platform::ui::PresentationStyle::kPopover);
    e->RemoveFromSuperview();
  }
}

TEST(DatePicker, OpeningOnAnEmptyFieldWritesNothingUntilThePickOrTap) {
  DateScene s(true);
  const auto e = s.editor("MM/dd/yyyy", "");
  const auto input = KNUIDateInput::dateInputWithDelegate(e);
  input->present();
  s.settle();
  ASSERT_TRUE(input->isInputVisible());
  KNUIDatePicker* picker = PickerIn(input->datePopoverController()->view());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->date(), kNow);  // shown: now
  EXPECT_TRUE(e->writes.empty());
  EXPECT_EQ(picker->DisplayedText(), "11/14/2023");
  // A tap without turning anything writes the date shown.
  s.screen.Tap(picker->ConvertRectTo(picker->bounds(), nullptr).Center());
  s.settle();
  // How many writes one tap causes is left open; the hook must have run once for each of them.
  ASSERT_FALSE(e->writes.empty());
  EXPECT_EQ(e->text_, "11/14/2023");
  EXPECT_EQ(e->hooks, static_cast<int>(e->writes.size()));
  // A pick writes the picked date.
  picker->UserSelectDate(951782400);
  EXPECT_EQ(e->text_, "02/29/2000");
}

TEST(DatePicker, OpeningOnADatedFieldShowsItsDateAndKeepsTheText) {
  DateScene s(true);
  const auto e = s.editor("dd-MMM-yyyy", "29-Feb-2000");
  const auto input = KNUIDateInput::dateInputWithDelegate(e);
  input->present();
  s.settle();
  KNUIDatePicker* picker = PickerIn(input->datePopoverController()->view());
  ASSERT_NE(picker, nullptr);
  const auto formatter = picker->dateFormatter();
  // The formatted day is compared, not the seconds, so the test doesn't depend on the time of day
  // the parser gives a pattern without hours.
  EXPECT_EQ(formatter->format(picker->date()), "29-Feb-2000");
  // Coming into the window writes a date it could read back in the pattern. The text is therefore
  // checked for being the same, not the log for being empty.
  EXPECT_EQ(e->text_, "29-Feb-2000");
  // A foreign text is kept, the picker shows now.
  e->text_ = "soon";
  // Setting the picker from the text is one way: it moves the wheels to now and reports false, but
  // leaves "soon" in the field.
  EXPECT_FALSE(picker->setDateFromDelegate());
  EXPECT_EQ(picker->date(), kNow);
  EXPECT_EQ(e->text_, "soon");
}

TEST(DateInput, ThePopoverPointsSidewaysAndClearFieldRepresentsOrHides) {
  DateScene s(true);
  const auto e = s.editor("MM/dd/yyyy", "02/29/2000");
  const auto input = KNUIDateInput::dateInputWithDelegate(e);
  EXPECT_EQ(e->input_view(), nullptr);  // a popover, not the keyboard area
  input->present();
  s.settle();
  platform::ui::ViewController* first = input->datePopoverController();
  ASSERT_NE(first, nullptr);
  platform::ui::PopoverPresentationController* popover = first->popover_presentation_controller();
  EXPECT_EQ(popover->permitted_arrow_directions, platform::ui::kArrowLeft | platform::ui::kArrowRight);
  EXPECT_EQ(popover->source_view(), e.get());
  // The toolbar's press is only a notice, so posting it by hand drives the same observers without
  // a toolbar.
  const auto post = [&] {
    platform::dispatch::NotificationCenter::Default().Post(
        PKNFormsKeyboardToolbarViewControllerConstants::notificationFormsClearFieldButtonPressed());
    s.settle();
  };
  post();  // text left: a fresh popover
  ASSERT_NE(input->datePopoverController(), nullptr);
  EXPECT_NE(input->datePopoverController(), first);
  EXPECT_TRUE(input->isInputVisible());
  // The input only reads the text when the notice comes, so the test must empty it before posting.
  e->text_.clear();
  post();  // cleared: hidden
  EXPECT_EQ(input->datePopoverController(), nullptr);
  EXPECT_FALSE(input->isInputVisible());
  EXPECT_EQ(s.root->presented_view_controller(), nullptr);
}

TEST(DateInput, TheKeyboardAreaHoldsThePickerAsTheEditorsInputViewUntilDetached) {
  DateScene s(false);
  const auto e = s.editor("HH:mm", "");
  const auto input = KNUIDateInput::dateInputWithDelegate(e);
  // The factory has already set the input view, before any focus or call to present.
  auto* container = dynamic_cast<PKNInputViewContainerView*>(e->input_view().get());
  ASSERT_NE(container, nullptr);
  KNUIDatePicker* picker = PickerIn(container);
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->mode(), platform::ui::DatePicker::Mode::kTime);
  // The picker exists but its container is in no window yet, which is what visibility means here.
  EXPECT_FALSE(input->isInputVisible());
  input->present();  // nothing: the focus shows it
  s.settle();
  EXPECT_EQ(s.root->presented_view_controller(), nullptr);
  // The focus brings the input view into a window. The picker then sets itself to now, but the
  // empty text names no date, so nothing is written back.
  ASSERT_TRUE(e->BecomeFirstResponder());
  EXPECT_TRUE(input->isInputVisible());
  EXPECT_TRUE(e->writes.empty());  // an empty field stays empty
  picker->UserSelectDate(kNow);
  // The pattern has no seconds, so 22:13:20 is written as 22:13.
  EXPECT_EQ(e->text_, "22:13");
  input->detach();
  EXPECT_EQ(e->input_view(), nullptr);
  // Without a pattern: no picker at all.
  const auto plain = s.editor(std::nullopt, "x");
  const auto none = KNUIDateInput::dateInputWithDelegate(plain);
  EXPECT_EQ(plain->input_view(), nullptr);
  // showPopover returns before it asks for a picker, which would otherwise break the invariant
  // that a pattern is there.
  none->presentNow();
  EXPECT_EQ(none->datePopoverController(), nullptr);
}

}  // namespace
