// The signature synchronisation against a scripted profile on the manual
// clock: the sync sequences, local updates and the fetch modes, with the
// store failures, the upload's temporary file and the download bounds.
#include "pods/signature/signature_sync.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/dispatch/main_loop.h"
#include "platform/repeating_timer.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/signature/signature_drawing.h"
#include "pods/signature/signature_helpers.h"
#include "pods/signature/signature_test_support.h"

namespace pods {
namespace {

using platform::settings::Dictionary;
using platform::settings::Value;
using testing::MemorySignatureStore;
using testing::ScriptedSignatureProfileClient;

// Seconds since 1970, the unit of the wall clock and of the store's dates; the last test uses it
// as the date that counts as no date.
constexpr double kReference = 978307200;
// Where the fixture's wall clock starts. The tests write server and cache dates as offsets from
// it, so the sign of an offset shows which side is newer.
constexpr double kNow = 1800000000;

// One stroke from x = 100 to x = 300 on a 300 by 100 sheet. The empty strip at the left gives
// trimming something to cut, so a trimmed copy can be told from the original by its width.
std::shared_ptr<ZFSignatureVectorRenderData> Drawn() {
  SignatureDrawing drawing;
  drawing.width = 300;
  drawing.height = 100;
  drawing.strokes = {{{100, 40, 0}, {300, 100, 16}}};
  return WriteSignatureRender(drawing);
}

platform::Image Photo() {
  std::vector<std::uint8_t> rgba(4 * 8 * 4, 0);
  // Index 3 is the first pixel's alpha and a step of 8 bytes skips a pixel, so columns 0, 2, 4 and
  // 6 of each row are opaque black and the others stay fully transparent.
  for (std::size_t i = 3; i < rgba.size(); i += 8) rgba[i] = 255;
  return platform::Image(8, 4, std::move(rgba));
}

// Joins the object under test to a scripted service, an in-memory store and a hand-driven clock.
// Unless a test sets the client's hold, replies arrive within the call, so most tests can check
// results straight after it.
class SignatureSyncTest : public ::testing::Test {
 protected:
  void SetUp() override { Make(ZFKSignatureSync::kAccurate); }
  // Replaces the sync object but keeps client and store, so a test can change the mode after
  // SetUp. The lambdas read the fixture's fields at each call, so a test moves time or cuts the
  // network by assigning to now or reachable. The delegate is held weakly; the fixture's own
  // pointer keeps the store alive.
  void Make(int mode) {
    sync = ZFKSignatureSync::initWithAPI(client, mode, 2.0, [this] { return now; }, [this] { return reachable; });
    sync->setDelegate(store);
  }
  // For syncs that finish before the call returns: the completion writes to a local by reference,
  // so it must not run later, as it would with the client on hold. The preset error makes a
  // completion that never ran fail a check for success.
  std::optional<platform::Error> Sync() {
    std::optional<platform::Error> out = platform::Error("not called", 0);
    sync->synchronizeWithCompletion([&](std::optional<platform::Error> e) { out = e; });
    return out;
  }
  struct Fetched {
    // Counted so that a test can tell an answer that has not come yet (0) from one delivered twice
    // (2).
    int calls = 0;
    std::shared_ptr<ZFSignatureVectorRenderData> vector;
    std::shared_ptr<ZFSignaturePDFStreamData> pdf;
    std::optional<platform::Image> image;
    std::optional<platform::Error> error;
  };
  std::shared_ptr<Fetched> Fetch() {
    // Shared with the completion, because a fetch that waits for a sync or a timeout answers after
    // this function has returned.
    auto out = std::make_shared<Fetched>();
    sync->fetchSignatureWithCompletion([out](auto v, auto p, auto i, auto e) {
      ++out->calls;
      out->vector = v, out->pdf = p, out->image = i, out->error = e;
    });
    return out;
  }

