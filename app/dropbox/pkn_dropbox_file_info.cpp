#include "app/dropbox/pkn_dropbox_file_info.h"

#include <sys/random.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "app/dropbox/kn_dropbox_utils.h"
#include "app/dropbox/pkn_dropbox_file_list_view_controller.h"
#include "app/dropbox/pkn_dropbox_folder.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/tools/kn_tools_aware_navigation_controller.h"
#include "platform/dispatch/notification_center.h"
#include "platform/files/files.h"
#include "platform/screen_size.h"
#include "platform/ui/navigation_controller.h"
#include "pods/networking/zfk_url_strings.h"
#include "services/dropbox/dropbox_local_paths.h"

namespace app {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> ReadAttribute(const std::string& path, const std::string& name) {
  std::optional<std::string> value = platform::files::GetAttribute(path, name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

void WriteAttribute(const std::string& path, const std::string& name,
                    const std::optional<std::string>& value) {
  if (value && !value->empty())
    platform::files::SetAttribute(path, name, *value);
  else
    platform::files::RemoveAttribute(path, name);
}

std::string NewUUID() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n > 0) filled += static_cast<std::size_t>(n);
  }
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  char text[37];
  std::snprintf(text, sizeof text,
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

// "2026-01-02T03:04:05Z" as seconds since 1970; none when it is not that form.
std::optional<platform::settings::Date> DateFromRFC3339(const std::string& text) {
  std::tm parts{};
  int year, month, day, hour, minute, second;
  char zone = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute,
                  &second, &zone) != 7 ||
      zone != 'Z')
    return std::nullopt;
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  return platform::settings::Date{static_cast<double>(timegm(&parts))};
}

std::string LastComponent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Percent-encoding of a URL path: "/" and the path's other allowed
// characters stay.
std::string PathEncoded(const std::string& path) {
  static constexpr char kAllowed[] = "!$&'()*+,-./:;=@_~";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr(kAllowed, c)) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

// ---- Attributes

std::optional<std::string> PKNDropboxFileInfo::remotePathAtPath(const std::string& path) {
  return ReadAttribute(path, dropbox_remotePath());
}
void PKNDropboxFileInfo::setRemotePath(const std::optional<std::string>& remote_path,
                                       const std::string& path) {
  WriteAttribute(path, dropbox_remotePath(), remote_path);
}
std::optional<std::string> PKNDropboxFileInfo::revisionAtPath(const std::string& path) {
  return ReadAttribute(path, dropbox_revison());
}
void PKNDropboxFileInfo::setRevision(const std::optional<std::string>& revision,
                                     const std::string& path) {
  WriteAttribute(path, dropbox_revison(), revision);
}
std::int64_t PKNDropboxFileInfo::refCountAtPath(const std::string& path) {
  const std::optional<std::string> text = ReadAttribute(path, dropbox_refCount());
  if (!text) return 0;
  char* end = nullptr;
  const long long count = std::strtoll(text->c_str(), &end, 10);
  return count > 0 ? count : 0;
}
void PKNDropboxFileInfo::setRefCount(std::int64_t count, const std::string& path) {
  WriteAttribute(path, dropbox_refCount(), std::to_string(std::max<std::int64_t>(count, 0)));
}

// ---- Creation and archive

std::string PKNDropboxFileInfo::addSlashPrefixToPath(const std::string& path) {
  return !path.empty() && path[0] == '/' ? path : "/" + path;
}

void PKNDropboxFileInfo::updateFromMetadata(const folivo::DropboxMetadata& metadata) {
  remote_path_ = metadata.path_lower;
  path_display_ = addSlashPrefixToPath(metadata.path_display);
  is_directory_ = metadata.isFolder();
  rev_ = is_directory_ ? std::nullopt : std::optional<std::string>(metadata.rev);
  display_date_ = is_directory_ ? std::nullopt : DateFromRFC3339(metadata.client_modified);
  size_ = is_directory_ ? 0 : metadata.size;
  try_thumbnail_ = true;
  is_read_only_ = metadata.read_only;
}

