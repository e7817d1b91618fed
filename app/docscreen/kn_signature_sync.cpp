/*
 * Builds on PVSignatureSync, which calls back here before a sync, after a failed one and when the
 * signature changes. Start connects the service client, the stored session and the sign-in
 * notices. When a sync fails for want of authorisation, the identity token is exchanged for an
 * e-sign session, kept in configuration_ for requests and in the secret store for later runs. The
 * opp fields link a background sync with the user's next fetch, so that one analytics event tells
 * which came first. Rendered vector thumbnails are cached in the secret store and dropped when the
 * signature changes.
 */
#include "app/docscreen/kn_signature_sync.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/docscreen/kn_esign_signature_profile.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"
#include "platform/files/files.h"
#include "pods/building-blocks/breadcrumb_log.h"
#include "pods/esign/zfk_esign_request.h"
#include "pods/networking/zfk_service_error.h"
#include "pods/signature/scribble_utils.h"
#include "pods/signature/signature_drawing.h"
#include "pods/signature/signature_helpers.h"
#include "pods/signature/ui/scribble_view.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "services/workflows/pkn_modal_progress_hud.h"

namespace app {
namespace {

using platform::Error;
using pods::ZFKSignatureSync;

constexpr double kFetchHUDGraceTime = 1.0;

// The profile of a keeper given no e-sign client: no sign-in, so every
// sync stops before a request.
class NoSignInClient final : public pods::SignatureProfileClient {
 public:
  bool isSignedIn() const override { return false; }
  // The requests of this client complete before they return, with the domain and code that
  // signatureSyncAttemptRecoveryFromError counts as recoverable.
  void getSignature(ProfileCompletion completion) override { completion(std::nullopt, Failure()); }
  void getSignatureImage(ImageCompletion completion) override {
    completion(std::nullopt, NotSignedIn());
  }
  void putSignature(const platform::settings::Dictionary&, Completion completion) override {
    completion(NotSignedIn());
  }
  void deleteSignature(Completion completion) override { completion(NotSignedIn()); }
  void postTransientDocument(const std::string&, const std::string&, const std::string&,
                             PostCompletion completion) override {
    completion(std::nullopt, NotSignedIn());
  }