  pods::testing::TestFolders folders;
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  // Member order matters from here: the loop is built on the clock above it, and the scope below
  // refers to the loop. Destruction runs in reverse, so the sync object goes before the loop,
  // client and store it works with.
  platform::dispatch::MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  platform::dispatch::MainLoop::ScopedMain scoped{loop};
  std::shared_ptr<ScriptedSignatureProfileClient> client = std::make_shared<ScriptedSignatureProfileClient>();
  std::shared_ptr<MemorySignatureStore> store = std::make_shared<MemorySignatureStore>();
  std::shared_ptr<ZFKSignatureSync> sync;
  double now = kNow;
  bool reachable = true;
};

TEST_F(SignatureSyncTest, NoDatesOnEitherSideDoesNothing) {
  EXPECT_EQ(Sync(), std::nullopt);
  EXPECT_EQ(client->calls, std::vector<std::string>{"GET profile"});
  EXPECT_TRUE(store->updates.empty());
  EXPECT_FALSE(sync->diagnosticLastSyncHadNewResults());
}

// The cache is dated kNow and the profile kNow - 100, so the local side wins. The second profile
// read fetches the date the service gave the upload, kNow + 1. If the store kept kNow, the profile
// would look newer and the next sync would download the user's own signature.
TEST_F(SignatureSyncTest, ANewerLocalVectorIsUploadedAndTakesTheServersDate) {
  client->profile = SignatureProfile{kNow - 100, Drawn()->dict() ? *Drawn()->dict() : Dictionary{}};
  client->next_date = kNow + 1;
  sync->setCachedVector(Drawn());
  store->timestamp = kNow;
  EXPECT_EQ(Sync(), std::nullopt);
  EXPECT_EQ(client->calls, (std::vector<std::string>{"GET profile", "PUT", "GET profile"}));
  EXPECT_EQ(store->timestamp, kNow + 1);
  EXPECT_FALSE(sync->diagnosticLastSyncHadNewResults());
  // Both sides now agree: the next sync changes nothing.
  client->calls.clear();
  EXPECT_EQ(Sync(), std::nullopt);
  EXPECT_EQ(client->calls, std::vector<std::string>{"GET profile"});
}

TEST_F(SignatureSyncTest, AnImageGoesUpThroughAnOwnerOnlyTemporaryFileThatIsRemoved) {
  client->next_date = kNow + 1;
  sync->setCachedImage(Photo());
  store->timestamp = kNow;
  EXPECT_EQ(Sync(), std::nullopt);
  EXPECT_EQ(client->calls, (std::vector<std::string>{"GET profile", "POST image/png", "PUT", "GET profile"}));
  EXPECT_EQ(client->posted_mode, 0600u);
  // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
  EXPECT_EQ(client->posted_bytes.substr(1, 3), "PNG");
  EXPECT_NE(client->posted_path.find("upload_sig_image_"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(client->posted_path));
  ASSERT_TRUE(client->profile);
  // The profile refers to the image by the id that the POST returned, which is why the POST has to
  // come before the PUT.
  EXPECT_EQ(ToJson(Value(client->profile->render)), R"({"image":{"assetId":"transient-1"}})");
}

TEST_F(SignatureSyncTest, TheTemporaryFileGoesAlsoWhenThePostFails) {
  sync->setCachedImage(Photo());
  store->timestamp = kNow;
  // Holding replies lets the test step through the sync: the profile read succeeds, and the
  // failure is set while the POST is waiting, so the POST alone fails.
  client->hold = true;
  std::optional<platform::Error> out;
  sync->synchronizeWithCompletion([&](auto e) { out = e; });
  client->ReleaseOne();  // the profile read
  ASSERT_FALSE(client->posted_path.empty());
  client->failure = platform::Error("network", 7);
  client->ReleaseOne();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->domain(), "network");
  EXPECT_FALSE(std::filesystem::exists(client->posted_path));
}

TEST_F(SignatureSyncTest, ARecordedLocalDeleteDeletesTheServersSignature) {
  client->profile = SignatureProfile{kNow - 100, *Drawn()->dict()};
  client->next_date = kNow + 2;
  sync->deleteSignatureWithCompletion(nullptr);
  EXPECT_EQ(client->calls, (std::vector<std::string>{"GET profile", "DELETE", "GET profile"}));
  EXPECT_FALSE(client->profile);
  // Cleared by the delete, then set from the not-found payload's date.
  EXPECT_EQ(store->timestamp, kNow + 2);
  // A delete made here is announced to the delegate with source 1; the download test further down
  // sees 0.
  EXPECT_EQ(store->updates, std::vector<int>{1});
}

// The local date is newer and the cache is empty, which by dates alone would look like a delete to
// send. Without the mark that a local delete leaves, the sync must stop after reading the profile.
TEST_F(SignatureSyncTest, AnEmptyCacheWithoutARecordedDeleteNeverDeletes) {
  client->profile = SignatureProfile{kNow - 100, *Drawn()->dict()};
  store->timestamp = kNow;  // dated, but nothing was deleted here
  EXPECT_EQ(Sync(), std::nullopt);
  EXPECT_EQ(client->calls, std::vector<std::string>{"GET profile"});
  EXPECT_TRUE(client->profile);
}

TEST_F(SignatureSyncTest, AStoreThatCannotBeReadIsAnErrorNotADelete) {
  client->profile = SignatureProfile{kNow - 100, *Drawn()->dict()};
  sync->deleteSignatureWithCompletion(nullptr);  // a real delete first, to have the mark
  client->profile = SignatureProfile{kNow - 50, *Drawn()->dict()};
  client->calls.clear();
  store->unreadable = true;
  auto error = Sync();
  ASSERT_TRUE(error);
  // Not one of the sync's own codes, which run from 1 to 3: the store's error reaches the caller
  // as it is. The empty call list below shows that the store is read before the service is asked
  // anything.
  EXPECT_EQ(error->code(), 5);
  EXPECT_TRUE(client->calls.empty());
  EXPECT_TRUE(client->profile);
  // A record that is no record reads as unreadable too.
  store->unreadable = false;
  store->items[ZFKSignatureSync::cacheVectorKey()] = "garbage";
  error = Sync();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), ZFKSignatureSync::signatureSyncStoreUnreadableCode);
}

