// The store's side of encryption: choosing the security handler the
// trailer's Encrypt dictionary calls for, installing it, and making the
// decrypter of each object read from the file.
#include <limits>
#include <optional>
#include <set>

#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/security/no_security_handler.h"
#include "engine/store/security/standard_security_handler.h"
#include "engine/store/security/unknown_security_handler.h"
#include "engine/store/store.h"

namespace morvane::pdf::store {
namespace {

// Whether a crypt filter asks for authentication when the document opens.
bool AuthenticatesAtOpen(const Dictionary& filter) {
  const std::optional<Object> event = filter.GetOptionalName("AuthEvent");
  return !event || event->GetBytes() == "DocOpen" || event->GetBytes() == "EFOpen";
}

bool KnownMethod(std::string_view cfm) {
  return cfm == "None" || cfm == "V2" || cfm == "AESV2" || cfm == "AESV3";
}

// Bounds of the walk over the objects an Encrypt dictionary is made of.
constexpr int kMaxDepth = 8;
constexpr std::size_t kMaxObjects = 256;

// The numbers of the indirect objects a value refers to, directly or
// through its containers.
void CollectReferences(Store& store, const Object& value, int depth,
                       std::set<std::int32_t>& numbers) {
  if (depth > kMaxDepth || numbers.size() >= kMaxObjects) return;
  switch (value.GetKind()) {
    case ObjectKind::kReference: {
      const ObjectReference reference = value.GetReference();
      if (numbers.insert(reference.number).second)
        CollectReferences(store, store.GetObject(reference), depth + 1, numbers);
      break;
    }
    case ObjectKind::kArray: {
      const Array array = value.AsArray();
      for (std::size_t i = 0; i < array.size(); ++i)
        CollectReferences(store, array.GetUnresolved(i), depth + 1, numbers);
      break;
    }
    case ObjectKind::kDictionary:
      for (const auto& entry : value.AsDictionary())
        CollectReferences(store, entry.second, depth + 1, numbers);
      break;
    default:
      break;
  }
}

// The trailer's Encrypt dictionary, or none. A damaged file whose Encrypt
// entry names an object that cannot be read, or no dictionary, opens as an
// unencrypted one, as other readers open it: its strings and streams are
// then read as they stand.
std::optional<Dictionary> ReadableEncryptDictionary(Store& store, const Dictionary& trailer,
                                                    std::set<std::int32_t>& unencrypted,
                                                    bool& unreadable) {
  unreadable = false;
  try {
    // These objects are never encrypted, and decrypters read the Encrypt
    // dictionary's crypt filters: each is listed before it is loaded, so
    // that it is read without a decrypter (also on a second authentication).
    CollectReferences(store, trailer.GetUnresolved("Encrypt"), 0, unencrypted);
    return trailer.GetOptionalDictionary("Encrypt");
  } catch (const mvk::corrupt_data&) {
    unreadable = true;
    return std::nullopt;
  }
}

}  // namespace

bool Store::AuthenticateSecurityHandler(std::string_view name, std::string_view credential) {
  if (security_handler_ && security_handler_->IsAuthorized()) return true;
  data_->request_ranges(GetSecurityHandlerRanges());
  mvk::engine_unique_ptr<security::SecurityHandler> handler =
      CreateSecurityHandler(name, credential);
  // Objects read so far carry no decrypter (or the previous handler's):
  // they are read again, unless neither handler decrypts anything. A file
  // without encryption keeps what opening it read (a large object stream
  // holding the catalog is not decoded twice).
  const auto decrypts = [](const security::SecurityHandler* h) {
    return h && !dynamic_cast<const security::NoSecurityHandler*>(h);
  };
  const bool stale = decrypts(security_handler_.get()) || decrypts(handler.get());
  security_handler_ = std::move(handler);
  if (stale) DropObjectsReadFromFile();
  return security_handler_->IsAuthorized();
}

mvk::engine_unique_ptr<security::SecurityHandler> Store::CreateSecurityHandler(
    std::string_view name, std::string_view credential) {
  const Dictionary trailer = GetTrailer().AsDictionary();
  const std::optional<Dictionary> encrypt =
      ReadableEncryptDictionary(*this, trailer, unencrypted_objects_, encrypt_unreadable_);
  CollectReferences(*this, trailer.GetUnresolved("ID"), 0, unencrypted_objects_);
  if (!encrypt) {
    security_handler_chosen_ = true;
    return mvk::make_engine_unique<security::NoSecurityHandler>();
  }
  const std::string_view filter = encrypt->GetName("Filter").GetBytes();
  security_filter_ = std::string(filter);
  if (filter != "Standard" || name != filter)
    return mvk::make_engine_unique<security::UnknownSecurityHandler>();
  const std::int32_t version = encrypt->GetInteger("V", 0);
  if (version == 4 || version == 5) {
    if (std::optional<Dictionary> filters = encrypt->GetOptionalDictionary("CF")) {
      for (const auto& entry : *filters) {
        const Dictionary crypt_filter = filters->GetDictionary(entry.first);
        if (!AuthenticatesAtOpen(crypt_filter)) continue;
        const std::optional<Object> method = crypt_filter.GetOptionalName("CFM");
        if (method && !KnownMethod(method->GetBytes()))
          return mvk::make_engine_unique<security::UnknownSecurityHandler>();
      }
    }
  }
  security_handler_chosen_ = true;
  return mvk::make_engine_unique<security::StandardSecurityHandler>(*encrypt, trailer.Get("ID"),
                                                                    credential);
}

std::set<mvk::byte_range> Store::GetSecurityHandlerRanges() {
  if (!linearization_dictionary_) return {{0, file_length_}};
  const Array hints = linearization_dictionary_->AsDictionary().GetArray("H");
  if (hints.size() == 0) throw mvk::corrupt_data();
  const std::int64_t first = hints.Get(0).GetInteger64();
  if (first < 0) mvk::throw_overflow_error();
  return {{0, static_cast<std::uint64_t>(mvk::add_checked_size(first, header_offset_))}};
}

security::Decrypter* Store::MakeDecrypter(ObjectReference reference, mvk::transient_heap& arena) {
  if (!security_handler_ || unencrypted_objects_.count(reference.number)) return nullptr;
  return security_handler_->MakeDecrypter(reference, arena);
}

}  // namespace morvane::pdf::store
