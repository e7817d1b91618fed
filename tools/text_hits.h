// What `folivo find` and `folivo select` print of a stretch of text: its
// page, the text as copied and its quadrilaterals on each page it covers,
// in default user space and /QuadPoints order. Controls in the text print
// as \uXXXX.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "docapi/nq/document.h"
#include "docapi/nq/location.h"
#include "engine/content/content_point.h"
#include "tools/json_output.h"

namespace empdf {
class PDFDocument;
}

namespace folivo::cli {

struct LocationRelease {
  void operator()(nqdoc::Location* location) const {
    if (location) location->release();
  }
};
using LocationPointer = std::unique_ptr<nqdoc::Location, LocationRelease>;

// The quadrilaterals of one page of a stretch: eight numbers each.
struct PageQuads {
  std::int32_t page = 0;  // from 1
  std::vector<std::vector<double>> quads;
};

struct TextHit {
  std::int32_t page = 0;  // from 1: where it starts
  std::string text;
  std::vector<PageQuads> pages;
};

// The text of a range and its quadrilaterals on each of its pages.
TextHit DescribeRange(empdf::PDFDocument& pdf, morvane::pdf::content::ContentRange range);

// UTF-8 text with C0, DEL and C1 controls as \uXXXX.
std::string EscapeTextControls(const std::string& text);

class TextHits {
 public:
  explicit TextHits(empdf::PDFDocument& pdf) : pdf_(pdf) {}

  // A text position at the start of the page, or at its end.
  static nqdoc::Location* PageBoundary(empdf::PDFDocument& pdf, const nqdoc::PageID& page,
                                       bool end);

  void Add(LocationPointer start, LocationPointer end);
  std::size_t size() const { return hits_.size(); }
  const std::vector<TextHit>& hits() const { return hits_; }

  void WriteText(std::ostream& out) const;
  Json ToJson() const;

 private:
  empdf::PDFDocument& pdf_;
  std::vector<TextHit> hits_;
};

void WriteHit(std::ostream& out, const TextHit& hit);
Json HitJson(const TextHit& hit);

}  // namespace folivo::cli