// The profile's kNow beats the cache's kNow - 10, so the image comes down. The cached drawing has
// to go with it, or the cache would hold two different signatures under one date.
TEST_F(SignatureSyncTest, ANewerServerImageReplacesTheCache) {
  auto png = EncodeSignaturePng(Photo());
  client->image_bytes = *png;
  client->profile = SignatureProfile{kNow, Dictionary{{"image", Value(Dictionary{{"assetURI", Value("https://x")}})}}};
  sync->setCachedVector(Drawn());
  store->timestamp = kNow - 10;
  EXPECT_EQ(Sync(), std::nullopt);
  EXPECT_EQ(client->calls, (std::vector<std::string>{"GET profile", "GET image"}));
  EXPECT_FALSE(sync->cachedVector().value);
  ASSERT_TRUE(sync->cachedImage().value);
  EXPECT_EQ(sync->cachedImage().value->width(), 8u);
  EXPECT_EQ(store->timestamp, kNow);
  EXPECT_EQ(store->updates, std::vector<int>{0});
  EXPECT_TRUE(sync->diagnosticLastSyncHadNewResults());
}

TEST_F(SignatureSyncTest, DownloadedDrawingsAreBoundedAndTheirStreamRewritten) {
  Dictionary render = *Drawn()->dict();
  client->profile = SignatureProfile{kNow, render};
  EXPECT_EQ(Sync(), std::nullopt);
  auto vector = sync->cachedVector().value;
  ASSERT_TRUE(vector);
  auto pdf = sync->cachedPDFStream().value;
  ASSERT_TRUE(pdf);
  // The profile carried just the drawing, so the content stream must have been made from it during
  // the download; the text looked for is the PDF operator that starts a path.
  EXPECT_NE(pdf->dataText().find(" m\n"), std::string::npos);
  // A drawing with no usable area is refused; the cache stays.
  client->profile = SignatureProfile{kNow + 5, Dictionary{{"dimension", Value(Dictionary{{"width", Value(-3)}})}}};
  auto error = Sync();
  ASSERT_TRUE(error);
  EXPECT_TRUE(sync->cachedVector().value);
  // An image over the pixel bound is refused.
  client->profile = SignatureProfile{kNow + 6, Dictionary{{"image", Value(Dictionary{{"assetURI", Value("u")}})}}};
  client->image_bytes = {1, 2, 3};
  EXPECT_TRUE(Sync());
}

