// The app's signature keeper against a scripted e-sign profile on the
// manual clock: the server option and its OAuth client settings (a release
// build stays on production; an empty client sends nothing and says so),
// the recovery table, the analytics of the opportunistic sync, the e-sign
// session in the secret store (owner-only files here; the keyring through
// a Secret Service of the test's own, read back by secret-tool), sign-out
// taking it and what the profile brought in (a signature made here stays),
// and the thumbnail cache per size and colour.
#include "app/docscreen/kn_signature_sync.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/dispatch/notification_center.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/application.h"
#include "pods/building-blocks/test_folders.h"
#include "tests/support/testing.h"
#include "pods/esign/zfk_esign_request.h"
#include "pods/networking/zfk_service_error.h"
#include "pods/signature/signature_drawing.h"
#include "pods/signature/signature_test_support.h"
#include "services/cloud/sv_services_auth_manager.h"

namespace app {
namespace {

using platform::Error;
using platform::settings::UserDefaults;
using pods::testing::ScriptedSignatureProfileClient;

// The wall clock's start. Profile dates are set relative to it: kNow - 100 is older than anything
// put during a test, kNow + 100 is newer than a signature put at the start.
constexpr double kNow = 1800000000;

// One stroke of two points inside a 300 by 100 drawing, written afresh at each call, so tests
// share no render data. Callers copy its dictionary into a profile, or put it as a signature made
// on this computer.
std::shared_ptr<pods::ZFSignatureVectorRenderData> Drawn() {
  pods::SignatureDrawing drawing;
  drawing.width = 300;
  drawing.height = 100;
  drawing.strokes = {{{100, 40, 0}, {300, 100, 16}}};
  return pods::WriteSignatureRender(drawing);
}

// One analytics report as the keeper handed it over: the event name, the seconds elapsed and the
// signature type name.
struct Tracked {
  std::string event;
  double elapsed;
  std::string type;
};

// Gives each test a keeper whose outside world is scripted. The members below are what the hooks
// in Options read and write, so a test steers the keeper by changing them, even after it is made,
// and then turns the loop by hand.
class SignatureKeeper : public ::testing::Test {
 protected:
  void SetUp() override {
    // A complete client for option 0, so the keeper counts as configured unless a test overwrites
    // it before making one.
    Configure(0, "client-0", "secret-0");
    UserDefaults::Standard().SetObject("servicesServerOption", platform::settings::Value(0));
  }
  void TearDown() override {
    // The keeper goes first, while the loop, the store and the settings it works with are still
    // there; from then on it no longer reacts to notifications.
    sync.reset();
    UserDefaults& defaults = UserDefaults::Standard();
    // All three options are cleared, though most tests set just option 0, because the settings
    // store is shared by every test in the program.
    for (long option = 0; option <= 2; ++option) {
      defaults.RemoveObject(KNSignatureSync::oauthClientIDSetting(option));
      defaults.RemoveObject(KNSignatureSync::oauthClientSecretSetting(option));
    }
    // No test here writes the last two keys itself; they are removed so that nothing kept under
    // them during one test reaches the next.
    for (const char* key : {"servicesServerOption", "signatureSyncMode", "signatureSyncSaveSignature",
                            "signatureSyncPendingRetry"})
      defaults.RemoveObject(key);
  }

  // Writes both halves of an option's client. An empty string counts as not set, which is how a
  // test makes an incomplete client.
  static void Configure(long option, const std::string& id, const std::string& secret) {
    UserDefaults::Standard().SetObject(KNSignatureSync::oauthClientIDSetting(option),
                                       platform::settings::Value(id));
    UserDefaults::Standard().SetObject(KNSignatureSync::oauthClientSecretSetting(option),
                                       platform::settings::Value(secret));
  }

