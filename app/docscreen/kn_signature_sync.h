// The app's signature keeper: which e-sign server and OAuth client the
// signature profile is reached through, the e-sign session kept in the
// secret store and made again from the cloud sign-in when the service
// refuses it, the reactions to signing in and out, a cache of rendered
// signature thumbnails per size and pen colour, the busy display of a
// fetch the user asked for, and the timing of the opportunistic sync
// (started when a signing mode is entered or the app becomes active),
// reported to the analytics.
//
// The OAuth client of each server option is a pair of settings, empty by
// default; without both, no sync sends anything and each says e-sign is not
// set up. Only a test build may pick a server other than production: a
// release build reads the server option as production whatever is stored.
// Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/observation.h"
#include "platform/image/image.h"
#include "platform/secrets/secret_store.h"
#include "platform/ui/geometry.h"
#include "pods/building-blocks/dictionary_backed_properties.h"
#include "pods/building-blocks/prefs.h"
#include "pods/esign/zfk_esign_configuration.h"
#include "pods/esign/zfk_esign_oauth_api.h"
#include "pods/esign/zfk_esign_oauth_session.h"
#include "pods/esign/zfk_esign_services.h"
#include "viewer/comments/pv_signature_sync.h"

namespace app {

inline const pods::BBPref<pods::PrefKind::kString> kSignatureSyncModePref{
    "signatureSyncMode", std::string("performant")};
inline const pods::BBPref<pods::PrefKind::kBoolean> kSignatureLoggingPref{"signatureLogging", true};

// A rendered thumbnail with the pen colour it was drawn in.
class KNVectorDataRenditionEntry : public pods::BBDictionaryBackedProperties {
 public:
  pods::BBProperty<pods::BBObject> hexColor{this, "hexColor"};
  pods::BBProperty<pods::BBObject> imageData{this, "imageData"};
};

class KNSignatureSync : public folivo::PVSignatureSync, public pods::ZFKESignServicesDelegate {
 public:
  using SessionCompletion = pods::ZFKESignOAuthAPI::SessionCompletion;
  struct Options {
    // Whether this build may pick a server other than production.
    bool testBuild = false;
    // The secret store (the app's when null).
    platform::secrets::SecretStore* store = nullptr;
    // The e-sign hosts (the app's when null).
    const pods::ESignHosts* hosts = nullptr;
    // The signature profile over the REST configuration (the e-sign REST
    // client when empty; one that holds no sign-in when it answers null).
    std::function<std::shared_ptr<pods::SignatureProfileClient>(
        const std::shared_ptr<pods::ZFKESignConfiguration>&)>
        makeClient;
    // The cloud sign-in: signed in, its access token, its client id (the
    // app's when empty).
    std::function<bool()> isSignedIn;
    std::function<std::optional<std::string>()> accessToken;
    std::function<std::optional<std::string>()> imsClientID;
    // The identity-token exchange (the OAuth API's when empty).
    std::function<void(pods::ZFKESignOAuthAPI&, const std::string& token,
                       const std::string& clientID, SessionCompletion)>
        exchangeToken;
    // The analytics report (the app's analytics when empty).
    std::function<void(const std::string& event, double elapsed, const std::string& type)> track;
    // Seconds of a monotonic clock (the main loop's when empty).
    std::function<double()> mediaTime;
    pods::ZFKSignatureSync::WallClock wallClock;
    std::function<bool()> reachable;
    // Draws a drawing at a size in a colour (the signature renderer when empty).
    std::function<std::optional<platform::Image>(pods::ZFSignatureVectorRenderData&, double width,
                                                 double height, const platform::ui::Color&)>
        render;
  };

  static constexpr const char* signatureSyncModeAccurate() { return "accurate"; }
  static constexpr const char* signatureSyncModePerformant() { return "performant"; }
  static constexpr double performantModeTimeout = 0.3;
  static constexpr const char* oauthSessionKeyChainKey() {
    return "KNSignatureSync.oauthSessionKeyChainKey";
  }
  static constexpr const char* thumbnailCacheKeyChainService() {
    return "KNSignatureSync:ThumbnailCache";
  }
  // The thumbnail cache's list of its own keys, so that it can be emptied.
  static constexpr const char* thumbnailCacheIndexKey() {
    return "KNSignatureSync.cachedRenderedVectorKeys";
  }
  // The settings of the OAuth client of each server option (0, 1, 2).
  static const char* oauthClientIDSetting(long option);
  static const char* oauthClientSecretSetting(long option);

