// The decrypter of the standard security handler for revisions 2 and 3:
// RC4 (or, from V 4 on, the methods StmF and StrF name) with a key per
// object. Strings and streams each get the key of their own method, since
// AESV2 keys are salted and RC4 keys are not.
#pragma once

#include <cstdint>
#include <span>

#include "engine/store/dictionary.h"
#include "engine/store/object_reference.h"
#include "engine/store/security/crypt_filter.h"
#include "engine/store/security/decrypter.h"

namespace morvane::pdf::security {

class StandardDecrypter : public Decrypter {
 public:
  // V 3 (an unpublished key algorithm) is mvk::unimplemented; a StmF or
  // StrF that names no crypt filter of CF is mvk::corrupt_data.
  StandardDecrypter(std::span<const std::uint8_t> file_key, store::ObjectReference object,
                    std::int32_t version, const store::Dictionary& encrypt);

  mvk::owned_data_block_stream DecryptStream(mvk::owned_data_block_stream stream) override;
  // Documents before V 4 have no crypt filters: mvk::unknown.
  mvk::owned_data_block_stream DecryptWithCryptFilter(mvk::owned_data_block_stream stream,
                                                      const store::Object& parameters) override;
  StringDecrypter* MakeStringDecrypter(mvk::transient_heap& heap) override;
  std::uint64_t MemorySize() const override;
  std::optional<KeyBytes> StreamKey() const override { return stream_key_.view(); }
  std::optional<KeyBytes> StringKey() const override { return string_key_.view(); }
  bool EncryptsMetadata() const override { return encrypts_metadata_; }

  std::int32_t stream_method() const { return stream_method_; }
  std::int32_t string_method() const { return string_method_; }

 protected:
  // Wraps the stream in the decrypting stream of the method, under the key.
  static mvk::owned_data_block_stream Wrap(mvk::owned_data_block_stream stream, std::int32_t method,
                                           KeyBytes key);

  KeyBuffer file_key_;
  KeyBuffer stream_key_;
  KeyBuffer string_key_;
  store::ObjectReference object_;
  std::int32_t version_;
  std::int32_t string_method_;
  std::int32_t stream_method_;
  bool encrypts_metadata_ = true;
};

}  // namespace morvane::pdf::security
