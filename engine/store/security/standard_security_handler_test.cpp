// The standard security handler against files qpdf encrypts at test time:
// every revision, user and owner passwords, the file key qpdf reports, the
// permission word, and the faults of hostile Encrypt dictionaries.
#include "engine/store/security/standard_security_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/security/test_bytes.h"
#include "engine/store/security/test_encrypted_files.h"
#include "engine/store/testing/pdf_syntax.h"

namespace morvane::pdf::security {
namespace {

using store::Dictionary;
using store::Object;
using store::Store;
using testing::EncryptedFile;
using testing::Encryption;
using testing::ToHex;

Object ParseObject(Store& store, const std::string& text, int number = 99) {
  return Object::FromIndirectObject(&store, store::testing::ParseObject(&store, {number, 0}, text));
}

struct Opened {
  bool authorized;
  std::int32_t permissions;
  std::string key;
};

Opened Open(const std::string& encrypt, const std::string& id, const std::string& password) {
  Store store;
  StandardSecurityHandler handler(ParseObject(store, encrypt).AsDictionary(),
                                  ParseObject(store, id, 98), password);
  return {handler.IsAuthorized(), handler.GetPermissions(),
          ToHex(std::vector<std::uint8_t>(handler.file_key().begin(), handler.file_key().end()))};
}

const std::string kLong40 = "0123456789012345678901234567890123456789";

// User password, owner password, a wrong one and none, on every revision:
// the key is qpdf's, a user gets P normalised, an owner every permission.
TEST(StandardSecurityHandler, OpensQpdfFilesOfEveryRevision) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  for (const Encryption& e : testing::EveryRevision()) {
    SCOPED_TRACE(e.name);
    EncryptedFile file(e);
    const std::string encrypt = testing::EncryptDictionaryText(file.bytes());
    const std::string id = testing::IdText(file.bytes());
    ASSERT_FALSE(encrypt.empty());
    {
      Store store;
      StandardSecurityHandler handler(ParseObject(store, encrypt).AsDictionary(),
                                      ParseObject(store, id, 98), e.user);
      EXPECT_EQ(handler.revision(), e.revision);
      EXPECT_EQ(handler.key_length(), e.revision >= 5 ? 32u : e.bits / 8u);
    }
    const auto user_report = file.QpdfReport(e.user);
    const Opened user = Open(encrypt, id, e.user);
    EXPECT_TRUE(user.authorized);
    EXPECT_EQ(user.key, user_report.at("key"));
    EXPECT_EQ(user.permissions, UserPermissions(std::stoi(user_report.at("P")), e.revision));

    const Opened owner = Open(encrypt, id, e.owner);
    EXPECT_TRUE(owner.authorized);
    EXPECT_EQ(owner.permissions, kAllPermissions);
    EXPECT_EQ(owner.key, file.QpdfReport(e.owner).at("key"));

    for (const std::string& wrong : {std::string("wrong"), std::string()}) {
      const Opened refused = Open(encrypt, id, wrong);
      EXPECT_FALSE(refused.authorized);
      EXPECT_EQ(refused.permissions, user.permissions);
    }
  }
}

// Revisions 5 and 6 take the 32-byte key UE or OE holds, whatever Length
// says (or when it is absent).
TEST(StandardSecurityHandler, Revisions5And6AlwaysUseA32ByteKey) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  for (const Encryption& e : {testing::EveryRevision()[5], testing::EveryRevision()[6]}) {
    SCOPED_TRACE(e.name);
    EncryptedFile file(e);
    const std::string encrypt = testing::EncryptDictionaryText(file.bytes());
    const std::string id = testing::IdText(file.bytes());
    const std::size_t length = encrypt.find("/Length 256");
    ASSERT_NE(length, std::string::npos) << encrypt;
    const std::string key = file.QpdfReport(e.user).at("key");
    ASSERT_EQ(key.size(), 64u);
    for (const char* other : {"/Length 128", "/Length 40", "/Length 7", "/Length -8", ""}) {
      std::string changed = encrypt;
      changed.replace(length, 11, other);
      for (const std::string& password : {e.user, e.owner}) {
        const Opened opened = Open(changed, id, password);
        EXPECT_TRUE(opened.authorized) << other;
        EXPECT_EQ(opened.key, key) << other;
      }
    }
  }
}

// Empty passwords: an empty user password opens without any; so does an
// empty owner password (with every permission).
TEST(StandardSecurityHandler, EmptyPasswordsOpenWithoutOne) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  for (const Encryption& e :
       {Encryption{"R3 empty user", "", "owner", "--use-aes=n --print=none", 128, 3, true},
        Encryption{"R6 empty user", "", "owner", "--print=none", 256, 6},
        Encryption{"R6 empty owner", "user", "", "--allow-insecure --print=none", 256, 6}}) {
    SCOPED_TRACE(e.name);
    EncryptedFile file(e);
    const Opened opened =
        Open(testing::EncryptDictionaryText(file.bytes()), testing::IdText(file.bytes()), "");
    EXPECT_TRUE(opened.authorized);
    EXPECT_EQ(opened.key, file.QpdfReport("").at("key"));
    if (e.owner.empty())
      EXPECT_EQ(opened.permissions, kAllPermissions);
    else
      EXPECT_NE(opened.permissions, kAllPermissions);
  }
}

