// The handler of a document encrypted in a way this engine cannot decrypt:
// never authorised, no permissions, and any attempt to read an object of it
// fails with mvk::unknown.
#pragma once

#include "engine/foundation/base/exceptions.h"
#include "engine/store/security/security_handler.h"

namespace morvane::pdf::security {

class UnknownSecurityHandler final : public SecurityHandler {
 public:
  bool IsAuthorized() const override { return false; }
  std::int32_t GetPermissions() const override { return 0; }
  Decrypter* MakeDecrypter(store::ObjectReference, mvk::transient_heap&) override {
    throw mvk::unknown();
  }
};

}  // namespace morvane::pdf::security
