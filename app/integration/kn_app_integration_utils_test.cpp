// The scan-app integration: which URLs are the scan app's requests (exact
// schemes, a named sender, the managed switches), what a query gives,
// which return URLs are the scan app's, which container paths name a
// file inside the container; opening from the container (copied into
// Documents under a free name, checked, then removed), the return strip
// keyed by the document's canonical path and ended when it closes, the
// way back, and the error toast a second after a failed request.
#include "app/integration/kn_app_integration_utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/docscreen/pkn_doc_loader_manager_reader.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/files/testing/local_files_environment.h"
#include "app/files/testing/test_file_info.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "platform/files/files.h"
#include "platform/net/reachability.h"
#include "services/workflows/kn_connector_labels.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "viewer/ui/pkn_toast.h"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using Utils = KNAppIntegrationUtils;
using testing::TestFileInfo;

// The identifiers are spelled out instead of taken from Utils, so changing one there makes these
// tests fail. kScan serves as both the scan app's bundle id and its URL scheme.
const std::string kScan = "com.quendal.scan.ios";
const std::string kAsset = "com.quendal.Folivo.openWithLanthorAssetID";
const std::string kContainer = "com.quendal.Folivo.openFromSharedContainer";
const std::string kGroup = "group.com.quendal.shared";

// The app around the utilities, as the test sets it.
class FakeHost final : public KNAppIntegrationHost {
 public:
  // Blocks are held until RunPostLaunch, which lets a test look at the state before the launch has
  // ended.
  void dispatchPostLaunch(std::function<void()> block) override { post_launch.push_back(std::move(block)); }
  bool shouldSuppressExternalOpenRequests() override { return suppress; }
  void handleOpenFileAtURL(const std::string& url, const std::optional<std::string>& source) override {
    // The URL and its source go into one string, with "-" for no source, so one comparison covers
    // both.
    opened.push_back(url + " " + source.value_or("-"));
  }
  void openLanthorFileWithAssetID(const std::string& asset_id, Opened done) override {
    assets.push_back(asset_id);
    // Answers before returning, so the callback runs inside openWithLanthorURL. An unset
    // cloud_path plays a file that did not open.
    done(cloud_path);
  }
  // Stands for a desktop that has a handler for the scan app's scheme and no other; can_open takes
  // that one away too.
  bool canOpenURL(const std::string& url) override { return can_open && Utils::schemeOfURL(url) == kScan; }
  void openURL(const std::string& url) override { urls.push_back(url); }
  void RunPostLaunch() {
    // The list is moved out first: a block that posts another would otherwise grow the vector
    // being walked, and a second call would run the old blocks again.
    auto blocks = std::move(post_launch);
    for (auto& block : blocks) block();
  }
  std::vector<std::function<void()>> post_launch;
  bool suppress = false;
  bool can_open = true;
  std::optional<std::string> cloud_path;
  std::vector<std::string> opened, assets, urls;
};

