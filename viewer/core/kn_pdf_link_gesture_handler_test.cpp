// Links under taps through the view: corpus pages with link annotations,
// opened as the viewer opens them, tapped on a grid around each link at
// zoom 1 and 2; each tap hits exactly the link whose qpdf --json /Rect,
// grown by 5 / zoom, holds the point (the first in /Annots order with a
// target), a URI link hands on its /URI, an internal link lands on the page
// its destination names (a page object of a destination array, or the page
// pdfinfo -dests gives a named destination) and keeps the place before the
// jump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_pdf_link_gesture_handler.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/testing/opened_document.h"

namespace folivo::link_handler_test {

using nlohmann::json;
using nqdoc::PageID;

// Records what the toolkit's half would do.
class RecordingLinkHandler : public KNPDFLinkGestureHandler {
 public:
  void openURL(const nq::String& url) override { opened.emplace_back(url.view()); }
  void showLinkHighlight(const nq::DocRect& rect, const PageID& page) override {
    flashes.push_back(rect);
    flash_pages.push_back(page);
  }
  std::vector<std::string> opened;
  std::vector<nq::DocRect> flashes;
  std::vector<PageID> flash_pages;
};

const json& resolve(const json& objects, const json& value) {
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if (text.size() > 2 && text.compare(text.size() - 2, 2, " R") == 0) {
      const auto found = objects.find("obj:" + text);
      if (found != objects.end() && found->contains("value")) return (*found)["value"];
    }
  }
  return value;
}

// A link annotation as qpdf gives it: its rectangle, its /URI, or the page
// index its destination names: an array naming a page object (-1 when it
// names none), or a named destination as pdfinfo -dests resolves it (a
// name it does not list makes no target).
struct PeerLink {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool uri = false;
  std::string text;
  int page = -1;
  bool named = false;
  // For a relative reference: the catalog's /URI /Base it resolves against
  // (empty: the file's own URL).
  std::optional<std::string> base;
};

// Whether the text begins with a URI scheme and its colon.
bool hasScheme(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; });
}

// What decides a web link's scheme: its /URI, or for a relative reference
// the base it resolves against (the file's own URL, a file: address, when
// there is none).
std::string addressScheme(const PeerLink& link) {
  return link.base ? (link.base->empty() ? "file:" : *link.base) : link.text;
}

// The address opened is the link's /URI (a trailing slash added or not);
// for a relative reference, one under the base's scheme and host that ends
// with the reference's last segment.
bool opensAsExpected(const PeerLink& link, const std::string& opened) {
  if (!link.base) return opened == link.text || opened == link.text + "/";
  const std::string origin = link.base->substr(0, link.base->find('/', link.base->find("//") + 2));
  const std::string last = link.text.substr(link.text.rfind('/') + 1);
  return opened.rfind(origin, 0) == 0 && opened.size() >= last.size() &&
         opened.compare(opened.size() - last.size(), last.size(), last) == 0;
}

// pdfinfo -dests: each named destination's page index.
std::map<std::string, int> peerNamedDestinations(const std::string& quoted) {
  std::map<std::string, int> pages;
  std::istringstream lines(folivo::testing::RunCommandWithCpuLimit("pdfinfo -dests " + quoted, 20).out);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t open = line.find('"'), close = line.rfind('"');
    int page = 0;
    if (open == std::string::npos || close <= open || std::sscanf(line.c_str(), " %d", &page) != 1) continue;
    pages.emplace(line.substr(open + 1, close - open - 1), page - 1);
  }
  return pages;
}

