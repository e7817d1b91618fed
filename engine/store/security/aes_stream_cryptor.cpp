/*
 * Does CBC decryption by passing batches of ciphertext through the provider's ECB call and
 * chaining the blocks here. Output runs one block behind input, because only the end of the data
 * tells which block carries the padding. InitDecrypt comes first, then DecryptUpdate as often as
 * data arrives, then Final; chain_ and held_ carry the state between those calls. Encryption keeps
 * no state here and goes straight to the provider.
 */
#include "engine/store/security/aes_stream_cryptor.h"

#include <algorithm>
#include <cstring>

namespace aescrypt {
namespace {

// Blocks decrypted per call of the ECB service.
constexpr std::size_t kBatchBlocks = 32;

bool Accepts(std::size_t key_length, std::size_t iv_length) {
  return (key_length == 16 || key_length == 32) && iv_length == kBlockSize;
}

}  // namespace

AESStreamCryptor::AESStreamCryptor(std::size_t key_length) : key_length_(key_length) {}

bool AESStreamCryptor::InitDecrypt(const std::uint8_t* key, const std::uint8_t* iv,
                                   std::size_t iv_length) {
  if (!Accepts(key_length_, iv_length) || !iv) return false;
  provider_.SetDecryptionKey(key, key_length_);
  // The vector takes the place of the ciphertext before the first block, so that block is chained
  // like all later ones.
  std::memcpy(chain_.data(), iv, kBlockSize);
  // A block left over from an earlier job would otherwise be written ahead of the new data.
  has_held_ = false;
  return true;
}

bool AESStreamCryptor::InitEncrypt(const std::uint8_t* key, const std::uint8_t* iv,
                                   std::size_t iv_length, std::uint32_t options) {
  if (!Accepts(key_length_, iv_length) || !iv) return false;
  provider_.SetEncryptionKey(key, key_length_, iv, iv_length, options);
  return true;
}

std::size_t AESStreamCryptor::DecryptUpdate(const std::uint8_t* input, std::size_t length,
                                            std::size_t& consumed, std::uint8_t* output,
                                            std::size_t capacity) {
  consumed = 0;
  if (length < kBlockSize || capacity < kBlockSize) return 0;
  // Every block but a first one with nothing held writes the block held
  // before it; the walk stops once a further block would find no room.
  const std::size_t room_blocks = capacity / kBlockSize + (has_held_ ? 0 : 1);
  // With 48 bytes of input, 32 of room and nothing held, all 3 blocks are taken: two are written
  // and the third is held. With a block already held, only 2 are taken.
  const std::size_t blocks = std::min(length / kBlockSize, room_blocks);
  std::size_t written = 0;
  std::uint8_t plain[kBatchBlocks * kBlockSize];
  for (std::size_t done = 0; done < blocks;) {
    const std::size_t batch = std::min(blocks - done, kBatchBlocks);
    const std::uint8_t* in = input + done * kBlockSize;
    // The whole batch is decrypted before any of its output is written, so writing in place cannot
    // spoil ciphertext that is still to be decrypted.
    provider_.DecryptECB(in, batch * kBlockSize, plain, sizeof plain);
    for (std::size_t b = 0; b < batch; ++b) {
      // The ciphertext is taken before the output is written: the caller
      // may decrypt in place.
      std::uint8_t cipher[kBlockSize];
      std::memcpy(cipher, in + b * kBlockSize, kBlockSize);
      if (has_held_) {
        std::memcpy(output + written, held_.data(), kBlockSize);
        written += kBlockSize;
      }
      // chain_ must still be the previous ciphertext block here; it moves on to this block's
      // ciphertext only afterwards.
      for (std::size_t k = 0; k < kBlockSize; ++k) held_[k] = plain[b * kBlockSize + k] ^ chain_[k];
      std::memcpy(chain_.data(), cipher, kBlockSize);
      has_held_ = true;
    }
    done += batch;
  }
  consumed = blocks * kBlockSize;
  return written;
}

std::size_t AESStreamCryptor::Final(std::uint8_t* output, std::size_t capacity) {
  if (!has_held_) return 0;
  // Cleared before the checks, so the block is given up even when they fail, and a second call
  // answers 0.
  has_held_ = false;
  const std::size_t pad = held_[kBlockSize - 1];
  // A last byte of 5 leaves 11 bytes and one of 16 leaves none, so an answer of 0 can also mean a
  // block that was all padding.
  if (pad == 0 || pad > kBlockSize || capacity < kBlockSize - pad) return 0;
  std::memcpy(output, held_.data(), kBlockSize - pad);
  return kBlockSize - pad;
}

std::size_t AESStreamCryptor::Encrypt(const std::uint8_t* input, std::size_t length,
                                      std::uint8_t* output, std::size_t capacity) {
  return provider_.Encrypt(input, length, output, capacity);
}

std::size_t AESStreamCryptor::DecryptECB(const std::uint8_t* input, std::size_t length,
                                         std::uint8_t* output, std::size_t capacity) {
  return provider_.DecryptECB(input, length, output, capacity);
}

}  // namespace aescrypt