// A sign-out takes away only what the profile brought in: a signature
// made here (uploaded or not) stays with its date; one downloaded goes
// with its date, so the next sync downloads it again; one made here over
// a downloaded one is the user's own again.
TEST_F(SignatureSyncTest, ASignOutForgetsOnlyWhatTheProfileBroughtIn) {
  client->next_date = kNow + 1;
  sync->putSignatureVectorData(Drawn(), nullptr, nullptr);
  loop.AdvanceBy(0.1);
  ASSERT_EQ(store->timestamp, kNow + 1) << "uploaded";
  // A signature made here carries no profile mark, even after its upload has taken the server's
  // date, so a sign-out leaves both signature and date alone.
  EXPECT_FALSE(sync->forgetProfileSignature());
  EXPECT_TRUE(sync->cachedVector().value);
  EXPECT_EQ(store->timestamp, kNow + 1);

  // Another device changed the profile: the download is the profile's.
  client->profile = SignatureProfile{kNow + 50, *Drawn()->dict()};
  EXPECT_EQ(Sync(), std::nullopt);
  ASSERT_TRUE(sync->cachedVector().value);
  EXPECT_TRUE(sync->forgetProfileSignature());
  EXPECT_FALSE(sync->cachedVector().value);
  EXPECT_FALSE(sync->cachedImage().value);
  // The date must go with the signature. If kNow + 50 stayed, it would equal the profile's date
  // and the next sync would do nothing, leaving the cache empty.
  EXPECT_EQ(store->timestamp, std::nullopt);
  EXPECT_FALSE(sync->forgetProfileSignature()) << "once";
  client->calls.clear();
  EXPECT_EQ(Sync(), std::nullopt);
  EXPECT_EQ(client->calls, std::vector<std::string>{"GET profile"});
  ASSERT_TRUE(sync->cachedVector().value) << "the next sign-in brings it again";

  // A photo put over it here, later, is the user's own.
  now = kNow + 100;
  client->next_date = kNow + 101;
  sync->putSignatureImageData(Photo(), nullptr);
  loop.AdvanceBy(0.1);
  EXPECT_FALSE(sync->forgetProfileSignature());
  EXPECT_TRUE(sync->cachedImage().value);
}

// Both sides hold a signature but the server gives no date to compare. Neither side may win, so
// nothing is uploaded, downloaded or deleted.
TEST_F(SignatureSyncTest, AProfileWithoutADateComparesEqual) {
  client->profile = SignatureProfile{std::nullopt, *Drawn()->dict()};
  store->timestamp = kNow;
  sync->setCachedVector(Drawn());
  EXPECT_EQ(Sync(), std::nullopt);
  EXPECT_EQ(client->calls, std::vector<std::string>{"GET profile"});
}