std::shared_ptr<PKNDropboxFileInfo> PKNDropboxFileInfo::make(
    const std::string& account_id, const folivo::DropboxMetadata& metadata) {
  if (!KNDropboxUtils::shared()) return nullptr;
  auto info = std::shared_ptr<PKNDropboxFileInfo>(new PKNDropboxFileInfo());
  info->account_id_ = account_id;
  info->updateFromMetadata(metadata);
  info->original_rev_ = info->rev_;
  info->sharedInit();
  return info;
}

void PKNDropboxFileInfo::registerKind() {
  pods::BBArchiveKinds::shared().registerKind(
      kKind, [](pods::BBKeyedUnarchiver& coder) -> pods::BBCodingPtr { return decode(coder); });
}

std::shared_ptr<PKNDropboxFileInfo> PKNDropboxFileInfo::decode(pods::BBKeyedUnarchiver& coder) {
  if (!KNDropboxUtils::shared()) return nullptr;
  const std::optional<std::string> account_id = coder.decodeString("accountId");
  const std::optional<std::string> remote_path = coder.decodeString("remotePath");
  if (!account_id || !remote_path || !folivo::DropboxIsSafeComponent(*account_id)) return nullptr;
  auto info = std::shared_ptr<PKNDropboxFileInfo>(new PKNDropboxFileInfo());
  info->account_id_ = *account_id;
  info->remote_path_ = *remote_path;
  info->path_display_ =
      addSlashPrefixToPath(coder.decodeString("pathDisplay").value_or(*remote_path));
  info->rev_ = coder.decodeString("rev");
  info->original_rev_ = coder.decodeString("originalRev");
  // The copy's place relative to the cache root, checked per component: it
  // must be this account's slot, whatever the archive says.
  if (const auto stripped = coder.decodeString("cachedFilePathWithfileCacheFolderStripped")) {
    const auto local = folivo::DropboxLocalPathUnder(KNDropboxUtils::fileCacheFolder(), *stripped);
    const std::string prefix = KNDropboxUtils::fileCacheFolder() + "/" + *account_id + "/";
    if (local && local->rfind(prefix, 0) == 0 &&
        std::count(local->begin() + prefix.size(), local->end(), '/') == 1)
      info->cached_file_path_ = *local;
  }
  info->display_date_ = coder.decodeDate("displayDate");
  const std::int64_t size = coder.decodeInt64("size", 0);
  info->size_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  info->is_read_only_ = coder.decodeBool("isReadOnlyObj", false);
  info->session_id_ = coder.decodeString("sessionId");
  info->source_app_ = coder.decodeString("sourceApp");
  info->sharedInit();
  return info;
}

void PKNDropboxFileInfo::encodeWithCoder(pods::BBKeyedArchiver& coder) const {
  coder.encodeString("accountId", account_id_);
  coder.encodeString("remotePath", remote_path_);
  coder.encodeString("pathDisplay", path_display_);
  if (rev_) coder.encodeString("rev", *rev_);
  if (original_rev_) coder.encodeString("originalRev", *original_rev_);
  if (cached_file_path_) {
    const std::string root = KNDropboxUtils::fileCacheFolder();
    std::string stripped = *cached_file_path_;
    if (stripped.rfind(root, 0) == 0) stripped.erase(0, root.size());
    coder.encodeString("cachedFilePathWithfileCacheFolderStripped", stripped);
  }
  if (display_date_) coder.encodeDate("displayDate", *display_date_);
  coder.encodeInt64("size", static_cast<std::int64_t>(size_));
  coder.encodeBool("isReadOnlyObj", is_read_only_);
  if (session_id_) coder.encodeString("sessionId", *session_id_);
  if (source_app_) coder.encodeString("sourceApp", *source_app_);
}

