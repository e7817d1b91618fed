// The image pipe chains against Debian's decoders, as RGB: at reduction 0
// every DeviceGray, DeviceRGB, ICC-based and Indexed image of a corpus
// sample and of fixtures of every depth (1, 2, 4, 8, 16 bits, with Decode)
// gives the rows pdfimages writes (16-bit samples within 1); JPEG images
// reduced natively give what djpeg -scale 1/2, 1/4 and 1/8 gives, and JPEG
// 2000 images what opj_decompress -r n gives (within 1). Skipped without
// the tools (or the corpus, for its part).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/codecs/jp2k/jpg2k_stream.h"
#include "engine/colour/color_space_construction.h"
#include "engine/colour/unmanaged_color_space.h"
#include "engine/document/document.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/render/image/image_description.h"
#include "engine/render/image/image_pipe_chain.h"
#include "engine/render/testing/image_fixtures.h"
#include "engine/store/store.h"
#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/testing.h"

namespace morvane::pdf::render {
namespace {

namespace ft = folivo::testing;

// A row of pdfimages -list.
struct ListedImage {
  int num = 0;
  std::string type, color, enc;
  int width = 0, height = 0, bpc = 0;
  store::ObjectReference object;
};

std::vector<ListedImage> ListImages(const std::filesystem::path& pdf) {
  const ft::CommandResult run =
      ft::RunCommandWithCpuLimit("pdfimages -list " + ft::ShellQuote(pdf.string()), 30);
  std::vector<ListedImage> out;
  std::istringstream lines(run.out);
  std::string line;
  for (int n = 0; std::getline(lines, line); ++n) {
    if (n < 2) continue;
    std::istringstream f(line);
    ListedImage image;
    int page = 0, comps = 0;
    std::string interp;
    f >> page >> image.num >> image.type >> image.width >> image.height >> image.color >> comps >>
        image.bpc >> image.enc >> interp >> image.object.number >> image.object.generation;
    if (f) out.push_back(image);
  }
  return out;
}

// A PNM image as RGB bytes (a bitmap's 1 is black); a comment line after
// the magic number (opj_decompress writes one) is passed over.
std::string PnmAsRgb(std::string pnm, int width) {
  if (pnm.compare(0, 2, "P7") == 0) {
    // A PAM image with alpha (opj_decompress): its colour channels.
    const std::size_t depth_at = pnm.find("DEPTH ");
    const std::size_t end = pnm.find("ENDHDR\n");
    if (depth_at == std::string::npos || end == std::string::npos) return {};
    const int depth = std::atoi(pnm.c_str() + depth_at + 6);
    // 16-bit samples (MAXVAL 65535) are compared by their high bytes.
    const int size = pnm.find("MAXVAL 65535") != std::string::npos ? 2 : 1;
    const std::size_t step = static_cast<std::size_t>(depth * size);
    std::string rgb;
    for (std::size_t i = end + 7; i + step <= pnm.size(); i += step)
      for (int c = 0; c < 3; ++c) rgb += pnm[i + (depth >= 3 ? c : 0) * size];
    return rgb;
  }
  if (pnm.size() > 3 && pnm[3] == '#') pnm.erase(3, pnm.find('\n', 3) - 2);
  const std::string pixels = ft::PnmPixels(pnm);
  std::string rgb;
  if (pnm.compare(0, 2, "P6") == 0) return pixels;
  if (pnm.compare(0, 2, "P5") == 0) {
    for (const char c : pixels) rgb.append(3, c);
    return rgb;
  }
  const std::size_t row = (static_cast<std::size_t>(width) + 7) / 8;
  for (std::size_t r = 0; r + row <= pixels.size(); r += row)
    for (int x = 0; x < width; ++x) {
      const bool black = (static_cast<unsigned char>(pixels[r + x / 8]) >> (7 - x % 8)) & 1;
      rgb.append(3, black ? '\0' : '\xff');
    }
  return rgb;
}

// The image's rows through our chain into DeviceRGB, reduced by the image
// matrix's scale k (native reduction when the codec can); width and
// height get the chain's size.
std::string OurRgb(mvk::pdf::document& doc, const store::ObjectReference& object, double k,
                   int& width, int& height) {
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
  MorvaneContext& context = GetMorvaneContext();
  const store::Dictionary image = doc.store().GetObject(object).AsDictionary();
  ImageStream* codec = nullptr;
  mvk::owned_data_block_stream data = OpenImageData(image, &codec);
  if (codec) codec->SelectColorChannels(true);
  const bool jpx = codec && IsJPEG2000Image(image);
  ImageInfo info;
  ReadImageDescription(info, context, image, std::nullopt, heap,
                       pdfcolor::GetColorSpaceCache(doc.caches()), codec, jpx);
  // The image's own colours, whatever its mask (painting reads that apart).
  info.mask_kind = ImageInfo::kNoMask;
  ImagePipe* first = MakeStreamImagePipe(heap, nullptr, info, std::move(data));
  const ImageDecodePlan plan = PlanImageDecode(info, {-(1 << 28), -(1 << 28), 1 << 28, 1 << 28},
                                               {k, 0, 0, k, 0, 0}, codec, jpx);
  first->SetBounds({0, 0, plan.imageWidth, plan.imageHeight});
  const color::ColorSpaceRef rgb =
      color::GetUnmanagedColorSpace(color::GetDeviceColorSpaceCache(context), color::kDeviceRGB);
  ImagePipe* chain = MakeImagePipeChain(heap, *first, info, plan, rgb.get(), 0);
  const mvk::int_rectangle bounds = *chain->GetBounds();
  width = bounds.x1 - bounds.x0;
  height = bounds.y1 - bounds.y0;
  std::string out;
  for (int y = 0; y < height; ++y)
    out.append(reinterpret_cast<const char*>(chain->NextRow()),
               static_cast<std::size_t>(width) * 3);
  return out;
}

int MaxDifference(const std::string& a, const std::string& b) {
  int worst = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    worst = std::max(worst,
                     std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])));
  return worst;
}

