/*
 * Keeps the process's one installed KNFileLocations, swapped whole under a mutex, and the text
 * functions that take URIs apart. The URI functions find the authority first and cut the text
 * around it. Percent escapes are decoded only after the cut, so an escaped "%23" or "%3F" in a
 * name is not taken for the start of a fragment or query.
 */
#include "app/storage/kn_file_locations.h"

#include <mutex>

#include "app/storage/kn_gio_file_locations.h"

namespace app {

namespace {

std::mutex& InstalledMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::shared_ptr<KNFileLocations>& Installed() {
  static auto* locations = new std::shared_ptr<KNFileLocations>(std::make_shared<KNGioFileLocations>());
  return *locations;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must be there and be hex, else the '%' stays as it is: "%41" gives "A", while
    // "%4" and "%zz" come out unchanged.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Where the authority of scheme://authority/path begins and ends; npos when
// the URI has none.
std::pair<std::size_t, std::size_t> Authority(std::string_view uri) {
  const std::size_t scheme = uri.find("://");
  if (scheme == std::string_view::npos) return {std::string_view::npos, std::string_view::npos};
  const std::size_t begin = scheme + 3;
  const std::size_t end = uri.find_first_of("/?#", begin);
  return {begin, end == std::string_view::npos ? uri.size() : end};
}

}  // namespace

KNFileLocations& KNFileLocations::shared() {
  const std::lock_guard lock(InstalledMutex());
  // The lock covers only the read of the pointer. The object must stay owned while the reference
  // is used, so a caller of install keeps the answered pointer until nobody uses the old
  // locations.
  return *Installed();
}

std::shared_ptr<KNFileLocations> KNFileLocations::install(std::shared_ptr<KNFileLocations> locations) {
  const std::lock_guard lock(InstalledMutex());
  if (!locations) locations = std::make_shared<KNGioFileLocations>();
  std::swap(locations, Installed());
  return locations;
}

std::string KNURIWithoutUserInfo(const std::string& uri) {
  const auto [begin, end] = Authority(uri);
  if (begin == std::string::npos) return uri;
  const std::size_t at = uri.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < begin || at >= end) return uri;
  return uri.substr(0, begin) + uri.substr(at + 1);
}

std::string KNURIPath(const std::string& uri) {
  const auto [begin, end] = Authority(uri);
  // Without an authority the path starts after the first ':'. With no ':' either, npos + 1 wraps
  // to 0 and the text is read from its start.
  const std::size_t start = begin == std::string::npos ? uri.find(':') + 1 : end;
  const std::size_t stop = uri.find_first_of("?#", start);
  return PercentDecoded(std::string_view(uri).substr(start, stop == std::string::npos ? std::string::npos : stop - start));
}

std::optional<std::string> KNURIFragment(const std::string& uri) {
  const std::size_t hash = uri.find('#');
  if (hash == std::string::npos) return std::nullopt;
  return PercentDecoded(std::string_view(uri).substr(hash + 1));
}

std::string KNURILastPathComponent(const std::string& uri) {
  std::string path = KNURIPath(uri);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace app
