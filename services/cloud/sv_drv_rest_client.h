// The client of the conversion services' REST API: discovery of the job
// and user URLs from the master URL, the export locales and target
// formats, the formats a PDF can be made from, the two jobs, the user's
// identity and documents-streaming preference. Each operation sends one
// request and reaches its caller through its callbacks; nothing is queued
// or retried.
//
// Headers of one request live on the shared serializer only while it is
// built, so no token or media type rides on the next. Discovered URLs are
// taken only as https, whatever the environment: they receive bearer
// tokens.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dispatch/executor.h"
#include "platform/error.h"
#include "platform/net/http_session.h"
#include "platform/settings/value.h"
#include "services/cloud/sv_lanthor_rest_client.h"

namespace folivo {

struct SVDRVRestClientConstants {
  static constexpr const char* rfeUserPrefEnabled = "enabled";
  static constexpr const char* rfeUserPrefAutoUploadAllowed = "autoupload_allowed";
  static constexpr unsigned kOLXTimeoutValue = 1020;
  static constexpr unsigned kDRVTimeoutValue = 900;
  static constexpr const char* kAcceptHeaderValue = "application/vnd.quendal.dex+json;version=1";
  static constexpr const char* kContentTypeHeaderValue = "application/vnd.quendal.dex+json;version=1; charset=utf-8";
  // The app's own preference that hides documents streaming.
  static constexpr const char* rfeForceHiddenKey = "Roamlink_ForceHidden";
  static const std::vector<std::string>& builtInExportLocales();
  static const std::set<std::string>& builtInDravoFileFormats();
};

struct SVDRVRestClientOptions {
  // Where callbacks run; null: the process's queue of completions.
  platform::dispatch::Executor* completion_queue = nullptr;
  // The signed-in user's access token; empty: the shared sign-in manager's.
  std::function<std::optional<std::string>()> access_token;
  // The app's localisation (a locale name such as "pt_BR.UTF-8" or a
  // language); none: the user's first preferred language.
  std::optional<std::string> localization;
};

class SVDRVRestClient {
 public:
  using Options = SVDRVRestClientOptions;
  using RFESuccess = std::function<void(bool visible, bool enabled, bool auto_upload_allowed)>;

  SVDRVRestClient(std::string master_url, std::string client_id, Options options = {});
  ~SVDRVRestClient();
  SVDRVRestClient(const SVDRVRestClient&) = delete;
  SVDRVRestClient& operator=(const SVDRVRestClient&) = delete;

  const std::string& masterURL() const { return master_url_; }
  const std::string& clientID() const { return client_id_; }
  // Empty until a discovery succeeded.
  std::string apiURL() const;
  std::string usersURL() const;
  bool dravoFileFormatsCached() const;
  bool exportLocalesCached() const;
  std::vector<std::string> supportedExportLocales() const;
  std::set<std::string> supportedDravoFileFormats() const;
  platform::net::HttpSession& sessionManager() { return *session_; }
  // A copy of the serializer as it is between requests.
  SVRequestSerializer requestSerializer() const;

  // Discovery: the job and user URLs replaced together, the identity URL to success.
  void getBaseURLsWithSuccess(std::function<void(const std::string& ims_url)> success,
                              std::function<void(const platform::Error&)> failure);
  // The same request as a connectivity probe: nothing read, nothing stored.
  // Cancelling the probes leaves a discovery under way running.
  void dummyGetBaseURLsWithSuccess(std::function<void(const std::optional<platform::settings::Value>&)> success,
                                   std::function<void(const platform::Error&)> failure);
  void cancelBaseURIRequests();