std::unique_ptr<mvk::pdf::document> OpenDocument(const std::filesystem::path& pdf) {
  auto doc = std::make_unique<mvk::pdf::document>(mvk::make_engine_unique<store::Store>(
      mvk::make_shared_file_data_store(pdf.string().c_str())));
  if (!doc->store().Open()) return nullptr;
  return doc;
}

// Every listed image of the kinds compared, against pdfimages' file;
// answers how many were compared.
int CompareWithPdfimages(const std::filesystem::path& pdf, bool fixtures = false) {
  std::unique_ptr<mvk::pdf::document> doc = OpenDocument(pdf);
  if (!doc) {
    ADD_FAILURE() << pdf << " does not open";
    return 0;
  }
  ft::TemporaryDirectory folder;
  ft::RunCommandWithCpuLimit("pdfimages " + ft::ShellQuote(pdf.string()) + " " +
                                 ft::ShellQuote((folder.path() / "i").string()),
                             60);
  int compared = 0;
  for (const ListedImage& listed : ListImages(pdf)) {
    const bool kind = listed.color == "gray" || listed.color == "rgb" || listed.color == "index" ||
                      listed.color == "icc";
    // pdfimages writes a 1-bit Indexed image's bits as a bitmap, without
    // its palette: nothing to compare colours with.
    if (listed.type != "image" || !kind || (listed.enc != "image" && listed.enc != "ccitt") ||
        (listed.color == "index" && listed.bpc == 1))
      continue;
    SCOPED_TRACE(pdf.filename().string() + " object " + std::to_string(listed.object.number));
    char name[16];
    std::snprintf(name, sizeof name, "i-%03d", listed.num);
    std::string pnm;
    for (const char* extension : {".ppm", ".pgm", ".pbm"})
      if (std::filesystem::exists(folder.path() / (std::string(name) + extension)))
        pnm = ft::ReadFile(folder.path() / (std::string(name) + extension));
    if (pnm.empty()) {
      ADD_FAILURE() << "pdfimages wrote no file";
      continue;
    }
    int width = 0, height = 0;
    const std::string ours = OurRgb(*doc, listed.object, 1, width, height);
    EXPECT_EQ(width, listed.width);
    EXPECT_EQ(height, listed.height);
    const std::string theirs = PnmAsRgb(pnm, listed.width);
    EXPECT_EQ(ours.size(), theirs.size());
    // Within 1 where the two round differently: 16-bit samples, and
    // Decode arrays (the fixtures give each image one).
    EXPECT_LE(MaxDifference(ours, theirs), listed.bpc == 16 || fixtures ? 1 : 0);
    ++compared;
  }
  return compared;
}