 private:
  static Error NotSignedIn() {
    return Error(ZFKSignatureSync::signatureSyncErrorDomain(),
                 ZFKSignatureSync::signatureSyncNotSignedInCode);
  }
  static pods::SignatureProfileFailure Failure() { return {NotSignedIn(), false, std::nullopt}; }
};

// A size's text in the cache key: the number as written, nothing when absent.
std::string NumberText(std::optional<double> value) {
  // Infinity and NaN are written like an absent size.
  if (!value || !std::isfinite(*value)) return "";
  // A whole number is written without a fraction, 260 as "260", while 260.5 goes through the
  // stream. The limit of 1e15 keeps the cast within the range of long long.
  if (*value == std::floor(*value) && std::fabs(*value) < 1e15)
    return std::to_string(static_cast<long long>(*value));
  std::ostringstream text;
  text << *value;
  return text.str();
}

std::string HexColor(const platform::ui::Color& color) {
  return pods::SignaturePenColorString(color.red, color.green, color.blue);
}

// A null key, as an unknown server option gives, and a stored empty string both come out as not
// set, so callers have one case to handle.
std::optional<std::string> NonEmptySetting(const char* key) {
  if (!key) return std::nullopt;
  std::optional<std::string> value = platform::settings::UserDefaults::Standard().StringForKey(key);
  return value && !value->empty() ? value : std::nullopt;
}

}  // namespace

// The option numbers are those of serverEnvironment, and the three switches have to stay in step:
// an option added to one alone would pair a server with another server's client or with none.
const char* KNSignatureSync::oauthClientIDSetting(long option) {
  switch (option) {
    case 0:
      return pods::kESignClientIDSetting;
    case 1:
      return "esignStageClientID";
    case 2:
      return "esignTestClientID";
    default:
      return nullptr;
  }
}

const char* KNSignatureSync::oauthClientSecretSetting(long option) {
  switch (option) {
    case 0:
      return pods::kESignClientSecretSetting;
    case 1:
      return "esignStageClientSecret";
    case 2:
      return "esignTestClientSecret";
    default:
      return nullptr;
  }
}

std::string KNSignatureSync::productAPIClientID() {
  return "api_trevix_ios_" + platform::files::ShortVersion();
}

// 0 stands for the accurate mode alone. An unset preference, or a value that is neither mode,
// gives 1, the performant one.
int KNSignatureSync::syncMode() {
  return kSignatureSyncModePref.get().value_or(signatureSyncModePerformant()) ==
                 signatureSyncModeAccurate()
             ? 0
             : 1;
}

std::optional<std::string> KNSignatureSync::signatureTypeName(int type) {
  switch (type) {
    case kSignatureTypeNone:
      return SIGNATURE_TYPE_NONE();
    case kSignatureTypeVector:
      return SIGNATURE_TYPE_VECTOR();
    case kSignatureTypeImage:
      return SIGNATURE_TYPE_IMAGE();
    default:
      return std::nullopt;
  }
}

KNSignatureSync::KNSignatureSync(platform::secrets::SecretStore& store, Options options)
    : PVSignatureSync(store), options_(std::move(options)) {}

KNSignatureSync::~KNSignatureSync() = default;

std::shared_ptr<KNSignatureSync> KNSignatureSync::Make() { return Make(Options()); }

std::shared_ptr<KNSignatureSync> KNSignatureSync::Make(Options options) {
  // Taken before options is moved away on the next line. It refers to the store itself and not to
  // the options, so the move leaves it valid.
  platform::secrets::SecretStore& store =
      options.store ? *options.store : platform::secrets::SecretStore::Standard();
  std::shared_ptr<KNSignatureSync> sync(new KNSignatureSync(store, std::move(options)));
  // Start calls shared_from_this, which works only once a shared_ptr owns the object; called from
  // the constructor it would throw.
  sync->Start();
  return sync;
}

void KNSignatureSync::Start() {
  // Comes first because the client is built over it, and the notice handlers registered at the end
  // dereference it.
  configuration_ = pods::ZFKESignConfiguration::configWithServerEnvironment(
      serverEnvironment(), std::nullopt, productAPIClientID(), options_.hosts);
  // A makeClient that returns null ends up with NoSignInClient; with no makeClient at all the
  // service's own profile is used.
  std::shared_ptr<pods::SignatureProfileClient> client =
      options_.makeClient ? options_.makeClient(configuration_) : nullptr;
  // The service's profile over the same configuration, so the session the
  // sign-in puts there is the one its requests carry.
  if (!options_.makeClient) client = std::make_shared<KNESignSignatureProfile>(configuration_);
  if (!client) client = std::make_shared<NoSignInClient>();
  // Only the service's profile takes a delegate. Through it eSignServicesRefreshedSession hears of
  // renewed sessions and writes them back to the store.
  if (const auto profile = std::dynamic_pointer_cast<KNESignSignatureProfile>(client))
    profile->setServicesDelegate(std::static_pointer_cast<KNSignatureSync>(shared_from_this()));
  initWithAPI(std::move(client), syncMode(), performantModeTimeout, options_.wallClock,
              options_.reachable);
  configuration_->oauthAPI = MakeOAuthAPI();
  // There are three cases: a signed-in user gets the stored session back, a user known to be
  // signed out has a leftover session removed, and while the sign-in is not yet known the store is
  // left alone so that the signed-in notice can still pick the session up.
  if (SignedIn())
    configuration_->oauthSession = sessionFromKeychain();
  else if (SignInKnown())
    removeSessionFromKeychain();

  auto& center = platform::dispatch::NotificationCenter::Default();
  const auto self = std::static_pointer_cast<KNSignatureSync>(shared_from_this());
  signed_out_ = center.AddObserver<KNSignatureSync>(
      self, folivo::SVServicesAuthManagerConstants::notificationVDZSignedOut(), nullptr, nullptr,
      [](KNSignatureSync& sync, const platform::dispatch::Notification&) {
        // The session goes from memory and from the store alike; with only one of them cleared,
        // either the running requests or the next start would carry on with it.
        sync.configuration_->oauthSession = nullptr;
        sync.removeSessionFromKeychain();
        // What the profile brought in goes with the user; a signature saved
        // on this computer stays, as it was before the sign-in.
        if (sync.engine().forgetProfileSignature()) sync.clearRenderedVectorCache();
      });
  signed_in_ = center.AddObserver<KNSignatureSync>(
      self, folivo::SVServicesAuthManagerConstants::notificationVDZSignedIn(), nullptr, nullptr,
      [](KNSignatureSync& sync, const platform::dispatch::Notification&) {
        // A user the keyring named only after the sync was made: the
        // session kept for them is theirs.
        if (!sync.configuration_->oauthSession) sync.configuration_->oauthSession = sync.sessionFromKeychain();
        // The flag belongs to the time before this sign-in, so it is reset before the sync is
        // asked for. With no signature cached, the sign-in starts no sync here.
        sync.setDidSyncThisSession(false);
        if (sync.cachedSignatureType() != kSignatureTypeNone)
          sync.synchronizeWithCompletion(nullptr);
      });
}

long KNSignatureSync::serverOption() const {
  // A stored option of a release build names no server: tokens go to the
  // production hosts only.
  return options_.testBuild ? folivo::SVServices::serverOption() : 0;
}

// An option outside 0 to 2 counts as a custom server. Option 5, for example, also has no client
// settings, so MakeOAuthAPI gets an empty id and an empty secret for it.
std::int64_t KNSignatureSync::serverEnvironment() const {
  switch (serverOption()) {
    case 0:
      return pods::ZFKESignServerEnvironmentProduction;
    case 1:
      return pods::ZFKESignServerEnvironmentStage;
    case 2:
      return pods::ZFKESignServerEnvironmentPreview;
    default:
      return pods::ZFKESignServerEnvironmentCustom;
  }
}

std::optional<std::string> KNSignatureSync::oauthClientID() const {
  return NonEmptySetting(oauthClientIDSetting(serverOption()));
}
std::optional<std::string> KNSignatureSync::oauthClientSecret() const {
  return NonEmptySetting(oauthClientSecretSetting(serverOption()));
}

std::shared_ptr<pods::ZFKESignOAuthAPI> KNSignatureSync::MakeOAuthAPI() const {
  return std::make_shared<pods::ZFKESignOAuthAPI>(
      pods::ZFKESignOAuthConfiguration::configurationForEnvironment(
          oauthEnvironment(), oauthClientID().value_or(""), oauthClientSecret().value_or(""),
          options_.hosts));
}

bool KNSignatureSync::SignedIn() const {
  return options_.isSignedIn ? options_.isSignedIn()
                             : folivo::SVServicesAuthManager::shared().isSignedIn();
}

// An isSignedIn given in the options counts as a final answer, so Start may then remove a leftover
// session straight away.
bool KNSignatureSync::SignInKnown() const {
  return options_.isSignedIn || folivo::SVServicesAuthManager::shared().signInKnown();
}

void KNSignatureSync::Log(const std::string& text) {
  pods::BBBreadcrumbLog::shared().logAsync(true, true, text);
}

// ---- The session

std::shared_ptr<pods::ZFKESignOAuthSession> KNSignatureSync::sessionFromKeychain() {
  // No entry and a failed lookup both give null, but only the failure is logged. Callers go on
  // without a session in either case.
  std::string error;
  const std::optional<std::string> data =
      keyChain().Lookup(keyChainService(), oauthSessionKeyChainKey(), &error);
  if (!error.empty()) Log("-[KNSignatureSync sessionFromKeychain:] error:" + error);
  return data ? pods::ZFKESignOAuthSession::unarchive(*data) : nullptr;
}

// A failed store is only logged: the session in configuration_ keeps working for this run and is
// missing at the next start.
void KNSignatureSync::storeSessionToKeychain(const pods::ZFKESignOAuthSession& session) {
  std::string error;
  if (!keyChain().Store(keyChainService(), oauthSessionKeyChainKey(), session.archivedData(),
                        &error))
    Log("-[KNSignatureSync storeSessionToKeychain:] error:" + error);
}

void KNSignatureSync::removeSessionFromKeychain() {
  std::string error;
  if (!keyChain().Remove(keyChainService(), oauthSessionKeyChainKey(), &error))
    Log("-[KNSignatureSync removeSessionFromKeychain] error:" + error);
}

void KNSignatureSync::eSignServicesRefreshedSession(
    pods::ZFKESignServices&, const std::shared_ptr<pods::ZFKESignOAuthSession>& session) {
  // The comparison is by pointer. A refresh that finishes after a sign-out or after a newer
  // exchange brings a session configuration_ no longer holds; storing it would put back what the
  // sign-out removed or overwrite the newer one.
  if (!session || session != configuration_->oauthSession || !SignedIn()) return;
  storeSessionToKeychain(*session);
}

// ---- The engine's hooks

void KNSignatureSync::signatureSyncPreflightSync(
    std::function<void(std::optional<Error>)> completion) {
  // Without the OAuth client nothing is sent, and the sync says why.
  if (!isConfigured()) return completion(pods::ZFKESignOAuthAPI::notConfiguredError());
  completion(std::nullopt);
}

// The completion gets true on one path only, when the exchange has produced a session and
// configuration_ holds it. The other paths answer false, and those that fail over the token, the
// client or the exchange leave the reason in sign_in_failure_.
void KNSignatureSync::signatureSyncAttemptRecoveryFromError(const Error& error,
                                                            std::function<void(bool)> completion) {
  if (!SignedIn()) return completion(false);
  // A 401 is enough by itself, while a 403 counts only together with an invalid access point; any
  // other 403 is a refusal that a new session is not tried for.
  const bool recoverable =
      (error.domain() == ZFKSignatureSync::signatureSyncErrorDomain() &&
       error.code() == ZFKSignatureSync::signatureSyncNotSignedInCode) ||
      pods::isHTTP401Unauthorized(error) ||
      (pods::isHTTP403Forbidden(error) && pods::isInvalidAPIAccessPointError(error));
  if (!recoverable || !isConfigured()) return completion(false);
  if (!configuration_->oauthAPI) configuration_->oauthAPI = MakeOAuthAPI();
  const std::optional<std::string> token =
      options_.accessToken ? options_.accessToken()
                           : folivo::SVServicesAuthManager::shared().accessToken();
  // The identity token goes with the client it was issued to, wherever
  // that client was configured (services.json or the settings).
  const std::optional<std::string> client =
      options_.imsClientID ? options_.imsClientID() : folivo::SVServicesAuthManager::shared().clientID();
  // The completion carries just a bool, so the reason is kept aside. The token is looked at first:
  // with both missing, the user is told about the sign-in.
  if (!token || !client) {
    sign_in_failure_ = pods::ZFKESignPlainError(
        pods::ZFKESignErrorCodeOAuth, !token ? "You are not signed in." : "The identity service's client is not set up.");
    return completion(false);
  }
  const std::weak_ptr<KNSignatureSync> weak =
      std::static_pointer_cast<KNSignatureSync>(shared_from_this());
  SessionCompletion done = [weak, completion](std::shared_ptr<pods::ZFKESignOAuthSession> session,
                                              const std::optional<Error>& failure) {
    // The exchange may outlast the sync. The completion is answered even then, so that whoever
    // waits for it is not left hanging.
    const auto self = weak.lock();
    if (!self) return completion(false);
    if (failure || !session) {
      self->sign_in_failure_ =
          failure ? *failure : pods::ZFKESignPlainError(pods::ZFKESignErrorCodeOAuth, "The e-sign service gave no session.");
      return completion(false);
    }
    // Clears the reason of an earlier attempt, which would otherwise still be there after this
    // success.
    self->sign_in_failure_.reset();
    self->configuration_->oauthSession = session;
    self->storeSessionToKeychain(*session);
    completion(true);
  };
  if (options_.exchangeToken)
    options_.exchangeToken(*configuration_->oauthAPI, *token, *client, std::move(done));
  else
    configuration_->oauthAPI->postTokenExchangeRequestForIMSToken(*token, *client, std::move(done));
}

void KNSignatureSync::signatureUpdatedFromSource(int source) {
  // Only source 0 during a running opportunistic sync counts towards the new-data events. The
  // cached renderings go whatever the source, since they show the previous signature.
  if (source == 0 && oppSyncActive) oppSignatureChangedFromServer = true;
  clearRenderedVectorCache();
}

// ---- The opportunistic sync and the user's fetch

void KNSignatureSync::Track(bool afterUserAttempt) {
  const int type = cachedSignatureType();
  // New data takes a change from the server and a signature on at least one side of the sync. None
  // to vector and vector to none both count; none to none does not, even with the flag set.
  const bool newData = oppSignatureChangedFromServer &&
                       (preOppCacheType != kSignatureTypeNone || type != kSignatureTypeNone);
  const char* event =
      afterUserAttempt
          ? (newData
                 ? KNZFKAnalytics::SIGNATURE_SYNC_SYNC_COMPLETE_AFTER_USER_ATTEMPT_NEW_DATA()
                 : KNZFKAnalytics::SIGNATURE_SYNC_SYNC_COMPLETE_AFTER_USER_ATTEMPT_NO_NEW_DATA())
          : (newData
                 ? KNZFKAnalytics::SIGNATURE_SYNC_SYNC_COMPLETE_BEFORE_USER_ATTEMPT_NEW_DATA()
                 : KNZFKAnalytics::SIGNATURE_SYNC_SYNC_COMPLETE_BEFORE_USER_ATTEMPT_NO_NEW_DATA());
  const std::string typeName = signatureTypeName(type).value_or("");
  if (options_.track) {
    options_.track(event, oppLastDuration, typeName);
  } else if (const auto analytics = KNZFKAnalytics::shared()) {
    analytics->trackSignatureSyncPerformance(event, oppLastDuration, typeName);
  }
}

// Begins a measured sync. Whichever of the sync and the user's fetch ends the wait sends the
// event: a fetch made while the sync runs leaves it to the completion here, and a fetch made
// afterwards sends it itself. The fields are set before the sync is started, because its
// completion reads them and may come at any time from then on.
void KNSignatureSync::performOpportunisticSync() {
  // Holds a bare this, so the completion below may call it only after its weak pointer has locked.
  const auto now = [this] {
    return options_.mediaTime ? options_.mediaTime() : platform::dispatch::MainLoop::Main().Now();
  };
  oppStartTime = now();
  oppSignatureChangedFromServer = false;
  preOppCacheType = cachedSignatureType();
  oppSyncActive = true;
  oppSyncIssued = true;
  oppFetchWasCalled = false;
  const std::weak_ptr<KNSignatureSync> weak =
      std::static_pointer_cast<KNSignatureSync>(shared_from_this());
  synchronizeWithCompletion([weak, now](std::optional<Error> error) {
    const auto self = weak.lock();
    if (!self) return;
    self->oppSyncActive = false;
    if (error) {
      // A failed sync is not measured: with this cleared, a later fetch sends no event, and a
      // fetch already made gets none from here.
      self->oppSyncIssued = false;
      return;
    }
    // Begun at 10.0 and finished at 12.5, the sync is reported as 2.5, whether the event is sent
    // now or by a later fetch.
    self->oppLastDuration = now() - self->oppStartTime;
    if (self->oppFetchWasCalled) self->Track(true);
  });
}

void KNSignatureSync::fetchSignatureWithCompletion(FetchCompletion completion) {
  // Stays null when there is no view to cover; the fetch then runs without showing progress.
  std::shared_ptr<folivo::PKNModalProgressHUD> hud;
  if (platform::ui::View* parent = folivo::PKNModalProgressHUD::fullScreenParentView()) {
    hud = std::make_shared<folivo::PKNModalProgressHUD>(parent);
    hud->graceTime = kFetchHUDGraceTime;
    hud->taskInProgress = true;
    hud->removeFromSuperViewOnHide = true;
    hud->setLabelText(KNString::IDS_SYNC_SIGNATURE_FROM_SERVER_STR());
    parent->AddSubview(hud);
    hud->show(true);
  }
  const std::weak_ptr<KNSignatureSync> weak =
      std::static_pointer_cast<KNSignatureSync>(shared_from_this());
  // The callback holds the progress view strongly, so it lasts until it is hidden, but the sync
  // weakly. If the sync has gone, the view is still hidden and the caller still gets its answer.
  PVSignatureSync::fetchSignatureWithCompletion(
      [weak, hud, completion = std::move(completion)](
          std::shared_ptr<pods::ZFSignatureVectorRenderData> vector,
          std::shared_ptr<pods::ZFSignaturePDFStreamData> stream,
          std::optional<platform::Image> image, std::optional<Error> error) {
        if (const auto self = weak.lock()) {
          if (self->oppSyncIssued) {
            // Clearing this makes only the first fetch after an opportunistic sync count. If that
            // sync is still running, oppFetchWasCalled tells its completion to send the event.
            self->oppSyncIssued = false;
            self->oppFetchWasCalled = true;
            if (!self->oppSyncActive) self->Track(false);
          }
        }
        if (hud) {
          hud->taskInProgress = false;
          hud->hide(true);
        }
        if (completion)
          completion(std::move(vector), std::move(stream), std::move(image), std::move(error));
      });
}

void KNSignatureSync::fetchSignatureThumbnailWithWidth(
    std::optional<double> width, std::optional<double> height,
    const platform::ui::Color& vectorPenColor,
    std::function<void(std::optional<Error>, std::optional<platform::Image>)> completion) {
  const std::weak_ptr<KNSignatureSync> weak =
      std::static_pointer_cast<KNSignatureSync>(shared_from_this());
  fetchSignatureWithCompletion([weak, width, height, vectorPenColor, completion](
                                   std::shared_ptr<pods::ZFSignatureVectorRenderData> vector,
                                   std::shared_ptr<pods::ZFSignaturePDFStreamData>,
                                   std::optional<platform::Image> image,
                                   std::optional<Error> error) {
    const auto self = weak.lock();
    if (!completion) return;
    // Without a vector there is nothing to draw, so an image signature, or the error, goes to the
    // caller as it came, at its own size.
    if (!vector || !self) return completion(error, image);
    const std::string hex = HexColor(vectorPenColor);
    const std::string key = keyForCachedVectorImageWithWidth(width, height);
    // A hit passes on the error of the fetch together with the picture, while a fresh rendering
    // further down reports none.
    if (std::optional<platform::Image> cached = self->imageForKey(key, hex))
      return completion(error, cached);
    std::optional<platform::Image> rendered;
    const std::optional<pods::SignatureDrawing> drawing = pods::ReadSignatureDrawing(*vector);
    // A missing width becomes 0, which the size check below turns away. For a drawing of 400 by
    // 100 and a width of 260 without a height, h becomes 260 * 100 / 400 = 65.
    const double w = width.value_or(0);
    // Without a height the drawing keeps its proportions.
    const double h = height                          ? *height
                     : drawing && drawing->width > 0 ? w * drawing->height / drawing->width
                                                     : 0;
    if (self->options_.render) {
      rendered = self->options_.render(*vector, w, h, vectorPenColor);
    } else if (drawing && w >= 1 && h >= 1 && w <= pods::SignatureDrawing::kMaxSide &&
               h <= pods::SignatureDrawing::kMaxSide) {
      // The sides are checked before the casts because converting a double that does not fit the
      // integer type is undefined. NaN is turned away as well, since it fails every comparison.
      rendered = pods::RenderSignatureDrawing(*drawing, static_cast<std::uint32_t>(w),
                                              static_cast<std::uint32_t>(h), vectorPenColor);
    }
    if (!rendered)
      return completion(
          Error(pods::ZFScribbleUtils::errorDomain(), pods::ZFScribbleUtils::unknownErrorCode),
          std::nullopt);
    self->storeImage(*rendered, hex, key);
    completion(std::nullopt, rendered);
  });
}

// ---- The thumbnail cache

std::string KNSignatureSync::keyForCachedVectorImageWithWidth(std::optional<double> width,
                                                              std::optional<double> height) {
  // A width of 260 without a height gives a key ending in "@260x". The pen colour is not part of
  // it, so there is one entry for a size, and the entry itself records its colour.
  return "KNSignatureSync.cachedRenderedVector@" + NumberText(width) + "x" + NumberText(height);
}

void KNSignatureSync::storeImage(const platform::Image& image, const std::string& hexColor,
                                 const std::string& key) {
  const std::optional<std::vector<std::uint8_t>> png = pods::EncodeSignaturePng(image);
  // The cache is only a shortcut: if the picture cannot be encoded, nothing is stored and the
  // caller still receives it.
  if (!png) return;
  auto entry = pods::BBDictionaryBackedProperties::Make<KNVectorDataRenditionEntry>();
  entry->hexColor.set(pods::BBObject(platform::settings::Value(hexColor)));
  entry->imageData.set(pods::BBObject(platform::settings::Value(platform::settings::Bytes(*png))));
  platform::secrets::SecretStore& store = keyChain();
  // The index lists the keys in use, one to a line, and is how clearRenderedVectorCache finds the
  // entries. A key must therefore not contain a line break.
  std::string index =
      store.Lookup(thumbnailCacheKeyChainService(), thumbnailCacheIndexKey()).value_or("");
  std::set<std::string> keys;
  std::istringstream lines(index);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) keys.insert(line);
  // The index is rewritten only for a new key, and before the entry itself, so an interruption in
  // between leaves a name without an entry rather than an entry that clearing would never find.
  if (keys.insert(key).second) {
    index.clear();
    for (const std::string& each : keys) index += each + "\n";
    store.Store(thumbnailCacheKeyChainService(), thumbnailCacheIndexKey(), index);
  }
  store.Store(thumbnailCacheKeyChainService(), key, entry->encodeWithCoder());
}

