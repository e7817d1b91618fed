// The JBIG2 images of the shared corpus's PDF files. Every bitmap-*.pdf of
// the browser viewer's test files codes one and the same 399 x 400 image in
// another way (templates, typical prediction, MMR, symbols with every kind of
// Huffman table and refinement, halftones, stripes, composition operators):
// each must decode to the image most of them give in pdfimages.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/codecs/jbig2/jbig2_decode_page.h"
#include "engine/codecs/jbig2/jbig2_memory.h"
#include "engine/codecs/jbig2/jbig2_status.h"
#include "engine/codecs/jbig2/testing/jbig2_file_splitter.h"
#include "engine/codecs/jbig2/testing/jbig2_stream_builder.h"
#include "tests/support/testing.h"

namespace jbig2 {
namespace {

namespace fs = std::filesystem;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;
using testing::PackedImage;

// The JBIG2Decode image streams of a PDF file and their globals, as qpdf
// gives their raw data.
struct EmbeddedImage {
  std::string page;
  std::string globals;
};

std::string RawStream(const fs::path& pdf, const std::string& object) {
  return RunCommand("qpdf --show-object=" + object + " --raw-stream-data " +
                    ShellQuote(pdf.string()) + " 2>/dev/null")
      .out;
}

std::vector<EmbeddedImage> Jbig2Images(const fs::path& pdf) {
  const nlohmann::json doc = nlohmann::json::parse(
      RunCommand("qpdf --json=2 --json-key=qpdf " + ShellQuote(pdf.string()) + " 2>/dev/null").out,
      nullptr, false);
  std::vector<EmbeddedImage> images;
  if (!doc.is_object() || !doc.contains("qpdf")) return images;
  for (const auto& [key, value] : doc["qpdf"][1].items()) {
    if (!value.contains("stream")) continue;
    const nlohmann::json& dict = value["stream"]["dict"];
    if (dict.value("/Filter", nlohmann::json()) != "/JBIG2Decode") continue;
    // "obj:N G R" names the object.
    const std::string object = key.substr(4, key.find(' ') - 4);
    EmbeddedImage image{RawStream(pdf, object), {}};
    const nlohmann::json parms = dict.value("/DecodeParms", nlohmann::json());
    if (parms.is_object() && parms.contains("/JBIG2Globals")) {
      const std::string ref = parms["/JBIG2Globals"];
      image.globals = RawStream(pdf, ref.substr(0, ref.find(' ')));
    }
    images.push_back(std::move(image));
  }
  return images;
}

std::optional<PackedImage> Decode(const EmbeddedImage& image, int* status) {
  const testing::DecodedPage decoded = testing::DecodeWholePage(image.page, image.globals);
  *status = decoded.status;
  if (decoded.result != 0) return std::nullopt;
  return testing::FromDecoderOutput(decoded.rows.data(), decoded.width, decoded.height);
}

TEST(Jbig2Corpus, EveryBitmapPdfDecodesToTheImageTheyAllCode) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  FOLIVO_PROGRAM_OR_SKIP("pdfimages");
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(corpus / "pdfjs/test/pdfs")) {
    const std::string name = e.path().filename().string();
    if (name.rfind("bitmap-", 0) == 0 && e.path().extension() == ".pdf") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 50u);

  // The image most files give in pdfimages is the one they all code.
  const folivo::testing::TemporaryDirectory folder;
  std::map<std::vector<std::uint8_t>, int> votes;
  PackedImage common;
  for (const fs::path& pdf : files) {
    const std::string prefix = (folder.path() / "image").string();
    RunCommand("pdfimages -f 1 -l 1 " + ShellQuote(pdf.string()) + " " + ShellQuote(prefix) +
               " >/dev/null 2>&1");
    const auto theirs = testing::ReadPbm(folivo::testing::ReadFile(prefix + "-000.pbm"));
    for (const auto& e : fs::directory_iterator(folder.path())) fs::remove(e.path());
    if (theirs && ++votes[theirs->rows] > votes[common.rows]) common = *theirs;
  }
  ASSERT_GT(votes[common.rows], static_cast<int>(files.size() / 2));

  for (const fs::path& pdf : files) {
    SCOPED_TRACE(pdf.filename().string());
    const std::vector<EmbeddedImage> images = Jbig2Images(pdf);
    ASSERT_EQ(images.size(), 1u);
    int status = 0;
    const std::optional<PackedImage> ours = Decode(images[0], &status);
    EXPECT_TRUE(ours) << "status " << status;
    if (ours) {
      EXPECT_TRUE(*ours == common);
    }
  }
}

}  // namespace
}  // namespace jbig2
