/*
 * Serves a folder tree of JPEG and PNG files as a photo library, holding only the folder's path,
 * so each call looks at the disk afresh. Listing rests on fetchAssets, which walks the tree, dates
 * each photo and sorts; fetchAlbums counts over its result. Reading runs from requestImage through
 * requestImageData to pathForIdentifier, which must accept the identifier before the file is
 * opened. Listings and reads test access first, so a change of permissions shows at the next call.
 */
#include "platform/photos/photo_library.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/files/files.h"

namespace platform::photos {

namespace fs = std::filesystem;

namespace {

// Enough of a JPEG's head for its EXIF block (an APP1 segment is at most
// 64 KiB, and comes first).
constexpr std::size_t kExifHeadBytes = 256 * 1024;

std::string LowerExtension(const fs::path& path) {
  std::string extension = path.extension().string();
  // tolower is undefined for negative values, so each byte goes in as unsigned char.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

bool IsJpegName(const fs::path& path) {
  const std::string extension = LowerExtension(path);
  return extension == ".jpg" || extension == ".jpeg";
}

bool IsPhotoName(const fs::path& path) { return IsJpegName(path) || LowerExtension(path) == ".png"; }

// Reads up to most bytes and cuts the buffer to what arrived; a file that cannot be opened gives
// an empty result. It also reads whole files when given their size.
std::vector<std::uint8_t> ReadHead(const fs::path& path, std::size_t most) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(most);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(most));
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
  return bytes;
}

// Each step that fails (not a JPEG, no capture time, a value that is not text or does not parse)
// falls back to file_time.
std::int64_t CreationDate(const fs::path& path, std::int64_t file_time) {
  if (!IsJpegName(path)) return file_time;
  const std::vector<std::uint8_t> head = ReadHead(path, kExifHeadBytes);
  const ExifData exif = ReadJpegExif(head.data(), head.size());
  const auto taken = exif.exif.find("DateTimeOriginal");
  if (taken == exif.exif.end() || !taken->second.is_text) return file_time;
  return ParseExifDateTime(taken->second.text).value_or(file_time);
}

}  // namespace

std::optional<std::int64_t> ParseExifDateTime(const std::string& text) {
  // Exactly 19 characters: digits with ':' and ' ' in their places.
  if (text.size() != 19) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool colon = i == 4 || i == 7 || i == 13 || i == 16;
    // '0' stands for any digit here; the other expected characters must match exactly.
    const char expected = colon ? ':' : i == 10 ? ' ' : '0';
    if (expected == '0' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != expected)
      return std::nullopt;
  }
  // Safe from exceptions only after the loop above: stoi gets nothing but digits, at most four.
  const auto number = [&](std::size_t at, std::size_t length) { return std::stoi(text.substr(at, length)); };
  std::tm local{};
  // tm counts years from 1900 and months from 0, so 2026:12 becomes 126 and 11.
  local.tm_year = number(0, 4) - 1900;
  local.tm_mon = number(5, 2) - 1;
  local.tm_mday = number(8, 2);
  local.tm_hour = number(11, 2);
  local.tm_min = number(14, 2);
  local.tm_sec = number(17, 2);
  // -1 leaves it to mktime to find whether daylight saving time held at that moment.
  local.tm_isdst = -1;
  // mktime would carry month 13 over into the next January instead of failing, so ranges are
  // checked first. Second 60 is let through as a leap second.
  if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday < 1 || local.tm_mday > 31 || local.tm_hour > 23 ||
      local.tm_min > 59 || local.tm_sec > 60)
    return std::nullopt;
  const std::time_t seconds = std::mktime(&local);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(seconds);
}

// Trailing slashes go because the path "Pictures/" has an empty filename, which would leave the
// library's own album without a title; "/" itself stays.
PhotoLibrary::PhotoLibrary(std::string folder) : folder_(std::move(folder)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

PhotoLibrary PhotoLibrary::UserLibrary() { return PhotoLibrary(files::UserPicturesFolder()); }

AuthorizationStatus PhotoLibrary::authorizationStatus() const {
  std::error_code failed;
  if (folder_.empty() || !fs::is_directory(folder_, failed)) return AuthorizationStatus::kDenied;
  // Listing a folder needs read permission, and reaching the files in it needs search permission.
  return access(folder_.c_str(), R_OK | X_OK) == 0 ? AuthorizationStatus::kAuthorized : AuthorizationStatus::kDenied;
}

void PhotoLibrary::requestAuthorization(const std::function<void(AuthorizationStatus)>& handler) const {
  if (handler) handler(authorizationStatus());
}

std::vector<Asset> PhotoLibrary::fetchAssets(const std::optional<std::string>& album) const {
  std::vector<Asset> assets;
  if (authorizationStatus() != AuthorizationStatus::kAuthorized) return assets;
  std::error_code failed;
  const fs::path root(folder_);
  fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, failed);
  // A failed increment ends the walk, and the assets gathered so far are still returned.
  for (; !failed && walk != fs::recursive_directory_iterator(); walk.increment(failed)) {
    const fs::directory_entry& entry = *walk;
    const std::string name = entry.path().filename().string();
    std::error_code kind_failed;
    if (name.empty() || name.front() == '.') {
      if (entry.is_directory(kind_failed)) walk.disable_recursion_pending();
      continue;
    }
    // This must come before the next test, since is_directory follows a link and would answer for
    // its target.
    if (entry.is_symlink(kind_failed)) continue;
    if (entry.is_directory(kind_failed)) {
      // Entries directly in the root have depth 0, so with a limit of 6 a folder at depth 5 is not
      // entered and a photo has at most five folders above it.
      if (walk.depth() + 1 >= kMostDepth) walk.disable_recursion_pending();
      continue;
    }
    if (!entry.is_regular_file(kind_failed) || !IsPhotoName(entry.path())) continue;
    const fs::path relative = entry.path().lexically_relative(root);
    Asset asset;
    asset.localIdentifier = relative.generic_string();
    asset.album = relative.parent_path().generic_string();
    // Filtering before the file is opened spares reading the EXIF data of other albums. The match
    // is exact: "Trip" does not take in "Trip/Day1".
    if (album && asset.album != *album) continue;
    struct stat info {};
    // A file that stat cannot read gets time 0 and, unless EXIF dates it, sorts among the oldest.
    const std::int64_t file_time = stat(entry.path().c_str(), &info) == 0 ? info.st_mtime : 0;
    asset.creationDate = CreationDate(entry.path(), file_time);
    assets.push_back(std::move(asset));
    if (assets.size() >= kMostAssets) break;
  }
  // Identifiers are unique, so the tie-break makes the order the same on each call.
  std::sort(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) {
    return a.creationDate != b.creationDate ? a.creationDate > b.creationDate : a.localIdentifier < b.localIdentifier;
  });
  return assets;
}

