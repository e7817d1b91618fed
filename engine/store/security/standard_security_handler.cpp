/*
 * Checks a password against the Encrypt dictionary of a PDF and derives the file key that the
 * per-object decrypters use. All of the work happens in the constructor: it settles the candidate
 * key lengths, picks the first ID string and runs the user and owner checks, which leave their
 * results in file_key_, permissions_ and authorized_. Revisions 2 to 4 rebuild the key from MD5
 * and RC4, and their owner check recovers the user password and hands it to the user check.
 * Revisions 5 and 6 verify a salted hash and then decrypt a stored key. MakeDecrypter afterwards
 * passes the finished key on.
 */
#include "engine/store/security/standard_security_handler.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/rc4.h"
#include "engine/store/array.h"
#include "engine/store/security/aes_cryptor.h"
#include "engine/store/security/aes_service_provider.h"
#include "engine/store/security/md5.h"
#include "engine/store/security/sha_digest.h"
#include "engine/store/security/standard_decrypter.h"
#include "engine/store/security/standard_v4_and_v5_decrypter.h"

namespace morvane::pdf::security {
namespace {

using Bytes = std::vector<std::uint8_t, mvk::allocator<std::uint8_t>>;

// The padding string of the password algorithms of revisions 2 to 4.
constexpr std::uint8_t kPadding[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Rounds of the revision 3 and 4 key derivations.
constexpr int kRehashRounds = 50;
constexpr int kRc4Passes = 20;

// Sizes of the revision 5 and 6 entries: a 32-byte hash followed by an
// 8-byte validation salt and an 8-byte key salt; encrypted keys of 32.
constexpr std::size_t kHashSize = 32;
constexpr std::size_t kSaltSize = 8;
// 48 bytes in all: the hash at 0 to 31, the validation salt at 32 to 39, the key salt at 40 to 47.
// The revision 5 and 6 checks index U and O by these offsets, so they test for this size first.
constexpr std::size_t kEntrySize = kHashSize + 2 * kSaltSize;
constexpr std::size_t kEncryptedKeySize = 32;
constexpr std::size_t kPermsSize = 16;

const std::uint8_t* Data(std::string_view bytes) {
  return reinterpret_cast<const std::uint8_t*>(bytes.data());
}

// Cuts or fills the password to exactly 32 bytes: "abc" becomes its 3 bytes followed by the first
// 29 of kPadding, and an empty password becomes kPadding itself. A 32-byte input comes back
// unchanged, which lets the owner check pass an already padded user password through here again.
std::array<std::uint8_t, 32> PadPassword(std::string_view password) {
  std::array<std::uint8_t, 32> padded;
  const std::size_t n = std::min<std::size_t>(password.size(), 32);
  std::copy_n(Data(password), n, padded.begin());
  std::copy_n(kPadding, 32 - n, padded.begin() + n);
  return padded;
}

void Md5Update(mvk::md5_context& context, std::string_view bytes) {
  mvk::md5_update(context, Data(bytes), bytes.size());
}

// The 50 further rounds of revisions 3 and 4, each an MD5 over the first
// `length` bytes of the previous digest.
void Rehash(std::uint8_t digest[16], std::size_t length) {
  for (int round = 0; round < kRehashRounds; ++round) {
    mvk::md5_context context;
    mvk::md5_init(context);
    mvk::md5_update(context, digest, length);
    mvk::md5_final(context);
    std::memcpy(digest, context.digest, 16);
  }
}

// RC4 under the key XOR-ed with each pass number in turn.
void Rc4Passes(const KeyBuffer& key, std::uint8_t* data, std::size_t length, bool descending) {
  // Every pass starts a fresh RC4 state and XORs its keystream onto the same bytes, so running the
  // 20 passes a second time restores the data.
  for (int k = 0; k < kRc4Passes; ++k) {
    const int pass = descending ? kRc4Passes - 1 - k : k;
    std::uint8_t pass_key[32];
    for (std::size_t i = 0; i < key.length; ++i)
      pass_key[i] = static_cast<std::uint8_t>(key.bytes[i] ^ pass);
    mvk::rc4_state state;
    mvk::rc4_init(state, pass_key, key.length);
    mvk::rc4_crypt(state, data, data, length);
  }
}

// The hash of revisions 5 (one SHA-256) and 6 (the iterated hash of
// ISO 32000-2, which mixes AES-128 and SHA-2 of all three sizes) over
// password, salt and, for the owner checks, the 48 bytes of U.
std::array<std::uint8_t, kHashSize> PasswordHash(std::int32_t revision, std::string_view password,
                                                 const std::uint8_t* salt, std::string_view user) {
  // Revision 5 stops after this first SHA-256 over password, salt and user bytes; revision 6 uses
  // its result as the starting value of k.
  Bytes input(Data(password), Data(password) + password.size());
  input.insert(input.end(), salt, salt + kSaltSize);
  input.insert(input.end(), Data(user), Data(user) + user.size());
  std::uint8_t k[64];
  std::size_t k_size = kHashSize;
  ShaDigest(input.data(), input.size(), k, k_size);
  if (revision == 6) {
    Bytes sequence, repeated, encrypted;
    for (int round = 0;; ++round) {
      sequence.assign(Data(password), Data(password) + password.size());
      // The sequence takes all k_size bytes of the previous round, so its length changes with the
      // digest size chosen there.
      sequence.insert(sequence.end(), k, k + k_size);
      sequence.insert(sequence.end(), Data(user), Data(user) + user.size());
      repeated.clear();
      // With 64 copies the length is a multiple of 64 whatever the password length, so the AES
      // input consists of whole blocks and needs no padding.
      for (int copy = 0; copy < 64; ++copy)
        repeated.insert(repeated.end(), sequence.begin(), sequence.end());
      encrypted.resize(repeated.size());
      // Bytes 0 to 15 of k are the AES-128 key and bytes 16 to 31 the vector. The smallest digest
      // has 32 bytes, so both are filled in every round.
      auto cipher = aescrypt::MakeAESCryptor(k, 16, k + 16, aescrypt::kBlockSize, /*encrypt=*/true);
      cipher->Encrypt(repeated.data(), repeated.size(), encrypted.data(), encrypted.size());
      // The first 16 bytes as a number modulo 3: the byte sum modulo 3.
      unsigned sum = 0;
      // This works because 256 leaves 1 when divided by 3, so each byte counts the same whatever
      // its position. A sum of 2041 leaves 1 and selects the 48-byte digest.
      for (int i = 0; i < 16; ++i) sum += encrypted[i];
      static constexpr std::size_t kSizes[3] = {32, 48, 64};
      k_size = kSizes[sum % 3];
      ShaDigest(encrypted.data(), encrypted.size(), k, k_size);
      const int rounds_done = round + 1;
      // At least 64 rounds run. After round 64 the last encrypted byte has to be 32 or less to
      // stop, after round 100 it has to be 68 or less. At round 287 the bound reaches 255, which
      // any byte meets, so the loop ends there at the latest.
      if (rounds_done >= 64 && encrypted.back() <= rounds_done - 32) break;
    }
  }
  // k may hold 48 or 64 bytes after the last round; the hash is its first 32.
  std::array<std::uint8_t, kHashSize> hash;
  std::copy_n(k, kHashSize, hash.begin());
  return hash;
}

// AES-256 CBC decryption of the first 32 bytes of UE or OE with a zero
// vector and no padding: two ECB blocks, the second chained to the first.
KeyBuffer DecryptFileKey(const std::array<std::uint8_t, kHashSize>& key, std::string_view entry) {
  const std::uint8_t zero[aescrypt::kBlockSize] = {};
  auto cipher = aescrypt::MakeAESCryptor(key.data(), key.size(), zero, sizeof zero, false);
  KeyBuffer file_key;
  cipher->DecryptBlocks(Data(entry), kEncryptedKeySize, file_key.bytes.data(),
                        file_key.bytes.size(), aescrypt::AESCryptor::kModeECB);
  // CBC XORs each decrypted block with the ciphertext block before it. The first block would be
  // XOR-ed with the zero vector and needs no step; the second takes the first 16 bytes of the
  // entry. The callers have checked that the entry holds 32 bytes.
  for (std::size_t i = 0; i < aescrypt::kBlockSize; ++i)
    file_key.bytes[aescrypt::kBlockSize + i] ^= static_cast<std::uint8_t>(entry[i]);
  file_key.length = kEncryptedKeySize;
  return file_key;
}

std::string_view RequiredString(const store::Dictionary& dictionary, std::string_view key) {
  return dictionary.GetString(key).GetBytes();
}

}  // namespace

// Normalizes P so that callers can test the same bits for every revision: bits under the mask
// 0xF3C are kept, the other low bits are fixed and the high ones set. Revision 2 has no separate
// meaning for 0xF00, so those four bits are derived from the basic ones. For P = -44 (0xFFFFFFD4)
// print and copy are granted, and revision 2 yields 0xFFFFFAD4.
std::int32_t UserPermissions(std::int32_t p, std::int32_t revision) {
  std::uint32_t word = (static_cast<std::uint32_t>(p) & 0xF3Cu) | 0xFFFFF0C0u;
  if (revision == 2) {
    word &= ~0xF00u;
    if (word & 0x04) word |= 0x800;  // high-quality print from print
    if (word & 0x08) word |= 0x400;  // assemble from modify
    if (word & 0x10) word |= 0x200;  // extract for accessibility from copy
    if (word & 0x20) word |= 0x100;  // fill forms from annotations
  }
  return static_cast<std::int32_t>(word);
}

StandardSecurityHandler::StandardSecurityHandler(const store::Dictionary& encrypt,
                                                 const store::Object& id, std::string_view password)
    : encrypt_(encrypt) {
  revision_ = encrypt.GetInteger("R", 0);
  // A missing R reads as 0 and is refused here too.
  if (revision_ < 2 || revision_ > 6) throw mvk::unimplemented();
  // The key lengths to try, in bytes: more than one only when Length
  // gives none for RC4 of V 2 or 3, where the 40-bit default is tried
  // first and 128 bits next, as other readers do.
  std::vector<std::size_t> key_lengths;
  if (revision_ == 2) {
    key_lengths = {5};
  } else {
    version_ = encrypt.GetInteger("V", 2);
    if (revision_ >= 5) {
      // The key is what UE and OE decrypt to, whatever Length says.
      key_lengths = {kEncryptedKeySize};
    } else {
      const store::Object length = encrypt.Get("Length");
      const bool number =
          length.GetKind() == store::ObjectKind::kInteger ||
          length.GetKind() == store::ObjectKind::kInteger64;
      // An absent Length counts as 40 bits, which for V 4 gives a 5-byte key.
      const std::int64_t bits = number ? length.GetInteger64() : 40;
      const bool usable = bits >= 40 && bits <= 256 && bits % 8 == 0;
      // A Length that is present but unusable, such as 5 or 100, is handled like a missing one for
      // these versions. For other versions a wrong type is corrupt data, and an unusable number is
      // refused.
      if ((version_ == 2 || version_ == 3) && (!number || !usable)) {
        key_lengths = {5, 16};
      } else {
        if (!number && !length.IsNull()) throw mvk::corrupt_data();
        if (bits < 0) mvk::throw_overflow_error();
        if (!usable) throw mvk::unimplemented();
        key_lengths = {static_cast<std::size_t>(bits / 8)};
      }
    }
  }

  if (!id.IsNull()) {
    store::Array ids = id.AsArray();
    if (ids.size() > 0) id_ = ids.GetString(0);
  }
  if (id_.IsValid()) first_id_ = id_.GetBytes();

  // The length has to be set before each attempt, because the revision 2 to 4 checks read it from
  // file_key_ to decide how many digest bytes to use. If no attempt succeeds, the constructor
  // still returns normally, with authorized_ false.
  for (const std::size_t key_length : key_lengths) {
    file_key_.length = static_cast<std::uint8_t>(key_length);
    if (password.empty()) {
      // A document whose owner password is the empty one opens without a
      // password too.
      authorized_ = CheckUserPassword({}) || CheckOwnerPassword({});
    } else {
      const std::size_t limit = revision_ >= 5 ? kMaxUnicodePasswordLength : kMaxPasswordLength;
      const std::string_view used = password.substr(0, limit);
      // The owner check comes first so that a password serving as both gets kAllPermissions. For
      // the empty password above the order is reversed, and a document that opens for its user
      // keeps the restrictions of P.
      authorized_ = CheckOwnerPassword(used) || CheckUserPassword(used);
    }
    if (authorized_) break;
  }
}

Decrypter* StandardSecurityHandler::MakeDecrypter(store::ObjectReference object,
                                                  mvk::transient_heap& heap) {
  // The choice goes by R, not V: the crypt filters of CF are known to the V 4 and V 5 decrypter.
  // The result is created in the given heap, and the key is the one the constructor left in
  // file_key_.
  if (revision_ >= 4)
    return heap.create<StandardV4AndV5Decrypter>(file_key_.view(), object, version_, encrypt_);
  return heap.create<StandardDecrypter>(file_key_.view(), object, version_, encrypt_);
}

std::int32_t StandardSecurityHandler::ReadP() const {
  const store::Object p = encrypt_.GetRequired("P");
  // Some writers store the word as an unsigned number: its low 32 bits
  // count.
  const std::int64_t value = p.GetInteger64();
  // Accepts -2147483648 to 4294967295, the signed and unsigned 32-bit ranges together. 4294967252
  // and -44 give the same word.
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::uint32_t>::max())
    throw mvk::corrupt_data();
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Tells whether the document can be opened without any key. One filter of CF that is needed at
// DocOpen or EFOpen, or that has no AuthEvent, is enough for false, and so is a StrF or StmF
// naming something other than Identity. Absent StrF and StmF entries count as Identity.
bool StandardSecurityHandler::EncryptsNothingAtOpen() const {
  if (std::optional<store::Dictionary> filters = encrypt_.GetOptionalDictionary("CF")) {
    for (const auto& entry : *filters) {
      std::optional<store::Dictionary> filter = filters->GetOptionalDictionary(entry.first);
      if (!filter) throw mvk::corrupt_data();
      std::optional<store::Object> event = filter->GetOptionalName("AuthEvent");
      if (!event || event->GetBytes() == "DocOpen" || event->GetBytes() == "EFOpen") return false;
    }
  }
  for (std::string_view entry : {"StrF", "StmF"}) {
    std::optional<store::Object> name = encrypt_.GetOptionalName(entry);
    if (name && name->GetBytes() != "Identity") return false;
  }
  return true;
}

bool StandardSecurityHandler::CheckUserPassword(std::string_view password) {
  const std::int32_t p = ReadP();
  // Set before the password is verified, so permissions_ is meaningful only once a check has
  // succeeded.
  permissions_ = UserPermissions(p, revision_);
  // No password is compared and no key is derived on this path.
  if (revision_ >= 4 && EncryptsNothingAtOpen()) return true;
  return revision_ >= 5 ? CheckUserPasswordR5(password) : CheckUserPasswordR2(password);
}

bool StandardSecurityHandler::CheckOwnerPassword(std::string_view password) {
  const bool accepted =
      revision_ >= 5 ? CheckOwnerPasswordR5(password) : CheckOwnerPasswordR2(password);
  // Must follow the check, since the owner check of revisions 2 to 4 runs CheckUserPassword, which
  // sets permissions_ from P.
  if (accepted) permissions_ = kAllPermissions;
  return accepted;
}

// Derives the file key from the password and then proves it by recomputing U. The MD5 input is
// order-sensitive: padded password, O, P, the first ID string and, for revision 4 with clear
// metadata, a marker. file_key_ is overwritten even when the proof fails.
bool StandardSecurityHandler::CheckUserPasswordR2(std::string_view password) {
  const std::size_t n = file_key_.length;
  // An MD5 digest supplies at most 16 bytes, so a longer key length is capped here for the
  // derivation.
  const std::size_t used = std::min<std::size_t>(n, 16);
  const std::array<std::uint8_t, 32> padded = PadPassword(password);
  mvk::md5_context context;
  mvk::md5_init(context);
  mvk::md5_update(context, padded.data(), padded.size());
  Md5Update(context, RequiredString(encrypt_, "O"));
  const std::uint32_t p = static_cast<std::uint32_t>(ReadP());
  // P goes in with its low byte first, independent of the machine's byte order: -44 gives D4 FF FF
  // FF.
  const std::uint8_t p_bytes[4] = {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
                                   static_cast<std::uint8_t>(p >> 16),
                                   static_cast<std::uint8_t>(p >> 24)};
  mvk::md5_update(context, p_bytes, 4);
  Md5Update(context, first_id_);
  if (revision_ == 4 && !encrypt_.GetBool("EncryptMetadata", true)) {
    static const std::uint8_t kMetadataMarker[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    mvk::md5_update(context, kMetadataMarker, 4);
  }
  mvk::md5_final(context);
  std::uint8_t digest[16];
  std::memcpy(digest, context.digest, 16);
  if (revision_ >= 3) Rehash(digest, used);
  file_key_.bytes.fill(0);
  std::copy_n(digest, used, file_key_.bytes.begin());

  const std::string_view u = RequiredString(encrypt_, "U");
  KeyBuffer rc4_key;
  rc4_key.Assign({digest, used});
  // In revision 2, U is the padding string encrypted once under the file key, and all 32 bytes are
  // compared.
  if (revision_ == 2) {
    if (u.size() < 32) return false;
    std::uint8_t check[32];
    mvk::rc4_state state;
    mvk::rc4_init(state, rc4_key.bytes.data(), rc4_key.length);
    mvk::rc4_crypt(state, kPadding, check, 32);
    return std::memcmp(check, u.data(), 32) == 0;
  }
  // From revision 3 on, U starts with the MD5 of padding and ID after 20 RC4 passes. That result
  // has 16 bytes, so the rest of U is not compared.
  if (u.size() < 16) return false;
  mvk::md5_init(context);
  mvk::md5_update(context, kPadding, 32);
  Md5Update(context, first_id_);
  mvk::md5_final(context);
  std::uint8_t check[16];
  std::memcpy(check, context.digest, 16);
  Rc4Passes(rc4_key, check, 16, /*descending=*/false);
  return std::memcmp(check, u.data(), 16) == 0;
}

// The owner password yields an RC4 key that decrypts O into the padded user password. A wrong
// owner password produces 32 unrelated bytes, which the user check then rejects; a right one
// leaves the file key derived by that check.
bool StandardSecurityHandler::CheckOwnerPasswordR2(std::string_view password) {
  const std::size_t used = std::min<std::size_t>(file_key_.length, 16);
  const std::array<std::uint8_t, 32> padded = PadPassword(password);
  mvk::md5_context context;
  mvk::md5_init(context);
  mvk::md5_update(context, padded.data(), padded.size());
  mvk::md5_final(context);
  std::uint8_t digest[16];
  std::memcpy(digest, context.digest, 16);
  if (revision_ >= 3) Rehash(digest, used);
  KeyBuffer key;
  key.Assign({digest, used});

  const std::string_view o = RequiredString(encrypt_, "O");
  if (o.size() != 32) throw mvk::corrupt_data();
  std::uint8_t user_password[32];
  std::memcpy(user_password, o.data(), 32);
  if (revision_ == 2) {
    mvk::rc4_state state;
    mvk::rc4_init(state, key.bytes.data(), key.length);
    mvk::rc4_crypt(state, user_password, user_password, 32);
  } else {
    Rc4Passes(key, user_password, 32, /*descending=*/true);
  }
  return CheckUserPassword({reinterpret_cast<const char*>(user_password), 32});
}

bool StandardSecurityHandler::CheckUserPasswordR5(std::string_view password) {
  const std::string_view u = RequiredString(encrypt_, "U");
  if (u.size() < kEntrySize) throw mvk::corrupt_data();
  // The validation salt proves the password and the key salt below derives the key that opens UE.
  // A mismatch returns before file_key_ is touched.
  const auto hash = PasswordHash(revision_, password, Data(u) + kHashSize, {});
  if (std::memcmp(hash.data(), u.data(), kHashSize) != 0) return false;
  const std::string_view ue = RequiredString(encrypt_, "UE");
  if (ue.size() < kEncryptedKeySize) throw mvk::corrupt_data();
  file_key_ =
      DecryptFileKey(PasswordHash(revision_, password, Data(u) + kHashSize + kSaltSize, {}), ue);

  // Perms repeats P and EncryptMetadata under the file key; a user password
  // counts only when they agree.
  const std::string_view perms = RequiredString(encrypt_, "Perms");
  if (perms.size() != kPermsSize) return false;
  const std::uint8_t zero[aescrypt::kBlockSize] = {};
  auto cipher =
      aescrypt::MakeAESCryptor(file_key_.bytes.data(), file_key_.length, zero, sizeof zero, false);
  std::uint8_t plain[kPermsSize];
  // Perms is a single block, so ECB needs no chaining.
  cipher->DecryptBlocks(Data(perms), kPermsSize, plain, sizeof plain,
                        aescrypt::AESCryptor::kModeECB);
  const bool encrypts_metadata = encrypt_.GetBool("EncryptMetadata", true);
  const std::uint32_t p = static_cast<std::uint32_t>(ReadP());
  // The decrypted block holds P in bytes 0 to 3, low byte first, T or F for EncryptMetadata in
  // byte 8, and "adb" in bytes 9 to 11. The comparison uses P as ReadP returns it, before
  // UserPermissions alters any bits.
  const std::uint32_t stored = std::uint32_t{plain[0]} | std::uint32_t{plain[1]} << 8 |
                               std::uint32_t{plain[2]} << 16 | std::uint32_t{plain[3]} << 24;
  return std::memcmp(plain + 9, "adb", 3) == 0 && plain[8] == (encrypts_metadata ? 'T' : 'F') &&
         stored == p;
}

bool StandardSecurityHandler::CheckOwnerPasswordR5(std::string_view password) {
  const std::string_view o = RequiredString(encrypt_, "O");
  const std::string_view u = RequiredString(encrypt_, "U");
  if (o.size() < kEntrySize || u.size() < kEntrySize) throw mvk::corrupt_data();
  // The owner hashes also cover the first 48 bytes of U, which ties O and OE to this user entry. A
  // longer U string is cut, as extra bytes would change the hash.
  const std::string_view user = u.substr(0, kEntrySize);
  const auto hash = PasswordHash(revision_, password, Data(o) + kHashSize, user);
  if (std::memcmp(hash.data(), o.data(), kHashSize) != 0) return false;
  const std::string_view oe = RequiredString(encrypt_, "OE");
  if (oe.size() < kEncryptedKeySize) throw mvk::corrupt_data();
  file_key_ =
      DecryptFileKey(PasswordHash(revision_, password, Data(o) + kHashSize + kSaltSize, user), oe);
  return true;
}

}  // namespace morvane::pdf::security
