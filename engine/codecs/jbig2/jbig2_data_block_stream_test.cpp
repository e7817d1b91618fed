#include "engine/codecs/jbig2/jbig2_data_block_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/codecs/jbig2/testing/jbig2_file_splitter.h"
#include "engine/codecs/jbig2/testing/jbig2_stream_builder.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/filter_chain.h"
#include "tests/support/chunked_data.h"
#include "tests/support/decode_parameter_map.h"
#include "tests/support/testing.h"

namespace mvk::pdf {
namespace {

using folivo::testing::DrainStream;
using folivo::testing::MakeChunkStream;

// Parameters whose JBIG2Globals is a stream of the given bytes.
class GlobalsParameters : public folivo::testing::DecodeParameterMap {
 public:
  explicit GlobalsParameters(std::string globals) : globals_(std::move(globals)) {}
  mvk::owned_data_block_stream OpenStream(std::string_view key) const override {
    if (key != "JBIG2Globals" || globals_.empty()) return nullptr;
    return MakeChunkStream({globals_});
  }

 private:
  std::string globals_;
};

std::string DecodeThroughFilter(const std::string& page, const std::string& globals) {
  RegisterJbig2DecodeFilter();
  const GlobalsParameters parameters(globals);
  const morvane::data_io::DecodeParameters* list[] = {&parameters};
  const std::string_view filters[] = {"JBIG2Decode"};
  auto stream = morvane::data_io::ApplyFilters(MakeChunkStream({page.substr(0, 7), page.substr(7)}),
                                               filters, list, false, nullptr);
  return DrainStream(*stream);
}

// A stream with its globals through the filter chain gives the page's rows.
TEST(Jbig2DecodeFilter, DecodesAPageWithItsGlobals) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  auto file = jbig2::testing::Split(folivo::testing::ReadFile(corpus / "jbig2" / "amb_1.jb2"));
  // The pattern dictionary goes to the globals, as a PDF writer may put it.
  for (auto& segment : file.segments) {
    if (segment.type != 16) continue;
    segment.page = 0;
    segment.header[segment.header.size() - 5] = 0;
  }
  const auto streams = jbig2::testing::ToEmbedded(file);
  ASSERT_FALSE(streams.globals.empty());
  const std::string data = DecodeThroughFilter(streams.page, streams.globals);
  const auto reference =
      jbig2::testing::ReadBmp(folivo::testing::ReadFile(corpus / "jbig2" / "amb.bmp"));
  ASSERT_TRUE(reference);
  ASSERT_EQ(data.size(), reference->rows.size());
  const auto decoded = jbig2::testing::FromDecoderOutput(
      reinterpret_cast<const std::uint8_t*>(data.data()), reference->width, reference->height);
  EXPECT_TRUE(decoded == *reference);
}

// The adaptor acts on the decoder's result: a page that fails is corrupt
// data, never a read of a bitmap that was not written.
TEST(Jbig2DecodeFilter, FailedPageIsCorruptData) {
  const std::string no_page_information("\x00\x00\x00\x01\x3E\x00\x01\x00\x00\x00\x03xyz", 14);
  EXPECT_THROW(DecodeThroughFilter(no_page_information, ""), mvk::corrupt_data);
}

// One read delivers the page, rows padded to whole bytes; the next is empty;
// a rewound stream decodes the page again and delivers it once more.
TEST(Jbig2DecodeFilter, DeliversThePageOncePerRewind) {
  using namespace jbig2::testing;
  const std::string page = Segment(0, 48, {}, 1, PageInfo(13, 2)) +
                           Segment(1, 38, {}, 1, BlackRegion(3, 1, 10, 1));
  auto stream = MakeJbig2DecodeStream(MakeChunkStream({page}), nullptr, false, nullptr);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    EXPECT_FALSE(stream->at_end());
    const mvk::data_block block = stream->next_block();
    ASSERT_EQ(block.length, 4u);
    // White is 1; the black run covers x 10 to 12 of row 1.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data), 4),
              std::string("\xFF\xFF\xFF\xC7", 4));
    EXPECT_TRUE(stream->at_end());
    EXPECT_TRUE(stream->next_block().empty());
    stream->rewind();
  }
}

}  // namespace
}  // namespace mvk::pdf