std::vector<Album> PhotoLibrary::fetchAlbums() const {
  std::map<std::string, std::size_t> counts;
  for (const Asset& asset : fetchAssets()) ++counts[asset.album];
  std::vector<Album> albums;
  for (const auto& [identifier, count] : counts) {
    Album album;
    album.localIdentifier = identifier;
    album.title = identifier.empty() ? fs::path(folder_).filename().string() : fs::path(identifier).filename().string();
    album.count = count;
    albums.push_back(std::move(album));
  }
  // The map hands albums over by identifier, and the stable sort keeps that order for equal
  // titles, as with "A/Trip" and "B/Trip".
  std::stable_sort(albums.begin(), albums.end(), [](const Album& a, const Album& b) {
    if (a.localIdentifier.empty() != b.localIdentifier.empty()) return a.localIdentifier.empty();
    return a.title < b.title;
  });
  return albums;
}

std::optional<std::string> PhotoLibrary::pathForIdentifier(const std::string& local_identifier) const {
  // Appending an absolute path to the root would replace the root, and a NUL byte would end the
  // path early in a system call.
  if (local_identifier.empty() || local_identifier.front() == '/' ||
      local_identifier.find('\0') != std::string::npos || folder_.empty())
    return std::nullopt;
  const fs::path relative(local_identifier);
  for (const fs::path& part : relative)
    if (part == ".." || part == "." || part.empty() || part.string().front() == '.') return std::nullopt;
  // No symbolic link on the way may lead out of the folder.
  std::error_code failed;
  const fs::path root = fs::canonical(folder_, failed);
  if (failed) return std::nullopt;
  // canonical resolves links and fails for a missing file. Both sides are resolved, so the
  // comparison below holds even when the library's folder is itself reached through a link.
  const fs::path path = fs::canonical(root / relative, failed);
  if (failed) return std::nullopt;
  // A link to a sibling folder gives something like "../Outside/o.png", whose first part betrays
  // it; a link that ends inside the folder passes.
  const fs::path inside = path.lexically_relative(root);
  if (inside.empty() || *inside.begin() == "..") return std::nullopt;
  if (!fs::is_regular_file(path, failed) || !IsPhotoName(path)) return std::nullopt;
  return path.string();
}

std::optional<std::vector<std::uint8_t>> PhotoLibrary::requestImageData(const std::string& local_identifier) const {
  if (authorizationStatus() != AuthorizationStatus::kAuthorized) return std::nullopt;
  const auto path = pathForIdentifier(local_identifier);
  if (!path) return std::nullopt;
  std::error_code failed;
  const std::uintmax_t size = fs::file_size(*path, failed);
  // The size is checked before the buffer is allocated.
  if (failed || size == 0 || size > kMostFileBytes) return std::nullopt;
  std::vector<std::uint8_t> bytes = ReadHead(*path, static_cast<std::size_t>(size));
  // A file that shrank since its size was taken comes up short and is refused.
  if (bytes.size() != size) return std::nullopt;
  return bytes;
}

std::optional<Image> PhotoLibrary::requestImage(const std::string& local_identifier, std::uint32_t max_side) const {
  const auto bytes = requestImageData(local_identifier);
  if (!bytes) return std::nullopt;
  try {
    Image image = Image::Decode(bytes->data(), bytes->size());
    if (image.empty()) return std::nullopt;
    const std::uint32_t longer = std::max(image.width(), image.height());
    if (max_side != 0 && longer > max_side) {
      // With max_side 100, 320x240 has scale 0.3125 and becomes 100x75. Adding 0.5 rounds to
      // nearest, and the floor of 1 keeps a very thin image from losing a side.
      const double scale = static_cast<double>(max_side) / longer;
      image = ResizeImage(image, std::max(1u, static_cast<std::uint32_t>(image.width() * scale + 0.5)),
                          std::max(1u, static_cast<std::uint32_t>(image.height() * scale + 0.5)));
    }
    return image;
  } catch (const ImageError&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace platform::photos
