// The document outline and destinations: empdf::PDFTOCItem walks the
// catalog's Outlines tree for the viewer's bookmark panel, and
// empdf::PDFDest is where an item (or a link) leads, as the document's
// destination resolver decodes it from an explicit or named destination.
//
// The outline's First/Next chains and its levels are walked with the items
// already met remembered: a chain that comes back to an item of its own
// or to an ancestor ends there, so every walk of the tree ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "docapi/nq/toc_item.h"
#include "engine/document/page_id.h"
#include "engine/foundation/base/compact_optional.h"
#include "engine/store/dictionary.h"

namespace empdf {

class PDFDocument;

// Where a destination leads: a kind, the page and the coordinates the kind
// uses.
class PDFDest {
 public:
  enum Kind : std::int32_t {
    kNone = -1,
    kXYZ = 0,
    kFit = 1,
    kFitH = 2,
    kFitV = 3,
    kFitR = 4,
    kFitB = 5,
    kFitBH = 6,
    kFitBV = 7
  };
  // Which of left, top and zoom an XYZ destination gives.
  enum Presence : std::int32_t {
    kLeftTopZoom = 0,
    kLeftTop = 1,
    kLeftZoom = 2,
    kTopZoom = 3,
    kLeftOnly = 4,
    kTopOnly = 5,
    kZoomOnly = 6,
    kNothing = 7
  };

  PDFDest() = default;
  // An XYZ destination (kind -1 when ignored or the page is not one of its
  // map's); a zoom of 0 counts as not given.
  PDFDest(bool ignore, std::int32_t presence, const morvane::pdf::document::PageID& page,
          double left, double top, double zoom);
  // FitH, FitBH (value is top), FitV, FitBV (value is left); kind -1 for
  // any other kind or a page that is not valid.
  PDFDest(std::int32_t kind, const morvane::pdf::document::PageID& page, double value);

  std::int32_t kind = kNone;
  std::int32_t presence = kNothing;
  morvane::pdf::document::PageID page;
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  double zoom = 0;
  std::string name;
};

// Equal kinds with equal given coordinates (exact comparison).
bool operator==(const PDFDest& a, const PDFDest& b);

// Whether the PageID is one its page map still knows.
bool isValidPage(const morvane::pdf::document::PageID& page);

class PDFTOCItem final : public nqdoc::TOCItem {
 public:
  // The root item of the document's outline, or null without Outlines.
  static PDFTOCItem* makeRoot(PDFDocument& document);

  void release() override;
  nq::String getTitle() override;
  nqdoc::Location* getLocation() override;
  bool hasChildren() override;
  std::int64_t getChildCount() override;
  nqdoc::TOCItem* getChild(std::size_t index) override;

  // The item's destination copied into out (false, out unchanged, when it
  // has none).
  bool copyDestination(PDFDest& out);
  std::shared_ptr<PDFDest> getDestination();

 private:
  PDFTOCItem(PDFDocument& document, std::string title, morvane::pdf::store::Dictionary item,
             std::vector<morvane::pdf::store::ObjectReference> ancestors, bool root);
  ~PDFTOCItem() override = default;

  // The items of the chain from First, as far as it goes without meeting
  // an item twice or an ancestor.
  std::int64_t countChildren();
  using SeenItems = std::set<std::pair<std::int32_t, std::int32_t>>;
  bool isAncestorOrSeen(const morvane::pdf::store::Dictionary& item, SeenItems& seen) const;

  PDFDocument* document_;
  std::string title_;
  morvane::pdf::store::Dictionary item_;
  mvk::compact_optional<unsigned long> childCount_;
  std::optional<morvane::pdf::store::Dictionary> cursor_;
  std::size_t cursorIndex_ = 0;
  bool root_ = false;
  // The outline items from the root down to this one (this one included),
  // by reference.
  std::vector<morvane::pdf::store::ObjectReference> ancestors_;
};

// The value under the name in the name tree, or the null object.
morvane::pdf::store::Object lookupNamedDestination(const morvane::pdf::store::Dictionary& tree,
                                                   std::string_view name);

}  // namespace empdf
