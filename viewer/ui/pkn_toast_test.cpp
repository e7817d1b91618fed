// Toasts on the recording back end and the virtual clock: where they sit,
// how long they stay, how they fade, and which of them go when dismissed
// by style or when the interface turns.
#include "viewer/ui/pkn_toast.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "viewer/core/kn_errors.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/ui/pv_string.h"

namespace folivo {
namespace {

class ToastTestApp : public folivo::testing::TestApp {
 public:
  bool isTablet() override { return tablet; }
  bool tablet = false;
};

struct ToastScene {
  platform::ui::testing::ManualMainLoop m;
  platform::ui::RecordingBackEnd screen{{1024, 768}};
  std::shared_ptr<platform::ui::ViewController> root = std::make_shared<platform::ui::ViewController>();
  ToastTestApp* app = new ToastTestApp;
  ToastScene() {
    KNApp::Register(app);
    platform::ui::Screen::Main().Configure({1024, 768}, 1, platform::ui::Orientation::kLandscapeLeft);
    screen.window()->set_root_view_controller(root);
    platform::ui::Application::Shared().set_key_window(screen.window());
  }
  ~ToastScene() {
    for (const auto& toast : PKNToast::activeToasts()) toast->dismiss();
    platform::ui::Application::Shared().set_key_window(nullptr);
    platform::ui::Screen::Main().Configure({1920, 1080}, 1);
    KNApp::Destroy();
  }
  // Moves the clock on and returns the toasts then on screen.
  std::size_t after(double seconds) {
    m.loop.AdvanceBy(seconds);
    return PKNToast::activeToasts().size();
  }
};

TEST(Toasts, ADefaultToastSitsAtTheBottomFadesInStaysFiveSecondsAndFadesOut) {
  ToastScene s;
  auto toast = PKNToast::initWithText("Saved");
  toast->show();
  const auto& label = toast->label();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->superview(), s.root->view());
  EXPECT_EQ(label->accessibility_identifier(), "ToastMessage");
  EXPECT_EQ(label->text(), "Saved");
  EXPECT_EQ(label->number_of_lines(), 0);
  EXPECT_EQ(label->corner_radius(), 5);
  EXPECT_EQ(label->background_color(), PKNToastConstants::backgroundColor());
  EXPECT_EQ(label->shadow_color(), platform::ui::Color::Gray(1.0 / 3));
  EXPECT_EQ(label->shadow_offset(), (platform::ui::Size{1, 1}));
  EXPECT_EQ(toast->gravity, PKNToast::kGravityBottom);
  EXPECT_EQ(toast->duration(), 5);
  // 10 points from the bottom edge and the 44-point toolbar allowance.
  EXPECT_NEAR(label->frame().MaxY(), 768 - 10 - 44, 1);
  EXPECT_NEAR(label->frame().MidX(), 512, 1);
  EXPECT_EQ(label->alpha(), 1);
  EXPECT_EQ(label->presentation_alpha(), 0);
  s.after(0.35);
  EXPECT_EQ(label->presentation_alpha(), 1);
  EXPECT_EQ(s.after(4.6), 1u);  // 4.95 s
  EXPECT_EQ(s.after(0.1), 1u);  // fading out
  EXPECT_EQ(s.after(0.5), 0u);  // 5.55 s: gone
  EXPECT_EQ(label->superview(), nullptr);
}

TEST(Toasts, TwoToastsOverlapAndEachKeepsItsOwnTimeout) {
  ToastScene s;
  auto first = PKNToast::initWithText("One");
  first->show();
  s.after(1);
  auto second = PKNToast::initWithText("One");
  second->show();
  EXPECT_EQ(first->label()->frame(), second->label()->frame());
  EXPECT_EQ(s.after(4.6), 1u);  // the first went at 5.5 s
  EXPECT_EQ(PKNToast::activeToasts().front(), second);
  EXPECT_EQ(s.after(1), 0u);
}

// The shown hook hears each toast's text once, as it shows and before it
// fades in (a toast shown twice, or dismissed before it showed, is not
// heard again), and nothing once it is unset.
TEST(Toasts, TheShownHookHearsEachToastAsItShows) {
  ToastScene s;
  std::vector<std::string> heard;
  PKNToast::setShownHook([&](const std::string& text) { heard.push_back(text); });
  auto first = PKNToast::initWithText("\u201cMemo.pdf\u201d was created in Zefira.");
  first->show();
  EXPECT_EQ(first->label()->presentation_alpha(), 0) << "heard after it faded in";
  first->show();
  auto gone = PKNToast::initWithText("Never shown");
  gone->dismiss();
  gone->show();
  s.after(1);
  PKNToast::initWithText("Second")->show();
  EXPECT_EQ(heard, (std::vector<std::string>{"\u201cMemo.pdf\u201d was created in Zefira.", "Second"}));
  PKNToast::setShownHook(nullptr);
  PKNToast::initWithText("Unheard")->show();
  EXPECT_EQ(heard.size(), 2u);
}

TEST(Toasts, DismissingByStyleFadesOnlyThatStyle) {
  ToastScene s;
  auto plain = PKNToast::initWithText("Plain");
  plain->show();
  auto hint = PKNToast::initWithText("Pinch to zoom");
  hint->style = PKNToast::kStyleInstructional;
  hint->show();
  EXPECT_EQ(hint->gravity, PKNToast::kGravityCenter);
  EXPECT_EQ(hint->duration(), 3);
  EXPECT_EQ(hint->label()->border_width(), 1.75);
  EXPECT_EQ(hint->label()->corner_radius(), 7);
  EXPECT_EQ(hint->label()->shadow_color().alpha, 0);
  EXPECT_NEAR(hint->label()->frame().MidY(), 384, 1);
  PKNToast::dismissActiveToastsOfStyle(PKNToast::kStyleInstructional);
  EXPECT_EQ(s.after(0.1), 2u);   // fading for 0.15 s
  EXPECT_EQ(s.after(0.1), 1u);
  EXPECT_EQ(PKNToast::activeToasts().front(), plain);
  EXPECT_EQ(hint->style, PKNToast::kStyleInstructional);
  PKNToast::dismissActiveToastsOfAllStyles();
  EXPECT_EQ(s.after(0.2), 0u);
}

TEST(Toasts, AToastDismissedEarlyStaysGone) {
  ToastScene s;
  auto toast = PKNToast::initWithText("Gone");
  toast->show();
  toast->dismiss();
  toast->dismiss();
  EXPECT_EQ(toast->label()->superview(), nullptr);
  EXPECT_EQ(s.after(10), 0u);
  EXPECT_EQ(toast->label()->superview(), nullptr);
  toast->show();  // a dismissed toast is not shown again
  EXPECT_EQ(PKNToast::activeToasts().size(), 0u);
}

TEST(Toasts, LongTextWrapsWithinTheMarginsAndATopToastGrowsDownwards) {
  struct Row {
    bool tablet;
    double edge;
  };
  for (const Row row : {Row{false, 10}, Row{true, 80}}) {
    SCOPED_TRACE(row.tablet ? "tablet" : "phone");
    ToastScene s;
    s.app->tablet = row.tablet;
    auto one_line = PKNToast::initWithText("Short");
    one_line->gravity = PKNToast::kGravityTop;
    std::string long_text;
    for (int i = 0; i < 200; ++i) long_text += "word ";
    auto toast = PKNToast::initWithText(long_text);
    one_line->show();
    toast->show();
    const platform::ui::Rect frame = toast->label()->frame();
    EXPECT_LE(frame.width(), 1024 - 2 * row.edge + 1);
    EXPECT_GT(frame.height(), one_line->label()->frame().height() * 2);
    EXPECT_NEAR(frame.MaxY(), 768 - row.edge - 44, 1);
    // A top toast keeps its top edge below the status bar and the toolbar
    // however many lines it has.
    EXPECT_NEAR(one_line->label()->frame().MinY(), row.edge + 64, 1);
    auto top = PKNToast::initWithText(long_text);
    top->gravity = PKNToast::kGravityTop;
    top->show();
    EXPECT_NEAR(top->label()->frame().MinY(), row.edge + 64, 1);
    EXPECT_EQ(top->label()->frame().height(), frame.height());
  }
}

TEST(Toasts, TurningBetweenPortraitAndLandscapeRemovesThemAtOnce) {
  ToastScene s;
  PKNToast::initWithText("A")->show();
  PKNToast::initWithText("B")->show();
  // The screen posts its turns.
  platform::ui::Screen::Main().Configure({1024, 768}, 1, platform::ui::Orientation::kLandscapeRight);
  EXPECT_EQ(PKNToast::activeToasts().size(), 2u);  // a half turn
  platform::ui::Screen::Main().Configure({768, 1024}, 1, platform::ui::Orientation::kPortrait);
  EXPECT_EQ(PKNToast::activeToasts().size(), 0u);  // no fade
}

TEST(Toasts, AnErrorToastShowsTheMessageOfItsID) {
  ToastScene s;
  auto toast = PKNToast::initWithErrorID(error_id::kCannotSaveStream);
  EXPECT_EQ(toast->text(), viewerString("IDS_UNABLE_TO_SAVE_STREAM_AS_TEMPORARY_FILE"));
  EXPECT_NE(toast->text(), "IDS_UNABLE_TO_SAVE_STREAM_AS_TEMPORARY_FILE");  // the English table's text
  EXPECT_EQ(PKNToast::initWithErrorID(11)->text(), "");  // an ID without a message
  toast->show();
  EXPECT_EQ(toast->style, PKNToast::kStyleDefault);
  EXPECT_EQ(toast->gravity, PKNToast::kGravityBottom);
  EXPECT_EQ(s.after(5.6), 0u);
}

}  // namespace
}  // namespace folivo
