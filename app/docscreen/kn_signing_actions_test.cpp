// The signing modes' signature over a real open document and the app's
// keeper (owner-only files, a scripted profile that holds no sign-in):
// placing the stored signature with the signature tool, the creation
// panel (its settings, its result kept with the user's save choice and
// placed; cancel and dismissal discarding the tool's work), the default
// colour, the rights a signature needs, and the opportunistic sync as a
// signing mode is entered and as the app becomes active.
#include "app/docscreen/kn_signing_actions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/docscreen/kn_document_mode_commenting.h"
#include "app/docscreen/testing/recording_mode_screen.h"
#include "docapi/nq/comment.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/window.h"
#include "pods/signature/signature_drawing.h"
#include "pods/signature/signature_test_support.h"
#include "viewer/comments/pv_comment_manager.h"
#include "viewer/comments/pv_comment_tool.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_thread_manager.h"

namespace app {
namespace {

namespace ui = platform::ui;
using folivo::PVInkCommentHandler;

pods::SignatureDrawing Vee() {
  pods::SignatureDrawing drawing;
  drawing.width = 300;
  drawing.height = 100;
  drawing.strokes = {{{20, 10, 0}, {150, 90, 10}, {280, 10, 20}}};
  return drawing;
}

class SigningActionsTest : public testing::ModeScreenTest {
 protected:
  void SetUp() override {
    ModeScreenTest::SetUp();
    client->signed_in = false;
    KNSignatureSync::Options options;
    options.store = &store;
    options.makeClient = [this](const std::shared_ptr<pods::ZFKESignConfiguration>&) {
      return client;
    };
    options.isSignedIn = [] { return false; };
    options.track = [](const std::string&, double, const std::string&) {};
    options.mediaTime = [this] { return media; };
    options.wallClock = [] { return 1800000000.0; };
    options.reachable = [] { return true; };
    sync = KNSignatureSync::Make(options);
    actions = std::make_shared<KNSigningActions>([this] { return comments.get(); }, sync,
                                                 [] { return false; });
    created = platform::dispatch::NotificationCenter::Default().AddObserver(
        folivo::PVCommentManagerNotifications::notificationCommentCreated, nullptr, nullptr,
        [this](const platform::dispatch::Notification& n) {
          made.push_back(*n.Info<std::int32_t>("type"));
        });
  }
  void dropMode() override {
    if (mode) mode->exitMode();
    mode.reset();
    if (back_end) {
      if (ui::ViewController* shown = root->presented_view_controller()) shown->Dismiss(false);
      loop.RunUntilIdle();
      ui::Application::Shared().set_key_window(nullptr);
    }
    actions.reset();
    sync.reset();
    for (const char* key : {"signatureSyncSaveSignature", "signatureSyncPendingRetry", "inkSignatureColor"})
      platform::settings::UserDefaults::Standard().RemoveObject(key);
  }
  void Window() {
    back_end = std::make_unique<ui::RecordingBackEnd>(ui::Size{1024, 768});
    back_end->window()->set_root_view_controller(root);
    ui::Application::Shared().set_key_window(back_end->window());
    clock->Advance(0.1);
    loop.RunUntilIdle();
  }
  void Settle() {
    for (int i = 0; i < 20; ++i) {
      clock->Advance(0.1);
      drain();
    }
  }
  // The signature tool on, as the mode's menu turns it on.
  void SignatureToolOn() {
    ASSERT_TRUE(comments->beginAuthoring(folivo::kPVToolInk));
    ASSERT_TRUE(comments->getInkHandler().setAuthoringActive(PVInkCommentHandler::kSignature));
  }
  void StoreVee() {
    sync->putSignatureVectorData(pods::WriteSignatureRender(Vee()), nullptr, nullptr);
    drain();
    ASSERT_EQ(sync->cachedSignatureType(), folivo::PVSignatureSync::kSignatureTypeVector);
  }

