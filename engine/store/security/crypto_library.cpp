/*
 * Resolves the libcrypto functions into one table for the process. Callers go through Crypto,
 * which turns a failed load into an exception.
 */
#include "engine/store/security/crypto_library.h"

#include "engine/foundation/base/exceptions.h"

namespace morvane::pdf::security {

#ifdef FOLIVO_LINKED_AT_START
// Makes the library needed at start (see folivo_runtime_library).
extern const void* const kCryptoLinkedAtStart;
// Taking the function's address makes the program refer to the library, and the attribute keeps
// the constant though nothing reads it.
[[gnu::used]] const void* const kCryptoLinkedAtStart = reinterpret_cast<const void*>(&::EVP_Digest);
#endif

bool BindCryptoLibrary(const platform::SharedLibrary& library, CryptoLibrary& table, std::string& error) {
  bool complete = true;
// The bind call stands before the &&, so the remaining functions are still tried after one has
// failed.
#define FOLIVO_CRYPTO_BIND(name) complete = library.bind(table.name, #name, error) && complete;
  FOLIVO_CRYPTO_FUNCTIONS(FOLIVO_CRYPTO_BIND)
#undef FOLIVO_CRYPTO_BIND
  return complete;
}

platform::LibraryTable<CryptoLibrary>& CryptoLibraryTable() {
  // For the process: documents may close in exit handlers.
  static auto* table = new platform::LibraryTable<CryptoLibrary>(kCryptoSoname, &BindCryptoLibrary);
  return *table;
}

const CryptoLibrary& Crypto() {
  const CryptoLibrary* table = CryptoLibraryTable().get();
  if (!table) throw mvk::unimplemented();
  return *table;
}

}  // namespace morvane::pdf::security
