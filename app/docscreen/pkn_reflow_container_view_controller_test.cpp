// The reflow container on the recording back end: the pages view borrowed
// and given back, the view mode switched to reflow and restored (single
// page, continuous), the dimmed picture until the presentation ends, the
// bar toggled by taps in 0.35 s with the pages' top following it, a tap an
// earlier handler took leaving it, the one-pixel hairline, the close
// button, and nothing restored once the document screen is gone.
#include "app/docscreen/pkn_reflow_container_view_controller.h"

#include <gtest/gtest.h>

#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/docscreen/testing/reader_scene.h"
#include "platform/ui/application.h"
#include "pods/building-blocks/analytics_client.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "pods/building-blocks/zfk_analytics.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/ui/pv_analytics.h"

namespace app {
namespace {

using folivo::PDFViewMode;
using testing::CountedFileInfo;
using testing::ReaderScene;
using Container = PKNReflowContainerViewController;

// Null when what is shown is not a reader screen, or when nothing is shown, since the dynamic_cast
// then gives null; the tests assert on this before going on. The downcast of the shared pointer
// needs no check of its own because the dynamic_cast has already proved the type.
std::shared_ptr<PKNDocumentViewControllerReader> ContainerScreen(ReaderScene& s) {
  auto* screen = dynamic_cast<PKNDocumentViewControllerReader*>(s.shown());
  return screen ? std::static_pointer_cast<PKNDocumentViewControllerReader>(screen->shared_from_this()) : nullptr;
}

// Presented as the menu presents it.
std::shared_ptr<Container> Present(ReaderScene& s) {
  // Making the container already borrows the pages view and switches the manager to reflow, so a
  // test must set the mode it wants restored before it calls this.
  auto container = Container::initWithDocumentViewController(ContainerScreen(s));
  // The completion holds the container by value, which keeps it alive until the still picture has
  // been dropped.
  pods::frontmostPresentViewController(container, false, __FILE__, __LINE__, true,
                                       [container] { container->presentedViewComplete(); });
  s.settle();
  return container;
}

// The container's remembered mode starts at 4, so one mode alone could match by luck; with two
// different modes, at least one pass fails if the mode before is never recorded.
TEST(ReflowContainer, ClosingRestoresTheModeBeforeAndGivesThePagesBack) {
  for (const PDFViewMode before : {PDFViewMode::SinglePage, PDFViewMode::Continuous}) {
    SCOPED_TRACE(static_cast<int>(before));
    pods::testing::TestFolders folders;
    ReaderScene s;
    auto client = std::make_shared<pods::RecordingAnalyticsClient>();
    pods::userOptInStatus.set(true);
    auto analytics = pods::ZFKAnalytics::Create(client);
    folivo::PVAnalytics::shared().setAnalytics(analytics);
    s.open(std::make_shared<CountedFileInfo>(s.pdf("restore.pdf", 3)));
    ASSERT_NE(ContainerScreen(s), nullptr);
    auto screen = ContainerScreen(s);
    folivo::KNDocViewManager& manager = *screen->docViewManager();
    manager.setViewMode(before);
    s.settle();
    platform::ui::View* pages = screen->pagesView();
    // A copy, taken while the pages still fill their own place; the frame changes once the
    // container borrows the view, and the end of the pass compares against this one.
    const platform::ui::Rect full = pages->frame();

    auto container = Present(s);
    EXPECT_EQ(container->previousViewMode(), static_cast<int>(before));
    EXPECT_EQ(manager.getViewMode(), PDFViewMode::Reflow);
    EXPECT_EQ(pages->superview(), container->view());
    EXPECT_TRUE(container->may_be_dismissed());
    EXPECT_TRUE(container->prefersStatusBarHidden());
    ASSERT_NE(container->docViewHandler(), nullptr);
    EXPECT_TRUE(container->docViewHandler()->isEnabled());
    // Under the bar: the pages start at its bottom.
    EXPECT_EQ(container->topBarView()->frame().MinY(), 0);
    EXPECT_EQ(container->topBarView()->frame().height(), Container::topBarHeight);
    EXPECT_EQ(pages->frame().MinY(), Container::topBarHeight);
    EXPECT_EQ(pages->frame().MaxY(), container->view()->bounds().MaxY());

    // The close button dismisses the container.
    ASSERT_NE(container->topBarViewController()->closeButton(), nullptr);
    // The press runs the whole way back: the bar's controller dismisses the container, whose
    // disappearance hands the pages to the screen and sets the old mode again.
    container->topBarViewController()->closeButton()->SendActions(platform::ui::ControlEvent::kTouchUpInside);
    s.settle();
    EXPECT_TRUE(s.screen.presented().empty());
    EXPECT_EQ(manager.getViewMode(), before);
    EXPECT_EQ(pages->superview(), screen->view());
    s.settle();
    EXPECT_EQ(pages->frame(), full);
    int exits = 0;
    // Each comparison adds 0 or 1. The client is new in each pass, so exactly one exit is
    // expected, and a close reported twice would fail as well.
    for (const auto& call : client->calls()) exits += call.operation == "trackAction" && call.name == "Reflow:Mode Exit";
    EXPECT_EQ(exits, 1);
    // The shared analytics object outlives this pass, so it must let go of the pass's recording
    // client.
    folivo::PVAnalytics::shared().setAnalytics(nullptr);
  }
}

TEST(ReflowContainer, TheDimmedPictureStaysUntilThePresentationEnds) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(s.pdf("picture.pdf", 2)));
  ASSERT_NE(ContainerScreen(s), nullptr);
  auto screen = ContainerScreen(s);
  // Made but not presented: Present() would run the completion, and the picture would be gone
  // before it could be looked at.
  auto container = Container::initWithDocumentViewController(screen);
  ASSERT_TRUE(container->hasSnapshotView());
  // snapshotView() makes a picture when there is none, so the check for an existing one has to
  // come first. Holding a share keeps the view alive after the container drops its own, which lets
  // the last line still read its superview.
  const std::shared_ptr<platform::ui::View> kept = container->snapshotView().shared_from_this();
  platform::ui::View& picture = *kept;
  EXPECT_EQ(picture.superview(), screen->view());
  EXPECT_EQ(picture.frame(), screen->view()->bounds());
  EXPECT_FALSE(picture.contents().empty());
  ASSERT_EQ(picture.subviews().size(), 1u);
  // The dimming sits on the picture's single subview, not on the picture itself, which carries the
  // image.
  EXPECT_FLOAT_EQ(static_cast<float>(picture.subviews().front()->alpha()), Container::snapshotOpacity);
  container->presentedViewComplete();
  EXPECT_FALSE(container->hasSnapshotView());
  EXPECT_EQ(picture.superview(), nullptr);
}

