// Links on corpus pages against `qpdf --json`: a tap at the centre of each
// link annotation of the first pages (one no other annotation overlaps
// there) hits that link, with its rectangle, and a URI action's text or an
// explicit destination's page. A fixed sample; skipped without the corpus
// or qpdf.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "docapi/empdf/page_links.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/empdf/testing/paged_pdf.h"
#include "engine/document/page_map.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

using nlohmann::json;

// An object's value: references ("5 0 R") followed.
const json& Resolve(const json& objects, const json& value) {
  // Follows one reference: "5 0 R" is looked up under "obj:5 0 R". A string that merely ends in "
  // R" finds no such key and comes back unchanged, as does a reference to an object without a
  // "value". The result refers into one of the two arguments, so both must outlive it.
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if (text.size() > 2 && text.compare(text.size() - 2, 2, " R") == 0) {
      const auto found = objects.find("obj:" + text);
      if (found != objects.end() && found->contains("value")) return (*found)["value"];
    }
  }
  return value;
}

// Corners are stored in order, lower left first, whatever their order in /Rect.
struct QpdfLink {
  double x0, y0, x1, y1;
  std::string uri;  // empty: a destination
  // An explicit destination's page index; -1 for a named one.
  int page = -1;
};

// The index of the page an explicit destination ([page ref, ...]) names
// among the document's pages; -1 for any other.
int DestinationPage(const json& objects, const json& pages, const json& destination) {
  // Pages are compared by the text of their references, so the array's first element must stay
  // unresolved. A named destination is a string, not an array, and gives -1.
  const json& array = Resolve(objects, destination);
  if (!array.is_array() || array.empty() || !array[0].is_string()) return -1;
  for (std::size_t i = 0; i < pages.size(); ++i)
    if (pages[i]["object"] == array[0]) return static_cast<int>(i);
  return -1;
}

