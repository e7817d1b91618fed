#include "app/dropbox/kn_dropbox_utils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/notification_center.h"
#include "platform/files/files.h"
#include "platform/net/http_client.h"
#include "platform/secrets/secret_store.h"
#include "platform/settings/user_defaults.h"
#include "services/dropbox/dropbox_wire.h"
#include "services/workflows/kn_dropbox_accounts.h"
#include "tests/support/test_server.h"

namespace app {
namespace dropbox_utils_test {
namespace {

namespace fs = std::filesystem;
using folivo::testing::TestServer;
using platform::net::HttpClient;
using platform::net::HttpRequest;
using platform::settings::Dictionary;
using platform::settings::UserDefaults;
using platform::settings::Value;

class KNDropboxUtilsTest : public ::testing::Test {
 protected:
  KNDropboxUtilsTest()
      : defaults_(UserDefaults::Location{}),
        scoped_(defaults_),
        secrets_folder_(fs::temp_directory_path() /
                        ("dropbox-utils-secrets-" + std::to_string(getpid()))),
        secrets_({false, secrets_folder_.string()}) {}

  void SetUp() override {
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    defaults_.SetObject(platform::net::kCAFileSetting, server_.ca_file());
    fs::remove_all(secrets_folder_);
    fs::remove_all(KNDropboxUtils::fileCacheFolder());
    fs::remove_all(KNDropboxUtils::iconCacheFolder());
    Control("/_test/account", {{"account_id", "dbid:AAA"},
                               {"display_name", "Ada Lovelace"},
                               {"email", "ada@example.org"}});
    Control("/_test/account",
            {{"account_id", "dbid:BBB"}, {"display_name", "Ben"}, {"team", "Works"}});
    utils_ = Make(ClientOptions());
    observation_ = platform::dispatch::NotificationCenter::Default().AddObserver(
        KNDropboxUtils::notificationDropboxLinkageChanged(), nullptr, nullptr,
        [this](const platform::dispatch::Notification& note) {
          const std::string* id = note.Info<std::string>(KNDropboxUtils::kAccountIdKey);
          const std::lock_guard lock(mutex_);
          linkage_.push_back(id ? *id : "-");
        });
  }
  void TearDown() override {
    KNDropboxUtils::setShared(nullptr);
    utils_.reset();
    for (std::thread& thread : browsers_) thread.join();
    fs::remove_all(secrets_folder_);
  }

  folivo::DropboxClient::Options ClientOptions() {
    folivo::DropboxClient::Options options;
    options.app_key = "testkey1234567a";
    options.hosts = {server_.origin() + "/oauth2/authorize", server_.origin(), server_.origin()};
    options.secrets = &secrets_;
    options.wait = [](double, const std::atomic<bool>*) {};
    return options;
  }

  std::shared_ptr<KNDropboxUtils> Make(folivo::DropboxClient::Options client_options) {
    KNDropboxUtils::Options options;
    options.client = std::make_shared<folivo::DropboxClient>(std::move(client_options));
    options.main = &main_;
    options.worker = &worker_;
    options.open_url = [this](const std::string& url) {
      opened_.push_back(url);
      browsers_.emplace_back([this, url] { Browse(url); });
      return true;
    };
    options.present_account_linked = [this](std::function<void()> done) {
      ++prompts_;
      done();
    };
    options.link_failed = [this](const std::string& text) { failures_.push_back(text); };
    options.listener_lifetime = 20;
    return KNDropboxUtils::make(std::move(options));
  }

  // The recording URL handler: follows the page to its redirect, as a
  // browser would, with the state the page gave (or a forged one).
  void Browse(const std::string& url) {
    HttpRequest page;
    page.url = url;
    const auto answer = HttpClient::Send(page);
    std::string location = answer.Header("location");
    if (!forged_state_.empty())
      location = location.substr(0, location.find("&state=")) + "&state=" + forged_state_;
    HttpRequest redirect;
    redirect.url = location;
    redirect.timeout = 5;
    const std::string shown = HttpClient::Send(redirect).body;
    const std::lock_guard lock(mutex_);
    pages_.push_back(shown);
  }

  nlohmann::json Control(const std::string& path, const nlohmann::json& body = nullptr) {
    HttpRequest request;
    request.method = body.is_null() ? "GET" : "POST";
    request.url = server_.origin() + path;
    request.body = body.is_null() ? "" : body.dump();
    return folivo::DropboxParseJson(HttpClient::Send(request).body);
  }

  // Runs the queues until the link ended and every answer was applied.
  void Settle() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (utils_->linkInProgress() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int i = 0; i < 3; ++i) {
      worker_.Sync([] {});
      main_.Sync([] {});
    }
  }

