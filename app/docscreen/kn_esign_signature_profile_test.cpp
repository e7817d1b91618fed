// The signature profile over the e-sign REST client, against the e-sign
// test service on 127.0.0.1: the empty profile's date, a drawing replaced
// and read back, the image, the deletion, a transient upload, a
// configuration without a sign-in, and a signed-in user's drawing synced up
// from one device and down to another, a photo signature that goes up as
// a transient document and comes down as the profile's image, and a local
// delete that leaves the service with no profile.
#include "app/docscreen/kn_esign_signature_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "app/docscreen/kn_signature_sync.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_loop.h"
#include "platform/net/http_client.h"
#include "platform/settings/user_defaults.h"
#include "pods/signature/signature_drawing.h"
#include "pods/signature/signature_sync.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/signature/signature_test_support.h"
#include "platform/secrets/secret_store.h"
#include "pods/esign/zfk_esign_oauth_session.h"
#include "tests/support/test_server.h"
#include "tests/support/testing.h"

namespace app {
namespace {

using folivo::testing::TestServer;
using platform::settings::Dictionary;
using platform::settings::Value;

// One completion's result, 30 seconds at most.
template <class Result>
class Answer {
 public:
  std::function<void(Result)> done() {
    return [promise = promise_](Result result) { promise->set_value(std::move(result)); };
  }
  std::optional<Result> get() {
    if (future_.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return std::nullopt;
    return future_.get();
  }
  bool ready() const { return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  // Up to 10 ms for the answer.
  void wait_a_little() const { future_.wait_for(std::chrono::milliseconds(10)); }

 private:
  std::shared_ptr<std::promise<Result>> promise_ = std::make_shared<std::promise<Result>>();
  std::future<Result> future_ = promise_->get_future();
};

using ProfileResult = std::pair<std::optional<pods::SignatureProfile>, std::optional<pods::SignatureProfileFailure>>;

class ESignSignatureProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting, server_.ca_file());
    hosts_.rest["production"] = server_.origin() + "/";
    hosts_.oauth["production"] = {server_.origin(), server_.origin() + "/"};
  }
  void TearDown() override { platform::settings::UserDefaults::Standard().RemoveObject(platform::net::kCAFileSetting); }

  std::shared_ptr<KNESignSignatureProfile> Profile(std::optional<std::string> token) {
    auto configuration = pods::ZFKESignConfiguration::configWithServerEnvironment(0, token, "client-header", &hosts_);
    return std::make_shared<KNESignSignatureProfile>(configuration, pods::ZFKESignClientOptions{&queue_, {}});
  }
  std::optional<ProfileResult> Read(KNESignSignatureProfile& profile) {
    Answer<ProfileResult> answer;
    auto done = answer.done();
    profile.getSignature([done](auto read, auto failure) { done({std::move(read), std::move(failure)}); });
    return answer.get();
  }
  std::optional<std::optional<platform::Error>> Status(
      const std::function<void(pods::SignatureProfileClient::Completion)>& start) {
    Answer<std::optional<platform::Error>> answer;
    auto done = answer.done();
    start([done](std::optional<platform::Error> error) { done(std::move(error)); });
    return answer.get();
  }

  void RefreshedTokenIsKeptIn(bool keyring);

