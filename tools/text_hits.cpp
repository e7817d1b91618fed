/*
 * Turns stretches of a PDF's text into records of page, text and quadrilaterals, and writes those
 * as plain lines or JSON. A pair of locations is reduced to content points, put in document order,
 * and used twice: once to copy the text, once to compute highlight boxes page by page. The work is
 * done when a hit is added, so the output methods only read the stored hits, in the order they
 * were added.
 */
#include "tools/text_hits.h"

#include <cstdio>
#include <limits>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_location.h"
#include "docapi/empdf/text_access.h"
#include "engine/document/document.h"
#include "engine/foundation/base/format_pdf_real.h"
#include "engine/raster/path_point.h"
#include "engine/textextract/highlight.h"

namespace folivo::cli {

namespace {

// A location that is not a PDF text position keeps just its page ID; the other fields stay at
// their defaults.
morvane::pdf::textextract::ContentPoint PointOf(nqdoc::Location& location) {
  if (auto* pdf = dynamic_cast<empdf::PDFLocation*>(&location);
      pdf && pdf->kind() == empdf::PDFLocation::kTextPosition)
    return pdf->point();
  morvane::pdf::textextract::ContentPoint p;
  p.page = location.getPageID();
  return p;
}

}  // namespace

std::string EscapeTextControls(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned code = 0x10000;
    if (c < 0x20 || c == 0x7F) {
      code = c;
    } else if (c == 0xC2 && i + 1 < text.size()) {
      const unsigned char d = static_cast<unsigned char>(text[i + 1]);
      if (d >= 0x80 && d <= 0x9F) {
        code = d;
        ++i;
      }
    }
    if (code == 0x10000) {
      out += static_cast<char>(c);
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04X", code);
    out += escaped;
  }
  return out;
}

TextHit DescribeRange(empdf::PDFDocument& pdf, morvane::pdf::content::ContentRange range) {
  TextHit hit;
  // Ends given backwards are swapped first, since the page number and the page loop below both
  // count from the start.
  if (morvane::pdf::content::ContentPointLessThan_DocumentOrder()(range.end, range.start))
    std::swap(range.start, range.end);
  hit.page = range.start.PageIndex() + 1;
  empdf::PDFLocation* a = empdf::PDFLocation::create(pdf, empdf::PDFLocation::kTextPosition,
                                                     range.start.page, range.start);
  empdf::PDFLocation* b = empdf::PDFLocation::create(pdf, empdf::PDFLocation::kTextPosition,
                                                     range.end.page, range.end);
  hit.text = std::string(pdf.getText(a, b).view());
  a->release();
  b->release();
  std::shared_ptr<mvk::pdf::document>* engine = pdf.getEngineDocument();
  // Without an engine document the hit still carries its page and text, but no quadrilaterals.
  if (!engine || !*engine) return hit;
  // One box list a page: a hit or a selection may run onto the next.
  for (std::int32_t index = range.start.PageIndex(); index >= 0 && index <= range.end.PageIndex();
       ++index) {
    const auto path = morvane::pdf::textextract::ComputeHighlight(
        **engine, pdf.getPageIDForIndex(index), range, nullptr, true, false);
    PageQuads page{index + 1, {}};
    // Each box takes five points, of which the first four are its corners. With quadsBegin 0 and
    // quadsEnd 10, i is 0, then 5; at 10 the test 14 < 11 fails.
    for (std::size_t i = path->quadsBegin; i + 4 < path->quadsEnd + 1; i += 5) {
      const morvane::PathPoint* q = &path->points[i];
      // The path goes lower left, lower right, upper right, upper left.
      page.quads.push_back({q[3].x, q[3].y, q[2].x, q[2].y, q[0].x, q[0].y, q[1].x, q[1].y});
    }
    hit.pages.push_back(std::move(page));
  }
  return hit;
}

nqdoc::Location* TextHits::PageBoundary(empdf::PDFDocument& pdf, const nqdoc::PageID& page,
                                        bool end) {
  morvane::pdf::textextract::ContentPoint p;
  p.page = page;
  if (end) {
    // The largest values sort this point behind any real content of the page.
    p.entry = p.string = p.glyph = std::numeric_limits<std::uint64_t>::max();
    p.after = 1;
  }
  return empdf::PDFLocation::create(pdf, empdf::PDFLocation::kTextPosition, page, p);
}

// Takes ownership of both locations, which are released on return; a pair with a null is dropped.
void TextHits::Add(LocationPointer start, LocationPointer end) {
  if (!start || !end) return;
  hits_.push_back(DescribeRange(pdf_, {PointOf(*start), PointOf(*end)}));
}

namespace {
std::string Number(double v) { return mvk::format_pdf_real(v); }
}  // namespace

void WriteHit(std::ostream& out, const TextHit& hit) {
  out << "page " << hit.page << " \"" << EscapeTextControls(hit.text) << "\"";
  for (const PageQuads& page : hit.pages) {
    out << " page " << page.page << " quads [";
    // Declared outside the quad loop, so one space also parts neighbouring quads: two quads print
    // as sixteen numbers in a row.
    bool firstNumber = true;
    for (const auto& quad : page.quads) {
      for (double v : quad) {
        if (!firstNumber) out << ' ';
        firstNumber = false;
        out << Number(v);
      }
    }
    out << "]";
  }
  out << "\n";
}

Json HitJson(const TextHit& hit) {
  Json j;
  j["page"] = hit.page;
  // The text goes in as copied, without the escaping WriteHit applies.
  j["text"] = hit.text;
  Json pages = Json::array();
  for (const PageQuads& page : hit.pages) {
    Json p;
    p["page"] = page.page;
    p["quads"] = page.quads;
    pages.push_back(std::move(p));
  }
  j["quads"] = std::move(pages);
  return j;
}

void TextHits::WriteText(std::ostream& out) const {
  for (const TextHit& hit : hits_) WriteHit(out, hit);
}

Json TextHits::ToJson() const {
  Json hits = Json::array();
  for (const TextHit& hit : hits_) hits.push_back(HitJson(hit));
  return hits;
}

}  // namespace folivo::cli
