/*
 * Drives the application-side functions through QNLAppOnlyFuncBridge against a recording screen
 * and a main loop that moves only when a test advances it. Most tests install a functionality
 * object, call the bridge, often from a thread they join at once, then advance the loop and look
 * at what reached the screen, the root view controller or the callbacks. The application object
 * and the bridge are shared by the whole process, so the Scene fixture sets up the window and puts
 * both back afterwards. The asset inlining test stands apart: it needs no Scene and works on real
 * files in a temporary directory.
 */
#include "pods/analytics-client/ui/qnl_toolkit_application_functionality.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/search/base64.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/scripted_web_page_host.h"
#include "platform/ui/ui_test_support.h"
#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/remote_file_cache.h"
#include "pods/analytics-client/ui/qnl_full_screen_page.h"
#include "tests/support/testing.h"

namespace pods {
namespace {

namespace ui = platform::ui;

// The loop is declared first, so it is built before the screen and destroyed after it. The
// destructor's body runs before any member goes, so the shared application drops the window while
// the screen still exists.
struct Scene {
  ui::testing::ManualMainLoop m;
  ui::RecordingBackEnd screen{{1024, 768}};
  std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
  Scene() {
    screen.window()->set_root_view_controller(root);
    ui::Application::Shared().set_key_window(screen.window());
    // Work that the setup posted to the loop has its turn here, before the test's own steps begin.
    m.loop.AdvanceBy(1);
  }
  ~Scene() {
    // The application outlives the test, so a background state left behind would be seen by the
    // next one.
    ui::Application::Shared().SetState(ui::Application::State::kActive);
    ui::Application::Shared().set_key_window(nullptr);
    QNLAppOnlyFuncBridge::install(nullptr);
  }
};

TEST(QNLToolkitApplicationFunctionality, TheBackgroundStateFollowsTheApplication) {
  Scene scene;
  auto functionality = std::make_shared<QNLToolkitApplicationFunctionality>();
  QNLAppOnlyFuncBridge::install(functionality);
  EXPECT_FALSE(QNLAppOnlyFuncBridge::isRunningAsExtension());
  EXPECT_FALSE(functionality->isRunningOnBackground());
  ui::Application::Shared().SetState(ui::Application::State::kBackground);
  // Read from another thread, as the client's queues read it.
  bool seen = false;
  // The join orders the thread's write before the check below, so a plain bool is enough to carry
  // the answer.
  std::thread([&] { seen = QNLAppOnlyFuncBridge::isRunningOnBackgroundPrivate(); }).join();
  EXPECT_TRUE(seen);
  ui::Application::Shared().SetState(ui::Application::State::kActive);
  EXPECT_FALSE(functionality->isRunningOnBackground());
}

TEST(QNLToolkitApplicationFunctionality, URLsAndAlertsGoToTheMainLoop) {
  Scene scene;
  QNLAppOnlyFuncBridge::install(std::make_shared<QNLToolkitApplicationFunctionality>());
  std::thread([] {
    QNLAppOnlyFuncBridge::openURL("https://example.org/offer");
    QNLAppOnlyFuncBridge::showAlert("A title", "A message", "Not now", "Open");
  }).join();
  // Both calls have returned by now, yet nothing has opened: the work was handed to the loop and
  // not done on the calling thread.
  EXPECT_TRUE(scene.screen.opened_urls().empty());
  scene.m.loop.AdvanceBy(1);
  EXPECT_EQ(scene.screen.opened_urls(), std::vector<std::string>{"https://example.org/offer"});
  auto* alert = dynamic_cast<ui::AlertController*>(scene.root->presented_view_controller());
  // This has to be an ASSERT, since the lines after it dereference the alert; the cast gives null
  // both for no controller and for one of another type.
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "A title");
  EXPECT_EQ(alert->message(), "A message");
  // The order matters as well as the count: the cancel title comes first with the cancel style,
  // the other title second.
  ASSERT_EQ(alert->actions().size(), 2u);
  EXPECT_EQ(alert->actions()[0].title, "Not now");
  EXPECT_EQ(alert->actions()[0].style, ui::AlertAction::Style::kCancel);
  EXPECT_EQ(alert->actions()[1].title, "Open");
}

TEST(QNLToolkitApplicationFunctionality, AMessageAlertAnswersFromTheMainLoop) {
  Scene scene;
  QNLAppOnlyFuncBridge::install(std::make_shared<QNLToolkitApplicationFunctionality>());
  std::vector<std::string> events;
  // The thread is joined inside the lambda, so it may hold confirm by reference. The two callbacks
  // run later, from the loop, and write only to events.
  const auto present = [&](const std::string& confirm) {
    std::thread([&] {
      QNLAppOnlyFuncBridge::presentMessageAlert(
          {"Offer", "A new tool", "No thanks", confirm},
          [&](bool shown) { events.push_back(shown ? "shown" : "not shown"); },
          [&](bool confirmed) { events.push_back(confirmed ? "confirmed" : "cancelled"); });
    }).join();
    scene.m.loop.AdvanceBy(1);
  };
  present("Show me");
  auto* alert = dynamic_cast<ui::AlertController*>(scene.root->presented_view_controller());
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "Offer");
  ASSERT_EQ(alert->actions().size(), 2u);
  // Here the confirming action is listed first, the reverse of what showAlert gives above.
  EXPECT_EQ(alert->actions()[0].title, "Show me");
  EXPECT_TRUE(alert->TriggerAction("Show me"));
  scene.m.loop.AdvanceBy(5);
  // One presentation yields two reports in this order: first that the alert is up, then which way
  // it was answered.
  EXPECT_EQ(events, (std::vector<std::string>{"shown", "confirmed"}));