TEST(PageLinksCorpus, TapsOnLinksAgreeWithQpdf) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const char* files[] = {
      "pdfjs/test/pdfs/alphatrans.pdf",       "pdfjs/test/pdfs/bigboundingbox.pdf",
      "pdfjs/test/pdfs/bug1473809.pdf",       "pdfjs/test/pdfs/issue2074.pdf",
      "pdfjs/test/pdfs/issue2956.pdf",        "pdfjs/test/pdfs/bug1669099.pdf",
      "pdfjs/test/pdfs/issue14847.pdf",       "pdfjs/test/pdfs/annotation-border-styles.pdf",
      "qpdf/qpdf/qtest/qpdf/link-annots.pdf",  // explicit destinations on four pages
  };
  // Links tapped, links that agreed, and how many of those tapped have an explicit destination.
  std::size_t tried = 0, equal = 0, destinations = 0;
  for (const char* name : files) {
    const std::filesystem::path path = corpus / name;
    if (!std::filesystem::exists(path)) continue;
    const std::string quoted = folivo::testing::ShellQuote(path.string());
    // With the last argument false, output that doesn't parse gives a discarded value instead of
    // an exception, and the file is passed over below.
    const json pages = json::parse(
        folivo::testing::RunCommandWithCpuLimit("qpdf --json --json-key=pages " + quoted, 20).out,
        nullptr, false);
    const json all = json::parse(
        folivo::testing::RunCommandWithCpuLimit("qpdf --json --json-key=qpdf " + quoted, 20).out,
        nullptr, false);
    if (pages.is_discarded() || all.is_discarded()) continue;
    // The second element of the "qpdf" array holds the objects, keyed "obj:5 0 R".
    const json& objects = all["qpdf"][1];
    testing::RecordingClient client;
    auto document = testing::OpenBytes(client, folivo::testing::ReadFile(path));
    ASSERT_TRUE(document) << name;
    auto* renderer = static_cast<PDFRenderer*>(document->createRenderer(nullptr));
    // At most the first four pages of each file are tried.
    for (std::size_t index = 0; index < pages["pages"].size() && index < 4; ++index) {
      const json& page = Resolve(objects, pages["pages"][index]["object"]);
      if (!page.contains("/Annots")) continue;
      std::vector<QpdfLink> links;
      // Holds the rectangles of all annotations, not just links. It is filled before the subtype
      // is looked at, because any annotation that names a target may answer a tap.
      std::vector<std::vector<double>> rects;
      for (const json& entry : Resolve(objects, page["/Annots"])) {
        const json& annotation = Resolve(objects, entry);
        if (!annotation.contains("/Rect")) continue;
        std::vector<double> r;
        for (const json& v : Resolve(objects, annotation["/Rect"])) r.push_back(v.get<double>());
        if (r.size() != 4) continue;
        rects.push_back(r);
        if (!annotation.contains("/Subtype") || annotation["/Subtype"] != "/Link") continue;
        QpdfLink link{std::fmin(r[0], r[2]), std::fmin(r[1], r[3]), std::fmax(r[0], r[2]),
                      std::fmax(r[1], r[3]), {}, -1};
        if (annotation.contains("/A")) {
          const json& action = Resolve(objects, annotation["/A"]);
          if (!action.contains("/S")) continue;
          if (action["/S"] == "/URI") {
            const std::string uri = Resolve(objects, action["/URI"]).get<std::string>();
            // Text strings carry the prefix "u:". A colon after it means that the URI has a
            // scheme; relative ones are left out, as their expected text would depend on a base.
            if (uri.rfind("u:", 0) != 0 || uri.find(':', 2) == std::string::npos) continue;
            link.uri = uri.substr(2);
          } else if (action["/S"] == "/GoTo" && action.contains("/D")) {
            link.page = DestinationPage(objects, pages["pages"], action["/D"]);
          } else {
            continue;
          }
        } else if (annotation.contains("/Dest")) {
          link.page = DestinationPage(objects, pages["pages"], annotation["/Dest"]);
        } else {
          continue;
        }
        links.push_back(link);
      }
      // Runs after the whole array has been read, since a later annotation may overlap an earlier
      // link.
      for (const QpdfLink& link : links) {
        const double x = (link.x0 + link.x1) / 2, y = (link.y0 + link.y1) / 2;
        int covering = 0;
        // The margin of 5 is the hit test's tolerance at scale 1, the scale used below. The link
        // counts itself, so 1 means it is alone. For a link on [100 100 150 120] the centre is
        // 125, 110; a neighbour starting at x = 129 reaches to 124 with the margin, makes the
        // count 2 and rules the link out.
        for (const auto& r : rects)
          covering += std::fmin(r[0], r[2]) - 5 <= x && x <= std::fmax(r[0], r[2]) + 5 &&
                      std::fmin(r[1], r[3]) - 5 <= y && y <= std::fmax(r[1], r[3]) + 5;
        if (covering != 1) continue;
        ++tried;
        LinkHitResult result;
        const auto target = hitTestForPDFLinks(
            *renderer, {x, y, document->getPageIDForIndex(static_cast<std::int32_t>(index))},
            &result, 1);
        // A URI target has no page map and so gives -1.
        const int targetPage =
            target && target->page.m_map ? target->page.m_map->GetPageIndex(target->page) : -1;
        if (link.page >= 0) ++destinations;
        const bool same =
            target && std::fabs(result.rect.xMin - link.x0) < 1e-3 &&
            std::fabs(result.rect.yMax - link.y1) < 1e-3 &&
            (link.uri.empty()
                 ? target->kind != PDFLinkTarget::kURI && (link.page < 0 || targetPage == link.page)
                 : (result.uri == link.uri || result.uri == link.uri + "/"));
        if (same)
          ++equal;
        else
          std::printf("%s: link at %g %g on page %zu: %s (page %d), want \"%s\" (page %d)\n", name,
                      x, y, index + 1, target ? result.uri.c_str() : "no hit", targetPage,
                      link.uri.c_str(), link.page);
      }
    }
    // Released while the document is still alive; the document goes at the end of this round.
    renderer->release();
  }
  // With no link tried, 0 equals 0 and the comparison below would pass without having checked
  // anything.
  if (tried == 0) GTEST_SKIP() << "no sample link";
  std::printf("taps on links agree with qpdf for %zu of %zu links (%zu to explicit destinations)\n",
              equal, tried, destinations);
  // A disagreement doesn't stop the loop: each is printed where it is found, and the totals are
  // compared once here.
  EXPECT_EQ(equal, tried);
}

}  // namespace
}  // namespace empdf