void PKNDropboxFileInfo::sharedInit() {
  metadata_observation_ =
      platform::dispatch::NotificationCenter::Default().AddObserver<PKNDropboxFileInfo>(
          std::static_pointer_cast<PKNDropboxFileInfo>(shared_from_this()),
          notificationDBMetadataChanged(), nullptr, nullptr,
          [](PKNDropboxFileInfo& info, const platform::dispatch::Notification& note) {
            const std::string* account = note.Info<std::string>(kAccountIdKey);
            const std::string* old_path = note.Info<std::string>(kOldRemotePathKey);
            const auto* metadata = note.Info<folivo::DropboxMetadata>(kNewMetadataKey);
            // Another account's file of the same path is another file.
            if (!account || !old_path || !metadata || *account != info.account_id_ ||
                *old_path != info.remote_path_)
              return;
            info.updateFromMetadata(*metadata);
            info.cached_file_path_.reset();
            info.cached_file_path_ = info.findCachedFilePath();
          });
}

std::shared_ptr<PKNFileInfo> PKNDropboxFileInfo::copy() const {
  auto info = std::shared_ptr<PKNDropboxFileInfo>(new PKNDropboxFileInfo());
  info->account_id_ = account_id_;
  info->remote_path_ = remote_path_;
  info->path_display_ = path_display_;
  info->rev_ = rev_;
  info->original_rev_ = original_rev_;
  info->display_date_ = display_date_;
  info->size_ = size_;
  info->is_directory_ = is_directory_;
  info->try_thumbnail_ = try_thumbnail_;
  info->icon_ = icon_;
  info->cached_file_path_ = cached_file_path_;
  info->session_id_ = session_id_;
  info->source_app_ = source_app_;
  info->is_read_only_ = is_read_only_;
  info->did_modal_save_ = did_modal_save_;
  return info;
}

std::shared_ptr<PKNFileInfo> PKNDropboxFileInfo::copyWithoutTransientState() const {
  auto info = std::static_pointer_cast<PKNDropboxFileInfo>(copy());
  info->session_id_.reset();
  info->did_modal_save_ = false;
  return info;
}

bool PKNDropboxFileInfo::selectFolderWithController(platform::ui::NavigationController& controller) {
  if (!is_directory_) return false;
  // The folder's own list: its server path to list, its name for the title.
  const auto folder = PKNDropboxFolder::folderWithAccountId(account_id_, remote_path_, name());
  if (!folder) return false;
  // Its bar (the source button naming the account) takes the place of the
  // list's it was opened from, so that the button opens the switcher at
  // any depth.
  KNToolsAwareNavigationController::pushOn(controller, PKNDropboxFileListViewController::make(folder), true);
  return true;
}

bool PKNDropboxFileInfo::fileTypeSupportedForService(KNFileServiceType service) const {
  return service == KNFileServiceTypeDravo && !is_directory_ &&
         PKNFileInfoUtils::fileWithNameSupportsService(name(), service);
}

bool PKNDropboxFileInfo::isSameFileAs(const PKNFileInfo& other) const {
  const auto* dropbox = dynamic_cast<const PKNDropboxFileInfo*>(&other);
  return dropbox && dropbox->account_id_ == account_id_ && dropbox->remote_path_ == remote_path_;
}

// ---- The cache

bool PKNDropboxFileInfo::cachedFileExists() const {
  std::error_code ignored;
  return cached_file_path_ && !cached_file_path_->empty() &&
         fs::exists(*cached_file_path_, ignored);
}

