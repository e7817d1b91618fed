// The photo library: the user's Pictures folder (or any folder given), its
// sub-folders as albums and its JPEG and PNG files as assets. An asset's
// local identifier is its path relative to the library's folder; its
// creation date is the EXIF DateTimeOriginal of a JPEG (local time), else
// the file's modification time. Access is granted when the folder can be
// read.
//
// The folder holds whatever the user or other programs put there: the walk
// stays inside it (no symbolic links to folders followed, no hidden
// entries), is bounded in depth and count, and an identifier that would
// leave the folder names no asset. Only files of at most kMostFileBytes are
// read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/image.h"

namespace platform::photos {

enum class AuthorizationStatus { kAuthorized, kDenied };

struct Asset {
  // The path inside the library ("Folivo/Photo.png").
  std::string localIdentifier;
  // Seconds since 1970.
  std::int64_t creationDate = 0;
  // The album's identifier: the folder's path inside the library ("" for
  // the library's own folder).
  std::string album;
  bool operator==(const Asset&) const = default;
};

struct Album {
  std::string localIdentifier;
  // The folder's name (for the library's own folder, its name too).
  std::string title;
  std::size_t count = 0;
};

class PhotoLibrary {
 public:
  static constexpr std::size_t kMostAssets = 20000;
  static constexpr int kMostDepth = 6;
  static constexpr std::uintmax_t kMostFileBytes = std::uintmax_t{128} << 20;

  explicit PhotoLibrary(std::string folder);
  // Over the user's Pictures folder.
  static PhotoLibrary UserLibrary();

  const std::string& folder() const { return folder_; }
  AuthorizationStatus authorizationStatus() const;
  // Answers at once with authorizationStatus().
  void requestAuthorization(const std::function<void(AuthorizationStatus)>& handler) const;

  // Every asset, newest first (equal dates by identifier); only the album's
  // when one is named.
  std::vector<Asset> fetchAssets(const std::optional<std::string>& album = std::nullopt) const;
  // The albums holding at least one asset, the library's own folder first,
  // then by title.
  std::vector<Album> fetchAlbums() const;

  // The file's bytes; nothing for an unknown identifier, an unreadable or
  // oversized file.
  std::optional<std::vector<std::uint8_t>> requestImageData(const std::string& local_identifier) const;
  // The decoded image (EXIF entries and orientation along), its longer side
  // brought down to at most max_side pixels when max_side is not 0;
  // nothing when it cannot be read or decoded.
  std::optional<Image> requestImage(const std::string& local_identifier, std::uint32_t max_side = 0) const;
  // The file's path for an identifier inside the library, else nothing.
  std::optional<std::string> pathForIdentifier(const std::string& local_identifier) const;

 private:
  std::string folder_;
};

// "YYYY:MM:DD HH:MM:SS" as local time, in seconds since 1970; nothing for
// any other text.
std::optional<std::int64_t> ParseExifDateTime(const std::string& text);

}  // namespace platform::photos