// Whatever does not fit counts as a miss: no entry, unreadable data, another colour or no picture
// bytes. The caller then renders again, and storeImage replaces the entry under the same key.
std::optional<platform::Image> KNSignatureSync::imageForKey(const std::string& key,
                                                            const std::string& hexColor) {
  const std::optional<std::string> data = keyChain().Lookup(thumbnailCacheKeyChainService(), key);
  if (!data) return std::nullopt;
  const auto entry =
      pods::BBDictionaryBackedProperties::initWithCoder<KNVectorDataRenditionEntry>(*data);
  if (!entry) return std::nullopt;
  const pods::BBObject color = entry->hexColor.get();
  const pods::BBObject bytes = entry->imageData.get();
  // Black and then red at the same size share a key; without this comparison the red request would
  // get the black picture.
  if (!color.value() || !color.value()->string() || *color.value()->string() != hexColor)
    return std::nullopt;
  if (!bytes.value() || !bytes.value()->bytes()) return std::nullopt;
  const platform::settings::Bytes& png = *bytes.value()->bytes();
  return pods::DecodeSignatureImage(png.data(), png.size(), ZFKSignatureSync::kMaxImagePixels);
}

void KNSignatureSync::clearRenderedVectorCache() {
  platform::secrets::SecretStore& store = keyChain();
  const std::optional<std::string> index =
      store.Lookup(thumbnailCacheKeyChainService(), thumbnailCacheIndexKey());
  if (!index) return;
  std::istringstream lines(*index);
  // The entries go before the index. If this is cut short, the index still names what is left and
  // the next call can finish; removing a name whose entry is already gone is part of that.
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) store.Remove(thumbnailCacheKeyChainService(), line);
  store.Remove(thumbnailCacheKeyChainService(), thumbnailCacheIndexKey());
}

void KNSignatureSync::clearSignatureCache() {
  PVSignatureSync::clearSignatureCache();
  clearRenderedVectorCache();
}

}  // namespace app