std::vector<PeerLink> peerLinks(const std::string& path, int page_index) {
  const std::string quoted = folivo::testing::ShellQuote(path);
  const json all = json::parse(folivo::testing::RunCommandWithCpuLimit("qpdf --json " + quoted, 20).out, nullptr,
                               false);
  std::vector<PeerLink> links;
  if (all.is_discarded() || !all.contains("pages") || !all.contains("qpdf")) return links;
  const json& objects = all["qpdf"][1];
  const std::map<std::string, int> named = peerNamedDestinations(quoted);
  std::string base;
  if (const json& root = resolve(objects, objects["trailer"]["value"]["/Root"]); root.is_object() && root.contains("/URI")) {
    const json& uri = resolve(objects, root["/URI"]);
    if (uri.is_object() && uri.contains("/Base") && resolve(objects, uri["/Base"]).is_string()) {
      const std::string text = resolve(objects, uri["/Base"]).get<std::string>();
      if (text.rfind("u:", 0) == 0) base = text.substr(2);
    }
  }
  std::vector<std::string> page_refs;
  for (const json& p : all["pages"]) page_refs.push_back(p["object"].get<std::string>());
  if (page_index >= static_cast<int>(page_refs.size())) return links;
  const json& page = resolve(objects, all["pages"][page_index]["object"]);
  if (!page.contains("/Annots")) return links;
  for (const json& entry : resolve(objects, page["/Annots"])) {
    const json& annotation = resolve(objects, entry);
    if (!annotation.is_object() || !annotation.contains("/Rect")) continue;
    std::vector<double> r;
    for (const json& v : resolve(objects, annotation["/Rect"]))
      if (v.is_number()) r.push_back(v.get<double>());
    if (r.size() != 4) continue;
    PeerLink link;
    link.x0 = std::fmin(r[0], r[2]);
    link.y0 = std::fmin(r[1], r[3]);
    link.x1 = std::fmax(r[0], r[2]);
    link.y1 = std::fmax(r[1], r[3]);
    json dest;
    if (annotation.contains("/A")) {
      const json& action = resolve(objects, annotation["/A"]);
      if (!action.is_object() || !action.contains("/S")) continue;
      if (action["/S"] == "/URI") {
        const std::string uri = resolve(objects, action["/URI"]).get<std::string>();
        if (uri.rfind("u:", 0) != 0) continue;
        link.uri = true;
        link.text = uri.substr(2);
        if (!hasScheme(link.text)) link.base = base;
      } else if (action["/S"] == "/GoTo" && action.contains("/D")) {
        dest = resolve(objects, action["/D"]);
      } else {
        continue;
      }
    } else if (annotation.contains("/Dest")) {
      dest = resolve(objects, annotation["/Dest"]);
    } else {
      continue;
    }
    if (dest.is_array() && !dest.empty() && dest[0].is_string())
      for (std::size_t i = 0; i < page_refs.size(); ++i)
        if (page_refs[i] == dest[0].get<std::string>()) link.page = static_cast<int>(i);
    // A name: a text string ("u:...") or a name object ("/...").
    if (dest.is_string()) {
      const std::string text = dest.get<std::string>();
      const std::string name = text.rfind("u:", 0) == 0 ? text.substr(2) : text.rfind('/', 0) == 0 ? text.substr(1) : "";
      const auto found = named.find(name);
      // A name the document does not define leads nowhere: no target.
      if (found == named.end()) continue;
      link.page = found->second;
      link.named = true;
    }
    if (!link.uri && dest.is_null()) continue;
    links.push_back(link);
  }
  return links;
}

class LinkTaps : public folivo::testing::OpenedDocumentTest {
 protected:
  void TearDown() override {
    handler = nullptr;
    OpenedDocumentTest::TearDown();
  }
  bool openWithHandler(const std::string& file, PDFViewMode mode) {
    if (!openFile(file, false)) return false;
    manager->setViewMode(mode);
    handler = new RecordingLinkHandler;
    manager->addHandler(handler);
    drain();
    return true;
  }
  RecordingLinkHandler* handler = nullptr;
};