  std::string LinkAs(const std::string& account) {
    Control("/_test/login", {{"account_id", account}});
    EXPECT_TRUE(utils_->linkNewAccount());
    Settle();
    return account;
  }

  std::vector<std::string> Linkage() {
    const std::lock_guard lock(mutex_);
    return linkage_;
  }

  TestServer server_{{"dropbox_service"}};
  UserDefaults defaults_;
  UserDefaults::ScopedStandard scoped_;
  fs::path secrets_folder_;
  platform::secrets::SecretStore secrets_;
  platform::dispatch::DispatchQueue main_{"dropbox test main"};
  platform::dispatch::DispatchQueue worker_{"dropbox test worker"};
  std::shared_ptr<KNDropboxUtils> utils_;
  platform::dispatch::Observation observation_;
  std::mutex mutex_;
  std::vector<std::string> linkage_;
  std::vector<std::string> opened_;
  std::vector<std::thread> browsers_;
  std::vector<std::string> pages_;  // what the browser showed after the redirect
  std::vector<std::string> failures_;
  std::string forged_state_;
  int prompts_ = 0;
};

TEST_F(KNDropboxUtilsTest, LinkingAsANewUserWouldNamesTheAccountsAndCountsThem) {
  EXPECT_EQ(utils_->sourceNameForAccountId("dbid:AAA"),
            KNString::IDS_DROPBOX_ACCOUNT_LABEL_WITHOUT_NAME());
  LinkAs("dbid:AAA");
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].rfind(server_.origin() + "/oauth2/authorize?", 0), 0u);
  EXPECT_EQ(prompts_, 1);
  EXPECT_EQ(Linkage(), (std::vector<std::string>{"dbid:AAA"}));
  EXPECT_TRUE(utils_->atLeastOneAccountAuthorized());
  EXPECT_EQ(utils_->displayNameForAccountId("dbid:AAA"), "Ada Lovelace");
  EXPECT_EQ(utils_->emailAddressForAccountId("dbid:AAA"), "ada@example.org");
  EXPECT_EQ(dropbox_LinkStatus.get(), "1 Personal, 0 Business");
  EXPECT_TRUE(dropboxHasAnyAccountEverLinked.get());
  // With one account the label carries no name.
  EXPECT_EQ(utils_->sourceNameForAccountId("dbid:AAA"),
            KNString::IDS_DROPBOX_ACCOUNT_LABEL_WITHOUT_NAME());

  LinkAs("dbid:BBB");
  EXPECT_EQ(prompts_, 2);
  EXPECT_EQ(dropbox_LinkStatus.get(), "1 Personal, 1 Business");
  EXPECT_EQ(utils_->sourceNameForAccountId("dbid:BBB"),
            formatWithTokens(KNString::IDS_DROPBOX_ACCOUNT_LABEL_WITH_NAME(), {}, "Ben"));
  EXPECT_EQ(utils_->dropboxAccountIdAtIndex(1), "dbid:BBB");
  EXPECT_EQ(utils_->dropboxAccountIdAtIndex(2), std::nullopt);

  // Linking an account again shows no prompt and still announces it.
  LinkAs("dbid:AAA");
  EXPECT_EQ(prompts_, 2);
  EXPECT_EQ(Linkage().back(), "dbid:AAA");
  EXPECT_TRUE(failures_.empty());
}

TEST_F(KNDropboxUtilsTest, TheBrowsersPageSaysLinkedOnlyOfAnAccountTheAppKept) {
  LinkAs("dbid:AAA");
  // A keeper that cannot keep a secret: its folder's parent is a file.
  fs::create_directories(secrets_folder_);
  std::ofstream(secrets_folder_ / "blocked") << "x";
  platform::secrets::SecretStore broken(
      {false, (secrets_folder_ / "blocked" / "secrets").string()});
  auto options = ClientOptions();
  options.secrets = &broken;
  utils_ = Make(options);
  LinkAs("dbid:BBB");
  for (std::thread& thread : browsers_) thread.join();
  browsers_.clear();
  ASSERT_EQ(pages_.size(), 2u);
  EXPECT_NE(pages_[0].find("Dropbox is linked."), std::string::npos) << pages_[0];
  EXPECT_EQ(pages_[1].find("Dropbox is linked"), std::string::npos) << pages_[1];
  EXPECT_NE(
      pages_[1].find("Dropbox was not linked: The account could not be kept in the keyring: The "
                     "sign-in details could not be saved."),
      std::string::npos)
      << pages_[1];
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_FALSE(utils_->client().isAuthorized("dbid:BBB"));
}