  // No window: nothing shows, and the caller hears so.
  events.clear();
  ui::Application::Shared().set_key_window(nullptr);
  present("");
  // The exact comparison also shows that the confirmation callback stays silent when no alert
  // appeared.
  EXPECT_EQ(events, std::vector<std::string>{"not shown"});
}

TEST(QNLToolkitApplicationFunctionality, BackgroundTasksAreCountedAndNeverExpire) {
  Scene scene;
  auto functionality = std::make_shared<QNLToolkitApplicationFunctionality>();
  QNLAppOnlyFuncBridge::install(functionality);
  bool expired = false;
  const long first = QNLAppOnlyFuncBridge::initializeBackgroundTaskWithHandler([&] { expired = true; });
  const long second = QNLAppOnlyFuncBridge::initializeBackgroundTaskWithHandler(nullptr);
  // Identifiers are not zero and differ from each other, so ending one task cannot be taken for
  // ending the other.
  EXPECT_NE(first, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(functionality->openBackgroundTasks(), 2u);
  QNLAppOnlyFuncBridge::endBackgroundTaskWithIdentifier(first);
  // Ending the same task twice counts once: two are open, the first call leaves one, and the
  // repeat must still leave one.
  QNLAppOnlyFuncBridge::endBackgroundTaskWithIdentifier(first);
  EXPECT_EQ(functionality->openBackgroundTasks(), 1u);
  // A long stretch of loop time passes with the second task still open, and the first task's
  // handler must not have run.
  scene.m.loop.AdvanceBy(3600);
  EXPECT_FALSE(expired);
}

// The page is shown over the frontmost screen, sealed (no scripts, no
// network), from its own opaque document: the first load is allowed, and
// every later navigation, "qnlinapp" or not, goes to the message and loads
// nothing. Close is the page's cancel link; the answer closes the page.
TEST(QNLToolkitApplicationFunctionality, AFullScreenPageIsSealedAndItsLinksGoToTheMessage) {
  Scene scene;
  QNLAppOnlyFuncBridge::install(std::make_shared<QNLToolkitApplicationFunctionality>());
  std::vector<std::string> asked;
  QNLFullScreenPage page;
  page.html = "<p>Offer</p><a href='qnlinapp://confirm?url=https%3A%2F%2Fexample.org'>Yes</a>";
  // Each URL is recorded and refused, so asked becomes the exact list of navigations that were
  // passed on to the message.
  page.shouldStartLoad = [&](const std::string& url) {
    asked.push_back(url);
    return false;
  };
  std::function<void(bool)> dismiss;
  // The dismiss function comes back to the calling thread at once, before the page exists on
  // screen.
  std::thread([&] { dismiss = QNLAppOnlyFuncBridge::presentFullScreenPage(page); }).join();
  ASSERT_TRUE(dismiss);
  EXPECT_EQ(scene.root->presented_view_controller(), nullptr);  // on the main loop, not yet
  scene.m.loop.AdvanceBy(1);
  auto* shown = dynamic_cast<QNLFullScreenPageController*>(scene.root->presented_view_controller());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->modal_presentation_style, ui::PresentationStyle::kOverFullScreen);
  ui::WebView& web = *shown->web_view();
  EXPECT_FALSE(web.configuration().scripts_enabled);
  EXPECT_EQ(web.configuration().content_policy, ui::WebContentPolicy::kBlockNetwork);
  auto* host = ui::ScriptedWebPageHost::Of(web);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->loaded_data(), page.html);
  EXPECT_EQ(web.url(), "about:blank");
  // The document is already loaded, so an empty list shows that the first load went ahead without
  // asking the message.
  EXPECT_TRUE(asked.empty());
  // The page's own address, about:blank, is among the links on purpose: a click leading back to it
  // is refused and reported like the others.
  for (const char* url : {"qnlinapp://confirm?url=https%3A%2F%2Fexample.org", "https://example.org/track",
                          "about:blank", "file:///etc/passwd"})
    EXPECT_FALSE(host->Navigate({.url = url, .type = ui::WebNavigationType::kLinkActivated})) << url;
  // The page's own navigations (a meta refresh to the confirm link, a
  // reload) are no click: refused, and the message never hears of them.
  for (const ui::WebNavigationType type : {ui::WebNavigationType::kOther, ui::WebNavigationType::kReload,
                                           ui::WebNavigationType::kBackForward})
    EXPECT_FALSE(host->Navigate({.url = "qnlinapp://confirm?url=https%3A%2F%2Fexample.org", .type = type}));
  EXPECT_FALSE(host->RequestSubresource("https://cdn.example.org/banner.png"));
  // Four entries and no more: neither the three navigations without a click nor the banner request
  // added one.
  EXPECT_EQ(asked, (std::vector<std::string>{"qnlinapp://confirm?url=https%3A%2F%2Fexample.org",
                                             "https://example.org/track", "about:blank", "file:///etc/passwd"}));
  EXPECT_EQ(shown->close_button()->accessibility_label(), "Close");
  shown->close_button()->SendActions(ui::ControlEvent::kTouchUpInside);
  // The close button goes through the same callback as the links. The test then plays the
  // message's part by calling dismiss from another thread.
  EXPECT_EQ(asked.back(), "qnlinapp://cancel");
  std::thread([&] { dismiss(true); }).join();
  scene.m.loop.AdvanceBy(2);
  EXPECT_EQ(scene.root->presented_view_controller(), nullptr);

  // An answer before the page is up: it never shows.
  std::thread([&] { QNLAppOnlyFuncBridge::presentFullScreenPage(page)(false); }).join();
  // The presentation and its dismissal were both requested before the loop moved, so the page must
  // not be on screen afterwards.
  scene.m.loop.AdvanceBy(2);
  EXPECT_EQ(scene.root->presented_view_controller(), nullptr);
  // No window: the message hears the page was not shown.
  bool not_shown = false;
  // The page is passed again with this callback set; the earlier presentations ran without one.
  page.notShown = [&] { not_shown = true; };
  ui::Application::Shared().set_key_window(nullptr);
  QNLAppOnlyFuncBridge::presentFullScreenPage(page);
  scene.m.loop.AdvanceBy(1);
  EXPECT_TRUE(not_shown);
}

