// The two measuring plays that come before the structure of an untagged
// page is inferred. TextBBoxConsumer records where each string is drawn;
// BBoxConsumer, given those text boxes, groups the page's graphics into
// figures (paths and images drawn near one another, or a figure marked in
// the content), lists image and form-field rectangles, drops rules that
// only underline or strike out text, and finds strings drawn twice at
// almost the same place (drop shadows). Neither paints anything.
//
// Geometry from hostile content may be huge or not a number: a box that is
// not finite is never recorded, so that no NaN steers the grouping.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/content/content_point.h"
#include "engine/content/gstate_consumer.h"
#include "engine/document/page_id.h"
#include "engine/foundation/base/rectangle.h"
#include "engine/textextract/text_dl_consumer.h"

namespace morvane::pdf::render {
class TextContext;
}

namespace morvane::pdf::textextract {

// A graphics-state context clipped to the page's visible box (rounded
// out): what is drawn off the page is not measured.
class PageClipContext : public render::GStateConsumerContextImpl<render::GState> {
 public:
  PageClipContext(document::DocumentCaches* caches, const Rectangle& cropBox);
};

// The rectangle as the page shows it when turned by quarter turns (0 to 3).
Rectangle RotateRect(const Rectangle& r, int quarterTurns);

// Whether the state's fill (or stroke) colour is the paper's: 1 in every
// component of a gray or RGB space, 0 in every colourant of a CMYK or
// separation space; also when the state has no colour yet. A pattern, an
// indexed space or a colour that cannot be read is not.
bool IsWhiteColour(const render::GState& state, bool stroke);

struct TextBoxRecord {
  ContentPoint position;
  Rectangle box;
};

struct FigureRecord {
  ContentPoint start;
  ContentPoint end;
  Rectangle bounds;
  // Every segment of its paths is axis-parallel and no curve was met.
  bool rectilinear = false;
  // The straight segment lengths of its paths summed; the largest double
  // once an image or text is part of it.
  double strokeLength = 0;
};

// A string drawn again at almost the same place: the earlier drawing and
// the later one.
struct DropShadowRecord {
  ContentPoint earlier;
  ContentPoint later;
};

// What identifies a shown string for the drop-shadow test.
struct RunSignature {
  std::uint64_t glyphCount = 0;
  std::array<std::uint64_t, 16> codes{};
  // Unit vector from the first glyph's origin to the string's end point.
  double directionX = 0, directionY = 0;
  double originX = 0, originY = 0;
  // A quarter of the font size in page units.
  double tolerance = 0;
};

// Same glyphs, the same direction, and the later string's first origin
// within the earlier one's tolerance.
bool Matches(const RunSignature& earlier, const RunSignature& later);

// Whether the second rectangle lies apart from the first: they do not
// intersect, and the gap between them is more than half the larger height
// (vertically) or width (horizontally), or one is a thin rule reaching past
// both ends of the other that does not touch it.
bool Separated(const Rectangle& a, const Rectangle& b);

class TextBBoxConsumer final : public render::GStateConsumer {
 public:
  // rotation: the page's in quarter turns.
  TextBBoxConsumer(TextConsumerSetup& setup, const content::ContentRecord* record,
                   document::PageID page, int rotation);

  void ShowText(const std::uint8_t* bytes, std::uint64_t length,
                content::TextExtentCache& entry) override;
  void ShowTextArray(const content::ParserOperand* elements, std::uint64_t count,
                     content::TextExtentCache& entry) override;

  const std::vector<TextBoxRecord>& text_boxes() const { return textBoxes_; }

 private:
  template <class AddGlyphs>
  void Record(AddGlyphs&& add);

  document::PageID page_;
  int rotation_;
  std::vector<TextBoxRecord> textBoxes_;
};

class BBoxConsumer final : public render::GStateConsumer {
 public:
  // The page's Widget annotations are read here (a damaged one is skipped).
  // clipped: a context clipped to the page (PageClipContext).
  BBoxConsumer(TextConsumerSetup& setup, render::GStateConsumerContext& clipped,
               const content::ContentRecord* record, document::PageID page, int rotation,
               std::vector<TextBoxRecord> textBoxes);

