/*
 * Turns objects into JSON text and back, and replaces or reads whole files of bytes. Writing
 * recurses from Encoded through an object's encodeWithCoder into encodeObject and Encoded again,
 * with a fresh coder for each object. Reading passes the envelope check in ArchiveRoot, then
 * Decoded finds the decoder of the named kind, which calls back into decodeObject for nested
 * objects. A kind must be registered before an archive naming it is read, or its objects come back
 * null. The file functions know nothing of the format and report errno values.
 */
#include "pods/building-blocks/keyed_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace pods {

using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;

namespace {

constexpr const char* kKindKey = "$kind";
constexpr const char* kArchiveKey = "archive";
constexpr const char* kArchiveName = "keyed";
constexpr const char* kVersionKey = "version";
constexpr const char* kRootKey = "root";
constexpr std::int64_t kVersion = 1;

// Answers a copy of the root once name and version match. The root's own type is not checked here:
// one caller needs a list, the other an object.
std::optional<Value> ArchiveRoot(std::string_view data) {
  // Tested before parsing, so an oversized text costs no parse. Exactly 64 << 20 = 67108864 bytes
  // still passes.
  if (data.size() > BBKeyedUnarchiver::kMaxArchiveSize) return std::nullopt;
  const std::optional<Value> top = platform::settings::ParseJson(data);
  const auto* dictionary = top ? top->dictionary() : nullptr;
  if (!dictionary) return std::nullopt;
  const Dictionary& d = **dictionary;
  auto name = d.find(kArchiveKey);
  auto version = d.find(kVersionKey);
  auto root = d.find(kRootKey);
  if (name == d.end() || !name->second.string() || *name->second.string() != kArchiveName) return std::nullopt;
  if (version == d.end() || !version->second.is_number() || version->second.AsInteger() != kVersion)
    return std::nullopt;
  if (root == d.end()) return std::nullopt;
  return root->second;
}

std::string Archive(Value root) {
  return platform::settings::ToJson(
      Value(Dictionary{{kArchiveKey, Value(kArchiveName)}, {kVersionKey, Value(kVersion)}, {kRootKey, std::move(root)}}));
}

}  // namespace

BBArchiveKinds& BBArchiveKinds::shared() {
  // Never deleted, so code running during static destruction can still reach the registry.
  static auto* kinds = new BBArchiveKinds;  // for the whole run
  return *kinds;
}

void BBArchiveKinds::registerKind(const std::string& kind, Decoder decoder) {
  std::lock_guard<std::mutex> lock(mutex_);
  decoders_[kind] = std::move(decoder);
}

bool BBArchiveKinds::isRegistered(const std::string& kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return decoders_.count(kind) != 0;
}

std::optional<BBArchiveKinds::Decoder> BBArchiveKinds::decoderForKind(const std::string& kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = decoders_.find(kind);
  if (it == decoders_.end()) return std::nullopt;
  // A copy, so a registerKind that replaces the entry after the lock is released does not disturb
  // a decoder in use.
  return it->second;
}

// ---- Writing

Value BBKeyedArchiver::Encoded(const BBCoding& object) {
  BBKeyedArchiver coder;
  object.encodeWithCoder(coder);
  // Set after the object has written its fields, so a field it stored under this key is
  // overwritten and the kind wins.
  coder.fields_[kKindKey] = object.archiveKind();
  return Value(std::move(coder.fields_));
}

std::string BBKeyedArchiver::archivedDataWithRootObject(const BBCoding& root) { return Archive(Encoded(root)); }

std::string BBKeyedArchiver::archivedDataWithRootObjects(const std::vector<std::shared_ptr<const BBCoding>>& roots) {
  Array list;
  list.reserve(roots.size());
  // Null entries are skipped without a placeholder: {a, null, b} archives as a list of two, so
  // positions can shift.
  for (const auto& object : roots)
    if (object) list.push_back(Encoded(*object));
  return Archive(Value(std::move(list)));
}

// A null object removes the key, including a value stored under it earlier, so it reads back as
// missing.
void BBKeyedArchiver::encodeObject(const std::string& key, const BBCoding* object) {
  if (object)
    fields_[key] = Encoded(*object);
  else
    fields_.erase(key);
}

void BBKeyedArchiver::encodeObjects(const std::string& key, const std::vector<std::shared_ptr<const BBCoding>>& objects) {
  Array list;
  for (const auto& object : objects)
    if (object) list.push_back(Encoded(*object));
  // Written even when the list is empty, unlike a null object, whose key is absent.
  fields_[key] = Value(std::move(list));
}

// ---- Reading

BBCodingPtr BBKeyedUnarchiver::Decoded(const Value& value, int depth) {
  const auto* dictionary = value.dictionary();
  // The depth limit bounds the recursion between Decoded and the decoders. A root object is read
  // at depth 0, its coder carries 1, and an object nested in it is read at depth 1.
  if (!dictionary || depth >= platform::settings::kMaxNesting) return nullptr;
  const Dictionary& fields = **dictionary;
  auto kind = fields.find(kKindKey);
  if (kind == fields.end() || !kind->second.string()) return nullptr;
  const std::optional<BBArchiveKinds::Decoder> decoder = BBArchiveKinds::shared().decoderForKind(*kind->second.string());
  if (!decoder) return nullptr;
  BBKeyedUnarchiver coder(fields, depth + 1);
  // The decoder may itself answer null, which callers treat like an unknown kind.
  return (*decoder)(coder);
}