  // The hooks capture the fixture and read its members when called, not when the options are
  // built. Setting signedIn, media or now after Make therefore takes effect at the keeper's next
  // question.
  KNSignatureSync::Options Options(bool testBuild = false) {
    KNSignatureSync::Options options;
    options.testBuild = testBuild;
    options.store = &store;
    // The configuration is ignored and the same client is returned each time, so a keeper made
    // later in a test meets the same profile and the same record of calls.
    options.makeClient = [this](const std::shared_ptr<pods::ZFKESignConfiguration>&) {
      return client;
    };
    options.isSignedIn = [this] { return signedIn; };
    options.accessToken = [this] { return std::optional<std::string>("ims-token"); };
    options.imsClientID = [this] { return std::optional<std::string>("ims-client"); };
    // The exchange answers before it returns, which is what lets Recover read a result without
    // turning the loop.
    options.exchangeToken = [this](pods::ZFKESignOAuthAPI&, const std::string& token,
                                   const std::string& id, KNSignatureSync::SessionCompletion done) {
      // Noted before the failure check, so a refused exchange still counts as one attempt. The
      // entry reads "ims-token ims-client".
      exchanges.push_back(token + " " + id);
      if (exchangeFails) return done(nullptr, Error("ZFKESignOAuth", 2));
      auto session = std::make_shared<pods::ZFKESignOAuthSession>();
      session->tokenType = "Bearer";
      session->accessToken = "esign-access";
      session->refreshToken = "esign-refresh";
      done(session, std::nullopt);
    };
    options.track = [this](const std::string& event, double elapsed, const std::string& type) {
      tracked.push_back({event, elapsed, type});
    };
    options.mediaTime = [this] { return media; };
    options.wallClock = [this] { return now; };
    options.reachable = [] { return true; };
    // Ignores the drawing and the colour, so a second draw at the same size can come only from the
    // cache having no match. The count tells a drawn thumbnail from a cached one.
    options.render = [this](pods::ZFSignatureVectorRenderData&, double w, double h,
                            const platform::ui::Color&) {
      ++renders;
      // Four bytes for each pixel: a 260 by 80 request needs 4 * 260 * 80 = 83200 bytes.
      return std::optional<platform::Image>(
          platform::Image(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                          std::vector<std::uint8_t>(static_cast<std::size_t>(4 * w * h), 200)));
    };
    return options;
  }
  // The new keeper is made before the assignment lets go of the old one, so for a moment both
  // exist. A test that means a later start of the app sets sync to null first.
  void Make(bool testBuild = false) { sync = KNSignatureSync::Make(Options(testBuild)); }

  // The answer is empty when the completion has not run by the time the call returns, so comparing
  // with std::optional(false) tells a refusal from silence. The completion writes to a local by
  // reference, so this serves only for errors answered within the call.
  std::optional<bool> Recover(const Error& error) {
    std::optional<bool> answer;
    sync->signatureSyncAttemptRecoveryFromError(error, [&](bool recovered) { answer = recovered; });
    return answer;
  }
  // Returns how often the completion ran, so 1 means answered exactly once. The counter is shared
  // with the completion because one that came after the return would still need somewhere to
  // write.
  int Fetch() {
    auto calls = std::make_shared<int>(0);
    sync->fetchSignatureWithCompletion([calls](auto, auto, auto, auto) { ++*calls; });
    // Longer than performantModeTimeout: a fetch that waits 0.3 s for a running sync has given up
    // waiting by 0.5 s.
    loop.AdvanceBy(0.5);
    return *calls;
  }
  // Reads the store directly, past the keeper, so a session held merely in memory does not show
  // here. The text is the archived form and has to go through unarchive.
  std::optional<std::string> StoredSession() {
    return store.Lookup(KNSignatureSync::keyChainService(),
                        KNSignatureSync::oauthSessionKeyChainKey());
  }

