// Keyed archives of object graphs: an object that can be archived names its
// kind and writes its fields under keys; the archive is JSON text,
//
//   {"archive": "keyed", "version": 1, "root": [{"$kind": "Entry", "date": 1.5e9, ...}, ...]}
//
// an object being a JSON object whose "$kind" names its kind. Reading makes
// objects only of kinds in the one registry (BBArchiveKinds): any other
// kind, a missing field or a value of the wrong type reads as nothing, so
// a hostile or foreign archive gives only objects of registered kinds.
// Archive files are written beside their place and renamed into it, so a
// failed write leaves the old archive whole.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings/value.h"

namespace pods {

class BBKeyedArchiver;
class BBKeyedUnarchiver;

// An object of an archivable kind.
class BBCoding {
 public:
  virtual ~BBCoding() = default;
  // The kind its archive names; registered with BBArchiveKinds.
  virtual std::string archiveKind() const = 0;
  virtual void encodeWithCoder(BBKeyedArchiver& coder) const = 0;
};
using BBCodingPtr = std::shared_ptr<BBCoding>;

// The kinds an archive may name, with how each is read back: the decoder
// answers the object, or null when its fields do not make one.
class BBArchiveKinds {
 public:
  using Decoder = std::function<BBCodingPtr(BBKeyedUnarchiver& coder)>;
  static BBArchiveKinds& shared();

  // Replaces an earlier decoder of the kind.
  void registerKind(const std::string& kind, Decoder decoder);
  bool isRegistered(const std::string& kind) const;
  // Under the registry's lock the decoder is copied, not run: a decoder
  // reads nested objects through the registry again.
  std::optional<Decoder> decoderForKind(const std::string& kind) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Decoder> decoders_;
};

class BBKeyedArchiver {
 public:
  // The archive of one object, or of a list of objects, as JSON text.
  static std::string archivedDataWithRootObject(const BBCoding& root);
  static std::string archivedDataWithRootObjects(const std::vector<std::shared_ptr<const BBCoding>>& roots);

  void encodeObject(const std::string& key, const BBCoding* object);
  void encodeObjects(const std::string& key, const std::vector<std::shared_ptr<const BBCoding>>& objects);
  void encodeString(const std::string& key, const std::string& value) { fields_[key] = value; }
  void encodeInt64(const std::string& key, std::int64_t value) { fields_[key] = value; }
  void encodeDouble(const std::string& key, double value) { fields_[key] = value; }
  void encodeBool(const std::string& key, bool value) { fields_[key] = value; }
  // Seconds since 1970 UTC, as a number.
  void encodeDate(const std::string& key, platform::settings::Date value) { fields_[key] = value.seconds; }
  // A plain value: strings, numbers, booleans, arrays and dictionaries of them.
  void encodeValue(const std::string& key, const platform::settings::Value& value) { fields_[key] = value; }

 private:
  static platform::settings::Value Encoded(const BBCoding& object);
  platform::settings::Dictionary fields_;
};

class BBKeyedUnarchiver {
 public:
  // Archives larger than this are refused unread.
  static constexpr std::size_t kMaxArchiveSize = 64u << 20;

  // The root objects of an archive whose root is a list: nothing when the
  // text is not such an archive; objects that do not read are left out
  // (dropped() counts them).
  static std::optional<std::vector<BBCodingPtr>> unarchiveRootObjects(std::string_view data,
                                                                       std::size_t* dropped = nullptr);
  // The root object of an archive of one object, or null.
  static BBCodingPtr unarchiveRootObject(std::string_view data);

  explicit BBKeyedUnarchiver(platform::settings::Dictionary fields, int depth = 0)
      : fields_(std::move(fields)), depth_(depth) {}

  bool containsValueForKey(const std::string& key) const { return fields_.count(key) != 0; }
  // Null when missing or not an object of a registered kind that reads.
  BBCodingPtr decodeObject(const std::string& key);
  template <class T>
  std::shared_ptr<T> decodeObjectOfKind(const std::string& key) {
    return std::dynamic_pointer_cast<T>(decodeObject(key));
  }
  // The objects of a list that read (missing or no list: none).
  std::vector<BBCodingPtr> decodeObjects(const std::string& key, std::size_t* dropped = nullptr);
  std::optional<std::string> decodeString(const std::string& key) const;
  // Numbers only (else the fallback).
  std::int64_t decodeInt64(const std::string& key, std::int64_t fallback = 0) const;
  double decodeDouble(const std::string& key, double fallback = 0) const;
  bool decodeBool(const std::string& key, bool fallback = false) const;
  std::optional<platform::settings::Date> decodeDate(const std::string& key) const;
  const platform::settings::Value* decodeValue(const std::string& key) const;

  // An encoded object's reading (null when it is none or its kind is unknown).
  static BBCodingPtr Decoded(const platform::settings::Value& value, int depth);

 private:
  platform::settings::Dictionary fields_;
  int depth_;
};

// Writes the bytes to a new file beside path and renames it over path (the
// folder must exist); 0, or the errno of the step that failed, when the
// file at path is left as it was.
int BBWriteFileAtomically(const std::string& path, std::string_view bytes, unsigned mode = 0600);
// The file's bytes, when it can be read and is at most max_size long.
std::optional<std::string> BBReadFileLimited(const std::string& path, std::size_t max_size, int* error = nullptr);

}  // namespace pods