  platform::secrets::SecretStore store{{false, folder.path().string() + "/secrets"}};
  std::shared_ptr<pods::testing::ScriptedSignatureProfileClient> client =
      std::make_shared<pods::testing::ScriptedSignatureProfileClient>();
  std::shared_ptr<KNSignatureSync> sync;
  std::shared_ptr<KNSigningActions> actions;
  std::shared_ptr<KNDocumentModeCommenting> mode;
  std::unique_ptr<ui::RecordingBackEnd> back_end;
  std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
  platform::dispatch::Observation created;
  std::vector<std::int32_t> made;
  double media = 10;
};

TEST_F(SigningActionsTest, PlaceNeedsTheInkToolAndAStoredSignature) {
  OpenSample();
  // No ink tool: nothing is asked.
  StoreVee();
  actions->enterPlaceSignatureMode();
  drain();
  EXPECT_TRUE(made.empty());
  // The tool on: the stored signature becomes one ink comment and the tool resets.
  SignatureToolOn();
  bool has = false;
  actions->hasSignature([&](bool h) { has = h; });
  drain();
  EXPECT_TRUE(has);
  actions->enterPlaceSignatureMode();
  drain();
  EXPECT_EQ(made, std::vector<std::int32_t>{6});
  EXPECT_EQ(comments->getAuthoringType(), folivo::kPVToolNone);
  EXPECT_EQ(comments->getInkHandler().getAuthoringState(), PVInkCommentHandler::kIdle);
  // Deleted: nothing to place any more.
  actions->deleteSignature();
  drain();
  SignatureToolOn();
  actions->enterPlaceSignatureMode();
  drain();
  EXPECT_EQ(made.size(), 1u);
  actions->hasSignature([&](bool h) { has = h; });
  drain();
  EXPECT_FALSE(has);
}

TEST_F(SigningActionsTest, TheCreatePanelKeepsItsResultWithTheSaveChoiceAndPlacesIt) {
  OpenSample();
  Window();
  // No ink tool: no panel.
  actions->enterCreateSignatureMode();
  EXPECT_FALSE(actions->signatureViewController());
  SignatureToolOn();
  sync->setSaveSignature(true);
  actions->enterCreateSignatureMode();
  Settle();
  const auto panel = actions->signatureViewController();
  ASSERT_TRUE(panel);
  EXPECT_EQ(root->presented_view_controller(), panel.get());
  EXPECT_FALSE(panel->allowBlankSignature);
  EXPECT_TRUE(panel->enableSignatureFromImage);
  EXPECT_FALSE(panel->enableSignerIdentifierField);
  EXPECT_TRUE(panel->showSaveSignatureSwitch());
  EXPECT_TRUE(panel->saveSignature());
  EXPECT_FALSE(panel->userSignedIn);
  EXPECT_TRUE(panel->may_be_dismissed());

  pods::SSPSignatureResultData result;
  result.vectorData = pods::WriteSignatureVectorData(Vee(), "#000000");
  result.image = ui::Image(platform::Image(30, 10, std::vector<std::uint8_t>(30 * 10 * 4, 255)));
  panel->setSaveSignature(false);
  actions->signatureControllerDidCompleteWithResult(*panel, result);
  Settle();
  EXPECT_EQ(root->presented_view_controller(), nullptr);
  EXPECT_FALSE(actions->signatureViewController());
  // The user's choice is kept, and the new signature is on the page.
  EXPECT_FALSE(sync->saveSignature());
  EXPECT_EQ(made, std::vector<std::int32_t>{6});
  EXPECT_EQ(comments->getAuthoringType(), folivo::kPVToolNone);
}

// A signature made from a photo comes back as a picture without strokes:
// it is kept as an image signature and placed as that picture, now and
// from the menu later.
TEST_F(SigningActionsTest, APictureFromThePanelIsKeptAndPlacedAsItsPicture) {
  OpenSample();
  Window();
  SignatureToolOn();
  actions->enterCreateSignatureMode();
  Settle();
  const auto panel = actions->signatureViewController();
  ASSERT_TRUE(panel);
  std::vector<std::uint8_t> rgba(120 * 40 * 4, 0);
  for (std::size_t i = 0; i < rgba.size(); i += 4)
    if ((i / 4) % 120 > 10 && (i / 4) % 120 < 110) rgba[i + 3] = 255;  // dark ink across, clear edges
  pods::SSPSignatureResultData result;
  result.image = ui::Image(platform::Image(120, 40, std::move(rgba)));
  actions->signatureControllerDidCompleteWithResult(*panel, result);
  Settle();
  EXPECT_EQ(root->presented_view_controller(), nullptr);
  EXPECT_EQ(sync->cachedSignatureType(), folivo::PVSignatureSync::kSignatureTypeImage);
  EXPECT_EQ(made, std::vector<std::int32_t>{6});
  EXPECT_EQ(comments->getAuthoringType(), folivo::kPVToolNone);
  // Placed again from the menu.
  SignatureToolOn();
  actions->enterPlaceSignatureMode();
  Settle();
  EXPECT_EQ(made, (std::vector<std::int32_t>{6, 6}));
  // Both are pictures centred on the page, the picture's shape, 180 wide.
  std::vector<std::shared_ptr<nqdoc::CommentSummary>> placed;
  folivo::KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] {
    placed = document()->GetDocument()->getPageCommentSummaries(document()->getPageID(0), false);
  });
  ASSERT_EQ(placed.size(), 2u);
  for (const auto& summary : placed) {
    EXPECT_EQ(summary->subtype, nqdoc::kCommentInk);
    EXPECT_NEAR(summary->bounds[2] - summary->bounds[0], 180, 0.5);
    EXPECT_NEAR(summary->bounds[3] - summary->bounds[1], 60, 0.5);
  }
}