// Passwords longer than the standard allows are cut to their first 32 bytes
// (127 for revision 6) instead of being refused.
TEST(StandardSecurityHandler, LongPasswordsAreTruncated) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const std::string long127(127, 'p');
  for (const Encryption& e : {Encryption{"R3", kLong40, "owner", "--use-aes=n", 128, 3, true},
                              Encryption{"R4", "user", kLong40, "--use-aes=y", 128, 4},
                              Encryption{"R6", long127, "owner", "", 256, 6}}) {
    SCOPED_TRACE(e.name);
    EncryptedFile file(e);
    const std::string encrypt = testing::EncryptDictionaryText(file.bytes());
    const std::string id = testing::IdText(file.bytes());
    const std::string& password = e.user.size() > 4 ? e.user : e.owner;
    EXPECT_TRUE(Open(encrypt, id, password).authorized);
    const std::size_t limit = e.revision >= 5 ? 127 : 32;
    EXPECT_TRUE(Open(encrypt, id, password.substr(0, limit) + "tail").authorized);
    EXPECT_FALSE(Open(encrypt, id, password.substr(0, limit - 1)).authorized);
  }
}

struct PermissionCase {
  std::int32_t p;
  std::int32_t revision;
  std::uint32_t expected;
};

TEST(StandardSecurityHandler, UserPermissionWord) {
  const PermissionCase cases[] = {
      {-64, 2, 0xFFFFF0C0u},        // nothing allowed; bits 9 to 12 follow
      {-4, 2, 0xFFFFFFFCu},         // everything
      {-60, 2, 0xFFFFF8C4u},        // print only: high-quality print too
      {-64, 3, 0xFFFFFFC0u},        // revision 3 keeps bits 9 to 12
      {-3904, 3, 0xFFFFF0C0u},      // 0xFFFFF0C0: nothing
      {0, 4, 0xFFFFF0C0u},          // reserved bits forced
      {0x7FFFFFFF, 6, 0xFFFFFFFCu}  // bits 1 and 2 cleared
  };
  for (const PermissionCase& c : cases)
    EXPECT_EQ(static_cast<std::uint32_t>(UserPermissions(c.p, c.revision)), c.expected)
        << c.p << " R" << c.revision;
}

// Perms repeats P and EncryptMetadata: a user password is refused when they
// disagree with the dictionary, an owner password is not.
TEST(StandardSecurityHandler, PermsMustAgreeForUsers) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  EncryptedFile file(Encryption{"R6", "user", "owner", "--print=none", 256, 6});
  const std::string encrypt = testing::EncryptDictionaryText(file.bytes());
  const std::string id = testing::IdText(file.bytes());
  const std::size_t p = encrypt.find("/P ");
  ASSERT_NE(p, std::string::npos);
  const std::string other_p =
      encrypt.substr(0, p) + "/P -4 /Q" + encrypt.substr(p + 2);  // the old P under /Q
  const std::string clear_metadata =
      "<< /EncryptMetadata false " + encrypt.substr(encrypt.find("<<") + 2);
  for (const std::string& changed : {other_p, clear_metadata}) {
    EXPECT_TRUE(Open(encrypt, id, "user").authorized);
    EXPECT_FALSE(Open(changed, id, "user").authorized);
    EXPECT_TRUE(Open(changed, id, "owner").authorized);
  }
}

// Revision 4 and later: when no crypt filter asks for a password at open
// and strings and streams are not encrypted, no password is needed.
TEST(StandardSecurityHandler, NothingEncryptedAtOpenNeedsNoPassword) {
  const std::string zeros = "<" + std::string(64, '0') + ">";
  const std::string base = "/Filter/Standard/R 4/V 4/Length 128/P -4/O" + zeros + "/U" + zeros;
  EXPECT_TRUE(
      Open("<<" + base + "/CF<</A<</CFM/AESV2/AuthEvent/EFOpenX>>>>/StmF/Identity/StrF/Identity>>",
           "null", "")
          .authorized);
  EXPECT_TRUE(Open("<<" + base + ">>", "null", "").authorized);
  // A filter that authenticates at open, or strings that are encrypted.
  EXPECT_FALSE(
      Open("<<" + base + "/CF<</A<</CFM/AESV2>>>>/StmF/Identity/StrF/Identity>>", "null", "")
          .authorized);
  EXPECT_FALSE(
      Open("<<" + base + "/CF<</A<</CFM/AESV2/AuthEvent/EFOpen>>>>/StmF/Identity>>", "null", "")
          .authorized);
  EXPECT_FALSE(
      Open("<<" + base + "/CF<</A<</CFM/AESV2/AuthEvent/X>>>>/StrF/A>>", "null", "").authorized);
}