TEST_F(LinkTaps, CorpusLinksAreHitWhereQpdfsRectanglesSay) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  // Web links (the first six), page links (the next three), links to
  // named destinations (the last three); with FOLIVO_FULL_CORPUS every
  // file of the corpus whose first page has links.
  const char* sample[] = {"pdfjs/test/pdfs/alphatrans.pdf",
                         "pdfjs/test/pdfs/bigboundingbox.pdf",
                         "pdfjs/test/pdfs/bug1473809.pdf",
                         "pdfjs/test/pdfs/issue2074.pdf",
                         "pdfjs/test/pdfs/issue2956.pdf",
                         "pdfjs/test/pdfs/bug1669099.pdf",
                         "pdfjs/test/pdfs/issue14847.pdf",
                         "pdfjs/test/pdfs/page_with_number_and_link.pdf",
                         "pdfjs/test/pdfs/annotation-border-styles.pdf",
                         "pdfjs/test/pdfs/bug2009627.pdf",
                         "pdfjs/test/pdfs/pdfjs_wikipedia.pdf",
                         "pypdf/006-pdflatex-outline/pdflatex-outline.pdf"};
  std::vector<std::filesystem::path> files;
  const bool full = std::getenv("FOLIVO_FULL_CORPUS") != nullptr;
  if (full)
    files = folivo::testing::CorpusPdfFiles(corpus, 8 << 20);
  else
    for (const char* name : sample) files.push_back(corpus / name);
  std::size_t taps = 0, hits = 0, wrong = 0, jumps = 0, named_jumps = 0, named_files = 0, linked_files = 0;
  for (const std::filesystem::path& file : files) {
    const std::string path = file.string();
    const std::string name = file.lexically_relative(corpus).string();
    if (!std::filesystem::exists(path)) continue;
    const std::vector<PeerLink> links = peerLinks(path, 0);
    if (links.empty()) continue;
    ++linked_files;
    if (std::any_of(links.begin(), links.end(), [](const PeerLink& l) { return l.named; })) ++named_files;
    if (!openWithHandler(path, PDFViewMode::SinglePage)) {
      // (A file of the whole corpus may need a password.)
      EXPECT_TRUE(full) << name << " did not open";
      loader.reset();
      drain();
      continue;
    }
    const PageID first = manager->getPageID(0);
    for (const double zoom : {1.0, 2.0}) {
      manager->SetCurrentPageID(first, false);
      manager->setZoomAndScrollOffset({0, 0}, zoom);
      const double z = manager->getZoom();
      const double t = 5 / z;
      for (std::size_t k = 0; k < links.size() && k < 12; ++k) {
        const PeerLink& around = links[k];
        // A grid over the link and a margin beyond its tolerance.
        for (double py = around.y0 - 2 * t; py <= around.y1 + 2 * t; py += (around.y1 - around.y0 + 4 * t) / 7)
          for (double px = around.x0 - 2 * t; px <= around.x1 + 2 * t; px += (around.x1 - around.x0 + 4 * t) / 7) {
            double cx = 0, cy = 0;
            manager->convertPageToCanvas(cx, cy, first, px, py);
            const KNPoint tap{static_cast<std::int32_t>(std::lround(cx)), static_cast<std::int32_t>(std::lround(cy))};
            double x = 0, y = 0;
            manager->convertCanvasToPage(x, y, first, tap.x, tap.y);
            // The expected link: the first whose grown rectangle holds the
            // point; points within a hair of an edge are not judged.
            const PeerLink* expected = nullptr;
            bool on_edge = false;
            for (const PeerLink& link : links) {
              const double dx = std::fmin(x - (link.x0 - t), (link.x1 + t) - x);
              const double dy = std::fmin(y - (link.y0 - t), (link.y1 + t) - y);
              if (std::fabs(dx) < 1e-6 || std::fabs(dy) < 1e-6) on_edge = true;
              if (dx >= 0 && dy >= 0) {
                expected = &link;
                break;
              }
            }
            if (on_edge) continue;
            ++taps;
            const bool wanted = handler->WantsTapGesture(false, 1, first, tap);
            if (wanted != (expected != nullptr)) {
              ++wrong;
              std::printf("%s zoom %g: tap at %g %g %s\n", name.c_str(), z, x, y, wanted ? "hit nothing qpdf has" : "missed");
              continue;
            }
            if (!wanted) continue;
            ++hits;
            const std::size_t opened = handler->opened.size();
            ASSERT_EQ(handler->HandleTapGesture(false, 1, first, tap), GestureResponse::HandledAndStop);
            const nq::DocRect& flash = handler->flashes.back();
            if (std::fabs(flash.xMin - expected->x0) > 1e-3 || std::fabs(flash.yMax - expected->y1) > 1e-3) ++wrong;
            EXPECT_EQ(handler->flash_pages.back(), first);
            if (expected->uri) {
              const bool known = utils::hasKnownURLScheme(nq::String(addressScheme(*expected).c_str()));
              ASSERT_EQ(handler->opened.size(), opened + (known ? 1 : 0)) << name;
              if (known && !opensAsExpected(*expected, handler->opened.back())) ++wrong;
            } else {
              EXPECT_EQ(handler->opened.size(), opened);
              clock->Advance(0.001);
              drain();
              if (expected->page >= 0) {
                ++jumps;
                if (expected->named) ++named_jumps;
                EXPECT_EQ(manager->getCurrentPageIndex(), expected->page) << name;
                EXPECT_EQ(manager->savedNavigationPosition().page, first) << "the place before the jump";
              }
              manager->SetCurrentPageID(first, false);
              manager->setZoomAndScrollOffset({0, 0}, zoom);
            }
          }
      }
    }
    handler = nullptr;
    manager.reset();
    loader.reset();
    drain();
  }
  if (taps == 0) GTEST_SKIP() << "no sample link";
  std::printf("link taps on %zu files: %zu judged, %zu on links, %zu internal jumps (%zu to named destinations), %zu "
              "wrong\n",
              linked_files, taps, hits, jumps, named_jumps, wrong);
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(hits, 0u);
  if (named_files > 0) {
    EXPECT_GT(named_jumps, 0u);
  }
}