  static std::string productAPIClientID();
  // 0 when the preference is "accurate", else 1.
  static int syncMode();
  static constexpr const char* SIGNATURE_TYPE_NONE() { return "No Signature"; }
  static constexpr const char* SIGNATURE_TYPE_VECTOR() { return "Vector Signature"; }
  static constexpr const char* SIGNATURE_TYPE_IMAGE() { return "Image Signature"; }
  static std::optional<std::string> signatureTypeName(int type);

  static std::shared_ptr<KNSignatureSync> Make(Options options);
  static std::shared_ptr<KNSignatureSync> Make();
  ~KNSignatureSync() override;

  // The server option in force (production in a release build), the
  // e-sign server (0 gives 0, 1 gives 1, 2 gives 3) and OAuth environment.
  long serverOption() const;
  std::int64_t serverEnvironment() const;
  std::int64_t oauthEnvironment() const { return serverOption(); }
  // The option's client id and secret; none for another option or when
  // the setting is empty.
  std::optional<std::string> oauthClientID() const;
  std::optional<std::string> oauthClientSecret() const;
  // Both are set.
  bool isConfigured() const { return oauthClientID() && oauthClientSecret(); }
  const std::shared_ptr<pods::ZFKESignConfiguration>& configuration() const {
    return configuration_;
  }

  void performOpportunisticSync();
  void fetchSignatureWithCompletion(FetchCompletion completion) override;
  void fetchSignatureThumbnailWithWidth(
      std::optional<double> width, std::optional<double> height,
      const platform::ui::Color& vectorPenColor,
      std::function<void(std::optional<platform::Error>, std::optional<platform::Image>)>
          completion);

  // ---- The engine's hooks
  void signatureSyncPreflightSync(
      std::function<void(std::optional<platform::Error>)> completion) override;
  void signatureSyncAttemptRecoveryFromError(const platform::Error& error,
                                             std::function<void(bool)> completion) override;
  void signatureUpdatedFromSource(int source) override;
  // Why the last sync's sign-in to the e-sign service did not happen (the
  // exchange's refusal, or no identity token or client to exchange); none
  // after one that did.
  const std::optional<platform::Error>& lastSignInFailure() const { return sign_in_failure_; }

  // ---- The session and the thumbnails in the secret store
  std::shared_ptr<pods::ZFKESignOAuthSession> sessionFromKeychain();
  void storeSessionToKeychain(const pods::ZFKESignOAuthSession& session);
  void removeSessionFromKeychain();
  // A token the e-sign client refreshed is kept with the session, so the
  // next start sends the new one; a session no longer in use (signed out,
  // replaced) is not written back.
  void eSignServicesRefreshedSession(pods::ZFKESignServices& services,
                                     const std::shared_ptr<pods::ZFKESignOAuthSession>& session) override;
  static std::string keyForCachedVectorImageWithWidth(std::optional<double> width,
                                                      std::optional<double> height);
  void storeImage(const platform::Image& image, const std::string& hexColor,
                  const std::string& key);
  std::optional<platform::Image> imageForKey(const std::string& key, const std::string& hexColor);
  void clearRenderedVectorCache();
  void clearSignatureCache() override;

  // The opportunistic-sync record.
  bool oppSignatureChangedFromServer = false;
  bool oppSyncActive = false;
  bool oppFetchWasCalled = false;
  bool oppSyncIssued = false;
  int preOppCacheType = 0;
  double oppStartTime = 0;
  double oppLastDuration = 0;

 private:
  KNSignatureSync(platform::secrets::SecretStore& store, Options options);
  void Start();
  bool SignedIn() const;
  // Whether SignedIn speaks for the keyring (not while it is still asked).
  bool SignInKnown() const;
  void Log(const std::string& text);
  void Track(bool afterUserAttempt);
  std::shared_ptr<pods::ZFKESignOAuthAPI> MakeOAuthAPI() const;

  Options options_;
  std::shared_ptr<pods::ZFKESignConfiguration> configuration_;
  std::optional<platform::Error> sign_in_failure_;
  platform::dispatch::Observation signed_out_;
  platform::dispatch::Observation signed_in_;
};

}  // namespace app
