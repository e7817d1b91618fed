/*
 * Computes an MD5 digest incrementally. md5_init sets the chaining state, md5_update runs
 * Transform on each full 64-byte block and keeps the remainder in the context's buffer, and
 * md5_final feeds padding and the bit count through md5_update before writing the state out. The
 * fill level of the buffer is not stored: it is derived from the bit count, so the two must
 * advance together.
 */
#include "engine/store/security/md5.h"

#include <cstring>

namespace mvk {
namespace {

// Per-step additive constants: floor(abs(sin(i + 1)) * 2^32).
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Left-rotation amounts, four per round.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must stay within 1 to 31, as a shift by 32 is undefined; kShift holds 4 to 23.
std::uint32_t RotateLeft(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void Transform(std::uint32_t state[4], const std::uint8_t block[64]) {
  std::uint32_t x[16];
  // Builds little-endian words byte by byte, so neither host byte order nor the alignment of block
  // matters: 01 02 03 04 becomes 0x04030201.
  for (int k = 0; k < 16; ++k)
    x[k] = std::uint32_t{block[4 * k]} | std::uint32_t{block[4 * k + 1]} << 8 |
           std::uint32_t{block[4 * k + 2]} << 16 | std::uint32_t{block[4 * k + 3]} << 24;
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int step = 0; step < 64; ++step) {
    const int round = step / 16;
    std::uint32_t f;
    int index;
    switch (round) {
      case 0:
        f = (b & c) | (~b & d);
        index = step;
        break;
      case 1:
        f = (b & d) | (c & ~d);
        // The odd multiplier makes the round visit each of the 16 words once: steps 16, 17 and 18
        // read words 1, 6 and 11.
        index = (5 * step + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        index = (3 * step + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        index = (7 * step) % 16;
        break;
    }
    const std::uint32_t rotated =
        RotateLeft(a + f + kSine[step] + x[index], kShift[round][step % 4]);
    // Order matters: each value is passed on before its variable is overwritten, and b comes last
    // because c needs its old value.
    a = d;
    d = c;
    c = b;
    b = b + rotated;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void md5_init(md5_context& context) {
  context.bit_count[0] = context.bit_count[1] = 0;
  context.state[0] = 0x67452301;
  context.state[1] = 0xefcdab89;
  context.state[2] = 0x98badcfe;
  context.state[3] = 0x10325476;
}

void md5_update(md5_context& context, const std::uint8_t* bytes, std::size_t length) {
  // Taken before the count moves on: the number of bytes already waiting in the buffer.
  std::size_t index = (context.bit_count[0] >> 3) & 63;
  const std::uint64_t bits = (std::uint64_t{context.bit_count[1]} << 32 | context.bit_count[0]) +
                             (std::uint64_t{length} << 3);
  context.bit_count[0] = static_cast<std::uint32_t>(bits);
  context.bit_count[1] = static_cast<std::uint32_t>(bits >> 32);
  std::size_t done = 0;
  if (index > 0) {
    const std::size_t fill = 64 - index;
    if (length < fill) {
      if (length > 0) std::memcpy(context.buffer + index, bytes, length);
      return;
    }
    std::memcpy(context.buffer + index, bytes, fill);
    Transform(context.state, context.buffer);
    done = fill;
  }
  // With 60 bytes waiting and 70 new ones, 4 complete the buffer, 64 are hashed straight from the
  // input and 2 are kept.
  for (; done + 64 <= length; done += 64) Transform(context.state, bytes + done);
  if (done < length) std::memcpy(context.buffer, bytes + done, length - done);
}

void md5_final(md5_context& context) {
  std::uint8_t count[8];
  // Saved before padding, since the updates below also advance bit_count.
  for (int k = 0; k < 8; ++k)
    count[k] = static_cast<std::uint8_t>(context.bit_count[k / 4] >> (8 * (k % 4)));
  const std::size_t index = (context.bit_count[0] >> 3) & 63;
  // Pads to 56 bytes modulo 64, leaving exactly 8 for the count: at 55 one byte is added, at 56 a
  // whole 64.
  const std::size_t pad_length = index < 56 ? 56 - index : 120 - index;
  std::uint8_t padding[64] = {0x80};
  md5_update(context, padding, pad_length);
  md5_update(context, count, 8);
  for (int k = 0; k < 16; ++k)
    context.digest[k] = static_cast<std::uint8_t>(context.state[k / 4] >> (8 * (k % 4)));
}

std::vector<std::uint8_t> md5_digest(md5_context& context) {
  md5_final(context);
  return std::vector<std::uint8_t>(context.digest, context.digest + 16);
}

}  // namespace mvk
