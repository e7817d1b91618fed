/*
 * Fills a table of libsecret and GLib function pointers by name and holds the process's one table.
 */
#include "platform/secrets/libsecret_library.h"

namespace platform::secrets {

#ifdef FOLIVO_LINKED_AT_START
// Makes the library needed at start (see folivo_runtime_library).
extern const void* const kSecretLinkedAtStart;
[[gnu::used]] const void* const kSecretLinkedAtStart = reinterpret_cast<const void*>(&::secret_value_new);
#endif

bool BindSecretLibrary(const SharedLibrary& library, SecretLibrary& table, std::string& error) {
  bool complete = true;
// bind stands before the && so that it runs for every name, even after one has failed.
#define FOLIVO_SECRET_BIND(name) complete = library.bind(table.name, #name, error) && complete;
  FOLIVO_SECRET_FUNCTIONS(FOLIVO_SECRET_BIND)
#undef FOLIVO_SECRET_BIND
  return complete;
}

LibraryTable<SecretLibrary>& SecretLibraryTable() {
  // Never freed: SecretStore's detached threads may still use it at exit.
  static auto* table = new LibraryTable<SecretLibrary>(kSecretSoname, &BindSecretLibrary);
  return *table;
}

}  // namespace platform::secrets
