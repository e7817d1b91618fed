/*
 * Checks the content text written from a page's display list, first as text and then as pixels.
 * The text tests wrap a piece of content in a one-page document, write it back and compare it with
 * the exact bytes expected. The rendering tests regenerate pages of a real file, save the whole
 * file and compare what pdftoppm draws for each of them before and after.
 */
#include "docapi/writer/save_dl_consumer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/store/dictionary.h"
#include "engine/store/object_graph.h"
#include "engine/store/save_passes.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"
#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/testing.h"

namespace morvane::pdf::writer {
namespace {

using store::Dictionary;
using store::testing::StreamObject;

// The content written back from a one-page document with this content.
std::string Regenerated(const std::string& content, const std::string& resources = "<< >>") {
  // The resources text goes into the page dictionary as it stands, so it must be a whole
  // dictionary in PDF syntax. No caches are passed below, so the text comes from a fresh display
  // list.
  auto store = store::testing::OpenStore(
      {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
       {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources " +
               resources + " >>"},
       {4, StreamObject("", content)}});
  return WritePageContents(*store, store->GetPageDictionary(0));
}

struct ContentCase {
  const char* content;
  const char* written;
};

class SaveDLConsumerContent : public ::testing::TestWithParam<ContentCase> {};

TEST_P(SaveDLConsumerContent, IsWrittenOneOperatorALine) {
  EXPECT_EQ(Regenerated(GetParam().content), GetParam().written);
}

// Expected text differs from the input where the list keeps another form: "re" comes back as m,
// three l and h, and "0.5 g" as a cs and an scn of .5. Spaces count too: each array element is
// followed by one and a number brings its own in front, hence the two spaces before -250. "/P MP"
// adds no EMC, so the one expected closes the BDC.
INSTANTIATE_TEST_SUITE_P(
    Operators, SaveDLConsumerContent,
    ::testing::Values(
        ContentCase{"0 0 m 10 0 l 10 10 l 0 10 l h B", "0 0 m\n10 0 l\n10 10 l\n0 10 l\nh\nB\n"},
        ContentCase{"q 1 0 0 1 5 5 cm 0 0 10 10 re f Q",
                    "q\n1 0 0 1 5 5 cm\n0 0 m\n10 0 l\n10 10 l\n0 10 l\nh\nf\nQ\n"},
        ContentCase{"0 0 10 10 re W n", "0 0 m\n10 0 l\n10 10 l\n0 10 l\nh\nW\nn\n"},
        ContentCase{"1 0 0 RG 0.5 g 2 w 1 J 2 j 4 M [3 1] 0 d",
                    "/DeviceRGB CS\n1 0 0 SCN\n/DeviceGray cs\n.5 scn\n2 w\n1 J\n2 j\n4 M\n"
                    "[3 1 ] 0 d\n"},
        ContentCase{"/Span << /MCID 0 >> BDC /P MP EMC",
                    "/Span <</MCID 0>> BDC\n/P MP\nEMC\n"},
        ContentCase{"/X MP", "/X MP\n"},
        ContentCase{"BT 90 Tz 2 Tc 1 Tw 12 TL 3 Tr 1 Ts 5 6 Td 1 2 TD T* (a\\(b) Tj "
                    "[(x) -250 (y)] TJ ET",
                    "BT\n90 Tz\n2 Tc\n1 Tw\n12 TL\n3 Tr\n1 Ts\n5 6 Td\n1 2 TD\nT*\n(a\\(b) Tj\n"
                    "[(x)  -250 (y) ] TJ\nET\n"},
        ContentCase{"/Perceptual ri BX EX", "/Perceptual ri\nBX\nEX\n"}));

// The gs operator is written with its name; the line width inside the dictionary must not turn
// into a "2 w".
TEST(SaveDLConsumer, LongNamesAreWrittenWhole) {
  const std::string name(200, 'N');
  const std::string written =
      Regenerated("/" + name + " gs", "<< /ExtGState << /" + name + " << /LW 2 >> >> >>");
  EXPECT_EQ(written, "/" + name + " gs\n");
}

TEST(SaveDLConsumer, InlineImagesKeepTheirSamplesCompressedWithoutDecodeParms) {
  // The hex data decodes to the four bytes 00 FF 00 FF, one for each of the 2 x 2 gray samples.
  const std::string written = Regenerated(
      "q 10 0 0 10 0 0 cm BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx /DP << /X 1 >> ID 00FF00FF> EI Q");
  // These 39 characters end right after the /CS key, so the test does not fix how the colour space
  // is spelled.
  EXPECT_EQ(written.substr(0, 39), "q\n10 0 0 10 0 0 cm\nBI /W 2/H 2/BPC 8/CS");
  EXPECT_NE(written.find("/F/FlateDecode ID "), std::string::npos) << written;
  EXPECT_EQ(written.find("DP"), std::string::npos) << written;
  EXPECT_EQ(written.substr(written.size() - 6), " EI\nQ\n");
}

// The content is cut between a path and its painting operator, so it only makes sense when both
// streams are read as one.
TEST(SaveDLConsumer, RegeneratedPagesDrawTheirNewStreamAndRegenerateTheSame) {
  auto store = store::testing::OpenStore(
      {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
       {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [4 0 R 5 0 R] >>"},
       {4, StreamObject("", "q 0 0 10 10 re")},
       {5, StreamObject("", " f Q 1 g")}});
  const Dictionary page = store->GetPageDictionary(0);
  const std::string first = WritePageContents(*store, page);
  const auto former = RegeneratePageContents(*store, page);
  ASSERT_EQ(former.size(), 2u);
  // The former references come back in the order of the Contents array, which a caller needs to
  // restore it.
  EXPECT_EQ(former[1].number, 5);
  const Dictionary contents = page.GetDictionary("Contents");
  EXPECT_EQ(std::string(contents.GetName("Filter").GetBytes()), "FlateDecode");
  // The page now draws the new stream: written again, the same bytes.
  EXPECT_EQ(WritePageContents(*store, page), first);
}

// Every page's content regenerated and the file rewritten: pdftoppm draws
// each page as it drew the original.
void ExpectRegeneratedFileRendersAlike(const std::filesystem::path& source, int max_pages) {
  folivo::testing::TemporaryDirectory folder;
  store::Store store(mvk::make_shared_file_data_store(source.c_str()));
  const std::int32_t pages = std::min(store.GetPageCount(), max_pages);
  for (std::int32_t i = 0; i < pages; ++i)
    RegeneratePageContents(store, store.GetPageDictionary(i));
  // All pages are regenerated before the file is written once, so both drawings of a page come
  // from complete files.
  const auto rewritten = folder.path() / "regenerated.pdf";
  {
    store::ObjectGraph graph;
    graph.Build(store);
    data_io::FileOutputStream out(rewritten.string(), data_io::FileOutputStream::Mode::kCreate);
    store::WriteFullFile(store, graph, out, rewritten.string());
    out.Close();
  }
  // pdftoppm counts pages from 1, the store from 0.
  for (std::int32_t i = 1; i <= pages; ++i) {
    // With -singlefile the output is the stem plus ".ppm", without a page number, so each page
    // needs a stem of its own.
    auto render = [&](const std::filesystem::path& file, const std::string& stem) {
      const auto out = folder.path() / stem;
      folivo::testing::RunCommand("pdftoppm -r 72 -f " + std::to_string(i) + " -l " +
                                  std::to_string(i) + " -singlefile " +
                                  folivo::testing::ShellQuote(file.string()) + " " +
                                  folivo::testing::ShellQuote(out.string()));
      return folivo::testing::PnmPixels(folivo::testing::ReadFile(out.string() + ".ppm"));
    };
    const std::string original = render(source, "a" + std::to_string(i));
    const std::string regenerated = render(rewritten, "b" + std::to_string(i));
    EXPECT_GE(folivo::testing::PixelPsnr(original, regenerated), 50) << source << " page " << i;
  }
}

TEST(SaveDLConsumer, RegeneratedSamplePagesRenderAsTheOriginal) {
  FOLIVO_PROGRAM_OR_SKIP("pdftoppm");
  ExpectRegeneratedFileRendersAlike(folivo::testing::SourceDir() / "samples/sample.pdf", 10);
}

// A sample of the corpus (every file with FOLIVO_FULL_CORPUS): files this
// reader opens unrepaired and unencrypted, their first pages.
TEST(SaveDLConsumer, RegeneratedCorpusPagesRenderAsTheOriginal) {
  FOLIVO_PROGRAM_OR_SKIP("pdftoppm");
  FOLIVO_CORPUS_OR_SKIP(corpus);
  int checked = 0;
  for (const auto& file : folivo::testing::SampleOfCorpus(corpus / "pypdf", 4, 3'000'000)) {
    try {
      store::Store probe(mvk::make_shared_file_data_store(file.c_str()));
      // Only opening the file is allowed to fail quietly. An exception thrown later, while
      // regenerating or saving, is outside this try and fails the test.
      if (probe.repaired() || !probe.GetTrailer().AsDictionary().Get("Encrypt").IsNull()) continue;
    } catch (const std::exception&) {
      continue;
    }
    SCOPED_TRACE(file.string());
    ExpectRegeneratedFileRendersAlike(file, 2);
    ++checked;
  }
  // Without this, a corpus whose files were all passed over would count as a success.
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace morvane::pdf::writer
