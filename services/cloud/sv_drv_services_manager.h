// The services layer's entry to the conversion services: every call passes
// the sign-in gate, then one operation of the conversion REST client; a
// finished job becomes one metadata record of the converted file (given
// back its plain name in the store), failed calls become the services'
// errors by one mapping, and a service's failure code becomes the reason
// text the user reads. The documents-streaming preference calls and the
// user's identity pass here too. Entering the background or signing out
// cancels the running jobs (the workflow above finds them later).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/notification_center.h"
#include "platform/error.h"
#include "platform/settings/value.h"
#include "services/cloud/sv_drv_rest_client.h"
#include "services/cloud/sv_lanthor_file_metadata.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "services/cloud/sv_user_identity_model.h"

namespace folivo {

class SVServicesManager;

// The application's notification that it went to the background.
inline constexpr char kSVApplicationDidEnterBackground[] = "ApplicationDidEnterBackgroundNotification";

struct SVDRVServicesManagerConstants {
  static constexpr const char* kExtensionDocx = "docx";
  static constexpr const char* kExtensionDoc = "doc";
  static constexpr const char* kExtensionRtf = "rtf";
  static constexpr const char* kExtensionXlsx = "xlsx";
};

// What the manager needs of the services facade: renaming the converted file.
class SVDRVRenamer {
 public:
  virtual ~SVDRVRenamer() = default;
  // success: the name the store recorded.
  virtual void putName(const std::string& asset_id, const std::string& name,
                       std::function<void(const std::optional<std::string>&)> success,
                       std::function<void(const platform::Error&)> failure) = 0;
};

class SVDRVServicesManager {
 public:
  using Failure = std::function<void(const platform::Error&)>;
  using ConversionSuccess = std::function<void(const SVLanthorFileMetadata&)>;
  struct Options {
    SVDRVRestClient::Options rest;
    std::function<double()> now;  // seconds since 1970; empty: the clock
  };

  // The conversion API's entry URL: the https server-name override, else
  // the services configuration's conversion host of the environment with
  // "/dravo/api/"; empty when neither is configured.
  static std::string drvMasterBaseURI();

  SVDRVServicesManager(SVServicesAuthManager& auth, std::shared_ptr<SVDRVRenamer> renamer, std::string master_uri,
                       Options options);
  virtual ~SVDRVServicesManager();
  SVDRVServicesManager(const SVDRVServicesManager&) = delete;
  SVDRVServicesManager& operator=(const SVDRVServicesManager&) = delete;

  SVDRVRestClient& drvRestClient() { return *rest_; }
  SVServicesAuthManager& authManager() { return auth_; }

  void getBaseURLsWithSuccess(std::function<void(const std::string&)> success, Failure failure);
  void getOlvexFormatsWithSuccess(std::function<void(const std::vector<std::string>&)> success, Failure failure);
  void postOlvexWithAssetID(const std::string& asset_id, const std::string& converted_filename,
                            const std::string& export_format, const std::string& export_language,
                            const std::optional<std::string>& source, ConversionSuccess success, Failure failure);
  void postDravoWithAssetID(const std::string& asset_id, const std::string& converted_filename,
                            const std::optional<std::string>& source, ConversionSuccess success, Failure failure);
  void getUsersIdentityWithCompletion(std::function<void(const SVUserIdentityModel&)> completion, Failure failure);
  void getUsersRFEPrefsWithSuccess(SVDRVRestClient::RFESuccess success, Failure failure);
  void putUsersRFEPrefs(const platform::settings::Dictionary& prefs, std::function<void()> success, Failure failure);

  // One result per job: the first element of "assets" with a name and an
  // asset; an answer without one is the JSON-parsing failure.
  void parseConvertResponse(const std::optional<platform::settings::Value>& answer,
                            const std::optional<std::string>& source, ConversionSuccess success, Failure failure);
  void renameFileWithOldFilename(const std::string& old_name, const std::string& asset_id,
                                 const std::optional<std::string>& parent_id, std::uint64_t size,
                                 const std::optional<std::string>& source, ConversionSuccess success);
  // Report.A1B2.docx is Report.docx: the tag between the last two dots goes.
  static std::string plainFilename(const std::string& converted_name);

  // A 401 forces a token refresh before any sign-out.
  void apiFailedWithStatusCode(long status, const SVRestDetail& detail, const std::optional<platform::Error>& error,
                               const Failure& failure);
  static std::string olvexErrorReasonFromCode(const std::optional<std::string>& code);
  static std::string dravoErrorReasonFromCode(const std::optional<std::string>& code);

  void applicationDidEnterBackground();
  virtual void signOut();

 protected:
  SVRestFailure Mapped(Failure failure);
  // The sign-in gate, then work (once this client has its URLs).
  void Gate(SVServiceType service, std::function<void()> work, Failure failure);
  double Now() const { return options_.now(); }

  SVServicesAuthManager& auth_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 private:
  std::shared_ptr<SVDRVRenamer> renamer_;
  Options options_;
  std::unique_ptr<SVDRVRestClient> rest_;
  std::optional<platform::dispatch::Observation> background_observer_;
};

// The renamer over the services facade.
class SVServicesManagerRenamer : public SVDRVRenamer {
 public:
  explicit SVServicesManagerRenamer(SVServicesManager& facade) : facade_(facade) {}
  void putName(const std::string& asset_id, const std::string& name,
               std::function<void(const std::optional<std::string>&)> success,
               std::function<void(const platform::Error&)> failure) override;

 private:
  SVServicesManager& facade_;
};

// The gate's discovery: the file service's URLs through the facade, the
// conversion services' through this manager.
class SVDRVServicesManagerDiscovery : public SVBaseURLDiscovery {
 public:
  SVDRVServicesManagerDiscovery(SVServicesManager& facade, SVDRVServicesManager& manager)
      : facade_(facade), manager_(manager) {}
  void getLanthorBaseURLs(std::function<void(const std::string&)> success, SVFailure failure) override;
  void getDRVBaseURLs(std::function<void(const std::string&)> success, SVFailure failure) override {
    manager_.getBaseURLsWithSuccess(std::move(success), std::move(failure));
  }

 private:
  SVServicesManager& facade_;
  SVDRVServicesManager& manager_;
};

}  // namespace folivo
