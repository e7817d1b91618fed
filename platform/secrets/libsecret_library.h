// libsecret, opened at the first secret kept or read (see
// platform/shared_library.h). Without it, or without a Secret Service on the
// session bus, secrets go to the owner-only files of secret_store.h.
#pragma once

#include <libsecret/secret.h>

#include <string>

#include "platform/shared_library.h"

namespace platform::secrets {

// clang-format off
#define FOLIVO_SECRET_FUNCTIONS(F)                                                          \
  F(secret_service_get_type) F(secret_service_open_sync) F(secret_service_search_sync)      \
  F(secret_service_store_sync) F(secret_service_clear_sync) F(secret_item_get_secret)       \
  F(secret_item_get_locked) F(secret_collection_for_alias_sync) F(secret_collection_get_locked) \
  F(secret_service_unlock_sync) F(secret_value_new) F(secret_value_get) F(secret_value_unref)   \
  F(g_error_free) F(g_hash_table_new) F(g_hash_table_insert) F(g_hash_table_unref)          \
  F(g_str_hash) F(g_str_equal) F(g_cancellable_new) F(g_cancellable_cancel)                 \
  F(g_object_unref) F(g_list_free_full) F(g_type_query) F(g_type_register_static_simple)
// clang-format on

struct SecretLibrary {
#define FOLIVO_SECRET_MEMBER(name) decltype(&::name) name = nullptr;
  FOLIVO_SECRET_FUNCTIONS(FOLIVO_SECRET_MEMBER)
#undef FOLIVO_SECRET_MEMBER
};

inline constexpr const char* kSecretSoname = "libsecret-1.so.0";

bool BindSecretLibrary(const SharedLibrary& library, SecretLibrary& table, std::string& error);

// The process's table, loaded at the first call: null when the library or
// one of its functions is missing.
LibraryTable<SecretLibrary>& SecretLibraryTable();

}  // namespace platform::secrets