std::optional<std::string> PKNDropboxFileInfo::findCachedFilePath() const {
  if (cachedFileExists()) return cached_file_path_;
  const std::string folder = KNDropboxUtils::fileCacheFolderForAccountId(account_id_);
  if (folder.empty()) return std::nullopt;
  std::optional<std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(
           folder, fs::directory_options::skip_permission_denied, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    if (it->path().filename().string().rfind('.', 0) == 0) {
      if (it->is_directory(error)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory(error) || it->is_symlink(error)) continue;
    if (remotePathAtPath(it->path().string()) == remote_path_) found = it->path().string();
  }
  return found;
}

std::optional<std::string> PKNDropboxFileInfo::createNewCachedFilePath() const {
  const std::string folder = KNDropboxUtils::fileCacheFolderForAccountId(account_id_);
  if (folder.empty() || !folivo::DropboxIsSafeComponent(name())) return std::nullopt;
  const std::string slot = folder + "/" + NewUUID();
  if (platform::files::PrivateFolder(slot).empty()) return std::nullopt;
  return slot + "/" + name();
}

bool PKNDropboxFileInfo::populateFileCacheWithDataFromFilePath(
    const std::string& source, std::optional<platform::Error>* error) {
  if (cached_file_path_) {
    if (error) *error = platform::Error(platform::kCocoaErrorDomain, kFileExistsErrorCode);
    return false;
  }
  std::error_code failure;
  std::optional<std::string> destination = findCachedFilePath();
  if (destination)
    fs::remove(*destination, failure);
  else
    destination = createNewCachedFilePath();
  if (!destination ||
      !fs::copy_file(source, *destination, fs::copy_options::overwrite_existing, failure)) {
    if (error)
      *error = platform::Error(
          platform::kCocoaErrorDomain, platform::kFileNoSuchFileError,
          {{"NSLocalizedDescription", std::string("The file could not be copied.")}});
    return false;
  }
  setRemotePath(remote_path_, *destination);
  setRevision(rev_, *destination);
  cached_file_path_ = destination;
  return true;
}

void PKNDropboxFileInfo::addReference() {
  if (cached_file_path_) setRefCount(refCountAtPath(*cached_file_path_) + 1, *cached_file_path_);
}

void PKNDropboxFileInfo::removeReference() {
  if (cached_file_path_) setRefCount(refCountAtPath(*cached_file_path_) - 1, *cached_file_path_);
}

bool PKNDropboxFileInfo::isReferenced() const {
  return cached_file_path_ && refCountAtPath(*cached_file_path_) != 0;
}

bool PKNDropboxFileInfo::isSlotName(const std::string& name) {
  if (name.size() != 36) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? name[i] != '-' : !std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

void PKNDropboxFileInfo::resetReferenceCounts(const std::string& root) {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error))
    if (refCountAtPath(it->path().string()) != 0) setRefCount(0, it->path().string());
}

PKNDropboxFileInfo::TrimResult PKNDropboxFileInfo::trimFileCache(
    const std::string& root, bool aggressive, const std::function<bool(const std::string&)>& keep) {
  struct Copy {
    fs::path path;
    std::uint64_t size;
    fs::file_time_type modified;
    bool removable;
  };
  std::vector<Copy> copies;
  TrimResult result;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code entry_error;
    if (!it->is_regular_file(entry_error) || it->is_symlink(entry_error)) continue;
    const std::uint64_t size = it->file_size(entry_error);
    const std::uint64_t counted = entry_error ? 0 : size;
    result.total_before += counted;
    // Only a copy directly in a slot (root / account / UUID / name) may go.
    const fs::path relative = it->path().lexically_relative(root);
    const bool in_slot = std::distance(relative.begin(), relative.end()) == 3 &&
                         folivo::DropboxIsSafeComponent(relative.begin()->string()) &&
                         isSlotName(std::next(relative.begin())->string());
    const bool removable =
        in_slot && refCountAtPath(it->path().string()) == 0 && !(keep && keep(it->path().string()));
    copies.push_back({it->path(), counted, it->last_write_time(entry_error), removable});
  }
  std::stable_sort(copies.begin(), copies.end(),
                   [](const Copy& a, const Copy& b) { return a.modified < b.modified; });
  std::uint64_t total = result.total_before;
  for (const Copy& copy : copies) {
    if (!copy.removable) continue;
    if (total < kTrimThreshold && !aggressive) break;
    std::error_code ignored;
    // The slot's other files (none, normally) go with it.
    std::uint64_t slot_size = 0;
    for (const Copy& other : copies)
      if (other.path.parent_path() == copy.path.parent_path()) slot_size += other.size;
    if (!fs::exists(copy.path.parent_path(), ignored)) continue;
    fs::remove_all(copy.path.parent_path(), ignored);
    total -= std::min(total, slot_size);
    ++result.slots_removed;
  }
  result.total_after = total;
  return result;
}