  // The program's own settings store (the test harness gives every test
  // program one), with the keys the tests set removed afterwards: a store
  // made and dropped per test races the managed-configuration watcher,
  // which reads the standard store on its own queue after each change.
  folivo::testing::TemporaryDirectory folder;
  // The order of these members matters: the loop's driver takes the clock, the scope takes the
  // loop, and the store takes the folder's path. Destruction runs the other way, so the keeper,
  // declared later, goes before all of them.
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  platform::dispatch::MainLoop::ScopedMain scoped{loop};
  // The false keeps this store off the keyring, in files under the test's own folder; the keyring
  // tests pass true and make a store of their own.
  platform::secrets::SecretStore store{{false, folder.path().string() + "/secrets"}};
  std::shared_ptr<ScriptedSignatureProfileClient> client =
      std::make_shared<ScriptedSignatureProfileClient>();
  std::shared_ptr<KNSignatureSync> sync;
  // Filled only by the test whose makeClient keeps the configuration it is given.
  std::shared_ptr<pods::ZFKESignConfiguration> configuration_;
  bool signedIn = true;
  bool exchangeFails = false;
  std::vector<std::string> exchanges;
  std::vector<Tracked> tracked;
  // The monotonic clock and the wall clock are plain numbers. Advancing the loop moves neither, so
  // a test that needs time to pass for the analytics or the cache's age changes them itself.
  double media = 100;
  double now = kNow;
  int renders = 0;
};

TEST_F(SignatureKeeper, ConstantsAndTypeNames) {
  EXPECT_STREQ(KNSignatureSync::signatureSyncModeAccurate(), "accurate");
  EXPECT_STREQ(KNSignatureSync::signatureSyncModePerformant(), "performant");
  EXPECT_EQ(KNSignatureSync::performantModeTimeout, 0.3);
  EXPECT_STREQ(KNSignatureSync::oauthSessionKeyChainKey(),
               "KNSignatureSync.oauthSessionKeyChainKey");
  EXPECT_STREQ(KNSignatureSync::thumbnailCacheKeyChainService(), "KNSignatureSync:ThumbnailCache");
  // A search from the end limited to position 0 succeeds only when the text starts with the
  // prefix.
  EXPECT_EQ(KNSignatureSync::productAPIClientID().rfind("api_trevix_ios_", 0), 0u);
  EXPECT_EQ(KNSignatureSync::signatureTypeName(0), "No Signature");
  EXPECT_EQ(KNSignatureSync::signatureTypeName(1), "Vector Signature");
  EXPECT_EQ(KNSignatureSync::signatureTypeName(2), "Image Signature");
  EXPECT_EQ(KNSignatureSync::signatureTypeName(3), std::nullopt);
  // Performant unless the preference says accurate.
  EXPECT_EQ(KNSignatureSync::syncMode(), 1);
  kSignatureSyncModePref.set(std::string("accurate"));
  EXPECT_EQ(KNSignatureSync::syncMode(), 0);
  // An unknown word is not an error: whatever is not "accurate" reads as performant, 1.
  kSignatureSyncModePref.set(std::string("other"));
  EXPECT_EQ(KNSignatureSync::syncMode(), 1);
  EXPECT_TRUE(kSignatureLoggingPref.get());
  // A whole number is written without decimals, and a missing height leaves nothing after the x.
  // Both matter because the key is how a stored thumbnail is found again.
  EXPECT_EQ(KNSignatureSync::keyForCachedVectorImageWithWidth(260, 80),
            "KNSignatureSync.cachedRenderedVector@260x80");
  EXPECT_EQ(KNSignatureSync::keyForCachedVectorImageWithWidth(260.5, std::nullopt),
            "KNSignatureSync.cachedRenderedVector@260.5x");
}

TEST_F(SignatureKeeper, TheServerOptionAndItsClientSettings) {
  Configure(1, "client-1", "secret-1");
  Configure(2, "client-2", "secret-2");
  // One stored option and what the keeper must make of it: the option in force, the e-sign server
  // and the client's two halves.
  struct Row {
    bool testBuild;
    long option;
    long inForce;
    std::int64_t server;
    std::optional<std::string> id, secret;
  };
  // For a test build the option passes through unchanged, even outside 0 to 2; there the server
  // becomes 4 and no client exists. Option 2 shows that option and server numbers differ: it maps
  // to server 3.
  const Row rows[] = {
      {true, 0, 0, 0, "client-0", "secret-0"},
      {true, 1, 1, 1, "client-1", "secret-1"},
      {true, 2, 2, 3, "client-2", "secret-2"},
      {true, 3, 3, 4, std::nullopt, std::nullopt},
      {true, -1, -1, 4, std::nullopt, std::nullopt},
      // A release build stays on production whatever is stored.
      {false, 2, 0, 0, "client-0", "secret-0"},
      {false, 1, 0, 0, "client-0", "secret-0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.testBuild) + " option " + std::to_string(row.option));
    // Stored before the keeper is made, so whatever it reads while being made is already this
    // row's value.
    UserDefaults::Standard().SetObject("servicesServerOption",
                                       platform::settings::Value(row.option));
    Make(row.testBuild);
    EXPECT_EQ(sync->serverOption(), row.inForce);
    EXPECT_EQ(sync->oauthEnvironment(), row.inForce);
    EXPECT_EQ(sync->serverEnvironment(), row.server);
    EXPECT_EQ(sync->oauthClientID(), row.id);
    EXPECT_EQ(sync->oauthClientSecret(), row.secret);
    EXPECT_EQ(sync->configuration()->clientIDHeader, KNSignatureSync::productAPIClientID());
    ASSERT_TRUE(sync->configuration()->oauthAPI);
    // The OAuth configuration holds a plain string, so an option with no client shows up as an
    // empty id and not as none.
    EXPECT_EQ(sync->configuration()->oauthAPI->configuration()->clientId, row.id.value_or(""));
  }
}

TEST_F(SignatureKeeper, WithoutItsOAuthClientSyncSendsNothingAndSaysWhy) {
  // Each round empties one half and leaves the other, because either one missing is enough to
  // count as not set up.
  for (const auto& [id, secret] :
       std::vector<std::pair<std::string, std::string>>{{"", "secret-0"}, {"client-0", ""}}) {
    Configure(0, id, secret);
    // The client is shared by both rounds, so its record is emptied for the check below to speak
    // of this round alone.
    client->calls.clear();
    Make();
    EXPECT_FALSE(sync->isConfigured());
    // Starts as none, so finding an error afterwards proves that the completion ran and brought
    // one.
    std::optional<Error> error;
    sync->synchronizeWithCompletion([&](std::optional<Error> e) { error = e; });
    loop.AdvanceBy(0.1);
    ASSERT_TRUE(error);
    EXPECT_EQ(pods::localizedDescription(*error), pods::kESignNotConfiguredText);
    EXPECT_TRUE(client->calls.empty());
    // No exchange either, whatever the service said.
    EXPECT_EQ(Recover(pods::errorForServiceWithDomain("ZFKESign", 1, 401, std::nullopt,
                                                      std::nullopt, nullptr)),
              std::optional(false));
    EXPECT_TRUE(exchanges.empty());
  }
}

// An exchange is worth trying only when the cloud sign-in exists and the error means that the
// e-sign session is absent or refused. Status 403 alone does not decide: the access point code
// recovers, while PERMISSION_DENIED does not.
TEST_F(SignatureKeeper, TheRecoveryTable) {
  const Error notSignedIn(pods::ZFKSignatureSync::signatureSyncErrorDomain(),
                          pods::ZFKSignatureSync::signatureSyncNotSignedInCode);
  const Error unauthorized = pods::errorForServiceWithDomain(
      pods::kZFKESignServicesErrorDomain, 1, 401, std::nullopt, std::nullopt, nullptr);
  const Error accessPoint = pods::errorForServiceWithDomain(
      pods::kZFKESignServicesErrorDomain, 1, 403, pods::errorCodeInvalidAPIAccessPoint(),
      std::nullopt, nullptr);
  const Error forbidden =
      pods::errorForServiceWithDomain(pods::kZFKESignServicesErrorDomain, 1, 403,
                                      std::string("PERMISSION_DENIED"), std::nullopt, nullptr);
  const Error offline("NSURLErrorDomain", -1009);
  // The last two columns are separate because an attempt is not a success: the failed exchange row
  // expects one exchange and no recovery.
  struct Row {
    const char* name;
    bool signedIn;
    Error error;
    bool exchangeFails;
    bool recovered;
    std::size_t exchanges;
  };
  const Row rows[] = {
      {"signed out", false, unauthorized, false, false, 0},
      {"not signed in to e-sign", true, notSignedIn, false, true, 1},
      {"401", true, unauthorized, false, true, 1},
      {"403 access point", true, accessPoint, false, true, 1},
      {"403 other", true, forbidden, false, false, 0},
      {"offline", true, offline, false, false, 0},
      {"failed exchange", true, unauthorized, true, false, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    signedIn = row.signedIn;
    exchangeFails = row.exchangeFails;
    exchanges.clear();
    // A keeper started while signed in takes a stored session back. Without this removal, the
    // session of an earlier successful row would be found in the rows that expect none.
    store.Remove(KNSignatureSync::keyChainService(), KNSignatureSync::oauthSessionKeyChainKey());
    Make();
    EXPECT_EQ(Recover(row.error), std::optional(row.recovered));
    EXPECT_EQ(exchanges.size(), row.exchanges);
    if (row.exchanges) {
      EXPECT_EQ(exchanges[0], "ims-token ims-client");
    }
    // The session must be in the configuration and in the store exactly when recovery succeeded; a
    // failed exchange leaves neither.
    EXPECT_EQ(sync->configuration()->oauthSession != nullptr, row.recovered);
    const std::optional<std::string> kept = StoredSession();
    EXPECT_EQ(kept.has_value(), row.recovered);
    if (kept) {
      const auto session = pods::ZFKESignOAuthSession::unarchive(*kept);
      ASSERT_TRUE(session);
      EXPECT_EQ(session->accessToken, "esign-access");
    }
  }
}

// Follows the whole round: the client refuses, the keeper exchanges the identity token, and the
// engine repeats the sync with the new session.
TEST_F(SignatureKeeper, ARefusedSyncIsRecoveredOnceAndThenSucceeds) {
  // The client holds no e-sign sign-in until the session is there.
  client->signed_in = false;
  KNSignatureSync::Options options = Options();
  options.makeClient = [this](const std::shared_ptr<pods::ZFKESignConfiguration>& configuration) {
    configuration_ = configuration;
    return client;
  };
  // The wrapper captures a copy of the original hook. Calling options.exchangeToken from inside
  // the replacement would make it call itself without end.
  auto exchange = options.exchangeToken;
  options.exchangeToken = [this, exchange](pods::ZFKESignOAuthAPI& api, const std::string& t,
                                           const std::string& id,
                                           KNSignatureSync::SessionCompletion done) {
    client->signed_in = true;
    exchange(api, t, id, std::move(done));
  };
  sync = KNSignatureSync::Make(options);
  client->profile = pods::SignatureProfile{kNow - 100, *Drawn()->dict()};
  // Seeded with an error, so that none afterwards proves the completion ran and reported success.
  std::optional<Error> error = Error("not called", 0);
  sync->synchronizeWithCompletion([&](std::optional<Error> e) { error = e; });
  loop.AdvanceBy(0.1);
  EXPECT_EQ(error, std::nullopt);
  EXPECT_EQ(exchanges.size(), 1u);
  // The keeper puts the new session into the same configuration object that it gave to makeClient,
  // so a client built on it sees the session without being made again.
  EXPECT_EQ(configuration_->oauthSession->accessToken, "esign-access");
  EXPECT_EQ(sync->cachedSignatureType(), folivo::PVSignatureSync::kSignatureTypeVector);
  EXPECT_TRUE(sync->didSyncThisSession());
  // The app becoming active asks again.
  platform::dispatch::NotificationCenter::Default().Post(
      platform::ui::kDidBecomeActiveNotification);
  // Checked before the loop turns again, since a sync set off by the notification could set the
  // flag once more.
  EXPECT_FALSE(sync->didSyncThisSession());
}

TEST_F(SignatureKeeper, AFetchDuringTheSyncThenNewDataTracksAfterTheUserOnce) {
  Make();
  client->profile = pods::SignatureProfile{kNow - 100, *Drawn()->dict()};
  // The client keeps its answer back until Release, which leaves the sync running while the fetch
  // below comes and goes.
  client->hold = true;
  sync->performOpportunisticSync();
  EXPECT_TRUE(sync->oppSyncActive);
  // The fetch waits 0.3 s for the sync, then goes on without it.
  EXPECT_EQ(Fetch(), 1);
  EXPECT_TRUE(tracked.empty());
  // Moved before the release, because the elapsed time is taken when the sync ends: 102.5 - 100 =
  // 2.5.
  media = 102.5;
  client->Release();
  loop.AdvanceBy(0.1);
  ASSERT_EQ(tracked.size(), 1u);
  EXPECT_EQ(tracked[0].event, "Signature Sync:Sync Complete:After User Attempt:New Data");
  EXPECT_DOUBLE_EQ(tracked[0].elapsed, 2.5);
  EXPECT_EQ(tracked[0].type, "Vector Signature");
  // A second fetch after that sync reports nothing more.
  EXPECT_EQ(Fetch(), 1);
  EXPECT_EQ(tracked.size(), 1u);
}

// The counterpart of the test above: the sync ends first, so its report waits for the user's first
// fetch. The profile is empty, hence no new data and no signature type.
TEST_F(SignatureKeeper, ASyncBeforeTheFetchTracksBeforeTheUserAtTheFirstFetchOnly) {
  Make();
  media = 100.75;
  sync->performOpportunisticSync();
  loop.AdvanceBy(0.1);
  EXPECT_FALSE(sync->oppSyncActive);
  EXPECT_TRUE(tracked.empty());
  now += 10;  // past the fresh cache
  EXPECT_EQ(Fetch(), 1);
  EXPECT_EQ(Fetch(), 1);
  ASSERT_EQ(tracked.size(), 1u);
  EXPECT_EQ(tracked[0].event, "Signature Sync:Sync Complete:Before User Attempt:No New Data");
  EXPECT_EQ(tracked[0].type, "No Signature");
}

TEST_F(SignatureKeeper, AFailedSyncTracksNothing) {
  Make();
  client->failure = Error("NSURLErrorDomain", -1009);
  sync->performOpportunisticSync();
  loop.AdvanceBy(0.1);
  // A failed sync withdraws its issued mark, so the fetch that follows is still answered but finds
  // nothing to report.
  EXPECT_FALSE(sync->oppSyncIssued);
  EXPECT_EQ(Fetch(), 1);
  EXPECT_TRUE(tracked.empty());
}

// Follows one session and one signature through a start, a sign-out, a synced signature, a second
// sign-out and a start while signed out. The steps build on each other, so their order matters.
TEST_F(SignatureKeeper, TheSessionIsKeptInAnOwnerOnlyFileAndSignOutTakesWhatTheProfileBrought) {
  Make();
  // Recovering from a 401 is the short way to a stored session: the scripted exchange supplies it
  // and the keeper writes it.
  ASSERT_EQ(Recover(pods::errorForServiceWithDomain("ZFKESign", 1, 401, std::nullopt, std::nullopt,
                                                    nullptr)),
            std::optional(true));
  ASSERT_TRUE(StoredSession());
  bool secretFileFound = false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(store.folder())) {
    struct stat st {};
    ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions. Directories need the owner's
    // execute bit to be entered, hence 0700 against 0600 for files.
    EXPECT_EQ(st.st_mode & 0777, entry.is_directory() ? 0700u : 0600u) << entry.path();
    if (entry.is_regular_file()) secretFileFound = true;
  }
  // Without this, a store that wrote no file at all would pass the permission checks above.
  EXPECT_TRUE(secretFileFound);
  // A later start while signed in takes the session back.
  sync = nullptr;
  Make();
  ASSERT_TRUE(sync->configuration()->oauthSession);
  EXPECT_EQ(sync->configuration()->oauthSession->accessToken, "esign-access");

  sync->putSignatureVectorData(Drawn(), nullptr, nullptr);
  loop.AdvanceBy(0.1);
  sync->storeImage(platform::Image(2, 2, std::vector<std::uint8_t>(16, 255)), "#000000",
                   KNSignatureSync::keyForCachedVectorImageWithWidth(2, 2));
  ASSERT_EQ(sync->cachedSignatureType(), folivo::PVSignatureSync::kSignatureTypeVector);
  // The keeper acts within the post, so the checks after each sign-out need no turn of the loop.
  const auto signOut = [] {
    platform::dispatch::NotificationCenter::Default().Post(
        folivo::SVServicesAuthManagerConstants::notificationVDZSignedOut());
  };
  signOut();
  EXPECT_EQ(sync->configuration()->oauthSession, nullptr);
  EXPECT_FALSE(StoredSession());
  // The signature made on this computer stays, its picture too.
  EXPECT_EQ(sync->cachedSignatureType(), folivo::PVSignatureSync::kSignatureTypeVector);
  EXPECT_TRUE(sync->imageForKey(KNSignatureSync::keyForCachedVectorImageWithWidth(2, 2), "#000000"));
  // One the profile brought in goes, its picture with it.
  client->profile = pods::SignatureProfile{kNow + 100, *Drawn()->dict()};
  std::optional<Error> synced = Error("not called", 0);
  sync->synchronizeWithCompletion([&](std::optional<Error> e) { synced = e; });
  loop.AdvanceBy(0.1);
  ASSERT_EQ(synced, std::nullopt);
  // Stored again after the sync, because new data from the server empties the thumbnail cache.
  // Otherwise the check after the sign-out would hold whatever the sign-out did.
  sync->storeImage(platform::Image(2, 2, std::vector<std::uint8_t>(16, 255)), "#000000",
                   KNSignatureSync::keyForCachedVectorImageWithWidth(2, 2));
  signOut();
  EXPECT_EQ(sync->cachedSignatureType(), folivo::PVSignatureSync::kSignatureTypeNone);
  EXPECT_FALSE(
      sync->imageForKey(KNSignatureSync::keyForCachedVectorImageWithWidth(2, 2), "#000000"));

  // A start while signed out drops a session left behind.
  sync = nullptr;
  Make();
  ASSERT_EQ(Recover(pods::errorForServiceWithDomain("ZFKESign", 1, 401, std::nullopt, std::nullopt,
                                                    nullptr)),
            std::optional(true));
  // No notification is posted, so the running keeper leaves the stored session in place. The next
  // start has to notice the missing sign-in and remove it.
  signedIn = false;
  sync = nullptr;
  Make();
  EXPECT_FALSE(StoredSession());
  EXPECT_EQ(sync->configuration()->oauthSession, nullptr);
}

TEST_F(SignatureKeeper, SigningInSyncsACachedSignature) {
  Make();
  sync->putSignatureVectorData(Drawn(), nullptr, nullptr);
  loop.AdvanceBy(0.1);
  // Clears whatever putting the signature sent, so that the calls seen below come from the
  // sign-in.
  client->calls.clear();
  // Marked as already synced, to show that signing in starts a sync all the same.
  sync->setDidSyncThisSession(true);
  platform::dispatch::NotificationCenter::Default().Post(
      folivo::SVServicesAuthManagerConstants::notificationVDZSignedIn());
  loop.AdvanceBy(0.1);
  EXPECT_FALSE(client->calls.empty());
  // A sync begins by reading the profile, before it can decide which side is newer.
  EXPECT_EQ(client->calls[0], "GET profile");
}

TEST_F(SignatureKeeper, ThumbnailsAreCachedPerSizeAndColour) {
  Make();
  sync->putSignatureVectorData(Drawn(), nullptr, nullptr);
  loop.AdvanceBy(0.1);
  const platform::ui::Color black = platform::ui::Color::Black();
  const platform::ui::Color blue = platform::ui::Color::Rgb(0, 0, 1);
  int answers = 0;
  // Each call checks its own answer and then gives the loop 0.5 s, past the 0.3 s a fetch may
  // wait.
  const auto ask = [&](double w, double h, const platform::ui::Color& color) {
    sync->fetchSignatureThumbnailWithWidth(
        w, h, color, [&](std::optional<Error> error, std::optional<platform::Image> image) {
          ++answers;
          EXPECT_FALSE(error);
          ASSERT_TRUE(image);
          EXPECT_EQ(image->width(), static_cast<std::uint32_t>(w));
        });
    loop.AdvanceBy(0.5);
  };
  ask(260, 80, black);
  ask(260, 80, black);
  // The second request has the same size and colour, so it comes from the cache and the count
  // stays at 1.
  EXPECT_EQ(renders, 1);
  // A new colour at the same size draws again and replaces the entry.
  ask(260, 80, blue);
  EXPECT_EQ(renders, 2);
  // The key names the size alone; the colour is kept inside the entry and compared on reading.
  // Blue therefore overwrote black, and asking for black now finds nothing.
  EXPECT_FALSE(
      sync->imageForKey(KNSignatureSync::keyForCachedVectorImageWithWidth(260, 80), "#000000"));
  EXPECT_TRUE(
      sync->imageForKey(KNSignatureSync::keyForCachedVectorImageWithWidth(260, 80), "#0000ff"));
  ask(120, 40, blue);
  EXPECT_EQ(renders, 3);
  // Four requests, four answers, three draws: the cached one is answered as well.
  EXPECT_EQ(answers, 4);
  // A signature changed by the server empties the cache.
  sync->signatureUpdatedFromSource(0);
  EXPECT_FALSE(
      sync->imageForKey(KNSignatureSync::keyForCachedVectorImageWithWidth(260, 80), "#0000ff"));
  // Both sizes go, as the cache is emptied through its list of its own keys and not just for the
  // size last asked for.
  EXPECT_FALSE(
      sync->imageForKey(KNSignatureSync::keyForCachedVectorImageWithWidth(120, 40), "#0000ff"));
}

// The keyring: the session is an item of the Secret Service that
// secret-tool finds under the store's service and the key as account.
TEST_F(SignatureKeeper, KeyringKeepsTheSession) {
  if (!getenv("FOLIVO_SECRET_SERVICE_TEST"))
    GTEST_SKIP() << "no private keyring (run through tests/support/with_secret_service.sh)";
  platform::secrets::SecretStore keyring{{true, folder.path().string() + "/keyring-files"}};
  KNSignatureSync::Options options = Options();
  options.store = &keyring;
  sync = KNSignatureSync::Make(options);
  ASSERT_EQ(Recover(pods::errorForServiceWithDomain("ZFKESign", 1, 401, std::nullopt, std::nullopt,
                                                    nullptr)),
            std::optional(true));
  // Stops the test if the store fell back to files, since the lookups below would then say nothing
  // about the keyring.
  ASSERT_EQ(keyring.keeper(), platform::secrets::SecretStore::Keeper::kSecretService);
  // The names are put in single quotes for the shell, and error output is dropped so that what is
  // read is the secret alone.
  const std::string command = std::string("secret-tool lookup service '") +
                              KNSignatureSync::keyChainService() + "' account '" +
                              KNSignatureSync::oauthSessionKeyChainKey() + "' 2>/dev/null";
  const std::string found = pods::testing::CommandOutput(command, true);
  const auto session = pods::ZFKESignOAuthSession::unarchive(found);
  ASSERT_TRUE(session) << "secret-tool found " << found.size() << " bytes";
  EXPECT_EQ(session->accessToken, "esign-access");
  // Nothing of it in the files.
  if (std::filesystem::exists(folder.path() / "keyring-files")) {
    // Directories may exist here, but no regular file may, or the secret would be kept in two
    // places.
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(folder.path() / "keyring-files"))
      EXPECT_FALSE(entry.is_regular_file()) << entry.path();
  }
  platform::dispatch::NotificationCenter::Default().Post(
      folivo::SVServicesAuthManagerConstants::notificationVDZSignedOut());
  EXPECT_EQ(pods::testing::CommandOutput(command, true), "");
}

// Under tests/support/with_fake_secret_service.sh: a keyring that never
// answers ("silent"), dismisses its prompts ("dismiss") or leaves them
// unanswered ("unprompted"). The e-sign session it did not keep holds for
// the run (another is asked for at the next), and a later run finds it only
// where it was kept: the owner-only files, when the keyring never answered.
TEST_F(SignatureKeeper, UnderAKeyringThatKeepsNothingTheSessionHoldsForTheRun) {
  const char* mode = getenv("FOLIVO_FAKE_SECRET_SERVICE");
  if (!mode) GTEST_SKIP() << "no fake keyring (run through tests/support/with_fake_secret_service.sh)";
  const std::string files_folder = folder.path().string() + "/keyring-files";
  platform::secrets::SecretStore keyring{
      {true, files_folder, std::chrono::milliseconds(500), std::chrono::milliseconds(1000)}};
  KNSignatureSync::Options options = Options();
  options.store = &keyring;
  // Taken before the keeper is made, because its start already asks the keyring. This is real
  // time: the manual clock does not move while a keyring is waited for.
  const auto start = std::chrono::steady_clock::now();
  sync = KNSignatureSync::Make(options);  // reads the session kept before: there is none
  EXPECT_EQ(sync->configuration()->oauthSession, nullptr);
  ASSERT_EQ(Recover(pods::errorForServiceWithDomain("ZFKESign", 1, 401, std::nullopt, std::nullopt,
                                                    nullptr)),
            std::optional(true));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
  ASSERT_TRUE(sync->configuration()->oauthSession);
  EXPECT_EQ(sync->configuration()->oauthSession->accessToken, "esign-access");
  // Plays the later run: a second store on the same folder that reads only files, so it finds just
  // what reached the disk and not what the first store may hold in memory.
  platform::secrets::SecretStore files{{false, files_folder}};
  const std::optional<std::string> later =
      files.Lookup(KNSignatureSync::keyChainService(), KNSignatureSync::oauthSessionKeyChainKey());
  // Only "silent" leaves a session in the files. With "dismiss" or "unprompted" the keyring did
  // answer, so nothing is written there and the next run has to exchange again.
  EXPECT_EQ(later.has_value(), std::string_view(mode) == "silent");
  if (later) {
    EXPECT_EQ(pods::ZFKESignOAuthSession::unarchive(*later)->accessToken, "esign-access");
  }
}

}  // namespace
}  // namespace app