  void getOlvexLocalesWithCompletion(std::function<void(bool fetched)> completion);
  void getOlvexFormatsWithSuccess(std::function<void(const std::vector<std::string>&)> success,
                                  SVRestFailure failure);
  void postOlvexWithAssetID(const std::string& asset_id, const std::string& converted_filename,
                            const std::string& export_format, const std::string& export_language,
                            SVRestValueSuccess success, SVRestFailure failure);
  void postDravoWithAssetID(const std::string& asset_id, const std::string& converted_filename,
                            SVRestValueSuccess success, SVRestFailure failure);
  void getDravoFileFormatsWithCompletion(std::function<void()> completion);
  bool supportsFileExtension(const std::optional<std::string>& extension) const;

  void getUsersIdentityWithSuccess(SVRestValueSuccess success, SVRestFailure failure);
  void getUsersRFEPrefsWithSuccess(RFESuccess success, SVRestFailure failure);
  void putUsersRFEPrefs(const platform::settings::Dictionary& prefs, std::function<void()> success,
                        SVRestFailure failure);

  // Cancels the running jobs; every other request goes on.
  void cancelAllRequests();

  // The answers read: none for one that is malformed.
  struct BaseURLs {
    std::string api, ims, users;
  };
  static std::optional<BaseURLs> baseURLsFromAnswer(const std::optional<platform::settings::Value>& answer);
  static std::optional<std::vector<std::string>> localesFromAnswer(const std::optional<platform::settings::Value>& answer);
  static std::optional<std::vector<std::string>> formatNamesFromAnswer(
      const std::optional<platform::settings::Value>& answer, const std::string& locale_code);
  static std::optional<std::set<std::string>> fileFormatsFromAnswer(const std::optional<platform::settings::Value>& answer);
  // (enabled, autoupload_allowed)
  static std::optional<std::pair<bool, bool>> rfePrefsFromAnswer(const std::optional<platform::settings::Value>& answer);

  // The locale code of a language ("fr" to "fr-fr"); none for any other key.
  static std::optional<std::string> languageWithDominantRegionFromLanguage(const std::string& language);
  // The locale code the format names are shown in for a localisation: the
  // code of the whole text, else of its language ("pt_BR.UTF-8" is "pt"),
  // else "en-us".
  static std::string localeCodeForLocalization(const std::string& localization);
  // Appends the names' string for the locale, else the "en-us" one, else nothing.
  static void extractLocalizedStringFrom(const platform::settings::Value* names, const std::string& language,
                                         std::vector<std::string>& out);

 private:
  struct Tasks;
  struct Call {
    Call(std::string method_, std::string url_) : method(std::move(method_)), url(std::move(url_)) {}
    std::string method, url;
    platform::net::HttpHeaders headers;  // on the serializer for this request only
    bool json = false;                   // the JSON serializer swapped in
    std::optional<platform::settings::Value> parameters;
    double timeout = 0;  // 0: the session's default
    bool bearer = false;
    bool probe = false;  // the connectivity probe
  };
  using Completion = std::function<void(const platform::net::HttpResponse&)>;
  using Answer = std::function<void(long status, const platform::net::HttpResponse& response,
                                    const std::optional<platform::settings::Value>& object,
                                    const std::optional<platform::Error>& error)>;

  // Sends the call, or fails it with the authentication failure when it
  // needs a token and none is held. The answer is read as JSON.
  void Send(Call call, Answer answer, const SVRestFailure& no_token);
  void Fail(const SVRestFailure& failure, long status, SVRestDetail detail, platform::Error error) const;
  void Deliver(std::function<void()> task) const;
  void Cancel(const std::string& method, const std::string& url, bool probes_only);
  std::optional<std::string> Token() const;

  std::string master_url_, client_id_;
  Options options_;
  mutable std::mutex mutex_;
  SVRequestSerializer serializer_;
  std::string api_url_, users_url_;
  bool dravo_formats_cached_ = false, export_locales_cached_ = false;
  std::vector<std::string> export_locales_;
  std::set<std::string> dravo_formats_;
  std::unique_ptr<platform::net::HttpSession> session_;
  std::shared_ptr<Tasks> tasks_;
};

}  // namespace folivo