// ---- Answers

std::string PKNDropboxFileInfo::name() const { return LastComponent(path_display_); }

std::string PKNDropboxFileInfo::searchableText() const {
  const std::string base = name();
  const std::size_t dot = base.rfind('.');
  return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

std::optional<std::string> PKNDropboxFileInfo::cachedIconPath() const {
  const std::string root = KNDropboxUtils::iconCacheFolderForAccountId(account_id_);
  if (root.empty()) return std::nullopt;
  const std::optional<std::string> path = folivo::DropboxLocalPathUnder(root, remote_path_);
  if (!path) return std::nullopt;
  platform::files::PrivateFolder(fs::path(*path).parent_path().string());
  return path;
}

std::string PKNDropboxFileInfo::thumbnailSizeForScale(double scale) {
  const int pixels = static_cast<int>(scale * 50);
  if (pixels <= 31) return "w32h32";
  if (pixels <= 63) return "w64h64";
  if (pixels <= 127) return "w128h128";
  if (pixels <= 479) return "w640h480";
  return "w1024h768";
}

bool PKNDropboxFileInfo::serverMakesThumbnailFor(const std::string& name, std::uint64_t size) {
  const std::size_t slash = name.rfind('/');
  const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  const std::size_t dot = last.rfind('.');
  if (dot == std::string::npos || size > kMaxThumbnailSourceBytes) return false;
  std::string extension = last.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::set<std::string> kinds = {"jpg", "jpeg", "png", "tiff", "tif",
                                              "gif", "webp", "ppm", "bmp"};
  return kinds.count(extension) > 0;
}

bool PKNDropboxFileInfo::pngFitsThumbnailSize(const std::string& path, const std::string& size) {
  unsigned asked_width = 0, asked_height = 0;
  if (std::sscanf(size.c_str(), "w%uh%u", &asked_width, &asked_height) != 2) return false;
  // The signature, then the header chunk with the width and height.
  std::ifstream in(path, std::ios::binary);
  unsigned char head[24] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!std::equal(std::begin(kSignature), std::end(kSignature), head) ||
      std::string(reinterpret_cast<const char*>(head + 12), 4) != "IHDR")
    return false;
  const auto big_endian = [&head](int at) {
    return (std::uint32_t{head[at]} << 24) | (std::uint32_t{head[at + 1]} << 16) |
           (std::uint32_t{head[at + 2]} << 8) | std::uint32_t{head[at + 3]};
  };
  const std::uint32_t width = big_endian(16), height = big_endian(20);
  return width >= 1 && height >= 1 && width <= asked_width && height <= asked_height;
}