// Images of every depth the corpus lacks, each with a Decode array.
std::string DepthFixtures() {
  using testing::ImageObject;
  using testing::Samples;
  std::map<std::int32_t, std::string> objects;
  std::string names, content;
  const struct {
    const char* space;
    int components, bpc;
    const char* decode;
  } images[] = {
      {"/DeviceGray", 1, 1, "[1 0]"},
      {"/DeviceGray", 1, 2, "[0.2 0.9]"},
      {"/DeviceGray", 1, 4, "[1 0]"},
      {"/DeviceGray", 1, 16, "[0 0.5]"},
      {"/DeviceRGB", 3, 1, "[0 1 1 0 0 1]"},
      {"/DeviceRGB", 3, 2, "[1 0 1 0 1 0]"},
      {"/DeviceRGB", 3, 4, "[0 1 0.5 1 0 0.25]"},
      {"/DeviceRGB", 3, 8, "[1 0 0 1 0.25 0.75]"},
      {"/DeviceRGB", 3, 16, "[0 1 1 0 0 1]"},
      {"[/Indexed /DeviceRGB 3 <ff0000 00ff00 0000ff 808080>]", 1, 2, "[3 0]"},
      {"[/Indexed /DeviceGray 15 <00112233445566778899aabbccddeeff>]", 1, 4, "[0 15]"},
  };
  std::int32_t number = 5;
  for (const auto& i : images) {
    const int width = 13, height = 7;
    const int row = (width * i.components * i.bpc + 7) / 8;
    const std::string samples = Samples(
        row, height, 1, [&](int x, int y, int) { return (x * 53 + y * 97 + i.bpc * 31) & 0xff; });
    objects[number] =
        ImageObject("/Width 13 /Height 7 /ColorSpace " + std::string(i.space) +
                        " /BitsPerComponent " + std::to_string(i.bpc) + " /Decode " + i.decode,
                    samples);
    names += "/I" + std::to_string(number) + " " + std::to_string(number) + " 0 R ";
    content += "/I" + std::to_string(number) + " Do ";
    ++number;
  }
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  objects[3] =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R "
      "/Resources << /XObject << " +
      names + ">> >> >>";
  objects[4] =
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  return store::testing::BuildPdfFile(objects);
}

TEST(ImageChainPeers, RowsEqualPdfimages) {
  if (!ft::HaveProgram("pdfimages")) GTEST_SKIP() << "pdfimages not installed";
  const ft::TemporaryFile fixtures(".pdf", DepthFixtures());
  EXPECT_EQ(CompareWithPdfimages(fixtures.path(), true), 11);
  const std::optional<std::filesystem::path> corpus = ft::CorpusDir();
  if (!corpus) GTEST_SKIP() << "shared corpus not present";
  int compared = 0;
  for (const char* file : {
           "pypdf/007-imagemagick-images/imagemagick-images.pdf",
           "pypdf/007-imagemagick-images/imagemagick-CCITTFaxDecode.pdf",
           "pypdf/007-imagemagick-images/imagemagick-lzw.pdf",
           "pypdf/011-google-doc-document/google-doc-document.pdf",
           "pypdf/019-grayscale-image/grayscale-image.pdf",
           "pdfjs/test/pdfs/issue4379.pdf",
           "pdfjs/test/pdfs/160F-2019.pdf",
           "pdfjs/test/pdfs/bug1669099.pdf",
       })
    compared += CompareWithPdfimages(*corpus / file);
  std::cout << compared << " corpus images compared with pdfimages\n";
  EXPECT_GE(compared, 10);
}

