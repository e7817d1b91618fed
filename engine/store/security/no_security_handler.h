// The handler of a document without an Encrypt dictionary: readable, every
// permission, nothing to decrypt.
#pragma once

#include "engine/store/security/security_handler.h"

namespace morvane::pdf::security {

class NoSecurityHandler final : public SecurityHandler {
 public:
  bool IsAuthorized() const override { return true; }
  std::int32_t GetPermissions() const override { return kAllPermissions; }
  Decrypter* MakeDecrypter(store::ObjectReference, mvk::transient_heap&) override {
    return nullptr;
  }
};

}  // namespace morvane::pdf::security
