#include "services/cloud/sv_services.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/files/files.h"
#include "platform/settings/user_defaults.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/ims/quendal_ux_auth_manager.h"
#include "pods/networking/services_configuration.h"
#include "services/cloud/sv_services_constants.h"

namespace folivo {
namespace {

platform::settings::UserDefaults& Defaults() { return platform::settings::UserDefaults::Standard(); }

std::optional<std::string> HttpsSetting(const char* key) {
  const std::optional<std::string> value = Defaults().StringForKey(key);
  if (!value || value->empty() || !pods::IsHttpsURL(*value)) return std::nullopt;
  return value;
}

// A client setting of an environment the option names; none when empty.
std::optional<std::string> ClientSetting(const char* key) {
  const long option = SVServices::serverOption();
  if (option < 0 || option > 2) return std::nullopt;
  const std::optional<std::string> value = Defaults().StringForKey(key);
  return value && !value->empty() ? value : std::nullopt;
}

std::string Standardized(const std::string& path) { return pods::stringByStandardizingPath(path); }

}  // namespace

long SVServices::serverOption() {
  const std::optional<platform::settings::Value> value = Defaults().ObjectForKey(kServerOptionKey);
  return value && value->is_number() ? static_cast<long>(value->AsInteger()) : 0;
}

int SVServices::quendalAuthEndpoint() {
  switch (serverOption()) {
    case 0:
      return 1;
    case 1:
      return 2;
    case 2:
      return 4;
    default:
      return 0;
  }
}

std::optional<std::string> SVServices::lanthorServerName() { return HttpsSetting(kLanthorServerNameKey); }
std::optional<std::string> SVServices::drvServerName() { return HttpsSetting(kDrvServerNameKey); }

std::optional<std::string> SVServices::latestIMSClientID() {
  return ClientSetting(pods::QuendalUXAuthManager::kClientIDSetting);
}
std::optional<std::string> SVServices::latestClientSecret() {
  return ClientSetting(pods::QuendalUXAuthManager::kClientSecretSetting);
}

std::string SVServices::pathToLanthorRootFolder() {
  return Standardized(pods::BBApplicationSupportDirectoryPath() + "/TrevixCloud");
}

std::string SVServices::pathToLanthorClass3Folder() {
  const std::string folder = Standardized(pathToLanthorRootFolder() + "/.auto_upload");
  platform::files::PrivateFolder(folder);
  return folder;
}

std::string SVServices::pathToLanthorOutboxFolder() {
  return Standardized(std::filesystem::temp_directory_path().string() + "/Outbox");
}

std::string SVServices::lanthorFolderPathForAssetID(const std::string& asset_id, bool create) {
  const std::string folder = Standardized(pods::stringByAppendingPathComponent(pathToLanthorRootFolder(), asset_id));
  if (create && !pods::itemExistsAtPath(folder)) platform::files::PrivateFolder(folder);
  return folder;
}

std::string SVServices::lanthorFilePathForAssetID(const std::string& asset_id, const std::string& filename,
                                                  bool create) {
  return Standardized(pods::stringByAppendingPathComponent(lanthorFolderPathForAssetID(asset_id, create), filename));
}

std::optional<std::string> SVServices::lanthorCachedPathForAssetID(const std::string& asset_id,
                                                                   const std::optional<std::string>& filename,
                                                                   bool create) {
  if (!pods::isSinglePathComponent(asset_id) || (filename && !pods::isSinglePathComponent(*filename)))
    return std::nullopt;
  const std::string root = pathToLanthorRootFolder();
  const std::string folder = root + "/" + asset_id;
  // A link in the root's place or the asset's would lead the write elsewhere.
  std::error_code error;
  for (const std::string& path : {root, folder})
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return std::nullopt;
  if (create) platform::files::PrivateFolder(folder);
  return filename ? folder + "/" + *filename : folder;
}

std::string SVServices::lanthorMetadataPlistForFolderPath(const std::string& folder) {
  return pods::stringByAppendingPathComponent(folder, SVServicesConstants::lanthorMetadataPlist);
}

void SVServices::setCloudNameForFile(const std::optional<std::string>& name, const std::string& path) {
  if (name && pods::itemExistsAtPath(path)) pods::setXattr(name, path, kCloudNameAttribute);
}

std::optional<std::string> SVServices::cloudNameForFile(const std::string& path) {
  if (!pods::itemExistsAtPath(path)) return std::nullopt;
  return pods::xattrAtPath(path, kCloudNameAttribute);
}

void SVServices::setCloudModifiedDateForFile(std::optional<double> seconds, const std::string& path, bool signed_in) {
  if (!seconds || !signed_in || !pods::itemExistsAtPath(path)) return;
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", *seconds);
  pods::setXattr(std::string(text), path, kCloudModifiedDateAttribute);
}

std::optional<double> SVServices::cloudModifiedDateForFile(const std::string& path) {
  if (!pods::itemExistsAtPath(path)) return std::nullopt;
  const std::optional<std::string> text = pods::xattrAtPath(path, kCloudModifiedDateAttribute);
  if (!text) return std::nullopt;
  return platform::settings::LeadingReal(*text);
}

void SVServices::removeCloudXAttrsForFile(const std::string& path) {
  pods::setXattr(std::nullopt, path, kCloudNameAttribute);
}

bool SVServices::isLanthorFile(const std::optional<std::string>& path) {
  return path && pods::pathStartsWithPath(pods::trimmedPathFromFullPath(*path),
                                          pods::trimmedPathFromFullPath(pathToLanthorRootFolder()));
}

bool SVServices::isLanthorClass3File(const std::optional<std::string>& path) {
  return path && pods::pathStartsWithPath(pods::trimmedPathFromFullPath(*path),
                                          pods::trimmedPathFromFullPath(pathToLanthorClass3Folder()));
}

bool SVServices::isClass1File(const std::optional<std::string>& path) { return path && !isLanthorFile(path); }

void KNServices::setRoamlinkAssetIDForFilePath(const std::string& asset_id, const std::string& path) {
  pods::setXattr(asset_id, path, SVServices::kRoamlinkAttribute);
}

void KNServices::clearRoamlinkAssetIDForFilePath(const std::string& path) {
  pods::setXattr(std::nullopt, path, SVServices::kRoamlinkAttribute);
}

std::optional<std::string> KNServices::roamlinkAssetIDForFilePath(const std::string& path) {
  return pods::xattrAtPath(path, SVServices::kRoamlinkAttribute);
}

bool SVServicesUtils::validURLScheme(const std::string& scheme) {
  return scheme == SVServicesUtilsConstants::servicesAboutScheme ||
         scheme == SVServicesUtilsConstants::servicesFileScheme ||
         scheme == SVServicesUtilsConstants::servicesProductScheme ||
         scheme == SVServicesUtilsConstants::servicesHttpsScheme;
}

bool SVServicesUtils::validNavigationType(long type) { return type >= -1 && type <= 1; }

}  // namespace folivo