TEST_F(KNDropboxUtilsTest, ARedirectWithAnotherStateIsRefusedAndTheLinkCanBeCancelled) {
  forged_state_ = "forged";
  Control("/_test/login", {{"account_id", "dbid:AAA"}});
  ASSERT_TRUE(utils_->linkNewAccount());
  EXPECT_FALSE(utils_->linkNewAccount());  // one link at a time
  for (std::thread& thread : browsers_) thread.join();
  browsers_.clear();
  EXPECT_TRUE(utils_->linkInProgress());
  utils_->cancelLink();
  Settle();
  EXPECT_FALSE(utils_->atLeastOneAccountAuthorized());
  EXPECT_TRUE(Linkage().empty());
  EXPECT_TRUE(failures_.empty());  // a cancel is not a failure to show
  for (const auto& request : server_.Requests()) EXPECT_NE(request.path, "/oauth2/token");
}

TEST_F(KNDropboxUtilsTest, WithoutAnAppKeyNothingOpensAndNothingIsSent) {
  auto options = ClientOptions();
  options.app_key.clear();
  utils_ = Make(options);
  const std::size_t before = server_.Requests().size();
  EXPECT_FALSE(utils_->linkNewAccount());
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(server_.Requests().size(), before);
}

TEST_F(KNDropboxUtilsTest, TheAccountScreensSeeTheLinkedAccountsAndUnlinkThroughThem) {
  KNDropboxUtils::setShared(utils_);
  const std::shared_ptr<folivo::KNDropboxAccounts> accounts = folivo::KNDropboxAccounts::shared();
  EXPECT_TRUE(accounts->accountIds().empty());
  EXPECT_FALSE(accounts->atLeastOneAccountAuthorized());
  LinkAs("dbid:AAA");
  LinkAs("dbid:BBB");
  EXPECT_EQ(accounts->accountIds(), (std::vector<std::string>{"dbid:AAA", "dbid:BBB"}));
  EXPECT_TRUE(accounts->atLeastOneAccountAuthorized());
  EXPECT_EQ(accounts->dropboxAccountIdAtIndex(1), "dbid:BBB");
  EXPECT_EQ(accounts->emailAddressForAccountId("dbid:AAA"), "ada@example.org");
  EXPECT_EQ(accounts->sourceNameForAccountId("dbid:BBB"),
            formatWithTokens(KNString::IDS_DROPBOX_ACCOUNT_LABEL_WITH_NAME(), {}, "Ben"));
  EXPECT_EQ(accounts->emailAddressForAccountId("dbid:CCC"), "");
  // The screens follow the linkage notice, posted once the account is gone.
  std::atomic<int> notices{0};
  std::atomic<bool> gone_at_notice{false};
  const platform::dispatch::Observation linkage = platform::dispatch::NotificationCenter::Default().AddObserver(
      KNDropboxUtils::notificationDropboxLinkageChanged(), nullptr, nullptr,
      [&](const platform::dispatch::Notification&) {
        ++notices;
        gone_at_notice = accounts->accountIds() == std::vector<std::string>{"dbid:BBB"};
      });
  accounts->unlinkAccountId("dbid:AAA");
  Settle();
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(gone_at_notice);
  EXPECT_EQ(accounts->accountIds(), (std::vector<std::string>{"dbid:BBB"}));
  EXPECT_FALSE(secrets_.Lookup(folivo::DropboxClient::kSecretService, "dbid:AAA").has_value());
  // Without the Dropbox source the screens see the stand-in again.
  KNDropboxUtils::setShared(nullptr);
  EXPECT_TRUE(std::dynamic_pointer_cast<folivo::KNRecordingDropboxAccounts>(
      folivo::KNDropboxAccounts::shared()));
}

// Copies in slots of an account's cache folder: one referenced, one not.
struct Slots {
  fs::path referenced, unreferenced, stray_account;
};

Slots MakeSlots(const std::string& account) {
  Slots slots;
  const fs::path folder = KNDropboxUtils::fileCacheFolderForAccountId(account);
  slots.referenced = folder / "11111111-1111-1111-1111-111111111111" / "kept.pdf";
  slots.unreferenced = folder / "22222222-2222-2222-2222-222222222222" / "gone.pdf";
  for (const fs::path& file : {slots.referenced, slots.unreferenced}) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "%PDF-1.4";
  }
  EXPECT_TRUE(platform::files::SetAttribute(slots.referenced.string(),
                                            "PKNDropboxFileInfodropbox_refCount", "1"));
  fs::create_directories(KNDropboxUtils::iconCacheFolderForAccountId(account) + "/docs");
  return slots;
}

