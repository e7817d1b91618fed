/*
 * Lists a cloud folder in two steps, from the plist cached on disk and then from the service.
 * generateFileList compares the cached Etag with the one kept on the folder object to decide
 * whether the cached list must be delivered, and sends that Etag along only if it counts the cache
 * as shown. The reply arrives in callbacks that hold the provider weakly and store the new Etag on
 * the folder for the next run. Cached and fresh members become file informations the same way but
 * pass different filters, showsCached and shows.
 */
#include "app/cloudfiles/pkn_lanthor_folder_contents.h"

#include <algorithm>
#include <cctype>

#include "app/cloudfiles/pkn_lanthor_folder.h"
#include "platform/dispatch/notification_center.h"
#include "platform/files/property_list.h"
#include "pods/building-blocks/breadcrumb_log.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/ims/quendal_ux_auth_manager.h"
#include "pods/networking/zfk_service_error.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_constants.h"
#include "services/cloud/sv_services_manager.h"

namespace app {

namespace {

using platform::settings::Value;

// Compares the last five characters in lower case, so "b.FORM" matches. Shorter names leave first,
// because the start index for substr would wrap around below zero. Taking the character as
// unsigned keeps tolower defined for bytes above 127.
bool IsFormFile(const std::string& name) {
  static constexpr std::string_view kForm = ".form";
  if (name.size() < kForm.size()) return false;
  std::string tail = name.substr(name.size() - kForm.size());
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  return tail == kForm;
}

void LogEmptyAssetID(const std::string& source) {
  pods::BBBreadcrumbLog::shared().logAsync(true, true, "cloud folder member with an empty asset id, source " + source);
}

void PostListGenerated(const void* provider, const std::string& folder_id) {
  platform::dispatch::NotificationCenter::Default().Post(
      PKNLanthorFileInfoConstants::notificationLanthorFolderListGenerated(), provider,
      {{PKNLanthorFileInfoConstants::userInfoFolderID, folder_id}});
}

// Sign-in failures are told apart only to hold back the offline announcement; the delegate still
// receives them as errors.
bool IsSignInFailure(const platform::Error& error) {
  return error.code() == folivo::SVServicesConstants::servicesErrorCode_authenticationFailure ||
         error.code() == folivo::SVServicesConstants::servicesErrorCode_networkAuthenticationFailure;
}

}  // namespace

std::shared_ptr<PKNLanthorFileInfo> PKNLanthorFolderContents::fileInfoForMember(
    const folivo::SVLanthorFileMetadata& member, const std::string& source) {
  // An empty id is logged but the member is still listed, with an empty path.
  if (member.assetID.empty()) LogEmptyAssetID(source);
  const std::string path =
      folivo::SVServices::lanthorCachedPathForAssetID(member.assetID, member.name, false).value_or(std::string());
  // The member is copied, so the file information does not depend on the listing it came from.
  return std::make_shared<PKNLanthorFileInfo>(std::make_shared<folivo::SVLanthorFileMetadata>(member),
                                              member.modifiedDate, path);
}

// One bad entry discards the whole listing: a dictionary followed by the number 5 gives none, not
// a list of one. An empty list, by contrast, is a valid answer.
std::optional<std::vector<PKNFileInfoPtr>> PKNLanthorFolderContents::cachedMembers(const Value& plist) {
  std::vector<PKNFileInfoPtr> list;
  const auto* dictionary = plist.dictionary();
  if (!dictionary) return std::nullopt;
  const auto it = (*dictionary)->find("members");
  if (it == (*dictionary)->end()) return list;
  const auto* members = it->second.array();
  if (!members) return std::nullopt;
  // Read once, so that all records of a listing are built with the same time.
  const double now = folivo::SVCurrentTime();
  for (const Value& member : **members) {
    const auto* attributes = member.dictionary();
    if (!attributes) return std::nullopt;
    const auto record = folivo::SVLanthorFileMetadata::initWithAttributes(**attributes, now);
    list.push_back(fileInfoForMember(record, record.source));
  }
  return list;
}

// False means that nothing was delivered, and the caller then asks the service without a
// condition.
bool PKNLanthorFolderContents::generateFileListFromCache() {
  const std::optional<std::string> folder_path = folder() ? folder()->path() : std::nullopt;
  if (!folder_path) return false;
  const std::string plist_path = folivo::SVServices::lanthorMetadataPlistForFolderPath(*folder_path);
  if (!pods::itemExistsAtPath(plist_path)) return false;
  const std::optional<Value> plist = platform::files::ReadPropertyList(plist_path);
  if (!plist) return false;
  const std::optional<std::vector<PKNFileInfoPtr>> list = cachedMembers(*plist);
  if (!list) return false;
  std::vector<PKNFileInfoPtr> shown;
  for (const PKNFileInfoPtr& entry : *list)
    if (const auto* info = dynamic_cast<const PKNLanthorFileInfo*>(entry.get()); info && showsCached(*info))
      shown.push_back(entry);
  fileListGenerated(shown);
  return true;
}

bool PKNLanthorFolderContents::shows(const PKNLanthorFileInfo& info) const { return !IsFormFile(info.name()); }

std::string PKNLanthorFolderContents::folderName() const {
  return folder() ? PKNLanthorFolder::name(*folder()).value_or(std::string()) : std::string();
}

void PKNLanthorFolderContents::generateFileList() {
  const std::shared_ptr<PKNFolder> descriptor = folder();
  const std::optional<std::string> folder_id = descriptor ? PKNLanthorFolder::assetID(*descriptor) : std::nullopt;
  const std::string source = descriptor ? PKNLanthorFolder::source(*descriptor).value_or("") : "";
  const std::string folder_path = descriptor ? descriptor->path().value_or("") : "";
  // The request may outlast the screen, so the callbacks must not keep the provider alive.
  // shared_from_this needs a shared owner, so this cannot run from a constructor.
  std::weak_ptr<PKNLanthorFolderContents> weak =
      std::static_pointer_cast<PKNLanthorFolderContents>(shared_from_this());
  const auto manager = folivo::SVServicesManager::shared();
  if (!folder_id || folder_id->empty() || !manager) {
    fileListGenerationFailed(errorForUnsupportedFeature());
    PostListGenerated(this, folder_id.value_or(""));
    return;
  }

  bool cache_shown = false;
  const std::optional<std::string> cached_etag =
      folder_path.empty() ? std::nullopt : folivo::SVServicesManager::EtagForPath(folder_path);
  if (cached_etag) {
    // With equal Etags the plist is not read again, so refreshing with the same folder object does
    // not repeat the list. A new folder object has no Etag yet and takes the other branch.
    if (descriptor->etag && *descriptor->etag == *cached_etag) {
      cache_shown = true;
    } else {
      descriptor->etag = cached_etag;
      cache_shown = generateFileListFromCache();
    }
  }

  const std::string id = *folder_id;
  // A damaged cache is no cache: asking with its Etag would get "unchanged"
  // and leave the list empty.
  const std::optional<std::string> condition = cache_shown ? cached_etag : std::nullopt;
  manager->listFolder(
      id, folder_path, condition,
      [weak, id, source](const std::optional<std::vector<folivo::SVLanthorFileMetadata>>& members,
                         const std::optional<std::string>& etag) {
        const auto self = weak.lock();
        if (self) {
          if (etag && self->folder()) self->folder()->etag = etag;
          // No members is the answer for an unchanged folder and delivers nothing; an empty list
          // is delivered and empties the screen.
          if (members) {
            std::vector<PKNFileInfoPtr> list;
            for (const auto& member : *members) {
              auto info = fileInfoForMember(member, source);
              if (self->shows(*info)) list.push_back(std::move(info));
            }
            self->fileListGenerated(list);
          }
        }
        // Posted after the list, and even when the provider is gone, then with a null sender. The
        // failure path below returns early in that case.
        PostListGenerated(self.get(), id);
      },
      [weak, id, source, cache_shown](const platform::Error& error) {
        const auto self = weak.lock();
        if (!self) return;
        if (!cache_shown && !IsSignInFailure(error)) {
          platform::dispatch::Notification::UserInfo info{{PKNLanthorFileInfoConstants::userInfoSource, source}};
          if (pods::IsNotSetUpError(error))
            info[PKNLanthorFileInfoConstants::userInfoNotSetUp] = pods::localizedDescription(error);
          platform::dispatch::NotificationCenter::Default().Post(
              PKNLanthorFileInfoConstants::notificationLanthorOfflineAndNoCache(), nullptr, std::move(info));
        }
        // The delegate hears of the failure even when the cached list is showing.
        self->fileListGenerationFailed(error);
        PostListGenerated(self.get(), id);
      });
}

}  // namespace app