// A page of links: a web link with a port, path and query; mail; telephone
// in capitals; a scheme word without its colon; a page link in reflow.
std::string linkPages() {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>",
                                      "<< /Type /Page /Parent 2 0 R /Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] >>",
                                      "<< /Type /Page /Parent 2 0 R >>"};
  const auto link = [](int y, const std::string& action) {
    return "<< /Type /Annot /Subtype /Link /Rect [100 " + std::to_string(y) + " 200 " + std::to_string(y + 20) +
           "] /A " + action + " >>";
  };
  objects.push_back(link(700, "<< /S /URI /URI (https://example.org:8443/a/b?q=1) >>"));
  objects.push_back(link(600, "<< /S /URI /URI (mailto:someone@example.org) >>"));
  objects.push_back(link(500, "<< /S /URI /URI (TEL:+15551234) >>"));
  objects.push_back(link(400, "<< /S /URI /URI (https) >>"));
  objects.push_back(link(300, "<< /S /GoTo /D [4 0 R /Fit] >>"));
  return folivo::testing::WritePdf(objects);
}

TEST_F(LinkTaps, SchemesAndTheToleranceOfTheZoom) {
  const std::string path = (folder.path() / "links.pdf").string();
  std::ofstream(path, std::ios::binary) << linkPages();
  ASSERT_TRUE(openWithHandler(path, PDFViewMode::SinglePage));
  const PageID first = manager->getPageID(0);
  manager->SetCurrentPageID(first, false);
  const auto tap = [&](double x, double y) {
    double cx = 0, cy = 0;
    manager->convertPageToCanvas(cx, cy, first, x, y);
    const KNPoint point{static_cast<std::int32_t>(std::lround(cx)), static_cast<std::int32_t>(std::lround(cy))};
    if (!handler->WantsTapGesture(false, 1, first, point)) return false;
    EXPECT_EQ(handler->HandleTapGesture(false, 1, first, point), GestureResponse::HandledAndStop);
    return true;
  };
  // 3 units beyond the right edge: within the tolerance at zoom 1, not at
  // zoom 2 (2.5 units).
  manager->setZoomAndScrollOffset({0, 0}, 1);
  EXPECT_TRUE(tap(203, 710));
  manager->setZoomAndScrollOffset({0, 0}, 2);
  EXPECT_FALSE(tap(203, 710));
  EXPECT_TRUE(tap(202, 710));
  manager->setZoomAndScrollOffset({0, 0}, 1);
  EXPECT_TRUE(tap(150, 610));
  EXPECT_TRUE(tap(150, 510));
  const std::size_t flashes = handler->flashes.size();
  EXPECT_TRUE(tap(150, 410)) << "consumed, flashed, not opened";
  EXPECT_EQ(handler->flashes.size(), flashes + 1);
  EXPECT_EQ(handler->opened, (std::vector<std::string>{"https://example.org:8443/a/b?q=1",
                                                       "https://example.org:8443/a/b?q=1", "mailto:someone@example.org",
                                                       "TEL:+15551234"}));
  EXPECT_FALSE(tap(400, 100)) << "no link";

  // An internal link in reflow goes to its page without keeping the place.
  manager->savedNavigationPosition() = KNNavigationPosition{};
  manager->setViewMode(PDFViewMode::Reflow);
  handler->navigateToLink();  // no link: nothing
  manager->setViewMode(PDFViewMode::SinglePage);
  manager->SetCurrentPageID(first, false);
  manager->setZoomAndScrollOffset({0, 0}, 1);
  EXPECT_TRUE(tap(150, 310));
  ASSERT_TRUE(handler->getLink());
  EXPECT_EQ(handler->getLink()->page, manager->getPageID(1));
  clock->Advance(0.001);
  drain();
  EXPECT_EQ(manager->getCurrentPageIndex(), 1);
  EXPECT_EQ(manager->savedNavigationPosition().page, first);
}

TEST(LinkAddresses, WhatOpeningALinkDoes) {
  using Action = KNLinkURLDecision::Action;
  struct Row {
    const char* url;
    Action action;
    const char* shown;
  };
  const Row rows[] = {
      {"https://example.org:8443/a/b?q=1", Action::kAsk, "https://example.org:8443"},
      {"http://example.org/path", Action::kAsk, "http://example.org"},
      {"HTTP://Example.org", Action::kAsk, "HTTP://Example.org"},
      {"https://user:secret@example.org:80/", Action::kAsk, "https://example.org:80"},
      {"https://[::1]:8080/x", Action::kAsk, "https://[::1]:8080"},
      {"mailto:someone@example.org", Action::kOpenNow, ""},
      {"TEL:+15551234", Action::kOpenNow, ""},
      {"http:///no-host", Action::kIgnore, ""},
      {"https://", Action::kIgnore, ""},
      {"https://host:port/", Action::kIgnore, ""},
      {"https", Action::kIgnore, ""},
      {"", Action::kIgnore, ""},
  };
  for (const Row& row : rows) {
    const KNLinkURLDecision decision = decideLinkURL(row.url);
    EXPECT_EQ(decision.action, row.action) << row.url;
    EXPECT_EQ(decision.shownAddress, row.shown) << row.url;
  }
}

}  // namespace folivo::link_handler_test