// Malformed dictionaries throw; the kind of failure says what was wrong.
TEST(StandardSecurityHandler, MalformedDictionaries) {
  Store store;
  const std::string o32 = "<" + std::string(64, '1') + ">";
  const std::string u32 = "<" + std::string(64, '2') + ">";
  const std::string o48 = "<" + std::string(96, '1') + ">";
  const std::string u48 = "<" + std::string(96, '2') + ">";
  auto make = [&](const std::string& text, const std::string& id, const std::string& password) {
    StandardSecurityHandler handler(ParseObject(store, text).AsDictionary(),
                                    ParseObject(store, id, 98), password);
    return handler.IsAuthorized();
  };
  const std::string r3 = "/Filter/Standard/R 3/V 2/P -4/O" + o32 + "/U" + u32;
  // RC4 of V 2 tries 40 and 128 bits for a Length it cannot use; V 4 fails.
  for (const char* length : {"/Length 44", "/Length 264", "/Length -8", "/Length(x)", ""})
    EXPECT_FALSE(make("<<" + r3 + length + ">>", "null", "")) << length;
  const std::string r4 = "/Filter/Standard/R 4/V 4/P -4/O" + o32 + "/U" + u32;
  EXPECT_THROW(make("<<" + r4 + "/Length 44>>", "null", ""), mvk::unimplemented);
  EXPECT_THROW(make("<<" + r4 + "/Length 264>>", "null", ""), mvk::unimplemented);
  EXPECT_THROW(make("<<" + r4 + "/Length -8>>", "null", ""), std::overflow_error);
  EXPECT_FALSE(make("<<" + r3 + "/Length 48>>", "null", ""));  // a 6-byte key is fine
  EXPECT_THROW(make("<</Filter/Standard/R 7/P -4/O" + o32 + "/U" + u32 + ">>", "null", ""),
               mvk::unimplemented);
  EXPECT_THROW(make("<</Filter/Standard/R 1/P -4>>", "null", ""), mvk::unimplemented);
  EXPECT_THROW(make("<</Filter/Standard/P -4>>", "null", ""), mvk::unimplemented);
  // P missing, of the wrong kind, or beyond 32 bits.
  for (const char* p : {"", "/P 1.5", "/P (x)", "/P 4294967296", "/P -2147483649"})
    EXPECT_THROW(make("<</Filter/Standard/R 3/O" + o32 + "/U" + u32 + p + ">>", "null", ""),
                 mvk::corrupt_data)
        << p;
  // O and U missing or mistyped; an O of the wrong size for the owner check.
  EXPECT_THROW(make("<</R 3/P -4/U" + u32 + ">>", "null", ""), mvk::corrupt_data);
  EXPECT_THROW(make("<</R 3/P -4/O" + o32 + "/U 5>>", "null", ""), mvk::corrupt_data);
  EXPECT_THROW(make("<</R 3/P -4/O<0102>/U" + u32 + ">>", "null", "pw"), mvk::corrupt_data);
  // A short U fails the user check without reading past it.
  EXPECT_FALSE(make("<</R 2/P -4/O" + o32 + "/U<0102>>>", "null", ""));
  EXPECT_FALSE(make("<</R 3/P -4/O" + o32 + "/U<0102>>>", "null", ""));
  // ID not an array of strings.
  EXPECT_THROW(make("<<" + r3 + ">>", "(x)", ""), mvk::corrupt_data);
  EXPECT_THROW(make("<<" + r3 + ">>", "[5]", ""), mvk::corrupt_data);
  EXPECT_FALSE(make("<<" + r3 + ">>", "[]", ""));
  // Revisions 5 and 6: U, O, UE, OE too short; Perms missing.
  const std::string r6 =
      "/Filter/Standard/R 6/V 5/P -4/CF<</StdCF<</CFM/AESV3>>>>/StmF/StdCF/StrF/StdCF";
  EXPECT_THROW(make("<<" + r6 + "/O" + o48 + "/U" + u32 + ">>", "null", ""), mvk::corrupt_data);
  EXPECT_THROW(make("<<" + r6 + "/O" + o32 + "/U" + u48 + ">>", "null", "pw"), mvk::corrupt_data);
  EXPECT_FALSE(
      make("<<" + r6 + "/O" + o48 + "/U" + u48 + "/UE<01>/OE<01>/Perms<01>>>", "null", "pw"));
}

}  // namespace
}  // namespace morvane::pdf::security
