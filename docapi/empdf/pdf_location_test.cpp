/*
 * Checks the locations a PDF document hands out for its pages and how two of them compare. Each
 * test opens a small PDF through a recording client, builds locations from the document's page
 * ids, then reads the recorded error texts or the result of compare. The client is declared first
 * and the locations last, so locations are released before the document, and the document goes
 * before its client.
 */
#include "docapi/empdf/pdf_location.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "docapi/empdf/testing/paged_pdf.h"

namespace empdf {
namespace {

using testing::DocumentPointer;
using testing::OpenBytes;
using testing::PagedPdf;
using testing::RecordingClient;

// Locations are given back through release(), not delete, which is why a plain unique_ptr won't
// do.
struct LocationReleaser {
  void operator()(nqdoc::Location* location) const {
    if (location) location->release();
  }
};
using LocationPointer = std::unique_ptr<nqdoc::Location, LocationReleaser>;

morvane::pdf::textextract::ContentPoint TextPoint(nqdoc::PageID page, std::uint64_t entry) {
  morvane::pdf::textextract::ContentPoint point;
  point.page = page;
  point.entry = entry;
  return point;
}

// Both results of compare in one value: {0, true} means the same place, {0, false} that the two
// have no order.
struct Compared {
  std::int32_t order;
  bool comparable;
  bool operator==(const Compared&) const = default;
};

Compared Compare(nqdoc::Location& a, const nqdoc::Location& b) {
  // Starts false, so a compare that never writes the flag reads as not comparable.
  bool comparable = false;
  const std::int32_t order = a.compare(b, &comparable);
  return {order, comparable};
}

TEST(PDFLocations, PageLocationsOfTheMapOnly) {
  RecordingClient client;
  DocumentPointer document = OpenBytes(client, PagedPdf(3));
  const nqdoc::PageID second = document->getPageIDForIndex(1);
  LocationPointer location(document->getLocationFromPagePosition(second));
  ASSERT_NE(location, nullptr);
  EXPECT_EQ(static_cast<PDFLocation&>(*location).kind(), PDFLocation::kPageLocation);
  EXPECT_EQ(location->getPageID(), second);
  EXPECT_TRUE(client.documentErrors.empty());

  // An empty id, and 9 in a map of three pages: each must give null and record one error text,
  // hence two equal strings below.
  for (const nqdoc::PageID& page : {nqdoc::PageID{}, nqdoc::PageID{second.m_map, 9}}) {
    EXPECT_EQ(document->getLocationFromPagePosition(page), nullptr);
  }
  EXPECT_EQ(
      client.documentErrors,
      std::vector<std::string>(2, "W_PDF_POSITION_INVALID file:///paged.pdf Invalid position"));
}

TEST(PDFLocations, CompareOnOnePageAndAcrossPages) {
  RecordingClient client;
  DocumentPointer document = OpenBytes(client, PagedPdf(6));
  auto& pdf = static_cast<PDFDocument&>(*document);
  const nqdoc::PageID page2 = document->getPageIDForIndex(2);
  const nqdoc::PageID page5 = document->getPageIDForIndex(5);
  LocationPointer start2(document->getLocationFromPagePosition(page2));
  LocationPointer start5(document->getLocationFromPagePosition(page5));
  LocationPointer text2(
      PDFLocation::create(pdf, PDFLocation::kTextPosition, page2, TextPoint(page2, 7)));
  LocationPointer later2(
      PDFLocation::create(pdf, PDFLocation::kTextPosition, page2, TextPoint(page2, 9)));
  // A text position on page 5 whose entry counter is smaller still comes
  // after page 2.
  LocationPointer text5(
      PDFLocation::create(pdf, PDFLocation::kTextPosition, page5, TextPoint(page5, 0)));
  // Both destination locations carry this null pointer: two objects with one destination, as the
  // "one destination" row needs.
  const auto destination = std::shared_ptr<PDFDest>();
  LocationPointer dest2(
      PDFLocation::create(pdf, PDFLocation::kDestinationLocation, page2, {}, destination));
  LocationPointer other_dest2(
      PDFLocation::create(pdf, PDFLocation::kDestinationLocation, page2, {}, destination));

  struct Case {
    const char* what;
    nqdoc::Location* a;
    nqdoc::Location* b;
    Compared expected;
  };
  // Pages decide first: text5 with entry 0 follows later2 with entry 9 because 5 > 2, and dest2
  // precedes start5. On one page, text follows the page's start and sorts by entry (7 before 9),
  // while a destination has no order against either.
  const Case cases[] = {
      {"text after its page's start", text2.get(), start2.get(), {1, true}},
      {"a page's start before its text", start2.get(), text2.get(), {-1, true}},
      {"a page's start at itself", start2.get(), start2.get(), {0, true}},
      {"pages 2 and 5", start2.get(), start5.get(), {-1, true}},
      {"pages 5 and 2", start5.get(), start2.get(), {1, true}},
      {"text by content order", text2.get(), later2.get(), {-1, true}},
      {"text by content order, reversed", later2.get(), text2.get(), {1, true}},
      {"text at itself", text2.get(), text2.get(), {0, true}},
      {"text by page index before entries", text5.get(), later2.get(), {1, true}},
      {"text and a destination", text2.get(), dest2.get(), {0, false}},
      {"a destination and its page's start", dest2.get(), start2.get(), {0, false}},
      {"one destination", dest2.get(), other_dest2.get(), {0, true}},
      {"a destination of another page", dest2.get(), start5.get(), {-1, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(Compare(*c.a, *c.b), c.expected) << c.what;
}

}  // namespace
}  // namespace empdf
