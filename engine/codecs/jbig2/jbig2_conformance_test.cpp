// End-to-end decodes of real JBIG2 files: the conformance bitstreams must give
// exactly their reference images, and the halftone samples the same bitmaps
// jbig2dec gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/codecs/jbig2/jbig2_decode_page.h"
#include "engine/codecs/jbig2/jbig2_memory.h"
#include "engine/codecs/jbig2/jbig2_status.h"
#include "engine/codecs/jbig2/testing/jbig2_file_splitter.h"
#include "engine/codecs/jbig2/testing/jbig2_stream_builder.h"
#include "tests/support/testing.h"

namespace jbig2 {
namespace {

using testing::PackedImage;

// The result starts at -1, so a value that was never filled in does not pass for a success, which
// is 0.
struct Decoded {
  int result = -1;
  int status = 0;
  PackedImage image;
};

// Takes the globals first, while DecodeWholePage takes the page first; both are strings, so the
// compiler would not notice a swap. On failure the image stays empty, so callers check the result
// before they compare.
Decoded DecodeToImage(const std::string& globals, const std::string& page) {
  const testing::DecodedPage decoded = testing::DecodeWholePage(page, globals);
  Decoded out{decoded.result, decoded.status, {}};
  if (decoded.result == 0)
    out.image = testing::FromDecoderOutput(decoded.rows.data(), decoded.width, decoded.height);
  return out;
}

// The parameter is the file name of one bitstream in the corpus's jbig2 directory.
class Conformance : public ::testing::TestWithParam<std::string> {};

// Decodes each bitstream twice, once split into globals and page as an embedding document holds
// them, and once as one sequential stream. Both must match the same reference, so a mismatch in
// only one points to how the segments are arranged.
TEST_P(Conformance, DecodesToTheReferenceImage) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::filesystem::path dir = corpus / "jbig2";
  const std::string name = GetParam();
  // The part before the first underscore names the reference: 042_7.jb2 and 042_12.jb2 both
  // compare with 042.bmp.
  const std::string reference_name = name.substr(0, name.find('_')) + ".bmp";
  const auto reference = testing::ReadBmp(folivo::testing::ReadFile(dir / reference_name));
  // Must stop the test here, because the reference is dereferenced below.
  ASSERT_TRUE(reference);
  const testing::SplitFile file = testing::Split(folivo::testing::ReadFile(dir / name));
  ASSERT_FALSE(file.segments.empty());

  const testing::EmbeddedStreams embedded = testing::ToEmbedded(file);
  const Decoded from_embedded = DecodeToImage(embedded.globals, embedded.page);
  // Stops before the comparison, since a failed decode has only an empty image to compare.
  ASSERT_EQ(from_embedded.result, 0) << "status " << from_embedded.status;
  EXPECT_TRUE(from_embedded.image == *reference);

  // The whole file in the sequential organisation, header included, decodes
  // the same (its end-of-file segment is associated with the page).
  const Decoded from_file = DecodeToImage("", testing::ToSequential(file));
  ASSERT_EQ(from_file.result, 0) << "status " << from_file.status;
  EXPECT_TRUE(from_file.image == *reference);
}

// Gives 27 names: 042_1 to 042_25, amb_1 and amb_2. The list is fixed rather than read from the
// directory, so the tests are registered even without the corpus.
std::vector<std::string> ConformanceFiles() {
  std::vector<std::string> names;
  for (int i = 1; i <= 25; ++i) names.push_back("042_" + std::to_string(i) + ".jb2");
  names.push_back("amb_1.jb2");
  names.push_back("amb_2.jb2");
  return names;
}

INSTANTIATE_TEST_SUITE_P(Jbig2, Conformance, ::testing::ValuesIn(ConformanceFiles()),
                         [](const auto& info) {
                           // Test names may not contain a dot, so the extension is cut off:
                           // 042_1.jb2 becomes File042_1.
                           std::string n = info.param.substr(0, info.param.find('.'));
                           return "File" + n;
                         });

// The halftone samples: pattern dictionaries and halftone regions at several
// resolutions, grid angles and pattern sizes, some on striped pages of unknown
// height. jbig2dec's bitmap is the reference.
class Halftone : public ::testing::TestWithParam<std::string> {};

// Extracts one sample, has jbig2dec turn it into a PBM file, and compares that with this decoder's
// result for the same bytes. Only the embedded form is decoded here.
TEST_P(Halftone, DecodesLikeJbig2dec) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("jbig2dec");
  FOLIVO_PROGRAM_OR_SKIP("unzip");
  const std::string zip = (corpus / "jbig2" / "t89-halftone.zip").string();
  const std::string name = GetParam();
  // Must live until the end of the test: dir refers to its path, and both the sample and the
  // reference are written there.
  const folivo::testing::TemporaryDirectory folder;
  const std::filesystem::path& dir = folder.path();
  const std::filesystem::path jb2 = dir / name;
  const std::filesystem::path pbm = dir / (name + ".pbm");
  using folivo::testing::RunCommand;
  using folivo::testing::ShellQuote;
  // unzip -p writes the member to standard output, which the shell redirects into the file. The
  // exit code is asserted so that a failed extraction is reported here and not as a decoding
  // error.
  ASSERT_EQ(RunCommand("unzip -p " + ShellQuote(zip) + " " + ShellQuote(name) + " > " +
                       ShellQuote(jb2.string()))
                .exit_code,
            0);
  // A failure of the reference decoder ends the test before its output is read.
  ASSERT_EQ(RunCommand("jbig2dec -q -t pbm -o " + ShellQuote(pbm.string()) + " " +
                       ShellQuote(jb2.string()) + " 2>/dev/null")
                .exit_code,
            0);
  const auto reference = testing::ReadPbm(folivo::testing::ReadFile(pbm));
  ASSERT_TRUE(reference);
  const testing::SplitFile file = testing::Split(folivo::testing::ReadFile(jb2));
  const testing::EmbeddedStreams embedded = testing::ToEmbedded(file);
  const Decoded decoded = DecodeToImage(embedded.globals, embedded.page);
  ASSERT_EQ(decoded.result, 0) << "status " << decoded.status;
  EXPECT_TRUE(decoded.image == *reference);
}

INSTANTIATE_TEST_SUITE_P(Jbig2, Halftone,
                         ::testing::Values("200-2-0.jb2", "200-3-45.jb2", "200-4-0-stripe.jb2",
                                           "200-5-45-stripe.jb2", "200-6-0.jb2", "200-8-45.jb2",
                                           "200-10-0-stripe.jb2", "200-10-45.jb2",
                                           "200-20-45-stripe.jb2", "200-lossless.jb2",
                                           "600-30-45.jb2"),
                         [](const auto& info) {
                           std::string n = info.param.substr(0, info.param.find('.'));
                           // Hyphens are not allowed in test names either, so 200-4-0-stripe.jb2
                           // becomes File200_4_0_stripe. Names must stay distinct after this
                           // replacement.
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return "File" + n;
                         });

}  // namespace
}  // namespace jbig2
