// The password-based standard security handler (Filter Standard), revisions
// 2 to 6 with RC4 and AES. Construction reads the Encrypt dictionary,
// derives the file key from the password and checks it (as owner password
// first, then as user password); a wrong password is no error, only an
// unauthorised handler. Immutable afterwards.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/store/dictionary.h"
#include "engine/store/security/crypt_filter.h"
#include "engine/store/security/decrypter.h"
#include "engine/store/security/security_handler.h"

namespace morvane::pdf::security {

class StandardSecurityHandler final : public SecurityHandler {
 public:
  // Passwords are used through their first 32 bytes (127 for revisions 5
  // and 6), as the PDF standard says.
  static constexpr std::size_t kMaxPasswordLength = 32;
  static constexpr std::size_t kMaxUnicodePasswordLength = 127;

  // encrypt: the Encrypt dictionary; id: the trailer's ID (null when
  // absent); password: its bytes as given, empty for none. An unsupported R
  // or Length is mvk::unimplemented, a negative Length std::overflow_error,
  // a missing or mistyped P, O, U or Perms, an ID that is not an array of
  // strings, and entries too short for revisions 5 and 6
  // mvk::corrupt_data.
  StandardSecurityHandler(const store::Dictionary& encrypt, const store::Object& id,
                          std::string_view password);

  bool IsAuthorized() const override { return authorized_; }
  std::int32_t GetPermissions() const override { return permissions_; }
  // A StandardV4AndV5Decrypter for revisions 4 to 6, else a
  // StandardDecrypter.
  Decrypter* MakeDecrypter(store::ObjectReference object, mvk::transient_heap& heap) override;

  std::int32_t revision() const { return revision_; }
  std::int32_t version() const { return version_; }
  // Bytes of the file key: 5 for revision 2, 32 for revisions 5 and 6,
  // else Length / 8.
  std::size_t key_length() const { return file_key_.length; }
  // The file key; zeros unless a password check filled it.
  KeyBytes file_key() const { return file_key_.view(); }
  const store::Dictionary& encrypt() const { return encrypt_; }

 private:
  bool CheckUserPassword(std::string_view password);
  bool CheckOwnerPassword(std::string_view password);
  bool CheckUserPasswordR5(std::string_view password);
  bool CheckOwnerPasswordR5(std::string_view password);
  bool CheckUserPasswordR2(std::string_view password);
  bool CheckOwnerPasswordR2(std::string_view password);
  // Whether no crypt filter asks for a password when the document opens and
  // neither strings nor streams are encrypted.
  bool EncryptsNothingAtOpen() const;
  std::int32_t ReadP() const;

  store::Dictionary encrypt_;
  std::string_view first_id_;  // bytes of the ID's first string
  store::Object id_;           // keeps those bytes alive
  std::int32_t revision_ = 0;
  std::int32_t version_ = 2;
  bool authorized_ = false;
  std::int32_t permissions_ = 0;
  KeyBuffer file_key_;
};

// The permission word of a user: P with the reserved bits normalised (bits
// 1 and 2 clear, 7, 8 and 13 to 32 set); for revision 2, whose P has no
// bits 9 to 12, those are derived from bits 3 to 6.
std::int32_t UserPermissions(std::int32_t p, std::int32_t revision);

}  // namespace morvane::pdf::security
