// The decrypter of the standard security handler for revisions 4 to 6,
// where crypt filters choose the methods: StmF for streams, StrF for
// strings (each absent meaning no encryption), and Crypt entries of a
// stream's Filter for single streams.
#pragma once

#include "engine/store/security/standard_decrypter.h"

namespace morvane::pdf::security {

class StandardV4AndV5Decrypter final : public StandardDecrypter {
 public:
  StandardV4AndV5Decrypter(std::span<const std::uint8_t> file_key, store::ObjectReference object,
                           std::int32_t version, const store::Dictionary& encrypt);

  // Parameters that are null or name no filter mean Identity; a named
  // filter decrypts with its own method and the object's key for it.
  mvk::owned_data_block_stream DecryptWithCryptFilter(mvk::owned_data_block_stream stream,
                                                      const store::Object& parameters) override;
  // None when StmF (StrF) is absent or Identity; a filter whose CFM this
  // system cannot decrypt is mvk::unimplemented.
  std::optional<KeyBytes> StreamKey() const override;
  std::optional<KeyBytes> StringKey() const override;

 private:
  std::optional<KeyBytes> FilterKey(std::string_view entry, const KeyBuffer& key) const;

  store::Dictionary encrypt_;
};

}  // namespace morvane::pdf::security
