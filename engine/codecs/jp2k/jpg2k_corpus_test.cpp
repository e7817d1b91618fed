// JPXDecode streams cut out of the shared corpus's PDFs (their raw stream
// data, through qpdf) decoded by the JPXDecode filter, against the samples
// pdfimages writes for the same images. Only images in a device colour space
// are compared: pdfimages converts every image to RGB, so grey samples are
// compared with each of its three channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "engine/codecs/jp2k/jp2k_test_support.h"
#include "engine/codecs/jp2k/jpg2k_stream.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/data_io/data_store_stream.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "tests/support/testing.h"

namespace {

namespace fs = std::filesystem;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

struct JpxImage {
  const char* file;
  int object;
  int channels;   // of the PDF's device colour space
  int tolerance;  // 0 for reversible coding, 1 for irreversible
};

// The JPX images of the corpus in a device colour space, with the coding of
// their streams. Left out: the indexed and ICC-based images (pdfimages
// converts their colours) and those of jpx_smaskindata.pdf, whose colours
// pdfimages un-premultiplies with the image's Matte.
const JpxImage kImages[] = {
    {"S2.pdf", 17, 3, 1},
    {"bug_jpx.pdf", 15, 1, 0},
    {"issue5567.pdf", 11, 3, 1},
    {"red_stamp.pdf", 18, 3, 0},
};

// The number pdfimages gives the image of an object on its list.
int ImageNumber(const fs::path& pdf, int object) {
  std::istringstream list(
      RunCommand("pdfimages -list " + ShellQuote(pdf.string()) + " 2>/dev/null").out);
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string page, num, type, width, height, color, comp, bpc, enc, interp, id;
    if (!(fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >>
          interp >> id))
      continue;
    if (type == "image" && id == std::to_string(object)) return std::stoi(num);
  }
  return -1;
}

std::string PpmSamples(const std::string& ppm, int* width, int* height) {
  std::istringstream in(ppm);
  std::string magic;
  int maxval = 0;
  in >> magic >> *width >> *height >> maxval;
  in.get();
  return ppm.substr(static_cast<std::size_t>(in.tellg()));
}

TEST(JPG2KCorpus, JpxStreamsOfCorpusPdfsDecodeAsPdfimagesDecodesThem) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  FOLIVO_PROGRAM_OR_SKIP("pdfimages");
  jp2k_testing::RegisterClient();
  const folivo::testing::TemporaryDirectory folder;
  const fs::path& dir = folder.path();
  for (const JpxImage& image : kImages) {
    SCOPED_TRACE(image.file);
    const fs::path pdf = corpus / "pdfjs/test/pdfs" / image.file;
    const std::string jpx =
        RunCommand("qpdf --show-object=" + std::to_string(image.object) + " --raw-stream-data " +
                   ShellQuote(pdf.string()) + " 2>/dev/null")
            .out;
    ASSERT_FALSE(jpx.empty());
    const int number = ImageNumber(pdf, image.object);
    ASSERT_GE(number, 0);
    const std::string prefix = (dir / "image").string();
    RunCommand("pdfimages -f 1 -l 1 " + ShellQuote(pdf.string()) + " " + ShellQuote(prefix) +
               " >/dev/null 2>&1");
    char name[32];
    std::snprintf(name, sizeof name, "-%03d.ppm", number);
    int width = 0, height = 0;
    const std::string theirs =
        PpmSamples(folivo::testing::ReadFile(prefix + name), &width, &height);
    for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());

    auto store = mvk::make_engine_shared<mvk::owned_memory_data_store>(jpx.data(), jpx.size());
    morvane::pdf::render::JPG2KStream stream(mvk::make_data_store_stream(store));
    std::int32_t w = 0, h = 0;
    stream.StartDecode(1, &w, &h);
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    std::string ours;
    for (mvk::data_block b = stream.next_block(); !b.empty(); b = stream.next_block())
      ours.append(reinterpret_cast<const char*>(b.data), b.length);
    ASSERT_EQ(ours.size(), static_cast<std::size_t>(w) * h * image.channels);
    ASSERT_EQ(theirs.size(), static_cast<std::size_t>(w) * h * 3);
    int worst = 0;
    for (std::size_t i = 0; i < theirs.size(); ++i) {
      const std::size_t pixel = i / 3, channel = image.channels == 1 ? 0 : i % 3;
      const int a = static_cast<unsigned char>(ours[pixel * image.channels + channel]);
      worst = std::max(worst, std::abs(a - static_cast<unsigned char>(theirs[i])));
    }
    EXPECT_LE(worst, image.tolerance);
  }
  fs::remove_all(dir);
}

}  // namespace
