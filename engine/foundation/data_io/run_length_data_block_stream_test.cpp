/*
 * Drives the run-length decoder with byte strings built by hand and compares the drained output
 * with the expected text. The table cases check decoding and early ends with the source split in
 * different ways; the last test checks runs against the output buffer's limit and a rewind.
 */
#include "engine/foundation/data_io/run_length_data_block_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/chunked_data.h"
#include "tests/support/testing.h"

namespace morvane::data_io {
namespace {

using folivo::testing::Bytes;
using folivo::testing::DrainStream;
using folivo::testing::MakeChunkStream;
using folivo::testing::SplitInto;

struct RunLengthCase {
  std::string input;
  std::string expected;
};

TEST(RunLengthDataBlockStream, RunsLiteralsAndTheEndMarker) {
  const RunLengthCase cases[] = {
      {Bytes({0xFE, 0x41, 0x80}), "AAA"},
      {Bytes({0x02, 0x61, 0x62, 0x63, 0x80}), "abc"},
      {Bytes({0x04, 0x61, 0x62}), "ab"},                   // a literal cut short
      {Bytes({0x81, 0x7A, 0x80}), std::string(128, 'z')},  // the longest run
      {Bytes({0xFF}), ""},                                 // a run without its byte
      {Bytes({0x00, 0x31, 0x80, 0x00, 0x32}), "1"},        // nothing after the marker
      {"", ""},
  };
  for (const auto& c : cases) {
    // Pieces of one byte separate each length byte from its data, so refills inside runs and
    // literals are exercised too.
    for (std::size_t piece : {1, 2, 100}) {
      SCOPED_TRACE(::testing::Message() << c.input.size() << " bytes in pieces of " << piece);
      auto stream = MakeRunLengthDataBlockStream(MakeChunkStream(SplitInto(c.input, {piece})));
      EXPECT_EQ(DrainStream(*stream), c.expected);
    }
  }
}

TEST(RunLengthDataBlockStream, RunsThatDoNotFitWaitForTheNextBlock) {
  // 40 runs of 128: every output block of 4096 (or 4095) bytes ends on a whole run.
  std::string input;
  // 0x81 is 129, and 257 - 129 = 128 copies. In a 4095-byte buffer 31 runs take 3968 bytes; the
  // 32nd finds 127 left and waits.
  for (int k = 0; k < 40; ++k) input += Bytes({0x81, 'a' + k % 26});
  std::string expected;
  for (int k = 0; k < 40; ++k) expected += std::string(128, static_cast<char>('a' + k % 26));
  auto stream = MakeRunLengthDataBlockStream(MakeChunkStream({input}));
  EXPECT_EQ(DrainStream(*stream), expected);
  stream->rewind();
  EXPECT_EQ(DrainStream(*stream), expected);
}

}  // namespace
}  // namespace morvane::data_io
