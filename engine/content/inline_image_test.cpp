// Inline images: the description read from the dictionary, the samples
// read through the filters row by row, and the end of the data found also
// when the image cannot be decoded, so that the content goes on.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/content/image_pipe.h"
#include "engine/content/inline_image_dl_entry.h"
#include "engine/content/null_consumer.h"
#include "engine/content/testing/recording_consumer.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/data_store_stream.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"

namespace morvane::pdf::content {
namespace {

// Describes each inline image played, and each line width (a marker of
// what follows the image).
class InlineImageProbe : public NullConsumer {
 public:
  void DoInlineImage(const InlineImageDLEntry& image) override {
    const render::ImageInfo info = image.ResolvedInfo();
    std::ostringstream out;
    out << info.width << "x" << info.height << " bpc " << info.bits_per_component << " n "
        << info.components;
    if (info.image_mask) out << " mask";
    if (info.indexed) out << " indexed";
    if (info.inverted) out << " inverted";
    if (info.mask_kind) out << " kind " << info.mask_kind;
    if (info.decode) {
      out << " decode";
      for (std::uint64_t i = 0; i < 2 * info.components; ++i) out << " " << info.decode[i];
    }
    if (!info.image_mask && !info.color_space) out << " no space";
    out << " rows " << image.rows() << " [";
    for (std::uint64_t i = 0; i < image.sample_bytes(); ++i)
      out << (i ? " " : "") << int{image.samples()[i]};
    out << "]";
    log += out.str() + "; ";
  }
  void SetLineWidth(double width) override { log += "w " + testing::Num(width) + "; "; }
  std::string log;
};

std::string PlayImages(const std::string& content) {
  mvk::transient_heap_scope scope;
  auto list = testing::MakeList(content);
  InlineImageProbe probe;
  try {
    list->Play(probe);
  } catch (const std::exception&) {
    probe.log += "throws";
  }
  return probe.log;
}

TEST(InlineImage, DescriptionFromTheDictionary) {
  const struct {
    std::string content;
    const char* expected;
  } cases[] = {
      {"BI /W 2 /H 1 /BPC 8 /CS /G ID \x01\x02 EI", "2x1 bpc 8 n 1 rows 1 [1 2]; "},
      {"BI /W 1 /H 1 /BPC 8 /CS /RGB ID abc EI", "1x1 bpc 8 n 3 rows 1 [97 98 99]; "},
      // A mask without Decode paints where its samples are 0: decode [1 0].
      {"BI /W 8 /H 1 /IM true ID \x0f EI", "8x1 bpc 1 n 1 mask inverted decode 1 0 rows 1 [15]; "},
      {"BI /W 8 /H 1 /IM true /D [1 0] ID \x0f EI", "8x1 bpc 1 n 1 mask decode 0 1 rows 1 [15]; "},
      // Indexed decode values are index units.
      {"BI /W 2 /H 1 /BPC 4 /CS [/I /RGB 15 <" + std::string(96, '0') + ">] /D [0 15] ID \x12 EI",
       "2x1 bpc 4 n 1 indexed rows 1 [18]; "},
      {"BI /W 1 /H 1 /BPC 8 /CS /G /D [1 0] ID a EI", "1x1 bpc 8 n 1 inverted decode 1 0 rows 1 [97]; "},
      {"BI /W 1 /H 1 /BPC 8 /CS /RGB /D [0 1 1 0 0 1] ID abc EI",
       "1x1 bpc 8 n 3 decode 0 1 1 0 0 1 rows 1 [97 98 99]; "},
      {"BI /W 1 /H 1 /BPC 8 /CS /RGB /D [0 1] ID abc EI 1 w", "w 1; throws"},
      // Masks: colour-key arrays, stencil streams, soft masks.
      {"BI /W 1 /H 1 /BPC 8 /CS /G /Mask [0 10] ID a EI", "1x1 bpc 8 n 1 kind 2 rows 1 [97]; "},
      {"BI /W 1 /H 1 /BPC 8 /CS /G /SMask << /W 1 >> ID a EI", "1x1 bpc 8 n 1 kind 3 rows 1 [97]; "},
      {"BI /W 1 /H 1 /BPC 8 /CS /G /SMask /None ID a EI 1 w", "w 1; throws"},
      // Sizes below 1 and unusable depths are bad operators: the content
      // goes on after EI.
      {"BI /W 0 /H 1 /BPC 8 /CS /G ID EI 1 w", "w 1; throws"},
      {"BI /W 1 /H -3 /BPC 8 /CS /G ID a EI 1 w", "w 1; throws"},
      {"BI /W 1 /H 1 /BPC 3 /CS /G ID a EI 1 w", "w 1; throws"},
      {"BI /W 1 /H 1 /BPC 12 /CS /G ID a EI 1 w", "w 1; throws"},
      {"BI /W 1 /H 1 /BPC 8 /CS /Pattern ID a EI 1 w", "w 1; throws"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlayImages(c.content), c.expected) << c.content;
}

TEST(InlineImage, FiltersAndTheEndOfTheData) {
  const std::string kSecondImage = " EI 2 w BI /W 1 /H 1 /BPC 8 /CS /G ID c EI 3 w";
  const struct {
    std::string content;
    const char* expected;
  } cases[] = {
      // E and I inside the samples: the length comes from the rows.
      {"BI /W 4 /H 1 /BPC 8 /CS /G ID EI E EI 2 w", "4x1 bpc 8 n 1 rows 1 [69 73 32 69]; w 2; "},
      // One stray byte before EI is passed over.
      {"BI /W 1 /H 1 /BPC 8 /CS /G ID a\x01 EI 2 w", "1x1 bpc 8 n 1 rows 1 [97]; w 2; "},
      // The predictor applies to the Flate stage only.
      {"BI /W 2 /H 1 /BPC 8 /CS /G /F [/AHx /Fl] /DP [null << /Predictor 2 /Columns 2 >>] ID "
       "789ce3620500001b0010> EI 2 w",
       "2x1 bpc 8 n 1 rows 1 [10 15]; w 2; "},
      {"BI /W 1 /H 1 /BPC 8 /CS /G /F [/AHx /Fl] /DP [null] ID 41> EI 2 w", "w 2; throws"},
      // Data the filters cannot read do not lose the page: the first EI
      // standing as a keyword ends them, and the content goes on.
      {"BI /W 2 /H 1 /BPC 8 /CS /G /F /JBIG2Decode ID \x97JB2 ( q 3 w EI 2 w", "w 2; throws"},
      {"BI /W 2 /H 1 /BPC 8 /CS /G /F /Unknown ID ( 9 w \x01 EI 2 w", "w 2; "},
      // Flate data that end at once give no rows.
      {"BI /W 2 /H 1 /BPC 8 /CS /G /F /Fl ID not flate ( 9 w EI 2 w", "2x1 bpc 8 n 1 rows 0 []; w 2; "},
      // A truncated image keeps the rows it has, the part row completed.
      {"BI /W 2 /H 3 /BPC 8 /CS /G /F /AHx ID 414243> EI", "2x3 bpc 8 n 1 rows 2 [65 66 67 0]; "},
      {"BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID 4142> EI", "2x2 bpc 8 n 1 rows 1 [65 66]; "},
      // Decoders that read on past their data (a CCITT image whose end of
      // block is cut short; one with none; rows that need more than the
      // data hold) never take the content after EI up to a later EI.
      {std::string("BI /W 8 /H 4 /IM true /F /CCF /DP << /K -1 /Columns 8 >> ID \xF0\x01") +
           '\0' + '@' + kSecondImage,
       "w 2; 1x1 bpc 8 n 1 rows 1 [99]; w 3; throws"},
      {"BI /W 8 /H 1 /IM true /F /CCF /DP << /K -1 /Columns 8 >> ID \x80" + kSecondImage,
       "w 2; 1x1 bpc 8 n 1 rows 1 [99]; w 3; throws"},
      {"BI /W 1 /H 12 /BPC 8 /CS /G ID ab" + kSecondImage,
       "1x12 bpc 8 n 1 rows 12 [97 98 32 69 73 32 50 32 119 32 66 73]; w 2; "
       "1x1 bpc 8 n 1 rows 1 [99]; w 3; "},
      // Samples without filters that hold EI standing as a keyword at the
      // start of the last block they were handed end where the rows do.
      {"BI /W 1 /H 6 /BPC 8 /CS /G ID ab EI c EI 2 w",
       "1x6 bpc 8 n 1 rows 6 [97 98 32 69 73 32]; w 2; "},
      // With the whole end of block the image is drawn.
      {std::string("BI /W 8 /H 4 /IM true /F /CCF /DP << /K -1 /Columns 8 >> ID \xF0\x01") +
           '\0' + "\x10\x01" + kSecondImage,
       "8x4 bpc 1 n 1 mask inverted decode 1 0 rows 4 [255 255 255 255]; w 2; "
       "1x1 bpc 8 n 1 rows 1 [99]; w 3; "},
      // No EI at all: the image takes the rest.
      {"BI /W 2 /H 1 /BPC 8 /CS /G /F /Unknown ID ( 9 w", "throws"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlayImages(c.content), c.expected) << c.content;
}

TEST(ImagePipe, RowsOfAStream) {
  mvk::transient_heap_scope scope;
  render::ImageInfo info;
  info.width = 10;
  info.height = 2;
  info.bits_per_component = 1;
  EXPECT_EQ(info.RowBytes(), 2u);
  info.width = 3;
  info.bits_per_component = 8;
  info.components = 3;
  EXPECT_EQ(info.RowBytes(), 9u);
  // 1.5 rows of a 2-row image: the second row completed with zeros, then
  // a failure.
  const std::string data = "abcdefghi" "jklm";
  render::StreamImagePipe* pipe = render::MakeStreamImagePipe(
      scope.heap(), nullptr, info,
      mvk::make_data_store_stream(
          std::make_shared<mvk::owned_memory_data_store>(data.data(), data.size())));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pipe->NextRow()), 9), "abcdefghi");
  EXPECT_FALSE(pipe->ended());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pipe->NextRow()), 9),
            std::string("jklm") + std::string(5, '\0'));
  EXPECT_TRUE(pipe->ended());
  EXPECT_THROW(pipe->NextRow(), mvk::corrupt_data);

  const std::uint8_t samples[18] = {1, 2, 3};
  render::BufferImagePipe* buffer = render::MakeBufferImagePipe(scope.heap(), info, samples, 2);
  EXPECT_EQ(buffer->NextRow(), samples);
  EXPECT_EQ(buffer->NextRow(), samples + 9);
  EXPECT_THROW(buffer->NextRow(), mvk::corrupt_data);
  EXPECT_EQ(*buffer->GetBounds(), (mvk::int_rectangle{0, 0, 3, 2}));

  // A row wider than the engine heap allows is never joined or padded in
  // memory, however little data there are.
  render::ImageInfo huge = info;
  huge.width = 2000000000;
  huge.components = 1;
  render::StreamImagePipe* wide = render::MakeStreamImagePipe(
      scope.heap(), nullptr, huge,
      mvk::make_data_store_stream(
          std::make_shared<mvk::owned_memory_data_store>(data.data(), 10)));
  EXPECT_THROW(wide->NextRow(), mvk::unimplemented);
}

}  // namespace
}  // namespace morvane::pdf::content
