// The forms toolbar over a real form: its items, Previous and Next
// enabled as the widget handler answers and moving the focus, Clear Field
// asking first and posting its notice at once, Done ending the editing.
#include "viewer/forms/pkn_forms_keyboard_toolbar_view_controller.h"

#include <gtest/gtest.h>

#include "platform/dispatch/notification_center.h"
#include "tests/support/pdf_writer.h"
#include "viewer/forms/testing/form_fixture.h"
#include "viewer/ui/pv_string.h"

namespace folivo::testing {
namespace {

// One page, text fields "first" and "second".
std::string TwoFields() {
  // The strings are numbered as objects from 1 in the order given, so the page is 4 and the fields
  // are 5 and 6. Both /Fields and /Annots list "first" before "second", so either order gives the
  // same Next and Previous.
  return WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R 6 0 R] /DA (/Helv 0 Tf 0 g) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (first) /V (A) /Rect [20 150 120 170] /P 4 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (second) /V (B) /Rect [20 100 120 120] /P 4 0 R >>",
  });
}

// Each test calls open() before show(), because open() creates the handler that the toolbar is
// built with. Taps go through the recorded screen rather than straight to the controller's
// methods, so hit testing and the enabled state of a segment take part.
class FormsToolbar : public FormFixture {
 protected:
  // The height of 10 is deliberately not the bar's own: SizeToFit has to replace it, which the
  // items test checks against toolbarHeight(). Layout runs at the end so that the segments and
  // items have their places before a tap computes a point from them.
  void show() {
    toolbar = PKNFormsKeyboardToolbarViewController::initWithWidgetHandler(handler);
    toolbar->view()->set_frame({0, 700, 1024, 10});
    toolbar->view()->SizeToFit();
    screen.window()->AddSubview(toolbar->shared_view());
    screen.window()->LayoutIfNeeded();
  }
  // Segment 0 is Previous and 1 is Next. Converting to a null view gives window coordinates, which
  // is what the screen's Tap takes. settle() then lets the engine finish moving the focus before
  // the caller reads current().
  void tapSegment(std::size_t index) {
    platform::ui::View* button = toolbar->previousNextButton()->segment(index);
    screen.Tap(button->ConvertRectTo(button->bounds(), nullptr).Center());
    settle();
  }
  // The index counts the flexible space too, so Clear Field is 1 and Done is 3. A failed
  // ASSERT_TRUE leaves only this helper; the test that called it goes on.
  void tapItem(std::size_t index) {
    const auto view = toolbar->toolbar().items().at(index)->view();
    ASSERT_TRUE(view);
    screen.Tap(view->ConvertRectTo(view->bounds(), nullptr).Center());
    settle();
  }
  // An empty string means that no field is current, which is how the last test sees that Done has
  // ended the editing.
  std::string current() {
    return handler->getCurrentField() ? handler->getCurrentField()->getFullyQualifiedName() : "";
  }
  std::shared_ptr<PKNFormsKeyboardToolbarViewController> toolbar;
};

TEST_F(FormsToolbar, ItsItemsArePreviousNextClearFieldASpaceAndDone) {
  open(TwoFields());
  show();
  const auto& items = toolbar->toolbar().items();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0]->custom_view().get(), toolbar->previousNextButton());
  EXPECT_EQ(toolbar->previousNextButton()->title_for_segment(0), PVString::IDS_WIDGET_TOOLBAR_PREVIOUS());
  EXPECT_EQ(toolbar->previousNextButton()->title_for_segment(1), PVString::IDS_WIDGET_TOOLBAR_NEXT());
  EXPECT_TRUE(toolbar->previousNextButton()->momentary());
  EXPECT_EQ(items[1]->title(), PVString::IDS_WIDGET_TOOLBAR_CLEAR_FIELD());
  EXPECT_EQ(items[2]->system_item(), platform::ui::BarButtonItem::SystemItem::kFlexibleSpace);
  EXPECT_EQ(items[3]->title(), PVString::IDS_DONE_BUTTON());
  EXPECT_EQ(toolbar->view()->frame().height(), PKNKeyboardToolbar::toolbarHeight());
}

TEST_F(FormsToolbar, PreviousAndNextFollowTheWidgetHandler) {
  open(TwoFields());
  show();
  // Nothing is current yet, so this first step lands on "first", the start of the order.
  handler->nextWidget();
  settle();
  ASSERT_EQ(current(), "first");
  toolbar->updateButtonState();
  platform::ui::SegmentedControl& segments = *toolbar->previousNextButton();
  // Previous on the first field is compared with the handler's own answer instead of a fixed
  // value: the toolbar must mirror the handler, whatever it decides there.
  EXPECT_EQ(segments.IsEnabledForSegment(0), handler->hasPreviousWidget());
  EXPECT_TRUE(segments.IsEnabledForSegment(1));
  tapSegment(1);
  EXPECT_EQ(current(), "second");
  // A momentary control drops its selection after the tap, so the same segment can be pressed
  // again and still count as a change.
  EXPECT_EQ(segments.selected_segment_index(), platform::ui::SegmentedControl::kNoSegment);
  // The states are refreshed by hand here, so the two checks below read what the handler answers
  // with "second" current.
  toolbar->updateButtonState();
  EXPECT_FALSE(segments.IsEnabledForSegment(1));  // the last field
  EXPECT_TRUE(segments.IsEnabledForSegment(0));
  tapSegment(1);  // disabled: nothing
  EXPECT_EQ(current(), "second");
  tapSegment(0);
  EXPECT_EQ(current(), "first");
}

TEST_F(FormsToolbar, ClearFieldPostsItsNoticeEvenWhenTheUserCancelsAndDoneEndsEditing) {
  open(TwoFields());
  show();
  handler->nextWidget();
  settle();
  int notices = 0;
  // The lambda counts through a reference, so the counter is declared before the observation and
  // outlives it.
  const auto observation = platform::dispatch::NotificationCenter::Default().AddObserver(
      PKNFormsKeyboardToolbarViewControllerConstants::notificationFormsClearFieldButtonPressed(), nullptr, nullptr,
      [&](const platform::dispatch::Notification&) { ++notices; });
  // The full string is pinned because observers match on it: the class name, a dot, then the
  // notice's name.
  EXPECT_EQ(PKNFormsKeyboardToolbarViewControllerConstants::notificationFormsClearFieldButtonPressed(),
            "PKNFormsKeyboardToolbarViewControllerConstants.notificationFormsClearFieldButtonPressed");
  tapItem(1);
  // The count is already 1 while the confirmation is still unanswered, and after Cancel it must
  // still be 1.
  EXPECT_EQ(notices, 1);
  ASSERT_NE(shownAlert(), nullptr);
  EXPECT_TRUE(pressAlertButton(PVString::IDS_CANCEL_STR()));
  EXPECT_EQ(notices, 1);
  // Cancelling keeps the field current, so the Done tap below has an editing session to end.
  EXPECT_EQ(current(), "first");
  tapItem(3);
  EXPECT_EQ(current(), "");
}

// A plain TEST without the form fixture is enough, since the check fails before any form is
// needed. The threadsafe style runs the statement in a freshly started process, and the last
// argument is matched against what that process prints to stderr.
TEST(FormsToolbarDeathTest, AToolbarWithoutAWidgetHandlerIsABrokenInvariant) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(PKNFormsKeyboardToolbarViewController::initWithWidgetHandler(nullptr), "widget handler");
}

}  // namespace
}  // namespace folivo::testing