class AppIntegration : public ::testing::Test {
 protected:
  // The configuration is reset before each test because the managed features and the user defaults
  // are shared by the whole process, unlike utils_ and host_, which are new for each test.
  void SetUp() override {
    documents_ = testing::LocalFilesEnvironment::shared().documents();
    installed_ = KNEMMFeatureTrevix::installAtStart();
    Administer("{}");
    ui::Application::Shared().set_key_window(screen_.window());
    screen_.window()->set_root_view_controller(std::make_shared<ui::ViewController>());
    utils_->setHost(host_);
    container_ = platform::files::ApplicationGroupContainer(kGroup);
    ASSERT_FALSE(container_.empty());
    // A folder named after the running test keeps the tests' files apart. It is removed here in
    // case an earlier run left it, and the tests that need it create it themselves.
    folder_ = documents_ + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
  }
  void TearDown() override {
    for (const auto& toast : folivo::PKNToast::activeToasts()) toast->dismiss();
    ui::Application::Shared().set_key_window(nullptr);
    fs::remove_all(container_);
    // Removes what the container route copied to the top of Documents, "scan(1).pdf" included.
    // Without this the next test's first copy would not get the free name "scan.pdf" it expects.
    for (const auto& entry : fs::directory_iterator(documents_))
      if (entry.path().filename().string().rfind("scan", 0) == 0) fs::remove_all(entry.path());
    Administer("{}");
    pods::EMMApplication::shared().enableStateChanged().WaitUntilIdle();
  }
  // The administrator's configuration, noticed by the store.
  void Administer(const std::string& json) {
    // Replaces the whole managed file, so a switch set by an earlier call does not linger, and
    // then has the defaults look at it at once.
    auto& defaults = platform::settings::UserDefaults::Standard();
    const std::string file = defaults.location().managed_files.at(0);
    fs::create_directories(fs::path(file).parent_path());
    // The stream is a temporary that closes at the end of this statement, so the text is in the
    // file before the check for changes reads it.
    std::ofstream(file) << json;
    defaults.CheckForOutsideChanges();
  }
  // Plays the scan app leaving a file in the shared container. Missing folders are made, so
  // "sub/scan.pdf" works directly.
  std::string InContainer(const std::string& relative, const std::string& text) {
    const fs::path path = fs::path(container_) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The relative path goes in as given: a caller who wants a slash escaped writes "%2F". The extra
  // text must bring its own leading "&".
  std::string ContainerURL(const std::string& relative, const std::string& extra = "") {
    return kContainer + "://open?appGroupID=" + kGroup + "&relativePath=" + relative + extra;
  }
  std::vector<std::string> Toasts() {
    std::vector<std::string> texts;
    for (const auto& toast : folivo::PKNToast::activeToasts()) texts.push_back(toast->text());
    return texts;
  }
  // Plays the loader closing a document. The file object is local to this call, so the observer
  // has to read it while Post runs; an unset attachment is how a plain document looks.
  static void Close(const std::string& path, std::optional<bool> attachment = std::nullopt) {
    TestFileInfo file(path, "closed");
    file.attachment = attachment;
    platform::dispatch::NotificationCenter::Default().Post(
        folivo::PKNDocLoaderManagerReaderNotifications::notificationDocumentClosed(), &file);
  }

  // Time passes on this loop when a test advances it, so the toast's one-second delay can be
  // checked without waiting. Declared first, it outlives the members below.
  ui::testing::ManualMainLoop m_;
  ui::RecordingBackEnd screen_{{1024, 768}};
  std::shared_ptr<KNEMMFeatureTrevix> installed_;
  std::shared_ptr<FakeHost> host_ = std::make_shared<FakeHost>();
  // An instance of its own, not shared(), so each test starts with an empty return table.
  std::shared_ptr<Utils> utils_ = Utils::make();
  std::string documents_, container_, folder_;
};

// Consumed and opened are checked apart, because a request can be the scan app's and still open
// nothing: with the cloud store off the row expects true and 0 assets.
TEST_F(AppIntegration, OnlyTheScanAppsRequestsOfOurSchemesAreConsumed) {
  struct Row {
    std::optional<std::string> source;
    std::string url;
    std::string configuration;
    bool consumed;
    std::size_t assets;  // asset-id requests that reached the cloud store
  };
  const std::string asset_url = kAsset + "://?assetID=A1";
  const std::vector<Row> rows = {
      {std::nullopt, asset_url, "{}", false, 0},
      {"com.example.other", asset_url, "{}", false, 0},
      {kScan + ".evil", asset_url, "{}", false, 0},
      {kScan, asset_url, "{}", true, 1},
      {kScan, "COM.QUENDAL.Folivo.openWithLanthorAssetID://?assetID=A1", "{}", false, 0},
      {kScan, kAsset + "x://?assetID=A1", "{}", false, 0},
      {kScan, "https://example.org/?assetID=A1", "{}", false, 0},
      {kScan, "", "{}", false, 0},
      // The cloud store off: consumed, nothing opens.
      {kScan, asset_url, R"({"com.quendal.configuration.cloud.provider.extended.lanthor": "NO"})", true, 0},
      // Scanning off: nothing is the scan app's.
      {kScan, asset_url, R"({"com.quendal.configuration.integration.scan": false})", false, 0},
      {kScan, asset_url, R"({"com.quendal.configuration.service.scanToPDF": "NO"})", false, 0},
      {kScan, ContainerURL("none.pdf"), R"({"com.quendal.configuration.integration.scan": false})", false, 0},
      {kScan, ContainerURL("none.pdf"), "{}", true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url + " " + row.source.value_or("-") + " " + row.configuration);
    Administer(row.configuration);
    // The host is shared by the rows, so the last row's requests must go before this row's are
    // counted.
    host_->assets.clear();
    EXPECT_EQ(utils_->handleOpenURL(row.url, row.source), row.consumed);
    // The asset route reaches the cloud store from its post-launch block, so the count would be 0
    // in every row without this.
    host_->RunPostLaunch();
    EXPECT_EQ(host_->assets.size(), row.assets);
  }
}

TEST_F(AppIntegration, QueriesKeepNamedItemsWithValues) {
  using Params = std::map<std::string, std::string>;
  // In the first row b has no value, c has no "=", "=d" has no name, and the second a replaces the
  // first. In the fifth, "%4" is cut short and "%00" is an encoded NUL; both items are dropped and
  // "%41" still gives A.
  const std::vector<std::pair<std::string, Params>> rows = {
      {"x://?a=1&b=&c&=d&a=2", {{"a", "2"}}},
      {"x:?assetID=A%20B%2F+C", {{"assetID", "A B/+C"}}},
      {"x://h/p?k=v#f=g", {{"k", "v"}}},
      {"x://?assetID=", {}},
      {"x://?broken=%4&nul=a%00b&ok=%41", {{"ok", "A"}}},
      {"x://no-query", {}},
      {"not a url?a=1", {}},
      {"x://?a=1=2", {{"a", "1=2"}}},
  };
  for (const auto& [url, params] : rows) EXPECT_EQ(Utils::queryParamsFromURL(url), params) << url;
}

TEST_F(AppIntegration, ReturnURLsAreOfExactlyTheScanAppsScheme) {
  // The refused rows fail in different ways: ".evil" and "x" lengthen the scheme, the upper-case
  // row differs in case, "evil:" puts another scheme in front, ": back" holds a space, and the
  // bare name has no colon at all.
  const std::vector<std::pair<std::string, bool>> rows = {
      {kScan + ":", true},
      {kScan + "://back?to=doc", true},
      {kScan + ".evil://back", false},
      {kScan + "x:", false},
      {"COM.QUENDAL.SCAN.IOS:", false},
      {"https://" + kScan + "/", false},
      {"evil:" + kScan, false},
      {kScan + ": back", false},
      {kScan, false},
      {"", false},
  };
  for (const auto& [text, valid] : rows) EXPECT_EQ(Utils::isReturnURLValid(text), valid) << text;
}

// Builds links that lead out of the container and one that stays inside, since a path can look
// harmless as text and still resolve elsewhere.
TEST_F(AppIntegration, ContainerPathsMustStayInsideTheContainer) {
  InContainer("scan.pdf", "%PDF");
  InContainer("sub/scan.pdf", "%PDF");
  const std::string outside = folder_ + "/outside.pdf";
  fs::create_directories(folder_);
  std::ofstream(outside) << "%PDF";
  fs::create_symlink(outside, fs::path(container_) / "link-out.pdf");
  // A relative target is resolved from the link's own folder, so this one leads to sub/scan.pdf
  // within the container, and the expected result is that file's path, not the link's.
  fs::create_symlink("sub/scan.pdf", fs::path(container_) / "link-in.pdf");
  fs::create_directory_symlink(folder_, fs::path(container_) / "dir-out");
  // fileInContainer returns resolved paths, so the expected ones are built from the resolved root
  // in case the container's own path holds links.
  const std::string root = fs::canonical(container_).string();
  // "sub/../scan.pdf" names an existing file inside and is refused for its "..", as the absolute
  // path is for its leading slash. The NUL row gives its length, 8 + 1 + 4 = 13, because a plain
  // literal would end at the NUL and become the valid "scan.pdf". The row "sub" exists but is a
  // folder.
  const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
      {"scan.pdf", root + "/scan.pdf"},
      {"sub/scan.pdf", root + "/sub/scan.pdf"},
      {"./sub//scan.pdf", root + "/sub/scan.pdf"},
      {"link-in.pdf", root + "/sub/scan.pdf"},
      {"link-out.pdf", std::nullopt},
      {"dir-out/outside.pdf", std::nullopt},
      {"../" + kGroup + "/scan.pdf", std::nullopt},
      {"sub/../scan.pdf", std::nullopt},
      {root + "/scan.pdf", std::nullopt},
      {std::string("scan.pdf\0.txt", 13), std::nullopt},
      {"missing.pdf", std::nullopt},
      {"sub", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [relative, file] : rows) EXPECT_EQ(Utils::fileInContainer(container_, relative), file) << relative;
  // Only an existing container of a well-formed group is used; none is made.
  EXPECT_EQ(Utils::containerForApplicationGroup(kGroup), container_);
  EXPECT_FALSE(Utils::containerForApplicationGroup("group.com.quendal.other"));
  // Asking about an unknown group must leave no folder behind.
  EXPECT_FALSE(fs::exists(fs::path(container_).parent_path() / "group.com.quendal.other"));
  // This path would lead back to the existing Containers folder, so it is the check of the name
  // that refuses it, not the look at the disk.
  EXPECT_FALSE(Utils::containerForApplicationGroup("../Containers"));
}

TEST_F(AppIntegration, AContainerFileMovesIntoDocumentsAndKeepsItsStripUnderItsNewPath) {
  const std::string first = InContainer("scan.pdf", "%PDF first");
  const std::string back = "&returnTitleBar=Back%20to%20Scan&returnURL=" + kScan + "://back";
  // No RunPostLaunch is needed: the container route does its work inside the call.
  ASSERT_TRUE(utils_->handleOpenURL(ContainerURL("scan.pdf", back), kScan));
  const std::string moved = documents_ + "/scan.pdf";
  EXPECT_EQ(Read(moved), "%PDF first");
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(host_->opened, std::vector<std::string>{platform::files::FileURLForPath(moved) + " " + kScan});
  EXPECT_EQ(utils_->topAuxiliaryBarTitleForFileInfo(TestFileInfo(moved, "1")), "Back to Scan");

  // A second file of the name gets the next free one; its strip is its own
  // and the first one's ends.
  InContainer("sub/scan.pdf", "%PDF second");
  // "%2F" is decoded to a slash, so the file is found in sub, but its last component alone is used
  // in Documents. "scan.pdf" is taken there by the first file, which gives "scan(1).pdf".
  ASSERT_TRUE(utils_->handleOpenURL(ContainerURL("sub%2Fscan.pdf", "&returnTitleBar=Two&returnURL=" + kScan + ":"),
                                    kScan));
  const std::string second = documents_ + "/scan(1).pdf";
  EXPECT_EQ(Read(second), "%PDF second");
  EXPECT_EQ(utils_->topAuxiliaryBarTitleForFileInfo(TestFileInfo(second, "2")), "Two");
  // The first document was never closed; its strip ended because a new valid return pair clears
  // the table.
  EXPECT_FALSE(utils_->topAuxiliaryBarTitleForFileInfo(TestFileInfo(moved, "1")));
  EXPECT_EQ(utils_->returnInfo().size(), 1u);

  // A title without a URL, or a URL of another scheme: it opens, no strip,
  // the table unchanged.
  for (const std::string& extra : {std::string("&returnTitleBar=Three"),
                                  "&returnTitleBar=Three&returnURL=" + kScan + ".evil://back"}) {
    // Put back on each pass, since the pass before moved the file out of the container.
    InContainer("scan.pdf", "%PDF third");
    ASSERT_TRUE(utils_->handleOpenURL(ContainerURL("scan.pdf", extra), kScan));
    EXPECT_EQ(utils_->returnInfo().size(), 1u);
    EXPECT_EQ(utils_->topAuxiliaryBarTitleForFileInfo(TestFileInfo(second, "2")), "Two");
  }
  // Two requests with a strip and two without: the lack of a valid return pair did not stop the
  // last two from opening.
  EXPECT_EQ(host_->opened.size(), 4u);
}

TEST_F(AppIntegration, ABadContainerRequestOpensNothingAndSaysSoASecondLater) {
  const std::string kept = InContainer("scan.pdf", "%PDF");
  struct Row {
    std::string url;
    bool toast;
  };
  // The first three rows stop before a file is looked for, lacking a group, a path or an existing
  // container, and stay silent. The last three have a container but a path that gives no file,
  // which is when the user is told.
  const std::vector<Row> rows = {
      {kContainer + "://?relativePath=scan.pdf", false},
      {kContainer + "://?appGroupID=" + kGroup, false},
      {kContainer + "://?appGroupID=group.com.quendal.other&relativePath=scan.pdf", false},
      {ContainerURL("..%2F..%2Fscan.pdf"), true},
      {ContainerURL("missing.pdf"), true},
      {ContainerURL("%2Fetc%2Fpasswd"), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    EXPECT_TRUE(utils_->handleOpenURL(row.url, kScan));
    // 0.9 seconds is short of the one-second delay; the 0.2 added below brings it to 1.1, past it.
    m_.loop.AdvanceBy(0.9);
    EXPECT_TRUE(Toasts().empty());
    m_.loop.AdvanceBy(0.2);
    EXPECT_EQ(Toasts(), row.toast ? std::vector<std::string>{KNString::IDS_OPEN_DOCUMENT_ERROR()}
                                  : std::vector<std::string>{});
    // A toast left up would break the next row's check that none is showing.
    for (const auto& toast : folivo::PKNToast::activeToasts()) toast->dismiss();
  }
  EXPECT_TRUE(host_->opened.empty());
  // The file in the container was neither moved nor changed by the refused requests.
  EXPECT_EQ(Read(kept), "%PDF");
}

TEST_F(AppIntegration, AssetRequestsWaitForTheLaunchAndTakeTheLastAssetID) {
  // The file has to exist, because the callback's path is resolved through keyForPath before the
  // strip is stored.
  host_->cloud_path = folder_ + "/cloud.pdf";
  fs::create_directories(folder_);
  std::ofstream(*host_->cloud_path) << "%PDF";
  const std::string back = "&returnTitleBar=Back&returnURL=" + kScan + "://back";
  ASSERT_TRUE(utils_->handleOpenURL(kAsset + "://?assetID=A1&assetID=A2" + back, kScan));
  // The request is already consumed, yet the cloud store hears nothing until the launch is over.
  EXPECT_TRUE(host_->assets.empty());
  host_->RunPostLaunch();
  EXPECT_EQ(host_->assets, std::vector<std::string>{"A2"});
  // Keyed by the canonical path: another spelling of it finds the strip.
  EXPECT_EQ(utils_->topAuxiliaryBarTitleForFileInfo(TestFileInfo(folder_ + "/./cloud.pdf", "c")), "Back");

  // An empty asset id is none; suppressed requests do nothing.
  ASSERT_TRUE(utils_->handleOpenURL(kAsset + "://?assetID=" + back, kScan));
  host_->RunPostLaunch();
  // Set before the request, but read when the block runs. The count of 1 below is still the A2
  // request.
  host_->suppress = true;
  ASSERT_TRUE(utils_->handleOpenURL(kAsset + "://?assetID=A3", kScan));
  host_->RunPostLaunch();
  EXPECT_EQ(host_->assets.size(), 1u);

  // A file that does not open: the error a second later, the strip kept.
  host_->suppress = false;
  host_->cloud_path.reset();
  // Without a return pair the failed request does not touch the table, which is why the entry of
  // the first request is still counted at the end.
  ASSERT_TRUE(utils_->handleOpenURL(kAsset + "://?assetID=A4", kScan));
  host_->RunPostLaunch();
  // Exactly the delay is enough for the toast to be due.
  m_.loop.AdvanceBy(1.0);
  ASSERT_EQ(Toasts().size(), 1u);
  // Offline, the cloud's own message, its label filled in.
  EXPECT_EQ(Toasts()[0], platform::net::Reachability::Shared().IsReachable()
                             ? KNString::IDS_OPEN_DOCUMENT_ERROR()
                             : folivo::KNInstalledConnectorLabels().stringReplacingLabelForConnector(
                                   KNString::IDS_CLOUD_OFFLINE(), "lanthor"));
  // Holds on either branch: the placeholder for the connector's name must not reach the user.
  EXPECT_EQ(Toasts()[0].find("$CONNECTOR_NAME$"), std::string::npos);
  EXPECT_EQ(utils_->returnInfo().size(), 1u);
}

// Follows one strip from its making to its end: a wrong path, no handler, the way back, an
// attachment closing and finally the document closing.
TEST_F(AppIntegration, TheWayBackAndTheEndOfTheStrip) {
  host_->cloud_path = folder_ + "/cloud.pdf";
  fs::create_directories(folder_);
  std::ofstream(*host_->cloud_path) << "%PDF";
  ASSERT_TRUE(utils_->handleOpenURL(kAsset + "://?assetID=A1&returnTitleBar=Back&returnURL=" + kScan + "://back", kScan));
  host_->RunPostLaunch();

  // This file does not exist, so its key is the tidied path, and no entry is found under it.
  utils_->returnToSourceAppForFile(folder_ + "/other.pdf");
  EXPECT_TRUE(host_->urls.empty());
  host_->can_open = false;
  utils_->returnToSourceAppForFile(*host_->cloud_path);
  EXPECT_TRUE(host_->urls.empty());
  host_->can_open = true;
  utils_->returnToSourceAppForFile(*host_->cloud_path);
  EXPECT_EQ(host_->urls, std::vector<std::string>{kScan + "://back"});
  // Going back to the scan app does not end the strip, so the user can come back to the document
  // and use it again.
  EXPECT_EQ(utils_->returnInfo().size(), 1u);

  // An attachment opened out of the document closes: the strip stays.
  Close(*host_->cloud_path, true);
  m_.loop.RunUntilIdle();
  EXPECT_EQ(utils_->returnInfo().size(), 1u);
  // Here the attachment flag is unset, which the observer treats as a document, so the entry goes.
  Close(*host_->cloud_path);
  m_.loop.RunUntilIdle();
  EXPECT_TRUE(utils_->returnInfo().empty());
}

TEST_F(AppIntegration, TheScanAppIsInstalledWhenTheDesktopHasAHandlerForItsScheme) {
  EXPECT_TRUE(utils_->isScanAppInstalled());
  utils_->launchScanApp();
  // The address is the scheme with a colon and nothing after it, enough to start the program that
  // handles it.
  EXPECT_EQ(host_->urls, std::vector<std::string>{kScan + ":"});
  host_->can_open = false;
  EXPECT_FALSE(utils_->isScanAppInstalled());
  utils_->launchScanApp();
  // Still the one launch from before: without a handler the second attempt opens nothing.
  EXPECT_EQ(host_->urls.size(), 1u);
  // Scanning off: no launch, though the app is there.
  host_->can_open = true;
  Administer(R"({"com.quendal.configuration.integration.scan": "NO"})");
  // Being installed is a matter of the desktop's handlers, so the answer stays true while the
  // managed switch blocks the launch below.
  EXPECT_TRUE(utils_->isScanAppInstalled());
  utils_->launchScanApp();
  // An id other than the scan app's is refused whatever the switches say, so the count does not
  // move.
  utils_->launchAppByBundleID("com.example.other");
  EXPECT_EQ(host_->urls.size(), 1u);
}

}  // namespace
}  // namespace app
