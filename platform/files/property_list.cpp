/*
 * Turns settings values into XML property lists and back, calling libplist through a table of
 * functions bound at run time. Make builds a tree of library nodes that PropertyListXML prints;
 * ValueFromPropertyList parses bytes into such a tree and Read copies it out. Both free the root
 * before they return, so no node outlives a call. The two file functions add a temporary file with
 * a rename on the writing side, and a check of type and size on the reading side.
 */
#include "platform/files/property_list.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "platform/files/plist_library.h"

namespace platform::files {
namespace {

using settings::Value;

// Property-list dates count from 2001-01-01 UTC.
constexpr double kPlistEpoch = 978307200;

// The caller owns the tree returned and frees its root. Null means failure: a null value, or one
// nested deeper than kMaxNesting. A failure inside a container fails everything around it.
plist_t Make(const PlistLibrary& p, const Value& value, int depth) {
  if (depth > settings::kMaxNesting) return nullptr;
  switch (value.kind()) {
    case Value::Kind::kNull:
      return nullptr;
    case Value::Kind::kBool:
      return p.plist_new_bool(value.AsBool() ? 1 : 0);
    case Value::Kind::kInteger:
      return p.plist_new_uint(static_cast<std::uint64_t>(value.AsInteger()));
    case Value::Kind::kReal:
      return p.plist_new_real(value.AsReal());
    case Value::Kind::kString:
      return p.plist_new_string(value.string()->c_str());
    case Value::Kind::kBytes: {
      const settings::Bytes& bytes = *value.bytes();
      return p.plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    case Value::Kind::kDate: {
      // Rounding down keeps the microseconds from being negative before 2001: 978307199.75 is
      // -0.25 from the epoch, stored as -1 second and 750000 microseconds.
      const double since = value.date()->seconds - kPlistEpoch;
      const double whole = std::floor(since);
      return p.plist_new_date(static_cast<std::int32_t>(whole), static_cast<std::int32_t>((since - whole) * 1e6));
    }
    case Value::Kind::kArray: {
      plist_t array = p.plist_new_array();
      for (const Value& element : **value.array()) {
        // Nulls are passed over before Make is called, since its null answer would give up the
        // whole array. Later elements move down: [1, null, false] becomes [1, false].
        if (element.is_null()) continue;
        plist_t item = Make(p, element, depth + 1);
        if (!item) {
          // Appended items belong to the array by now, so freeing it frees them too.
          p.plist_free(array);
          return nullptr;
        }
        p.plist_array_append_item(array, item);
      }
      return array;
    }
    case Value::Kind::kDictionary: {
      plist_t dictionary = p.plist_new_dict();
      for (const auto& [key, element] : **value.dictionary()) {
        if (element.is_null()) continue;
        plist_t item = Make(p, element, depth + 1);
        if (!item) {
          p.plist_free(dictionary);
          return nullptr;
        }
        p.plist_dict_set_item(dictionary, key.c_str(), item);
      }
      return dictionary;
    }
  }
  return nullptr;
}

// Copies a node into a value and leaves the node to its owner. One element that is null, too deep
// or of a kind not handled here makes the whole answer empty, so a caller never gets part of a
// list.
std::optional<Value> Read(const PlistLibrary& p, plist_t node, int depth) {
  if (!node || depth > settings::kMaxNesting) return std::nullopt;
  switch (p.plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t flag = 0;
      p.plist_get_bool_val(node, &flag);
      return Value(flag != 0);
    }
    case PLIST_UINT: {
      std::uint64_t number = 0;
      p.plist_get_uint_val(node, &number);
      return Value(static_cast<long long>(number));
    }
    case PLIST_REAL: {
      double number = 0;
      p.plist_get_real_val(node, &number);
      return Value(number);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
      char* text = nullptr;
      p.plist_get_string_val(node, &text);
      Value result(std::string(text ? text : ""));
      // The library hands over a buffer of the caller's own; the text is copied before it is
      // released.
      std::free(text);
      return result;
    }
    case PLIST_DATA: {
      char* data = nullptr;
      std::uint64_t length = 0;
      p.plist_get_data_val(node, &data, &length);
      // With null data the range is empty, whatever the length says.
      settings::Bytes bytes(data, data + (data ? length : 0));
      std::free(data);
      return Value(std::move(bytes));
    }
    case PLIST_DATE: {
      std::int32_t seconds = 0, micro = 0;
      p.plist_get_date_val(node, &seconds, &micro);
      // The reverse of Make: -1 second and 750000 microseconds give 978307199.75.
      return Value(settings::Date{kPlistEpoch + seconds + micro / 1e6});
    }
    case PLIST_ARRAY: {
      settings::Array array;
      const std::uint32_t count = p.plist_array_get_size(node);
      for (std::uint32_t i = 0; i < count; ++i) {
        std::optional<Value> element = Read(p, p.plist_array_get_item(node, i), depth + 1);
        if (!element) return std::nullopt;
        array.push_back(std::move(*element));
      }
      return Value(std::move(array));
    }
    case PLIST_DICT: {
      settings::Dictionary dictionary;
      plist_dict_iter iterator = nullptr;
      p.plist_dict_new_iter(node, &iterator);
      // Turns false at the first element that cannot be read. The loop then breaks instead of
      // returning, so that the iterator below is freed on both ways out.
      bool whole = true;
      for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        p.plist_dict_next_item(node, iterator, &key, &item);
        // A null item marks the end. The key is a copy to free here, while the item still belongs
        // to the dictionary.
        if (!item) {
          std::free(key);
          break;
        }
        std::optional<Value> element = Read(p, item, depth + 1);
        if (element && key) dictionary[key] = std::move(*element);
        whole = whole && element.has_value();
        std::free(key);
        if (!whole) break;
      }
      std::free(iterator);
      if (!whole) return std::nullopt;
      return Value(std::move(dictionary));
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

bool BindPlistLibrary(const SharedLibrary& library, PlistLibrary& t, std::string& error) {
  bool complete = true;
// The member's name is also the symbol's, so the two cannot drift apart. bind stands before "&&
// complete" so that each function is still tried after one has failed.
#define FOLIVO_BIND(name) complete = library.bind(t.name, #name, error) && complete
  FOLIVO_BIND(plist_new_dict);
  FOLIVO_BIND(plist_new_array);
  FOLIVO_BIND(plist_new_string);
  FOLIVO_BIND(plist_new_bool);
  FOLIVO_BIND(plist_new_uint);
  FOLIVO_BIND(plist_new_real);
  FOLIVO_BIND(plist_new_data);
  FOLIVO_BIND(plist_new_date);
  FOLIVO_BIND(plist_dict_set_item);
  FOLIVO_BIND(plist_array_append_item);
  FOLIVO_BIND(plist_to_xml);
  FOLIVO_BIND(plist_to_xml_free);
  FOLIVO_BIND(plist_from_memory);
  FOLIVO_BIND(plist_free);
  FOLIVO_BIND(plist_get_node_type);
  FOLIVO_BIND(plist_get_string_val);
  FOLIVO_BIND(plist_get_bool_val);
  FOLIVO_BIND(plist_get_uint_val);
  FOLIVO_BIND(plist_get_real_val);
  FOLIVO_BIND(plist_get_data_val);
  FOLIVO_BIND(plist_get_date_val);
  FOLIVO_BIND(plist_array_get_size);
  FOLIVO_BIND(plist_array_get_item);
  FOLIVO_BIND(plist_dict_new_iter);
  FOLIVO_BIND(plist_dict_next_item);
#undef FOLIVO_BIND
  return complete;
}

#ifdef FOLIVO_LINKED_AT_START
// Makes the library needed at start (see folivo_runtime_library).
extern const void* const kPlistLinkedAtStart;
// Taking the function's address is what makes the program refer to the library; gnu::used keeps
// the constant though no code reads it. The extern declaration gives it external linkage, which a
// const would not have by itself.
[[gnu::used]] const void* const kPlistLinkedAtStart = reinterpret_cast<const void*>(&::plist_new_dict);
#endif

// The table is made once, even with threads racing for it, and never deleted, so code running at
// exit can still use it.
LibraryTable<PlistLibrary>& PlistLibraryTable() {
  static auto* table = new LibraryTable<PlistLibrary>(kPlistSoname, &BindPlistLibrary);
  return *table;
}

std::optional<std::string> PropertyListXML(const settings::Value& value) {
  const PlistLibrary* p = PlistLibraryTable().get();
  if (!p) return std::nullopt;
  plist_t root = Make(*p, value, 0);
  if (!root) return std::nullopt;
  char* xml = nullptr;
  std::uint32_t length = 0;
  p->plist_to_xml(root, &xml, &length);
  // Freed before the text is checked, so the tree goes on success and on failure alike.
  p->plist_free(root);
  if (!xml) return std::nullopt;
  std::string text(xml, length);
  p->plist_to_xml_free(xml);
  return text;
}

std::optional<settings::Value> ValueFromPropertyList(std::string_view data) {
  const PlistLibrary* p = PlistLibraryTable().get();
  // The size bound, 67108864 bytes, also keeps the cast to 32 bits below from losing anything.
  if (!p || data.empty() || data.size() > kMaxPropertyListSize) return std::nullopt;
  plist_t root = nullptr;
  p->plist_from_memory(data.data(), static_cast<std::uint32_t>(data.size()), &root);
  // A root still null is the sign that parsing failed; the call's own result is not looked at.
  if (!root) return std::nullopt;
  std::optional<settings::Value> value = Read(*p, root, 0);
  p->plist_free(root);
  return value;
}

// The text is made before a file is touched, so a value that cannot be converted leaves nothing
// behind. The temporary file lies in the same folder because rename works only within one file
// system.
bool WritePropertyListAtomically(const std::string& path, const settings::Value& value) {
  const std::optional<std::string> xml = PropertyListXML(value);
  if (!xml) return false;
  std::string temporary = path + ".XXXXXX";
  // mkstemp replaces the X's in the string itself, so temporary holds the real name afterwards,
  // and creates the file with mode 0600, which the rename carries over.
  const int descriptor = ::mkstemp(temporary.data());
  if (descriptor < 0) return false;
  bool written = true;
  for (std::size_t done = 0; written && done < xml->size();) {
    const ssize_t n = ::write(descriptor, xml->data() + done, xml->size() - done);
    // A short write continues from done; zero or an error ends the loop.
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  // Synced before the rename, so that the new name does not reach the disk ahead of its contents.
  // The calls stand left of "&& written" so that the descriptor is closed even after a failed
  // write.
  written = ::fsync(descriptor) == 0 && written;
  written = ::close(descriptor) == 0 && written;
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Only a regular file is opened: a pipe could block and has no size to go by. A file that shrinks
// after stat fails the read, and an empty one is refused by ValueFromPropertyList.
std::optional<settings::Value> ReadPropertyList(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) > kMaxPropertyListSize)
    return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string data(static_cast<std::size_t>(info.st_size), '\0');
  if (!in.read(data.data(), static_cast<std::streamsize>(data.size()))) return std::nullopt;
  return ValueFromPropertyList(data);
}

}  // namespace platform::files