TEST_F(SigningActionsTest, CancelAndDismissalDiscardTheToolsWork) {
  OpenSample();
  Window();
  for (const bool dismissed : {false, true}) {
    SCOPED_TRACE(dismissed ? "dismissed" : "cancelled");
    SignatureToolOn();
    actions->enterCreateSignatureMode();
    Settle();
    const auto panel = actions->signatureViewController();
    ASSERT_TRUE(panel);
    if (dismissed)
      panel->may_be_dismissed_dismissal()();
    else
      actions->signatureControllerWasCancelled(*panel);
    Settle();
    EXPECT_EQ(root->presented_view_controller(), nullptr);
    EXPECT_EQ(comments->getAuthoringType(), folivo::kPVToolNone);
    EXPECT_EQ(comments->getInkHandler().getAuthoringState(), PVInkCommentHandler::kIdle);
  }
  EXPECT_TRUE(made.empty());
}

TEST_F(SigningActionsTest, TheColourGoesBackToBlack) {
  folivo::KNPrefs::shared().set_inkSignatureColor(pods::Color{1, 0, 0, 1});
  actions->resetSignatureColorToDefault();
  const std::optional<pods::Color> colour = folivo::KNPrefs::shared().get_inkSignatureColor();
  ASSERT_TRUE(colour);
  EXPECT_EQ(colour->red, 0);
  EXPECT_EQ(colour->green, 0);
  EXPECT_EQ(colour->blue, 0);
  EXPECT_EQ(colour->alpha, 1);
  EXPECT_EQ(KNSigningActions::defaultSignatureColor(), ui::Color::Black());
}

TEST_F(SigningActionsTest, ASignatureNeedsTheRightsToCommentAndToFillIn) {
  EXPECT_FALSE(KNDocumentModeSignatureSupport::signatureEnabled(nullptr));
  OpenSample();
  EXPECT_TRUE(KNDocumentModeSignatureSupport::signatureEnabled(manager.get()));
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  for (const char* rights : {"--annotate=n", "--form=n --modify-other=n --annotate=n"}) {
    SCOPED_TRACE(rights);
    dropMode();
    OpenSample(std::string("--encrypt '' owner 256 ") + rights + " --");
    EXPECT_FALSE(KNDocumentModeSignatureSupport::signatureEnabled(manager.get()));
  }
}

TEST_F(SigningActionsTest, EnteringASigningModeAndBecomingActiveSyncOpportunistically) {
  OpenSample();
  screen.keeper = sync;
  mode = KNDocumentModeCommenting::Make(&screen, false, true);
  EXPECT_FALSE(sync->oppSyncIssued);
  media = 20;
  mode->enterMode();
  EXPECT_EQ(sync->oppStartTime, 20);
  // The profile holds no sign-in: the sync fails and is not counted.
  drain();
  EXPECT_FALSE(sync->oppSyncActive);
  media = 30;
  platform::dispatch::NotificationCenter::Default().Post(ui::kDidBecomeActiveNotification);
  EXPECT_EQ(sync->oppStartTime, 30);
  // Once the mode is gone, becoming active syncs nothing more.
  mode->exitMode();
  mode.reset();
  media = 40;
  platform::dispatch::NotificationCenter::Default().Post(ui::kDidBecomeActiveNotification);
  EXPECT_EQ(sync->oppStartTime, 30);
}

}  // namespace
}  // namespace app