// Cached assets the page names by their file go in as data: addresses of
// the cache's bytes; a name reaching outside the folder, a link, a missing
// or an oversized file is left as written (and the sealed page loads
// nothing for it).
TEST(QNLFullScreenPage, CachedAssetsAreInlinedAndNothingElseIs) {
  folivo::testing::TemporaryDirectory dir;
  // The folder sits one level below the temporary directory, which puts "secret" outside it but
  // within reach of "../" and of the symbolic link.
  const std::string folder = (dir.path() / "assets").string();
  std::filesystem::create_directories(folder);
  // The explicit length takes exactly the eight signature bytes. The file's name has no extension,
  // so the image/png expected below agrees with the content, not with the name.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
  std::ofstream(folder + "/0cc175b9c0f1b6a831c399e269772661", std::ios::binary) << png;
  std::ofstream(dir.path() / "secret") << "secret";
  std::filesystem::create_symlink(dir.path() / "secret", folder + "/link");
  {
    std::ofstream big(folder + "/big", std::ios::binary);
    // Seeking to the limit and writing one byte makes a file of limit plus one bytes, the smallest
    // size that is too large. The enclosing block closes the stream, so the full size is on disk
    // before the cases run.
    big.seekp(static_cast<std::streamoff>(kQNLRemoteAssetLimit));
    big.put('x');
  }
  const std::string f = "file://" + folder + "/";
  // Each pair is input and expected output. Only the first differs between the two; the rest must
  // come back character for character.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<img src='" + f + "0cc175b9c0f1b6a831c399e269772661'>",
       "<img src='data:image/png;base64," + platform::search::Base64Encode(png) + "'>"},
      {"<img src=\"" + f + "missing\">", "<img src=\"" + f + "missing\">"},
      {"<img src='" + f + "link'>", "<img src='" + f + "link'>"},
      {"<img src='" + f + "big'>", "<img src='" + f + "big'>"},
      {"<img src='" + f + "../secret'>", "<img src='" + f + "../secret'>"},
      {"<img src='file://" + dir.path().string() + "/secret'>", "<img src='file://" + dir.path().string() + "/secret'>"},
      {"<img src='https://cdn.example.org/a.png'>", "<img src='https://cdn.example.org/a.png'>"},
  };
  for (const auto& [html, expected] : cases) EXPECT_EQ(QNLInlineCachedAssets(html, folder), expected) << html;
  EXPECT_EQ(QNLInlineCachedAssets("<p>x</p>", ""), "<p>x</p>");
}