std::shared_ptr<const platform::ui::Image> PKNDropboxFileInfo::icon() const {
  if (icon_) return icon_;
  // Only files the server makes thumbnails of have a place in the tree.
  const bool has_thumbnail = !is_directory_ && serverMakesThumbnailFor(remote_path_, size_);
  const std::optional<std::string> thumbnail = has_thumbnail ? cachedIconPath() : std::nullopt;
  std::error_code ignored;
  if (thumbnail && fs::exists(*thumbnail, ignored)) {
    if (rev_ && revisionAtPath(*thumbnail) == rev_) {
      std::ifstream in(*thumbnail, std::ios::binary);
      icon_ = PKNFileInfoUtils::imageFromPNG(std::string(std::istreambuf_iterator<char>(in), {}));
    } else {
      fs::remove(*thumbnail, ignored);  // made from another revision
    }
  }
  if (icon_) return icon_;
  icon_ = is_directory_ ? PKNFileInfoUtils::imageNamed("m_folder")
                        : PKNFileInfoUtils::fileBrowserImageForFileWithName(remote_path_);
  const auto utils = KNDropboxUtils::shared();
  if (!try_thumbnail_ || !thumbnail || !utils || !utils->client().isAuthorized(account_id_))
    return icon_;
  // Asked once per object; a failure leaves the type icon. A request that
  // gave way to newer ones before it ran may be asked again.
  try_thumbnail_ = false;
  auto weak = std::weak_ptr<const PKNFileInfo>(shared_from_this());
  KNDropboxThumbnailRequests::Request request;
  request.run = [weak, client = utils->sharedClient(), account = account_id_, path = remote_path_,
                 file = *thumbnail, size = thumbnailSizeForScale(platform::mainScreenScale()),
                 main = &utils->mainQueue()] {
    if (weak.expired()) return;  // its row has gone: nothing to ask
    auto metadata = client->getThumbnail(account, path, size, file, nullptr, kMaxThumbnailBytes);
    if (!metadata.ok()) return;
    if (!pngFitsThumbnailSize(file, size)) {
      std::error_code ignored;
      fs::remove(file, ignored);
      return;
    }
    main->Async([weak, file, rev = metadata.value().rev] {
      auto info = std::const_pointer_cast<PKNDropboxFileInfo>(
          std::static_pointer_cast<const PKNDropboxFileInfo>(weak.lock()));
      if (!info) return;
      setRevision(rev, file);
      std::ifstream in(file, std::ios::binary);
      if (auto image = PKNFileInfoUtils::imageFromPNG(
              std::string(std::istreambuf_iterator<char>(in), {}))) {
        info->icon_ = image;
        info->DidChange(kIconKey);
      }
    });
  };
  request.dropped = [weak] {
    const auto info = std::static_pointer_cast<const PKNDropboxFileInfo>(weak.lock());
    if (!info) return;
    // The type icon stays on screen; the next ask starts afresh.
    info->icon_.reset();
    info->try_thumbnail_ = true;
  };
  utils->thumbnailRequests().add(std::move(request));
  return icon_;
}

std::shared_ptr<const platform::ui::Image> PKNDropboxFileInfo::badge() const {
  return PKNFileInfoUtils::imageNamed("Home_Dropbox");
}

std::string PKNDropboxFileInfo::sourceDisplayName() const {
  const auto utils = KNDropboxUtils::shared();
  return utils ? utils->sourceNameForAccountId(account_id_) : std::string();
}

std::optional<std::string> PKNDropboxFileInfo::userDisplayName() const {
  const auto utils = KNDropboxUtils::shared();
  return utils ? utils->displayNameForAccountId(account_id_) : std::nullopt;
}

std::optional<std::string> PKNDropboxFileInfo::analyticsFileSourceType() const {
  return session_id_ ? "Dropbox External" : "Dropbox";
}

bool PKNDropboxFileInfo::credentialsAreValid() const {
  const auto utils = KNDropboxUtils::shared();
  return utils && utils->client().isAuthorized(account_id_);
}

std::optional<platform::settings::Dictionary> PKNDropboxFileInfo::vrcAssetSpec() const {
  return platform::settings::Dictionary{
      {"sourceType", platform::settings::Value("URI")},
      {"source", platform::settings::Value(vrcDropboxURIPrefix() + PathEncoded(remote_path_))}};
}

std::string PKNDropboxFileInfo::vrcFolderURIForRemotePath(std::string folder_path) {
  if (folder_path.empty() || folder_path.back() != '/') folder_path += '/';
  return vrcDropboxURIPrefix() + PathEncoded(folder_path);
}

std::optional<std::string> PKNDropboxFileInfo::vrcParentFolderURI() const {
  return vrcFolderURIForRemotePath(
      remote_path_.substr(0, remote_path_.rfind('/') == std::string::npos ? 0 : remote_path_.rfind('/')));
}

platform::Error PKNDropboxFileInfo::errorFromDropbox(const folivo::DropboxError& error) {
  if (error.isCancelled()) return errorForUserCancelled();
  return platform::Error(kDropboxErrorDomain,
                         error.status ? error.status : static_cast<long>(error.kind) + 1,
                         {{"NSLocalizedDescription", error.description}});
}

}  // namespace app
