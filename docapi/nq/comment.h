// nqdoc::Comment: one markup annotation of a page as the viewer sees it.
// Properties travel in a parameter dictionary (uft::Dict) keyed by small
// integer property codes (below); a comment keeps no copy of them, every
// read and write goes to the document.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "docapi/nq/string.h"
#include "docapi/uft/dict.h"
#include "engine/document/page_id.h"

namespace nqdoc {

class Document;

// The identity of a comment's annotation dictionary in the document's
// current version: two comments are the same when both numbers are equal.
struct CommentID {
  std::int64_t position = 0;
  std::int32_t tag = 0;
  bool operator==(const CommentID&) const = default;
};

// Subtype codes.
inline constexpr std::int32_t kCommentText = 0;
inline constexpr std::int32_t kCommentPopup = 1;
inline constexpr std::int32_t kCommentHighlight = 2;
inline constexpr std::int32_t kCommentStrikeOut = 3;
inline constexpr std::int32_t kCommentUnderline = 4;
inline constexpr std::int32_t kCommentFreeText = 5;
inline constexpr std::int32_t kCommentInk = 6;
inline constexpr std::int32_t kComment3D = 7;
inline constexpr std::int32_t kCommentOther = 8;

// Property codes of the parameter dictionary.
namespace prop {
inline constexpr std::int32_t kContents = 0;
inline constexpr std::int32_t kRect = 1;
inline constexpr std::int32_t kFlags = 3;
inline constexpr std::int32_t kFontSize = 8;
inline constexpr std::int32_t kAuthor = 4;
inline constexpr std::int32_t kColor = 6;
inline constexpr std::int32_t kOpacity = 7;
inline constexpr std::int32_t kRotation = 10;
inline constexpr std::int32_t kStrokeWidth = 12;
inline constexpr std::int32_t kModDate = 13;
inline constexpr std::int32_t kCreationDate = 14;
inline constexpr std::int32_t kPage = 17;
inline constexpr std::int32_t kIntent = 23;
inline constexpr std::int32_t kRectLeft = 27;
inline constexpr std::int32_t kRectBottom = 28;
inline constexpr std::int32_t kRectRight = 29;
inline constexpr std::int32_t kRectTop = 30;
inline constexpr std::int32_t kInkList = 31;
inline constexpr std::int32_t kType = 32;
inline constexpr std::int32_t kAppearanceSource = 33;
inline constexpr std::int32_t kReplies = 34;
inline constexpr std::int32_t kRed = 35;
inline constexpr std::int32_t kGreen = 36;
inline constexpr std::int32_t kBlue = 37;
inline constexpr std::int32_t kQuadPoints = 38;
inline constexpr std::int32_t kDefaultAppearance = 40;
inline constexpr std::int32_t kTextLines = 41;
inline constexpr std::int32_t kTextAdvances = 43;
inline constexpr std::int32_t kBaselineOffset = 44;
inline constexpr std::int32_t kLineHeight = 45;
inline constexpr std::int32_t kFontName = 47;
inline constexpr std::int32_t kTextColor = 48;
inline constexpr std::int32_t kLeftInset = 49;
inline constexpr std::int32_t kTopInset = 50;
inline constexpr std::int32_t k3DSubtype = 51;
inline constexpr std::int32_t kBitmapGenerator = 52;
inline constexpr std::int32_t kBitmap = 53;
inline constexpr std::int32_t kVector = 54;
inline constexpr std::int32_t kInkMarker = 55;
inline constexpr std::int32_t kIsReply = 56;
inline constexpr std::int32_t kModDateValue = 63;
}  // namespace prop

class Annot {
 public:
  virtual ~Annot() = default;
};

class Comment : public Annot {
 public:
  virtual std::int32_t getSubtye() = 0;
  virtual void getProperty(uft::Dict& out, std::int32_t code) = 0;
  // With stamp set the modification date becomes now and the appearance
  // is made again.
  virtual void setProperty(uft::Dict& params, std::int32_t code, bool stamp) = 0;
  virtual nq::String exportDataToTempFile(const nq::String& key, const nq::String& prefix,
                                          std::int32_t index) = 0;
  virtual Document* getDocument() = 0;
  virtual CommentID getCommentID() = 0;
  virtual bool hitTest(double x, double y, double zoom) = 0;
  // Moves the comment by dx, dy (page space) as it stands: its Rect, the
  // points it keeps (ink, quadrilaterals, vertices, lines) and its popup;
  // its appearances, which readers place onto the Rect, are left as they
  // are, so it looks as it did. Its modification date becomes now. False, changing nothing, for a move of nothing or of no finite
  // size, or a comment without a usable Rect.
  virtual bool moveBy(double dx, double dy) = 0;
};

// One entry of the comment lists the viewer shows.
struct CommentSummary {
  std::int32_t subtype = kCommentOther;
  nq::String contents;
  nq::String modificationDate;  // month/day/year; empty when unreadable
  nq::String author;
  double bounds[4] = {0, 0, 0, 0};  // min x, min y, max x, max y
  morvane::pdf::document::PageID page;
  std::optional<std::vector<float>> quadPoints;
  float red = 0, green = 0, blue = 0, opacity = 1;
  bool isReply = false;
  CommentID id;
};

}  // namespace nqdoc
