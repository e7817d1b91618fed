// The page conversions against poppler: the words of a page with an offset
// box, as pdftotext -bbox-layout places them on the page and on qpdf
// --rotate copies, land in the page view (at device scale 2 and zoom 1.5)
// where pdftotext puts them on each copy, scaled, within one pixel; the
// boxes and rotations come from pdfinfo -box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_doc_view_navigation_state.h"
#include "viewer/core/testing/viewer_testing.h"

namespace folivo {
namespace {

using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

struct PeerWord {
  std::string text;
  nq::RealRect box;  // pdftotext's: points from the shown page's top-left
};

// The number in attribute name="..." of the element at, or none.
double peerAttribute(const std::string& xml, std::size_t at, const std::string& name) {
  const std::size_t start = xml.find(name + "=\"", at);
  return start == std::string::npos ? 0
                                    : std::strtod(xml.c_str() + start + name.size() + 2, nullptr);
}

std::vector<PeerWord> peerWords(const std::string& path) {
  const std::string xml = RunCommand("pdftotext -bbox-layout " + ShellQuote(path) + " -").out;
  std::vector<PeerWord> words;
  for (std::size_t at = xml.find("<word "); at != std::string::npos;
       at = xml.find("<word ", at + 1)) {
    const std::size_t text = xml.find('>', at) + 1, end = xml.find("</word>", text);
    if (end == std::string::npos) break;
    words.push_back({xml.substr(text, end - text),
                     {peerAttribute(xml, at, "xMin"), peerAttribute(xml, at, "yMin"),
                      peerAttribute(xml, at, "xMax"), peerAttribute(xml, at, "yMax")}});
  }
  return words;
}

// The number after label in pdfinfo's output.
double peerInfoNumber(const std::string& info, const std::string& label, int index) {
  std::size_t at = info.find(label);
  if (at == std::string::npos) return -1;
  const char* p = info.c_str() + at + label.size();
  double value = 0;
  for (int i = 0; i <= index; ++i) value = std::strtod(p, const_cast<char**>(&p));
  return value;
}

nq::PageGeometry peerGeometry(const std::string& path) {
  const std::string info = RunCommand("pdfinfo -box " + ShellQuote(path)).out;
  return {peerInfoNumber(info, "CropBox:", 0), peerInfoNumber(info, "CropBox:", 1),
          peerInfoNumber(info, "CropBox:", 2), peerInfoNumber(info, "CropBox:", 3),
          static_cast<std::int32_t>(peerInfoNumber(info, "Page rot:", 0))};
}

int peerMapAnchor;

TEST(PageConversionsAgainstPoppler, WordsLandWherePdftotextPutsThemOnRotatedCopies) {
  for (const char* program : {"qpdf", "pdftotext", "pdfinfo"})
    if (!folivo::testing::HaveProgram(program)) GTEST_SKIP() << program << " not installed";
  KNApp::Register(new folivo::testing::TestApp(144));  // device scale 2
  folivo::testing::TemporaryDirectory folder;
  const std::string content =
      "BT /F1 24 Tf 100 700 Td (Hello) Tj ET BT /F1 18 Tf 300 200 Td (World) Tj ET BT /F1 10 Tf 20 "
      "40 Td (corner) Tj ET";
  const std::string pdf = folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [10 20 622 812] /Resources << /Font << /F1 5 0 R >> "
      ">> "
      "/Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  });
  const std::string upright = (folder.path() / "upright.pdf").string();
  std::ofstream(upright, std::ios::binary) << pdf;
  const std::vector<PeerWord> reference = peerWords(upright);
  ASSERT_EQ(reference.size(), 3u);
  const nq::PageGeometry box = peerGeometry(upright);
  ASSERT_EQ(box, (nq::PageGeometry{10, 20, 622, 812, 0}));
  const double zoom = 1.5, scale = 2 * zoom;
  for (const int rotation : {0, 90, 180, 270}) {
    SCOPED_TRACE(rotation);
    const std::string copy = (folder.path() / ("r" + std::to_string(rotation) + ".pdf")).string();
    ASSERT_EQ(RunCommand("qpdf " + ShellQuote(upright) + " " + ShellQuote(copy) +
                         " --rotate=" + std::to_string(rotation) + " 2>&1")
                  .exit_code,
              0);
    const nq::PageGeometry geometry = peerGeometry(copy);
    EXPECT_EQ(geometry.rotation, rotation);
    KNDocViewNavigationState state(nullptr, {1000, 800});
    KNPagesData data;
    data.sizes = std::make_shared<std::vector<nq::RealSize>>(1, nq::RealSize{612 * 2, 792 * 2});
    data.geometries = std::make_shared<std::vector<nq::PageGeometry>>(1, geometry);
    const nqdoc::PageID page{reinterpret_cast<morvane::pdf::document::PageMap*>(&peerMapAnchor), 0};
    data.pages.push_back(page);
    state.setPagesData(std::move(data));
    const std::vector<PeerWord> shown = peerWords(copy);
    ASSERT_EQ(shown.size(), reference.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      SCOPED_TRACE(shown[i].text);
      // The upright copy gives the word in page space (the order of the
      // words follows the shown page).
      const auto same = std::find_if(reference.begin(), reference.end(), [&](const PeerWord& word) {
        return word.text == shown[i].text;
      });
      ASSERT_NE(same, reference.end());
      const nq::RealRect& r = same->box;
      const nq::RealRect in_page{r.xMin + box.xMin, box.yMax - r.yMax, r.xMax + box.xMin,
                                 box.yMax - r.yMin};
      const nq::RealRect view = state.convertPageRectToPageView(in_page, page, zoom);
      EXPECT_NEAR(view.xMin, shown[i].box.xMin * scale, 1);
      EXPECT_NEAR(view.yMin, shown[i].box.yMin * scale, 1);
      EXPECT_NEAR(view.xMax, shown[i].box.xMax * scale, 1);
      EXPECT_NEAR(view.yMax, shown[i].box.yMax * scale, 1);
      // And back to page space within half a pixel's worth of points.
      const nq::RealRect back = state.convertPageViewRectToPage(view, page, zoom);
      EXPECT_NEAR(back.xMin, in_page.xMin, 0.5 / scale + 1e-9);
      EXPECT_NEAR(back.yMax, in_page.yMax, 0.5 / scale + 1e-9);
    }
  }
  KNApp::Destroy();
}

}  // namespace
}  // namespace folivo