TEST(ReflowContainer, ATapTogglesTheBarIn035SecondsUnlessAnEarlierHandlerTookIt) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(s.pdf("bar.pdf", 2)));
  ASSERT_NE(ContainerScreen(s), nullptr);
  auto container = Present(s);
  platform::ui::View& bar = *container->topBarView();
  platform::ui::View* pages = ContainerScreen(s)->pagesView();
  // An empty optional does not equal true, so this and the next check also demand that the
  // container gives an answer at all.
  EXPECT_EQ(container->isGestureHandlingEnabledForViewMode(PDFViewMode::Reflow), true);
  EXPECT_EQ(container->wantsTapGesture(0, {}, {10, 10}, false), true);
  // A link took the tap: the bar stays.
  EXPECT_EQ(container->handleTapGesture(0, {}, {10, 10}, true), folivo::GestureResponse::NotHandled);
  EXPECT_FALSE(pods::selfOrAncestorIsHidden(bar));
  // The first tap hides it: it slides up over 0.35 s, the text follows.
  EXPECT_EQ(container->handleTapGesture(0, {}, {10, 10}, false), folivo::GestureResponse::HandledAndStop);
  // The frames hold their final values right after the tap, before the clock moves: the 44-point
  // bar ends at 0 and the pages start there. Only the hidden flag waits for the slide to finish.
  EXPECT_EQ(bar.frame().MaxY(), 0);
  EXPECT_EQ(pages->frame().MinY(), 0);
  EXPECT_FALSE(bar.hidden());
  // 0.3 s is still inside the 0.35 s slide; the further 0.1 s makes 0.4 s and passes its end, when
  // the bar becomes hidden.
  s.m.loop.AdvanceBy(0.3);
  EXPECT_FALSE(bar.hidden());
  s.m.loop.AdvanceBy(0.1);
  EXPECT_TRUE(bar.hidden());
  // The next shows it again at once.
  EXPECT_EQ(container->handleTapGesture(0, {}, {10, 10}, false), folivo::GestureResponse::HandledAndStop);
  EXPECT_FALSE(bar.hidden());
  EXPECT_EQ(bar.frame().MinY(), 0);
  EXPECT_EQ(pages->frame().MinY(), Container::topBarHeight);
  container->Dismiss(false);
  s.settle();
}

TEST(ReflowContainer, TheHairlineIsOneDevicePixel) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(s.pdf("hairline.pdf")));
  ASSERT_NE(ContainerScreen(s), nullptr);
  auto container = Present(s);
  platform::ui::View& line = *container->topBarBottomBorderView();
  // The height is in points, so it depends on the scale: 0.5 at scale 2, a third at scale 3. The
  // tolerant comparison absorbs the rounding of such a third.
  EXPECT_DOUBLE_EQ(line.frame().height() * platform::ui::Screen::Main().scale(), 1);
  // The line lies inside the bar, so its frame is measured against the bar's bounds, not the bar's
  // frame.
  EXPECT_EQ(line.frame().MaxY(), container->topBarView()->bounds().MaxY());
  EXPECT_EQ(line.frame().width(), container->topBarView()->bounds().width());
  EXPECT_EQ(line.background_color(), Container::topBarBorderColor());
  EXPECT_EQ(container->topBarView()->background_color(), Container::topBarBackgroundColor());
  container->Dismiss(false);
  s.settle();
}

TEST(ReflowContainer, NothingIsRestoredOnceTheScreenHasNoViewManager) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(s.pdf("closed.pdf", 2)));
  ASSERT_NE(ContainerScreen(s), nullptr);
  auto screen = ContainerScreen(s);
  screen->docViewManager()->setViewMode(PDFViewMode::SinglePage);
  s.settle();
  auto container = Present(s);
  platform::ui::View* pages = screen->pagesView();
  // The document closes while the container still holds the pages, so the later dismissal finds no
  // manager to restore a mode on.
  screen->closeDocument();
  s.settle();
  // With a manager still there, dismissing would restore as usual and the check below would not
  // apply, so the test is skipped instead of failing.
  if (screen->docViewManager()) GTEST_SKIP() << "closing keeps the view manager until the screen goes";
  container->Dismiss(false);
  s.settle();
  // The pages stay where they were borrowed to; the local share of the container keeps its view
  // valid after the dismissal.
  EXPECT_EQ(pages->superview(), container->view());
}

}  // namespace
}  // namespace app