std::optional<std::vector<BBCodingPtr>> BBKeyedUnarchiver::unarchiveRootObjects(std::string_view data,
                                                                                std::size_t* dropped) {
  // Reset before the first return, so the count is 0 even when the text is no archive.
  if (dropped) *dropped = 0;
  // Must stay alive through the loop, since list points into it.
  const std::optional<Value> root = ArchiveRoot(data);
  const auto* list = root ? root->array() : nullptr;
  if (!list) return std::nullopt;
  std::vector<BBCodingPtr> objects;
  for (const Value& element : **list) {
    if (BBCodingPtr object = Decoded(element, 0))
      objects.push_back(std::move(object));
    else if (dropped)
      ++*dropped;
  }
  return objects;
}

BBCodingPtr BBKeyedUnarchiver::unarchiveRootObject(std::string_view data) {
  const std::optional<Value> root = ArchiveRoot(data);
  return root ? Decoded(*root, 0) : nullptr;
}

BBCodingPtr BBKeyedUnarchiver::decodeObject(const std::string& key) {
  const Value* value = decodeValue(key);
  // depth_ is already one more than the depth of the object being read, so it is passed on
  // unchanged.
  return value ? Decoded(*value, depth_) : nullptr;
}

std::vector<BBCodingPtr> BBKeyedUnarchiver::decodeObjects(const std::string& key, std::size_t* dropped) {
  if (dropped) *dropped = 0;
  std::vector<BBCodingPtr> objects;
  const Value* value = decodeValue(key);
  const auto* list = value ? value->array() : nullptr;
  if (!list) return objects;
  for (const Value& element : **list) {
    if (BBCodingPtr object = Decoded(element, depth_))
      objects.push_back(std::move(object));
    else if (dropped)
      ++*dropped;
  }
  return objects;
}

// The pointer leads into fields_ and is valid only as long as this unarchiver. The kind key is
// hidden from decoders, so the typed readers below treat it as missing.
const Value* BBKeyedUnarchiver::decodeValue(const std::string& key) const {
  if (key == kKindKey) return nullptr;
  auto it = fields_.find(key);
  return it == fields_.end() ? nullptr : &it->second;
}

std::optional<std::string> BBKeyedUnarchiver::decodeString(const std::string& key) const {
  const Value* value = decodeValue(key);
  const std::string* s = value ? value->string() : nullptr;
  return s ? std::optional<std::string>(*s) : std::nullopt;
}

std::int64_t BBKeyedUnarchiver::decodeInt64(const std::string& key, std::int64_t fallback) const {
  const Value* value = decodeValue(key);
  // No conversion from text: a string "5" under the key gives the fallback.
  return value && value->is_number() ? value->AsInteger() : fallback;
}

double BBKeyedUnarchiver::decodeDouble(const std::string& key, double fallback) const {
  const Value* value = decodeValue(key);
  return value && value->is_number() ? value->AsReal() : fallback;
}

bool BBKeyedUnarchiver::decodeBool(const std::string& key, bool fallback) const {
  const Value* value = decodeValue(key);
  return value && value->is_number() ? value->AsBool() : fallback;
}

std::optional<platform::settings::Date> BBKeyedUnarchiver::decodeDate(const std::string& key) const {
  const Value* value = decodeValue(key);
  // Nothing rather than a zero date, so a missing date stays distinct from 0, the start of 1970.
  if (!value || !value->is_number()) return std::nullopt;
  return platform::settings::Date{value->AsReal()};
}

// ---- Files

int BBWriteFileAtomically(const std::string& path, std::string_view bytes, unsigned mode) {
  // In the same folder as path, because rename cannot move a file across file systems. mkstemp
  // overwrites the X's in place, so the name used later is the real one.
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  // Falls back to EIO because a returned 0 would mean success.
  if (fd < 0) return errno ? errno : EIO;
  int failure = 0;
  // mkstemp creates the file with its own permissions; fchmod sets the wanted ones exactly,
  // without the umask.
  if (fchmod(fd, static_cast<mode_t>(mode)) != 0) failure = errno;
  // write may take fewer bytes than asked: of 10 bytes, if 4 are taken, the next call starts at
  // offset 4 with 6 left.
  for (std::size_t written = 0; !failure && written < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = errno;
    } else {
      written += static_cast<std::size_t>(n);
    }
  }
  // On disk before it replaces the old file: a crash then leaves one of the two whole.
  if (!failure && ::fsync(fd) != 0) failure = errno;
  // Closed on every path, but an earlier error is kept as the one reported.
  if (::close(fd) != 0 && !failure) failure = errno;
  if (!failure && std::rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
  // The result is already held in failure, so an errno set by unlink cannot replace it.
  if (failure) ::unlink(temporary.c_str());
  return failure;
}

std::optional<std::string> BBReadFileLimited(const std::string& path, std::size_t max_size, int* error) {
  auto fail = [&](int e) -> std::optional<std::string> {
    if (error) *error = e;
    return std::nullopt;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  struct stat info {};
  // fstat asks about the open descriptor, not the path, so the checks concern the very file that
  // is read even if path is renamed over meanwhile. A size equal to max_size is accepted.
  const int refused = ::fstat(fd, &info) != 0 ? errno
                      : !S_ISREG(info.st_mode) ? EINVAL
                      : static_cast<std::uint64_t>(info.st_size) > max_size ? EFBIG
                                                                             : 0;
  if (refused) {
    ::close(fd);
    return fail(refused);
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, since close may change errno.
      const int e = errno;
      ::close(fd);
      return fail(e);
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (bytes.size() + static_cast<std::size_t>(n) > max_size) {
      ::close(fd);
      return fail(EFBIG);
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (error) *error = 0;
  return bytes;
}

}  // namespace pods