TEST_F(KNDropboxUtilsTest,
       UnlinkingRevokesForgetsTheSecretAndTheDisplayDataAndKeepsOnlyNeededCopies) {
  LinkAs("dbid:AAA");
  LinkAs("dbid:BBB");
  const Slots slots = MakeSlots("dbid:AAA");
  utils_->unlinkAccountId("dbid:AAA");
  Settle();
  EXPECT_FALSE(secrets_.Lookup(folivo::DropboxClient::kSecretService, "dbid:AAA").has_value());
  EXPECT_TRUE(secrets_.Lookup(folivo::DropboxClient::kSecretService, "dbid:BBB").has_value());
  EXPECT_EQ(utils_->displayNameForAccountId("dbid:AAA"), std::nullopt);
  EXPECT_EQ(utils_->displayNameForAccountId("dbid:BBB"), "Ben");
  EXPECT_EQ(Linkage().back(), "-");
  EXPECT_TRUE(fs::exists(slots.referenced));
  EXPECT_FALSE(fs::exists(slots.unreferenced.parent_path()));
  EXPECT_FALSE(fs::exists(KNDropboxUtils::iconCacheFolderForAccountId("dbid:AAA")));
  EXPECT_TRUE(server_.Requests().size() > 0);
  bool revoked = false;
  for (const auto& request : server_.Requests())
    revoked = revoked || request.path == "/2/auth/token/revoke";
  EXPECT_TRUE(revoked);
}

TEST_F(KNDropboxUtilsTest, PruningRemovesStrayAccountsButNothingWhileTheSecretStoreIsSilent) {
  LinkAs("dbid:AAA");
  const Slots stray = MakeSlots("dbid:ZZZ");
  fs::create_directories(KNDropboxUtils::fileCacheFolderForAccountId("dbid:AAA") +
                         "/33333333-3333-3333-3333-333333333333");

  // The keyring does not answer: the next run keeps every account's files and data.
  fs::remove_all(secrets_folder_);
  std::ofstream(secrets_folder_) << "not a folder";
  utils_ = Make(ClientOptions());
  // A new run holds no references of the last; the document open now takes one.
  EXPECT_EQ(platform::files::GetAttribute(stray.referenced.string(),
                                          "PKNDropboxFileInfodropbox_refCount"),
            "0");
  platform::files::SetAttribute(stray.referenced.string(), "PKNDropboxFileInfodropbox_refCount",
                                "1");
  utils_->reauthorize();
  Settle();
  EXPECT_TRUE(fs::exists(stray.unreferenced));
  EXPECT_EQ(utils_->displayNameForAccountId("dbid:AAA"), "Ada Lovelace");
  fs::remove(secrets_folder_);

  // It answers again (the secret is gone with the folder): strays go,
  // needed copies stay, the display data goes with the account.
  utils_->reauthorize();
  Settle();
  EXPECT_FALSE(fs::exists(stray.unreferenced.parent_path()));
  EXPECT_TRUE(fs::exists(stray.referenced));
  EXPECT_FALSE(fs::exists(KNDropboxUtils::iconCacheFolderForAccountId("dbid:ZZZ")));
  EXPECT_EQ(utils_->displayNameForAccountId("dbid:AAA"), std::nullopt);
  EXPECT_FALSE(fs::exists(KNDropboxUtils::fileCacheFolder() +
                          "/dbid:AAA/33333333-3333-3333-3333-333333333333"));
}

TEST(KNDropboxUtils, LinkStatusCountsPersonalAndBusinessAccounts) {
  struct Row {
    std::vector<std::string> teams;
    const char* status;
  };
  for (const Row& row : std::vector<Row>{{{}, "0 Personal, 0 Business"},
                                         {{""}, "1 Personal, 0 Business"},
                                         {{"T"}, "0 Personal, 1 Business"},
                                         {{"", "T"}, "1 Personal, 1 Business"},
                                         {{"", "", ""}, "> 1 Personal and/or > 1 Business"},
                                         {{"T", "U"}, "> 1 Personal and/or > 1 Business"}}) {
    Dictionary teams;
    for (std::size_t i = 0; i < row.teams.size(); ++i)
      teams.emplace("id" + std::to_string(i), Value(row.teams[i]));
    EXPECT_EQ(KNDropboxUtils::linkStatusForTeamNames(teams), row.status) << row.teams.size();
  }
  EXPECT_EQ(KNDropboxUtils::fileCacheFolderForAccountId("dbid:a/b"), "");
  EXPECT_EQ(KNDropboxUtils::iconCacheFolderForAccountId(".."), "");
}

}  // namespace
}  // namespace dropbox_utils_test
}  // namespace app