// The image's encoded data (JPEG or JPEG 2000) in a file of its own.
std::filesystem::path WriteEncodedImage(mvk::pdf::document& doc, const ListedImage& listed,
                                        const std::filesystem::path& folder) {
  const store::Dictionary image = doc.store().GetObject(listed.object).AsDictionary();
  mvk::owned_data_block_stream raw = image.OpenDecryptedStream();
  std::string bytes;
  for (mvk::data_block b = raw->next_block(); !b.empty(); b = raw->next_block())
    bytes.append(reinterpret_cast<const char*>(b.data), b.length);
  const bool jp2 = bytes.size() > 8 && bytes.compare(4, 4, "jP  ") == 0;
  const std::filesystem::path path =
      folder / (std::to_string(listed.num) + (listed.enc == "jpeg" ? ".jpg"
                                              : jp2                ? ".jp2"
                                                                   : ".j2k"));
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The first JPEG or JPEG 2000 image of each file, reduced natively by 2, 4
// and 8 (JPEG 2000: by 1 to 3 resolution levels), against the decoder
// tool's output at that scale.
void CompareNativeReductions(const std::filesystem::path& corpus, const char* enc,
                             const std::vector<const char*>& files, int tolerance) {
  int compared = 0;
  for (const char* file : files) {
    SCOPED_TRACE(file);
    std::unique_ptr<mvk::pdf::document> doc = OpenDocument(corpus / file);
    ASSERT_TRUE(doc);
    ft::TemporaryDirectory folder;
    for (const ListedImage& listed : ListImages(corpus / file)) {
      if (listed.type != "image" || listed.enc != enc ||
          (listed.color != "gray" && listed.color != "rgb"))
        continue;
      const std::filesystem::path encoded = WriteEncodedImage(*doc, listed, folder.path());
      for (int level = 1; level <= 3; ++level) {
        SCOPED_TRACE(level);
        const std::filesystem::path out = folder.path() / ("out" + std::to_string(level) + ".pnm");
        const std::string command =
            std::string(enc) == "jpeg"
                ? "djpeg -scale 1/" + std::to_string(1 << level) + " -pnm -outfile " +
                      ft::ShellQuote(out.string()) + " " + ft::ShellQuote(encoded.string())
                : "opj_decompress -quiet -r " + std::to_string(level) + " -i " +
                      ft::ShellQuote(encoded.string()) + " -o " + ft::ShellQuote(out.string());
        ASSERT_EQ(ft::RunCommandWithCpuLimit(command + " > /dev/null 2>&1", 60).exit_code, 0);
        int width = 0, height = 0;
        // k of 0.4, 0.2 and 0.1 ask for reductions of 2, 4 and 8.
        const std::string ours = OurRgb(*doc, listed.object, 0.8 / (1 << level), width, height);
        const std::string theirs = PnmAsRgb(ft::ReadFile(out), width);
        ASSERT_EQ(ours.size(), theirs.size()) << width << "x" << height;
        EXPECT_LE(MaxDifference(ours, theirs), tolerance);
        ++compared;
      }
      break;
    }
  }
  EXPECT_EQ(compared, 3 * static_cast<int>(files.size()));
}

TEST(ImageChainPeers, NativeReductionsEqualDjpegAndOpjDecompress) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (!ft::HaveProgram("pdfimages") || !ft::HaveProgram("djpeg") ||
      !ft::HaveProgram("opj_decompress"))
    GTEST_SKIP() << "pdfimages, djpeg or opj_decompress not installed";
  CompareNativeReductions(
      corpus, "jpeg",
      {"pypdf/003-pdflatex-image/pdflatex-image.pdf", "pdfjs/test/pdfs/issue14297.pdf"}, 0);
  // The JPEG 2000 decoder plugs into the store's filters as at engine start.
  RegisterJpxDecodeFilter();
  CompareNativeReductions(corpus, "jpx",
                          {"pdfjs/test/pdfs/issue5567.pdf", "pdfjs/test/pdfs/issue19326.pdf"}, 1);
}

}  // namespace
}  // namespace morvane::pdf::render
