// `folivo show --raw` and `--decoded`: a stream's data as the file stores
// them and decrypted and decoded, against qpdf's filtered and raw stream
// data on files it compresses (and encrypts) at test time, and JBIG2 and
// JPEG 2000 images of the shared corpus against the pixels pdfimages writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/store/security/test_encrypted_files.h"
#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli {
namespace {

namespace fs = std::filesystem;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;
using morvane::pdf::security::testing::EncryptedFile;
using morvane::pdf::security::testing::EveryRevision;

using cli_testing::Outcome;
using cli_testing::RunCli;

std::string Qpdf(const std::string& options, const fs::path& file) {
  return RunCommand("qpdf " + options + " " + ShellQuote(file.string()) + " 2>/dev/null").out;
}

// Every Flate stream of the sample compressed by qpdf, plain and encrypted:
// decoded as qpdf decodes it, and as stored as qpdf stores it (for an
// encrypted file, qpdf gives the data decrypted; ours are the file's bytes).
TEST(CliShowStream, FlateStreamsAsQpdfGivesThem) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const std::string layout = "--object-streams=disable --compress-streams=y";
  folivo::testing::TemporaryFile plain(".pdf", morvane::pdf::security::testing::SamplePdf());
  folivo::testing::TemporaryFile compressed(".pdf", "");
  ASSERT_EQ(RunCommand("qpdf " + layout + " " + ShellQuote(plain.path().string()) + " " +
                       ShellQuote(compressed.path().string()))
                .exit_code,
            0);
  const EncryptedFile rc4(EveryRevision()[0], layout);
  const EncryptedFile aes(EveryRevision()[3], layout);
  struct Case {
    fs::path file;
    std::string password;
  };
  for (const Case& c : {Case{compressed.path(), ""}, Case{rc4.path(), "user-pw"},
                        Case{aes.path(), "owner secret"}}) {
    SCOPED_TRACE(c.file.string() + " '" + c.password + "'");
    const std::string bytes = folivo::testing::ReadFile(c.file);
    const std::string password = "--password=" + ShellQuote(c.password);
    int compared = 0;
    for (int number = 1; number <= 10; ++number) {
      const std::string n = std::to_string(number);
      const Outcome object = RunCli({"show", c.file.string(), n, "--password", c.password});
      if (object.out.find("/FlateDecode") == std::string::npos ||
          object.out.find("\nstream\n") == std::string::npos)
        continue;
      SCOPED_TRACE("object " + n);
      const Outcome decoded =
          RunCli({"show", c.file.string(), n, "--decoded", "--password", c.password});
      EXPECT_EQ(decoded.code, kExitOk) << decoded.err;
      EXPECT_EQ(decoded.out,
                Qpdf(password + " --show-object=" + n + " --filtered-stream-data", c.file));
      const Outcome raw = RunCli({"show", c.file.string(), n, "--raw", "--password", c.password});
      EXPECT_EQ(raw.code, kExitOk) << raw.err;
      const std::string theirs_raw =
          Qpdf(password + " --show-object=" + n + " --raw-stream-data", c.file);
      ASSERT_FALSE(raw.out.empty());
      EXPECT_NE(bytes.find(raw.out), std::string::npos);
      EXPECT_EQ(raw.out == theirs_raw, c.password.empty());
      ++compared;
    }
    EXPECT_GE(compared, 1);
  }
}

TEST(CliShowStream, ErrorsAndUsage) {
  const std::string file = folivo::testing::FixturePath("xref/object-stream.pdf").string();
  const Outcome not_stream = RunCli({"show", file, "3", "--raw"});
  EXPECT_EQ(not_stream.code, kExitFailure);
  EXPECT_EQ(not_stream.err, "folivo: " + file + ": object 3 0 is not a stream\n");
  EXPECT_TRUE(not_stream.out.empty());
  EXPECT_EQ(RunCli({"show", file, "4", "--raw", "--decoded"}).code, kExitUsage);
  EXPECT_EQ(RunCli({"show", file, "trailer", "--decoded"}).code, kExitUsage);

  // A filter this system does not have.
  folivo::testing::TemporaryFile unknown(
      ".pdf",
      "%PDF-1.4\n1 0 obj\n<< /Length 3 /Filter /NoSuchDecode >>\nstream\nabc\nendstream\nendobj\n"
      "trailer\n<< /Root 1 0 R >>\nstartxref\n0\n%%EOF\n");
  const Outcome r = RunCli({"show", unknown.path().string(), "1", "--decoded"});
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_EQ(r.err, "folivo: " + unknown.path().string() +
                       ": the file uses a feature folivo does not support\n");
  EXPECT_EQ(RunCli({"show", unknown.path().string(), "1", "--raw"}).out, "abc");
}

