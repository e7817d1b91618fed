/*
 * Checks the decoder against zlib's own one-shot calls, and the encoder by a round trip through
 * both zlib and the decoder. The helpers build compressed input and reference output directly with
 * zlib, so a mistake shared by the class's two modes would still show. The tests vary the piece
 * size to move the places where input runs out, and rewind streams both after a first block and
 * after their end.
 */
#include "engine/foundation/data_io/zlib_data_block_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "tests/support/chunked_data.h"

namespace morvane::data_io {
namespace {

using folivo::testing::DrainStream;
using folivo::testing::MakeChunkStream;
using folivo::testing::SplitInto;

// Compresses in a single call. A window_bits of 15 gives a zlib header and checksum; a negative
// value such as -15 gives raw deflate data.
std::string Deflate(const std::string& data, int window_bits = 15) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string Inflate(const std::string& data) {
  // Room for 1048576 bytes, well above the longest input the tests pass, 100000; output that did
  // not fit would count as incomplete.
  std::string out(1 << 20, '\0');
  uLongf size = out.size();
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                 reinterpret_cast<const Bytef*>(data.data()), data.size()) != Z_OK)
    return "<not a complete zlib stream>";
  out.resize(size);
  return out;
}

// What zlib itself decodes of some data before it stops (at the end of the
// input, the end of the stream or an error).
std::string InflateAsFarAsItGoes(const std::string& data, std::size_t limit) {
  z_stream z{};
  inflateInit(&z);
  std::string out(limit, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  inflate(&z, Z_SYNC_FLUSH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// The fixed seed makes the text repeatable; numbers drawn at random keep it from shrinking to
// almost nothing when compressed.
std::string Text(std::size_t n, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < n)
    text += "word" + std::to_string(random() % 1000) + (random() % 7 ? " " : "\n");
  text.resize(n);
  return text;
}

std::string DecodeIn(const std::string& input, std::size_t piece) {
  auto stream = MakeZlibDataBlockStream(MakeChunkStream(SplitInto(input, {piece})), false);
  return DrainStream(*stream);
}

struct DecodeCase {
  const char* what;
  std::string input;
  std::string expected;
};

TEST(ZlibDataBlockStream, DecodesWhatCanBeDecodedAndNeverThrows) {
  const std::string text = Text(50000);
  const std::string whole = Deflate(text);
  const std::string half = whole.substr(0, whole.size() / 2);
  std::string corrupt = whole;
  // Changes one byte a third of the way in and leaves the header intact, so decoding starts well
  // and meets the damage later.
  corrupt[whole.size() / 3] ^= 0x55;
  // The damaged case gets twice the text's length as its limit, since wrong codes may expand to
  // more than the original text.
  const DecodeCase cases[] = {
      {"whole", whole, text},
      {"empty source", "", ""},
      {"raw deflate without the zlib header", Deflate(text, -15), ""},
      {"cut in the middle", half, InflateAsFarAsItGoes(half, text.size())},
      {"damaged in the middle", corrupt, InflateAsFarAsItGoes(corrupt, 2 * text.size())},
      {"trailing garbage", whole + "garbage after the end", text},
      {"second stream after the end", whole + Deflate("more"), text},
  };
  for (const auto& c : cases) {
    // One-byte pieces make the input run out inside the header and the codes; 1 << 20 hands over
    // each input whole.
    for (std::size_t piece : {1, 100, 1 << 20}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", pieces of " << piece);
      std::string out;
      ASSERT_NO_THROW(out = DecodeIn(c.input, piece));
      EXPECT_TRUE(out == c.expected) << out.size() << " bytes, expected " << c.expected.size();
    }
  }
  // Keeps the truncated case meaningful: had both sides decoded nothing, they would still have
  // matched.
  EXPECT_GT(InflateAsFarAsItGoes(half, text.size()).size(), 1000u);
}

TEST(ZlibDataBlockStream, RewindDecodesAgainFromTheStart) {
  const std::string text = Text(20000, 2);
  auto stream = MakeZlibDataBlockStream(MakeChunkStream(SplitInto(Deflate(text), {77})), false);
  // Taking a block first makes sure that rewind has zlib state to discard.
  EXPECT_FALSE(stream->next_block().empty());
  stream->rewind();
  EXPECT_EQ(DrainStream(*stream), text);
  stream->rewind();
  EXPECT_EQ(DrainStream(*stream), text);
}

TEST(ZlibDataBlockStream, EncodesCompleteStreamsInAnyPieces) {
  const std::string inputs[] = {"", "a", Text(5000, 3), std::string(100000, '\0'), Text(70000, 4)};
  for (const auto& input : inputs) {
    for (std::size_t piece : {1, 4096, 1 << 20}) {
      // Each piece is flushed on its own, so one-byte pieces are kept to inputs of up to 5000
      // bytes; longer ones would mean tens of thousands of flushes.
      if (piece == 1 && input.size() > 5000) continue;
      SCOPED_TRACE(::testing::Message() << input.size() << " bytes in pieces of " << piece);
      auto encoder = MakeZlibDataBlockStream(MakeChunkStream(SplitInto(input, {piece})), true);
      const std::string compressed = DrainStream(*encoder);
      EXPECT_TRUE(encoder->at_end());
      // Header, final block and Adler-32 checksum: zlib accepts it whole.
      EXPECT_TRUE(Inflate(compressed) == input);
      EXPECT_TRUE(DecodeIn(compressed, 13) == input);
      encoder->rewind();
      EXPECT_TRUE(DrainStream(*encoder) == compressed);
    }
  }
}

struct OutcomeCase {
  int result;
  bool encode;
  const char* expected;  // "go on", "end", "bad_alloc", "unknown"
};

TEST(ZlibDataBlockStream, ResultsEndDecodingQuietlyButFailAnEncoder) {
  const OutcomeCase cases[] = {
      {Z_OK, false, "go on"},
      {Z_OK, true, "go on"},
      {Z_STREAM_END, false, "end"},
      {Z_STREAM_END, true, "end"},
      {Z_MEM_ERROR, false, "bad_alloc"},
      {Z_MEM_ERROR, true, "bad_alloc"},
      {Z_DATA_ERROR, false, "end"},
      {Z_DATA_ERROR, true, "unknown"},
      {Z_BUF_ERROR, false, "end"},
      {Z_BUF_ERROR, true, "unknown"},
      {Z_STREAM_ERROR, false, "end"},
      {Z_STREAM_ERROR, true, "unknown"},
      {Z_NEED_DICT, false, "end"},
      {Z_VERSION_ERROR, true, "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.result << (c.encode ? " encoding" : " decoding"));
    std::string got;
    // Turns exceptions into words, so that one comparison covers returned and thrown outcomes
    // alike.
    try {
      got = ClassifyZlibResult(c.result, c.encode) == ZlibOutcome::kGoOn ? "go on" : "end";
    } catch (const std::bad_alloc&) {
      got = "bad_alloc";
    } catch (const mvk::unknown&) {
      got = "unknown";
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(ZlibDataBlockStream, SourceExceptionsPassThrough) {
  folivo::testing::ChunkStream* source;
  auto stream = MakeZlibDataBlockStream(
      MakeChunkStream(SplitInto(Deflate(Text(30000, 5)), {100}), &source), false);
  // The compressed text is much longer than 300 bytes, so the third read falls while decoding is
  // under way.
  source->throw_on_call = 3;
  EXPECT_THROW(DrainStream(*stream), std::runtime_error);
}

}  // namespace
}  // namespace morvane::data_io
