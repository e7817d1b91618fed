// Links on corpus pages against `qpdf --json`: a tap at the centre of each
// link annotation of the first page (one no other annotation overlaps
// there) hits that link, with its rectangle, and a URI action's text. A
// fixed sample; skipped without the corpus or qpdf.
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
#include "tests/support/testing.h"

namespace empdf {
namespace {

using nlohmann::json;

// An object's value: references ("5 0 R") followed.
const json& Resolve(const json& objects, const json& value) {
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if (text.size() > 2 && text.compare(text.size() - 2, 2, " R") == 0) {
      const auto found = objects.find("obj:" + text);
      if (found != objects.end() && found->contains("value")) return (*found)["value"];
    }
  }
  return value;
}

struct QpdfLink {
  double x0, y0, x1, y1;
  std::string uri;  // empty: a destination
};

TEST(PageLinksCorpus, TapsOnLinksAgreeWithQpdf) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const char* files[] = {"alphatrans.pdf", "bigboundingbox.pdf", "bug1473809.pdf",
                         "issue2074.pdf", "issue2956.pdf", "bug1669099.pdf"};
  std::size_t tried = 0, equal = 0;
  for (const char* name : files) {
    const std::filesystem::path path = corpus / "pdfjs/test/pdfs" / name;
    if (!std::filesystem::exists(path)) continue;
    const std::string quoted = folivo::testing::ShellQuote(path.string());
    const json pages = json::parse(
        folivo::testing::RunCommandWithCpuLimit("qpdf --json --json-key=pages " + quoted, 20).out,
        nullptr, false);
    const json all = json::parse(
        folivo::testing::RunCommandWithCpuLimit("qpdf --json --json-key=qpdf " + quoted, 20).out,
        nullptr, false);
    if (pages.is_discarded() || all.is_discarded()) continue;
    const json& objects = all["qpdf"][1];
    const json& page = Resolve(objects, pages["pages"][0]["object"]);
    if (!page.contains("/Annots")) continue;
    std::vector<QpdfLink> links;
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
                    std::fmax(r[1], r[3]), {}};
      if (annotation.contains("/A")) {
        const json& action = Resolve(objects, annotation["/A"]);
        if (!action.contains("/S")) continue;
        if (action["/S"] == "/URI") {
          const std::string uri = Resolve(objects, action["/URI"]).get<std::string>();
          if (uri.rfind("u:", 0) != 0 || uri.find(':', 2) == std::string::npos) continue;
          link.uri = uri.substr(2);
        } else if (action["/S"] != "/GoTo") {
          continue;
        }
      } else if (!annotation.contains("/Dest")) {
        continue;
      }
      links.push_back(link);
    }
    testing::RecordingClient client;
    auto document = testing::OpenBytes(client, folivo::testing::ReadFile(path));
    ASSERT_TRUE(document) << name;
    auto* renderer = static_cast<PDFRenderer*>(document->createRenderer(nullptr));
    for (const QpdfLink& link : links) {
      const double x = (link.x0 + link.x1) / 2, y = (link.y0 + link.y1) / 2;
      int covering = 0;
      for (const auto& r : rects)
        covering += std::fmin(r[0], r[2]) - 5 <= x && x <= std::fmax(r[0], r[2]) + 5 &&
                    std::fmin(r[1], r[3]) - 5 <= y && y <= std::fmax(r[1], r[3]) + 5;
      if (covering != 1) continue;
      ++tried;
      LinkHitResult result;
      const auto target =
          hitTestForPDFLinks(*renderer, {x, y, document->getPageIDForIndex(0)}, &result, 1);
      const bool same =
          target && std::fabs(result.rect.xMin - link.x0) < 1e-3 &&
          std::fabs(result.rect.yMax - link.y1) < 1e-3 &&
          (link.uri.empty() ? target->kind != PDFLinkTarget::kURI
                            : (result.uri == link.uri || result.uri == link.uri + "/"));
      if (same)
        ++equal;
      else
        std::printf("%s: link at %g %g: %s, want \"%s\"\n", name, x, y,
                    target ? result.uri.c_str() : "no hit", link.uri.c_str());
    }
    renderer->release();
  }
  if (tried == 0) GTEST_SKIP() << "no sample link";
  std::printf("taps on links agree with qpdf for %zu of %zu links\n", equal, tried);
  EXPECT_EQ(equal, tried);
}

}  // namespace
}  // namespace empdf