// Images of the corpus, one per JBIG2 coding and a few JPEG 2000 ones
// (poppler's JBIG2 decoder misses some codings the others exercise).
struct CorpusImage {
  const char* file;
  int object;
  int channels;   // samples per pixel of our decoded data; 0 for a bitmap
  int tolerance;  // 0 for lossless coding, 1 for irreversible JPEG 2000
};
const CorpusImage kImages[] = {
    {"bitmap-symbol.pdf", 5, 0, 0},    {"bitmap-halftone.pdf", 5, 0, 0},
    {"bitmap-mmr.pdf", 5, 0, 0},       {"bitmap-refine.pdf", 5, 0, 0},
    {"bitmap-template1.pdf", 5, 0, 0}, {"bug_jpx.pdf", 15, 1, 0},
    {"red_stamp.pdf", 18, 3, 0},       {"S2.pdf", 17, 3, 1},
};

// pdfimages' number, width and height of the image of an object.
bool ListedImage(const fs::path& pdf, int object, int& number, int& width, int& height) {
  std::istringstream lines(
      RunCommand("pdfimages -list " + ShellQuote(pdf.string()) + " 2>/dev/null").out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string page, num, type, w, h, color, comp, bpc, enc, interp, id;
    if (!(words >> page >> num >> type >> w >> h >> color >> comp >> bpc >> enc >> interp >> id))
      continue;
    if (type != "image" || id != std::to_string(object)) continue;
    number = std::stoi(num);
    width = std::stoi(w);
    height = std::stoi(h);
    return true;
  }
  return false;
}

// How they compare: pdfimages writes a 1-bit image as a PBM bitmap (1 for
// black, rows padded to bytes) and any other as an RGB PPM (grey repeated in
// the three channels); the JBIG2 filter's bitmap has 1 for white, the JPEG
// 2000 filter gives 8-bit samples of the image's own components. Pad bits
// are not compared.
TEST(CliShowStream, Jbig2AndJpxImagesDecodeAsPdfimagesWritesThem) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("pdfimages");
  const folivo::testing::TemporaryDirectory temporary;
  const fs::path& folder = temporary.path();
  for (const CorpusImage& image : kImages) {
    SCOPED_TRACE(image.file);
    const fs::path pdf = corpus / "pdfjs/test/pdfs" / image.file;
    if (!fs::exists(pdf)) continue;
    int number = 0, width = 0, height = 0;
    ASSERT_TRUE(ListedImage(pdf, image.object, number, width, height));
    RunCommand("pdfimages -f 1 -l 1 " + ShellQuote(pdf.string()) + " " +
               ShellQuote((folder / "i").string()) + " >/dev/null 2>&1");
    char name[32];
    std::snprintf(name, sizeof name, "i-%03d.%s", number, image.channels ? "ppm" : "pbm");
    const std::string theirs = folivo::testing::PnmPixels(folivo::testing::ReadFile(folder / name));
    for (const auto& file : fs::directory_iterator(folder)) fs::remove(file.path());

    const Outcome ours = RunCli({"show", pdf.string(), std::to_string(image.object), "--decoded"});
    ASSERT_EQ(ours.code, kExitOk) << ours.err;
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    int differing = 0;
    if (image.channels == 0) {
      const std::size_t row = (static_cast<std::size_t>(width) + 7) / 8;
      ASSERT_EQ(ours.out.size(), row * height);
      ASSERT_EQ(theirs.size(), row * height);
      for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y)
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
          const unsigned mask = 0x80u >> (x % 8);
          const bool white = static_cast<unsigned char>(ours.out[y * row + x / 8]) & mask;
          const bool black = static_cast<unsigned char>(theirs[y * row + x / 8]) & mask;
          differing += white == black;
        }
    } else {
      ASSERT_EQ(ours.out.size(), pixels * image.channels);
      ASSERT_EQ(theirs.size(), pixels * 3);
      for (std::size_t i = 0; i < theirs.size(); ++i) {
        const std::size_t pixel = i / 3, channel = image.channels == 1 ? 0 : i % 3;
        const int a = static_cast<unsigned char>(ours.out[pixel * image.channels + channel]);
        differing += std::abs(a - static_cast<unsigned char>(theirs[i])) > image.tolerance;
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
}  // namespace folivo::cli
