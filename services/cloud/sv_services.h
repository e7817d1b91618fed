// The cloud store's local side and the environment of every endpoint: the
// server option and the https overrides of the service hosts, the client id
// and secret in force (settings, empty by default: none is built in), the
// folders and paths of cached cloud files, the attributes that tie a local
// file to its cloud copy, and the tests that tell a cloud file.
#pragma once

#include <optional>
#include <string>

namespace folivo {

class SVServices {
 public:
  static constexpr const char* kServerOptionKey = "servicesServerOption";
  static constexpr const char* kLanthorServerNameKey = "lanthorServerName";
  static constexpr const char* kDrvServerNameKey = "drvServerName";
  static constexpr const char* kCloudNameAttribute = "cloudName";
  static constexpr const char* kCloudModifiedDateAttribute = "cloudModifiedDate";
  static constexpr const char* kRoamlinkAttribute = "org.folivo.class3ID";

  // 0 production, 1 stage, 2 test; absent or not a number reads as 0.
  static long serverOption();
  // The identity endpoint of the option: 1, 2, 4, or 0 for another option.
  static int quendalAuthEndpoint();
  // A server-name override counts only as an https URL.
  static std::optional<std::string> lanthorServerName();
  static std::optional<std::string> drvServerName();
  // The settings' client id and secret, for options 0 to 2 only.
  static std::optional<std::string> latestIMSClientID();
  static std::optional<std::string> latestClientSecret();

  static std::string pathToLanthorRootFolder();
  static std::string pathToLanthorClass3Folder();  // made when missing
  static std::string pathToLanthorOutboxFolder();
  static std::string lanthorFolderPathForAssetID(const std::string& asset_id, bool create);
  static std::string lanthorFilePathForAssetID(const std::string& asset_id, const std::string& filename, bool create);
  static std::string lanthorMetadataPlistForFolderPath(const std::string& folder);
  // The local folder of an asset (no file name) or its cached file, only
  // when the server's id and name are each one path component and the
  // path stays inside the root folder (no link on the way): what may be
  // written or deleted. None otherwise, and nothing is made.
  static std::optional<std::string> lanthorCachedPathForAssetID(const std::string& asset_id,
                                                                const std::optional<std::string>& filename,
                                                                bool create);

  static void setCloudNameForFile(const std::optional<std::string>& name, const std::string& path);
  static std::optional<std::string> cloudNameForFile(const std::string& path);
  // Written only while a user is signed in (signed_in), as seconds since 1970.
  static void setCloudModifiedDateForFile(std::optional<double> seconds, const std::string& path, bool signed_in);
  static std::optional<double> cloudModifiedDateForFile(const std::string& path);
  // Removes the cloud name only.
  static void removeCloudXAttrsForFile(const std::string& path);

  static bool isLanthorFile(const std::optional<std::string>& path);
  static bool isLanthorClass3File(const std::optional<std::string>& path);
  static bool isClass1File(const std::optional<std::string>& path);
};

class KNServices {
 public:
  static void setRoamlinkAssetIDForFilePath(const std::string& asset_id, const std::string& path);
  static void clearRoamlinkAssetIDForFilePath(const std::string& path);
  static std::optional<std::string> roamlinkAssetIDForFilePath(const std::string& path);
};

class SVServicesUtils {
 public:
  // Exactly "about", "file", the product scheme and "https" (case-sensitive).
  static bool validURLScheme(const std::string& scheme);
  // The web view's navigation types -1, 0 and 1.
  static bool validNavigationType(long type);
};

}  // namespace folivo