// A message's notification waits for its fire date on the client's clock
// (one past shows at once), carries the text and the user info, and a
// click on it reaches the application's handler with that user info.
TEST(QNLToolkitApplicationFunctionality, NotificationsFireAtTheirDateThroughTheDesktop) {
  Scene scene;
  // The client's clock is held at 1000, so a fire date of 1005 lies five seconds ahead and a fire
  // date of 10 is long past.
  QNLSetClockForTesting(1000);
  QNLAppOnlyFuncBridge::install(std::make_shared<QNLToolkitApplicationFunctionality>());
  QNLLocalNotificationContent later;
  later.text = "Your free trial ends soon";
  later.userInfo = {{"qnl_m_id", "n1"}, {"qnl_deeplink", "folivo://offer"}};
  later.fireDate = 1005;
  QNLAppOnlyFuncBridge::scheduleLocalNotification(later);
  QNLLocalNotificationContent past = later;
  past.text = "Past";
  past.fireDate = 10;
  QNLAppOnlyFuncBridge::scheduleLocalNotification(past);
  scene.m.loop.AdvanceBy(1);
  ASSERT_EQ(scene.screen.notifications().size(), 1u);
  EXPECT_EQ(scene.screen.notifications()[0].body, "Past");
  // Four seconds of loop time have now passed since scheduling (1 + 3), one short of the delay of
  // five. The next step makes it six, and the second notification is due.
  scene.m.loop.AdvanceBy(3);
  EXPECT_EQ(scene.screen.notifications().size(), 1u);
  scene.m.loop.AdvanceBy(2);
  ASSERT_EQ(scene.screen.notifications().size(), 2u);
  const ui::SystemNotification& shown = scene.screen.notifications()[1];
  EXPECT_EQ(shown.title, QNLToolkitApplicationFunctionality::kNotificationTitle);
  EXPECT_EQ(shown.body, "Your free trial ends soon");
  EXPECT_EQ(shown.user_info, later.userInfo);
  // Separate ids keep the two notifications apart even though they carry the same user info.
  EXPECT_NE(shown.id, scene.screen.notifications()[0].id);
  // Scene's destructor does not touch the clock, so the test hands it back itself.
  QNLSetClockForTesting(std::nullopt);
}

}  // namespace
}  // namespace pods