// A request made while a sync runs waits for that sync's result. Three requests therefore cost one
// profile read, and both real completions get the same error.
TEST_F(SignatureSyncTest, JoinedRequestsShareOneSync) {
  client->hold = true;
  std::vector<std::optional<platform::Error>> outs;
  sync->synchronizeWithCompletion([&](auto e) { outs.push_back(e); });
  sync->synchronizeWithCompletion([&](auto e) { outs.push_back(e); });
  sync->synchronizeWithCompletion(nullptr);  // dropped
  client->failure = platform::Error("server", 500);
  client->Release();
  EXPECT_EQ(client->calls.size(), 1u);
  ASSERT_EQ(outs.size(), 2u);
  EXPECT_EQ(outs[0]->code(), 500);
  EXPECT_EQ(outs[1]->code(), 500);
}

// A failure while the network is down is remembered in a preference. A restart does nothing until
// the network answers, and a successful retry clears the mark, so it is not repeated.
TEST_F(SignatureSyncTest, AnOfflineFailureIsRetriedWhenTheNetworkReturns) {
  client->failure = platform::Error("network", 7);
  reachable = false;
  EXPECT_TRUE(Sync());
  EXPECT_TRUE(kSignatureSyncPendingRetry.get());
  client->failure.reset();
  sync->restartPendingSyncIfReachable();
  EXPECT_EQ(client->calls.size(), 1u);  // still offline
  reachable = true;
  sync->restartPendingSyncIfReachable();
  EXPECT_FALSE(kSignatureSyncPendingRetry.get());
  EXPECT_EQ(client->calls.size(), 2u);
}

TEST_F(SignatureSyncTest, NotSignedInRecoveryAndPreflight) {
  client->signed_in = false;
  auto error = Sync();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), ZFKSignatureSync::signatureSyncErrorDomain());
  EXPECT_EQ(error->code(), ZFKSignatureSync::signatureSyncNotSignedInCode);
  // The recovery signs in and asks for one more attempt.
  store->recoveries = {true};
  client->signed_in = true;
  client->failure = platform::Error("auth", 401);
  std::optional<platform::Error> out;
  sync->synchronizeWithCompletion([&](auto e) { out = e; });
  // The list was not cleared after the sync without a sign-in, so a total of 2 also proves that
  // sync sent nothing: one call is the failed attempt, the other the single retry.
  EXPECT_EQ(client->calls.size(), 2u);
  store->preflight_error = platform::Error("preflight", 1);
  reachable = false;
  EXPECT_EQ(Sync()->domain(), "preflight");
  // The network is down here too, yet no retry is left pending: an error from the preflight hook
  // does not count as an offline failure.
  EXPECT_FALSE(kSignatureSyncPendingRetry.get());
}

TEST_F(SignatureSyncTest, SaveSignatureOffSendsNothing) {
  kSignatureSyncSaveSignature.set(false);
  EXPECT_EQ(Sync(), std::nullopt);
  EXPECT_TRUE(client->calls.empty());
}

// ---- Local updates and fetch

TEST_F(SignatureSyncTest, AFreshPutIsTrimmedOnceAndCached) {
  client->hold = true;  // the put's sync stays in flight
  sync->putSignatureVectorData(Drawn(), nullptr, nullptr);
  auto first = Fetch();
  EXPECT_EQ(first->calls, 1);
  ASSERT_TRUE(first->vector && first->pdf);
  EXPECT_EQ(first->vector->dimensionData()->width.get(), 206);
  EXPECT_TRUE(sync->cachedTrimmedVector().value);
  auto second = Fetch();
  EXPECT_EQ(second->vector->ToJson(), first->vector->ToJson());
  EXPECT_EQ(client->calls.size(), 1u);  // only the put's profile read
}

TEST_F(SignatureSyncTest, ATransientImageIsDeliveredOnceAndLookingDoesNotUseItUp) {
  kSignatureSyncSaveSignature.set(false);
  sync->putSignatureImageData(Photo(), nullptr);
  // Looks twice, because a look that used up the image would show only at the second one.
  for (int i = 0; i < 2; ++i) {
    bool has = false;
    sync->hasSignature([&](bool yes, auto) { has = yes; });
    EXPECT_TRUE(has);
  }
  EXPECT_TRUE(Fetch()->image);
  EXPECT_FALSE(Fetch()->image);
  // Starts as true, so the check below also fails if the completion never runs.
  bool has = true;
  sync->hasSignature([&](bool yes, auto) { has = yes; });
  EXPECT_FALSE(has);
}