  TestServer server_{{"esign_service", true, 400, 120, "tests/support/test_server.py"}};
  platform::dispatch::DispatchQueue queue_{"esign profile test"};
  pods::ESignHosts hosts_;
};

// 2024-03-07T15:45:00Z, the service's date of every change and of the empty profile.
constexpr double kServiceDate = 1709826300;

TEST_F(ESignSignatureProfile, ADrawingIsReplacedReadBackAndDeleted) {
  const auto profile = Profile("fixed-token");
  ASSERT_TRUE(profile->isSignedIn());

  auto empty = Read(*profile);
  ASSERT_TRUE(empty);
  ASSERT_TRUE(empty->second);
  EXPECT_TRUE(empty->second->not_found);
  EXPECT_EQ(empty->second->updated_on, kServiceDate);

  Dictionary dimension{{"width", Value(300)}, {"height", Value(100)}, {"baselineRatio", Value(0.5)}};
  Dictionary render{{"dimension", Value(dimension)}, {"vector", Value(Dictionary{{"type", Value("POLYLINE")}})}};
  auto put = Status([&](auto done) { profile->putSignature(render, done); });
  ASSERT_TRUE(put);
  EXPECT_FALSE(*put);

  auto stored = Read(*profile);
  ASSERT_TRUE(stored);
  ASSERT_TRUE(stored->first);
  EXPECT_EQ(stored->first->updated_on, kServiceDate);
  EXPECT_EQ(Value(stored->first->render), Value(render));
  EXPECT_FALSE(stored->first->HasImage());

  auto removed = Status([&](auto done) { profile->deleteSignature(done); });
  ASSERT_TRUE(removed);
  EXPECT_FALSE(*removed);
  auto gone = Read(*profile);
  ASSERT_TRUE(gone);
  EXPECT_TRUE(gone->second && gone->second->not_found);
}

TEST_F(ESignSignatureProfile, TheImageComesAsPNGAndAnUploadGivesItsId) {
  const auto profile = Profile("fixed-token");
  using ImageResult = std::pair<std::optional<std::vector<std::uint8_t>>, std::optional<platform::Error>>;
  Answer<ImageResult> image;
  auto done = image.done();
  profile->getSignatureImage([done](auto bytes, auto error) { done({std::move(bytes), std::move(error)}); });
  const auto bytes = image.get();
  ASSERT_TRUE(bytes);
  ASSERT_TRUE(bytes->first);
  ASSERT_GT(bytes->first->size(), 8u);
  EXPECT_EQ(std::string(bytes->first->begin(), bytes->first->begin() + 4), "\x89PNG");

  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("esign-profile-" + std::to_string(::getpid()) + ".pdf");
  std::ofstream(file) << "%PDF-1.4\n%%EOF\n";
  using PostResult = std::pair<std::optional<std::string>, std::optional<platform::Error>>;
  Answer<PostResult> posted;
  auto post_done = posted.done();
  profile->postTransientDocument(file.string(), "a.pdf", "application/pdf",
                                 [post_done](auto id, auto error) { post_done({std::move(id), std::move(error)}); });
  const auto id = posted.get();
  std::filesystem::remove(file);
  ASSERT_TRUE(id);
  ASSERT_TRUE(id->first);
  EXPECT_EQ(id->first->rfind("td-", 0), 0u);
}

TEST_F(ESignSignatureProfile, WithoutASignInNothingIsAskedAndTheServiceRefusesAWrongToken) {
  EXPECT_FALSE(Profile(std::nullopt)->isSignedIn());
  auto refused = Read(*Profile("not-a-token"));
  ASSERT_TRUE(refused);
  ASSERT_TRUE(refused->second);
  EXPECT_FALSE(refused->second->not_found);
}

// The sync as the app runs it: the client's answers on the main loop.
TEST_F(ESignSignatureProfile, ASignedInUsersDrawingSyncsUpAndDownToAnotherDevice) {
  platform::dispatch::MainLoop loop;
  platform::dispatch::MainLoop::ScopedMain scoped{loop};
  const auto onMain = [this] {
    auto configuration = pods::ZFKESignConfiguration::configWithServerEnvironment(0, "fixed-token", "client-header",
                                                                                 &hosts_);
    return std::make_shared<KNESignSignatureProfile>(configuration);
  };
  // Runs the main loop until the sync reports, at most 3,000 rounds of 10 ms.
  const auto synchronize = [&loop](pods::ZFKSignatureSync& sync) {
    std::optional<std::optional<platform::Error>> out;
    sync.synchronizeWithCompletion([&out](std::optional<platform::Error> error) { out = std::move(error); });
    for (int round = 0; !out && round < 3000; ++round) {
      if (!loop.RunUntilIdle()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return out;
  };
  constexpr double kNow = 1800000000;
  const auto clock = [] { return kNow; };
  const auto reachable = [] { return true; };

  pods::SignatureDrawing drawing;
  drawing.width = 300;
  drawing.height = 100;
  drawing.strokes = {{{100, 40, 0}, {300, 100, 16}}};
  auto first = pods::ZFKSignatureSync::initWithAPI(onMain(), pods::ZFKSignatureSync::kAccurate, 2.0, clock, reachable);
  auto first_store = std::make_shared<pods::testing::MemorySignatureStore>();
  first->setDelegate(first_store);
  first->setCachedVector(pods::WriteSignatureRender(drawing));
  first_store->timestamp = kNow;  // drawn after the service's profile was emptied
  const auto up = synchronize(*first);
  ASSERT_TRUE(up) << "the first device's sync did not report";
  EXPECT_FALSE(*up);
  EXPECT_EQ(first_store->timestamp, kServiceDate);

  auto stored = Read(*Profile("fixed-token"));
  ASSERT_TRUE(stored);
  ASSERT_TRUE(stored->first);
  EXPECT_TRUE(stored->first->render.count("vector"));

  auto second = pods::ZFKSignatureSync::initWithAPI(onMain(), pods::ZFKSignatureSync::kAccurate, 2.0, clock, reachable);
  auto second_store = std::make_shared<pods::testing::MemorySignatureStore>();
  second->setDelegate(second_store);
  const auto down = synchronize(*second);
  ASSERT_TRUE(down) << "the second device's sync did not report";
  EXPECT_FALSE(*down);
  EXPECT_TRUE(second->diagnosticLastSyncHadNewResults());
  const auto vector = second->cachedVector();
  EXPECT_FALSE(vector.error);
  ASSERT_TRUE(vector.value);
  EXPECT_EQ(second_store->timestamp, kServiceDate);
}

// A photo signature through the sync: uploaded as a transient document the
// profile names, brought down to another device as the profile's image, and
// deleted from the first, after which the service answers "NOT_FOUND".
TEST_F(ESignSignatureProfile, APhotoSignatureGoesUpAsATransientDocumentAndALocalDeleteEmptiesTheProfile) {
  platform::dispatch::MainLoop loop;
  platform::dispatch::MainLoop::ScopedMain scoped{loop};
  const auto onMain = [this] {
    auto configuration = pods::ZFKESignConfiguration::configWithServerEnvironment(0, "fixed-token", "client-header",
                                                                                 &hosts_);
    return std::make_shared<KNESignSignatureProfile>(configuration);
  };
  // Runs the main loop until the call reports, at most 3,000 rounds of 10 ms.
  const auto wait = [&loop](const std::function<void(pods::ZFKSignatureSync::Completion)>& start) {
    std::optional<std::optional<platform::Error>> out;
    start([&out](std::optional<platform::Error> error) { out = std::move(error); });
    for (int round = 0; !out && round < 3000; ++round) {
      if (!loop.RunUntilIdle()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return out;
  };
  constexpr double kNow = 1800000000;
  const auto clock = [] { return kNow; };
  const auto reachable = [] { return true; };
  pods::kSignatureSyncSaveSignature.set(true);  // kept on this device and the profile

  std::vector<std::uint8_t> pixels(std::size_t{4} * 60 * 20, 0);
  for (std::size_t i = 0; i < pixels.size() / 2; i += 4) pixels[i + 2] = pixels[i + 3] = 255;  // blue ink, top half
  auto first = pods::ZFKSignatureSync::initWithAPI(onMain(), pods::ZFKSignatureSync::kAccurate, 2.0, clock, reachable);
  auto first_store = std::make_shared<pods::testing::MemorySignatureStore>();
  first->setDelegate(first_store);
  const auto up = wait([&](auto done) { first->putSignatureImageData(platform::Image(60, 20, pixels), done); });
  ASSERT_TRUE(up) << "the upload did not report";
  EXPECT_FALSE(*up);
  EXPECT_EQ(first_store->timestamp, kServiceDate);

  auto stored = Read(*Profile("fixed-token"));
  ASSERT_TRUE(stored);
  ASSERT_TRUE(stored->first);
  EXPECT_TRUE(stored->first->HasImage());
  const auto image = stored->first->render.find("image");
  ASSERT_NE(image, stored->first->render.end());
  ASSERT_TRUE(image->second.dictionary());
  const auto asset = (*image->second.dictionary())->find("assetId");
  ASSERT_NE(asset, (*image->second.dictionary())->end());
  ASSERT_TRUE(asset->second.string());
  EXPECT_EQ(asset->second.string()->rfind("td-", 0), 0u);

  // The other device gets the service's image of the profile.
  auto second = pods::ZFKSignatureSync::initWithAPI(onMain(), pods::ZFKSignatureSync::kAccurate, 2.0, clock, reachable);
  auto second_store = std::make_shared<pods::testing::MemorySignatureStore>();
  second->setDelegate(second_store);
  const auto down = wait([&](auto done) { second->synchronizeWithCompletion(done); });
  ASSERT_TRUE(down) << "the download did not report";
  EXPECT_FALSE(*down);
  const auto downloaded = second->cachedImage();
  EXPECT_FALSE(downloaded.error);
  ASSERT_TRUE(downloaded.value);
  const platform::Image fixture = platform::Image::Read("pods/esign/testdata/signature.png");
  EXPECT_EQ(downloaded.value->width(), fixture.width());
  EXPECT_EQ(downloaded.value->height(), fixture.height());
  EXPECT_FALSE(second->cachedVector().value);

  const auto removed = wait([&](auto done) { first->deleteSignatureWithCompletion(done); });
  ASSERT_TRUE(removed) << "the delete did not report";
  EXPECT_FALSE(*removed);
  auto gone = Read(*Profile("fixed-token"));
  ASSERT_TRUE(gone);
  ASSERT_TRUE(gone->second);
  EXPECT_TRUE(gone->second->not_found);
  EXPECT_FALSE(first->cachedImage().value);
}


// A token the client refreshes goes back to where the keeper keeps the
// session (owner-only files, or the keyring): the next start sends the new
// token, not the expired one.
void ESignSignatureProfile::RefreshedTokenIsKeptIn(bool keyring) {
  platform::settings::UserDefaults& defaults = platform::settings::UserDefaults::Standard();
  defaults.SetObject(KNSignatureSync::oauthClientIDSetting(0), Value("esign-test"));
  defaults.SetObject(KNSignatureSync::oauthClientSecretSetting(0), Value("esign-secret"));
  struct Cleanup {
    ~Cleanup() {
      platform::settings::UserDefaults& defaults = platform::settings::UserDefaults::Standard();
      defaults.RemoveObject(KNSignatureSync::oauthClientIDSetting(0));
      defaults.RemoveObject(KNSignatureSync::oauthClientSecretSetting(0));
    }
  } cleanup;
  platform::dispatch::MainLoop loop;
  platform::dispatch::MainLoop::ScopedMain scoped{loop};
  // Waits for the answer while the main loop serves the token requests.
  const auto wait = [&loop](auto& answer) {
    for (int i = 0; i < 3000 && !answer.ready(); ++i) {
      loop.RunUntilIdle();
      answer.wait_a_little();
    }
    loop.RunUntilIdle();
    return answer.get();
  };

  // A session of the service whose token has run out.
  auto api = std::make_shared<pods::ZFKESignOAuthAPI>(
      pods::ZFKESignOAuthConfiguration::configurationForEnvironment(0, "esign-test", "esign-secret", &hosts_),
      pods::ZFKESignClientOptions{&queue_, {}});
  Answer<std::shared_ptr<pods::ZFKESignOAuthSession>> exchanged;
  auto done = exchanged.done();
  api->postTokenExchangeRequestForIMSToken("ims-token", "folivo-test", [done](auto session, const auto&) { done(session); });
  const auto session = exchanged.get().value_or(nullptr);
  ASSERT_TRUE(session && session->accessToken && session->refreshToken);
  const std::string old_token = *session->accessToken;
  session->expirationDate = platform::settings::Date{pods::ZFKESignSystemNow() - 60};
  ASSERT_FALSE(session->resourceAvailable());

  folivo::testing::TemporaryDirectory folder;
  platform::secrets::SecretStore store{{keyring, folder.path().string() + "/secrets"}};
  ASSERT_TRUE(store.Store(KNSignatureSync::keyChainService(), KNSignatureSync::oauthSessionKeyChainKey(),
                          session->archivedData()));
  std::shared_ptr<KNESignSignatureProfile> profile;
  KNSignatureSync::Options options;
  options.store = &store;
  options.hosts = &hosts_;
  options.isSignedIn = [] { return true; };
  options.reachable = [] { return true; };
  options.makeClient = [&](const std::shared_ptr<pods::ZFKESignConfiguration>& configuration) {
    profile = std::make_shared<KNESignSignatureProfile>(configuration, pods::ZFKESignClientOptions{&queue_, {}});
    return profile;
  };
  auto sync = KNSignatureSync::Make(options);
  ASSERT_TRUE(profile);
  ASSERT_TRUE(sync->configuration()->oauthSession);

  // The profile's request refreshes the token first and carries the new one.
  Answer<ProfileResult> read;
  auto read_done = read.done();
  profile->getSignature([read_done](auto found, auto failure) { read_done({std::move(found), std::move(failure)}); });
  const auto result = wait(read);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->second && result->second->not_found);
  const auto requests = server_.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/oauth/refresh"; }), 1);
  const std::string new_token = requests.back().headers.at("access-token");
  EXPECT_NE(new_token, old_token);

  const auto kept = pods::ZFKESignOAuthSession::unarchive(
      store.Lookup(KNSignatureSync::keyChainService(), KNSignatureSync::oauthSessionKeyChainKey()).value_or(""));
  ASSERT_TRUE(kept);
  if (keyring) {
    // The keyring's item itself, as another program reads it.
    ASSERT_EQ(store.keeper(), platform::secrets::SecretStore::Keeper::kSecretService);
    const std::string command = std::string("secret-tool lookup service '") + KNSignatureSync::keyChainService() +
                                "' account '" + KNSignatureSync::oauthSessionKeyChainKey() + "' 2>/dev/null";
    const auto item = pods::ZFKESignOAuthSession::unarchive(pods::testing::CommandOutput(command, true));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->accessToken, new_token);
  }
  EXPECT_EQ(kept->accessToken, new_token);
  EXPECT_EQ(kept->refreshToken, session->refreshToken);
  EXPECT_TRUE(kept->resourceAvailable());

  // A session the keeper no longer uses (signed out meanwhile) is not written back.
  const auto stale = std::make_shared<pods::ZFKESignOAuthSession>(*kept);
  stale->accessToken = "stale";
  sync->eSignServicesRefreshedSession(*pods::ZFKESignServices::initWithConfiguration(sync->configuration()), stale);
  const auto still = pods::ZFKESignOAuthSession::unarchive(
      store.Lookup(KNSignatureSync::keyChainService(), KNSignatureSync::oauthSessionKeyChainKey()).value_or(""));
  ASSERT_TRUE(still);
  EXPECT_EQ(still->accessToken, new_token);

  // The next start takes the new token.
  sync.reset();
  profile.reset();
  sync = KNSignatureSync::Make(options);
  ASSERT_TRUE(sync->configuration()->oauthSession);
  EXPECT_EQ(sync->configuration()->oauthSession->accessToken, new_token);
  sync.reset();
  profile.reset();
  loop.RunUntilIdle();
  store.Remove(KNSignatureSync::keyChainService(), KNSignatureSync::oauthSessionKeyChainKey());
}

TEST_F(ESignSignatureProfile, ARefreshedTokenIsWrittenBackToTheSecretStore) { RefreshedTokenIsKeptIn(false); }

TEST_F(ESignSignatureProfile, ARefreshedTokenIsWrittenBackToTheKeyring) {
  if (!getenv("FOLIVO_SECRET_SERVICE_TEST"))
    GTEST_SKIP() << "no private keyring (run through tests/support/with_secret_service.sh)";
  RefreshedTokenIsKeptIn(true);
}

}  // namespace
}  // namespace app