  void BeginMarkedContent(const content::BeginMarkedContentDLEntry& entry) override;
  void EndMarkedContent() override;
  bool WantsPath(const Rectangle& box, bool stroke) override;
  void DoPath(content::PlaybackCursor& cursor, bool wanted, PathIterator begin, PathIterator end,
              bool stroke, int fill_rule, int clip_rule) override;
  void DoImage(std::string_view name) override;
  void DoInlineImage(const content::InlineImageDLEntry& image) override;
  void ShowText(const std::uint8_t* bytes, std::uint64_t length,
                content::TextExtentCache& entry) override;
  void ShowTextArray(const content::ParserOperand* elements, std::uint64_t count,
                     content::TextExtentCache& entry) override;
  content::PathSink* GetPlaybackContext() override { return &pathSink_; }

  // Images, then the bounds of every figure (made on the first request).
  const std::vector<Rectangle>& Obstacles();
  // The figures: a pending group is closed first and the closed path and
  // image groups follow the marked figures. A drawing whose labels are
  // drawn between its parts (a box, its label, an arrowhead, its shaft, the
  // next box) is one figure, labels and all: a run of groups in content
  // order that lie together (each not separated from another of the run),
  // with only strings between them that lie within the run's bounds (or
  // stand out of them by less than a line's height: a label wider than its
  // box), is joined when the drawing has a slanted or curved part or an
  // image (a grid of rules with text in its cells is a table, whose text
  // is read) and covers at most half the page.
  const std::vector<FigureRecord>& Figures();
  const std::vector<Rectangle>& image_rects() const { return imageRects_; }
  const std::vector<Rectangle>& form_field_rects() const { return formFieldRects_; }
  // Nothing fills it: the builder reads it all the same.
  const std::vector<Rectangle>& section_breaks() const { return sectionBreaks_; }
  const std::vector<DropShadowRecord>& drop_shadows() const { return dropShadows_; }

  // Whether a single axis-parallel segment only underlines or strikes out
  // text: both its ends fall under text running the same way at its level.
  // Never on a page of more than 1,000 text boxes.
  bool IsTextDecoration(double ax, double ay, double bx, double by) const;

 private:
  enum Mode { kNoGroup = 0, kMarkedGroup = 1, kPathGroup = 2, kImageGroup = 3 };

  ContentPoint Position();
  void AddImage();
  void AddPath(PathIterator begin, PathIterator end);
  template <class AddGlyphs>
  void AddText(AddGlyphs&& add);
  void AddToGroup(const Rectangle& rect, bool rectilinear, double length);
  void FlushGroup();
  static constexpr std::size_t kMostJoinedGroups = 1000;
  // Notes a string (text: its least extent is a line's height) or a
  // left-out rule drawn after the last closed group.
  void NoteDrawnBetween(const Rectangle& box, bool text);
  // Joins runs of closed groups that make one labelled drawing (see
  // Figures).
  void JoinLabelledDrawings();
  void FlushPathOrImageGroup() {
    if (mode_ == kPathGroup || mode_ == kImageGroup) FlushGroup();
  }

  document::PageID page_;
  // Where paths left in the content stream are read back.
  mvk::transient_heap pathHeap_;
  content::PathSink pathSink_;
  std::vector<Rectangle> imageRects_;
  std::vector<Rectangle> formFieldRects_;
  std::vector<Rectangle> obstacles_;
  bool obstaclesMade_ = false;
  std::vector<FigureRecord> figures_;
  std::vector<FigureRecord> closedGroups_;
  // What was drawn between closed groups, in page space: strings, and
  // rules left out of the figures. Blocked by a marked figure or a string
  // whose extent is unknown.
  struct DrawnBetween {
    Rectangle bounds{0, 0, -1, -1};
    // The least extent of the tallest of them: a label's line height.
    double lineHeight = 0;
    bool any = false;
    bool blocked = false;
  };
  DrawnBetween between_;
  // Beside closedGroups_: what was drawn before each (after the one before).
  std::vector<DrawnBetween> drawnBefore_;
  // The crop box's area; 0 when it could not be read.
  double pageArea_ = 0;
  std::vector<Rectangle> sectionBreaks_;
  std::vector<DropShadowRecord> dropShadows_;
  // The open group.
  Mode mode_ = kNoGroup;
  bool open_ = false;
  FigureRecord group_;
  bool hasContent_ = false;
  RunSignature lastSignature_;
  ContentPoint lastPosition_;
  int rotation_;
  std::vector<TextBoxRecord> textBoxes_;
};

}  // namespace morvane::pdf::textextract