// Turning saving off must still get the delete to the service, although a sync with saving off
// sends nothing. Turning it on again starts no sync by itself.
TEST_F(SignatureSyncTest, TurningSaveOffDeletesEverywhere) {
  client->profile = SignatureProfile{kNow - 100, *Drawn()->dict()};
  sync->setCachedVector(Drawn());
  sync->setSaveSignature(false);
  EXPECT_FALSE(sync->cachedVector().value);
  EXPECT_FALSE(client->profile);
  EXPECT_FALSE(kSignatureSyncSaveSignature.get());
  client->calls.clear();
  sync->setSaveSignature(true);
  EXPECT_TRUE(client->calls.empty());
}

// The cache is 60 seconds old, beyond the 5 that count as recent, and a sync is running, so the
// fetch waits for it. After 2 seconds it hands out the cached image together with the timeout
// error; the sync ending later must not call the completion a second time.
TEST_F(SignatureSyncTest, PerformantFetchWaitsAtMostTheTimeout) {
  Make(ZFKSignatureSync::kPerformant);
  sync->setCachedImage(Photo());
  store->timestamp = kNow - 60;
  client->hold = true;
  sync->synchronizeWithCompletion(nullptr);
  auto fetched = Fetch();
  EXPECT_EQ(fetched->calls, 0);
  loop.AdvanceBy(2.0);
  EXPECT_EQ(fetched->calls, 1);
  ASSERT_TRUE(fetched->error);
  EXPECT_EQ(fetched->error->code(), ZFKSignatureSync::signatureSyncTimeoutExpiredCode);
  EXPECT_TRUE(fetched->image);
  client->Release();
  EXPECT_EQ(fetched->calls, 1);
  // No sync running and an old cache: answered from the cache.
  client->calls.clear();
  EXPECT_EQ(Fetch()->calls, 1);
  EXPECT_TRUE(client->calls.empty());
}

// The age comes out as -3600 seconds, which a bare "less than 5" test would take for recent. Such
// a cache would then be served without a sync until the clock caught up with it.
TEST_F(SignatureSyncTest, ACacheDatedInTheFutureIsStale) {
  sync->setCachedImage(Photo());
  store->timestamp = kNow + 3600;
  auto fetched = Fetch();
  EXPECT_EQ(fetched->calls, 1);
  ASSERT_FALSE(client->calls.empty());  // it synchronised first
  EXPECT_EQ(client->calls.front(), "GET profile");
}

// Unlike a plain request, a forced one does not settle for the sync already running, which may
// have started before the caller's change. It runs another afterwards, hence two profile reads.
TEST_F(SignatureSyncTest, ForceSyncDuringASyncRunsASecondOne) {
  client->hold = true;
  sync->synchronizeWithCompletion(nullptr);
  std::optional<platform::Error> out = platform::Error("not called", 0);
  sync->forceSyncWithCompletion([&](auto e) { out = e; });
  client->Release();
  EXPECT_EQ(client->calls.size(), 2u);
  EXPECT_EQ(out, std::nullopt);
}

TEST_F(SignatureSyncTest, ReferenceDateIsTheNoDateDate) {
  // The service has no signature and now reports no date for that either, so the local delete has
  // nothing to remove and ends after one profile read.
  client->not_found_date.reset();
  store->timestamp = kReference + 1;  // a local change just after the reference date
  sync->deleteSignatureWithCompletion(nullptr);
  EXPECT_EQ(client->calls, std::vector<std::string>{"GET profile"});
}

}  // namespace
}  // namespace pods
