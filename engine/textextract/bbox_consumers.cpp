/*
 * Finds the figures of a page by playing back its display list. TextBBoxConsumer collects the
 * boxes of measurable text; BBoxConsumer takes such boxes at construction, so they must be
 * gathered beforehand, and uses them to tell underlines from drawings. BBoxConsumer gathers
 * neighbouring paths or images into one open group, which a distant mark, a change of kind or text
 * closes. It notes what was drawn between closed groups, and Figures uses those notes to join
 * drawings that were parted by their own labels. The same pass pairs up text runs drawn twice as
 * drop shadows.
 */
#include "engine/textextract/bbox_consumers.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "engine/colour/color_space_construction.h"
#include "engine/content/begin_marked_content_dl_entry.h"
#include "engine/content/content_resources.h"
#include "engine/content/inline_image_dl_entry.h"
#include "engine/document/document_caches.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/fonts/pdf_font.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/geometry.h"
#include "engine/raster/color_space.h"
#include "engine/render/clip_tests.h"
#include "engine/render/text_context.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/store.h"

namespace morvane::pdf::textextract {

namespace bbox_consumers_detail {

// Serves as the stroke length of images and of text in marked figures. Sums of lengths are capped
// to it, so they stay finite however many parts are added.
constexpr double kLargest = std::numeric_limits<double>::max();

// A width or height of zero passes, since hairlines have one; a negative size means "no box" and
// fails, as does NaN.
bool IsFiniteRect(const Rectangle& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
         std::isfinite(r.height) && r.width >= 0 && r.height >= 0;
}

// Only text drawn upright or turned by quarter turns (a uniform scale, maybe
// negative) is measured: a sheared or rotated box says little about lines.
bool IsQuarterTurnSimilarity(const Matrix& m) {
  // The comparisons are exact. {10, 0, 0, 10} and {0, 10, -10, 0} pass; the mirrored {10, 0, 0,
  // -10} does not.
  return (m.a == m.d && m.b == 0 && m.c == 0) || (m.a == 0 && m.d == 0 && m.b == -m.c);
}

// A font whose glyphs can be placed: one with glyph information.
bool HasUsableFont(const render::GState& state) {
  return state.has_font() && state.GetFont()->glyph_info() != nullptr;
}

// Runs the work on a text context of the current string; a string that
// cannot be laid out loses only itself.
template <class Consumer, class AddGlyphs, class Use>
void WithText(Consumer& consumer, AddGlyphs&& add, Use&& use) {
  // std::bad_alloc is itself a std::exception, so its handler must come first or running out of
  // memory would be swallowed as a bad string. When add throws, use is skipped.
  try {
    mvk::transient_heap& heap = render::CurrentStateHeap();
    const mvk::transient_heap::mark mark(heap);
    render::TextContext text(heap, consumer.state(), consumer.GetCTM(), consumer.text_matrix());
    add(text);
    use(text);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
  }
}

// The glyph bounds of the text in page space.
Rectangle PageGlyphBounds(const render::GStateConsumer& consumer, const render::TextContext& text,
                          int rotation) {
  Rectangle bounds;
  text.GetGlyphBounds(consumer, bounds);
  // The negative size marks the result as unusable; callers find out through IsFiniteRect.
  if (!IsFiniteRect(bounds)) return {0, 0, -1, -1};
  return TransformRectBounds(RotateRect(bounds, rotation), consumer.GetCTM());
}

// The smallest rectangle holding both. Not UnionRect, which drops an empty
// rectangle: a hairline widens too.
Rectangle Enclosing(const Rectangle& a, const Rectangle& b) {
  const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const double x1 = std::max(a.x + a.width, b.x + b.width);
  const double y1 = std::max(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

// Whether rule is a thin rule (20 times longer than thick) that reaches past
// both ends of other along its length.
bool RuleOverhangs(const Rectangle& rule, const Rectangle& other) {
  // A rule 200 long and 1 thick from x = 0 overhangs a box spanning 50 to 150, but not one
  // starting at 0: both ends must reach strictly past. A line of zero height counts as a
  // horizontal rule whatever its width.
  if (rule.width >= 20 * rule.height)
    return rule.x < other.x && rule.x + rule.width > other.x + other.width;
  if (rule.height >= 20 * rule.width)
    return rule.y < other.y && rule.y + rule.height > other.y + other.height;
  return false;
}

}  // namespace bbox_consumers_detail

namespace bcd = bbox_consumers_detail;

// Turns the rectangle about the origin, so coordinates may become negative. One turn takes (x, y)
// to (-y, x): {10, 20, 30, 40} becomes {-60, 10, 40, 30}. The mask maps any integer to 0 to 3, so
// -1 acts as 3.
Rectangle RotateRect(const Rectangle& r, int quarterTurns) {
  switch (quarterTurns & 3) {
    case 1:
      return {-(r.y + r.height), r.x, r.height, r.width};
    case 2:
      return {-(r.x + r.width), -(r.y + r.height), r.width, r.height};
    case 3:
      return {r.y, -(r.x + r.width), r.height, r.width};
    default:
      return r;
  }
}

// Tells whether two runs show the same glyphs in nearly the same place. An empty earlier signature
// matches nothing, which is how resetting it breaks the chain. For runs longer than the codes
// array the total count and the stored codes decide.
bool Matches(const RunSignature& earlier, const RunSignature& later) {
  if (earlier.glyphCount == 0 || earlier.glyphCount != later.glyphCount) return false;
  const std::uint64_t n = std::min<std::uint64_t>(earlier.glyphCount, earlier.codes.size());
  for (std::uint64_t i = 0; i < n; ++i)
    if (earlier.codes[i] != later.codes[i]) return false;
  // For unit vectors this is the sine of the angle between them, so the limit of 0.01 allows a
  // little over half a degree.
  const double cross =
      earlier.directionX * later.directionY - earlier.directionY * later.directionX;
  // Written so that a NaN anywhere answers no.
  return std::fabs(cross) <= static_cast<double>(0.01f) &&
         std::fabs(later.originX - earlier.originX) <= earlier.tolerance &&
         std::fabs(later.originY - earlier.originY) <= earlier.tolerance;
}

bool Separated(const Rectangle& a, const Rectangle& b) {
  if (RectsIntersect(a, b)) return false;
  // A rule across the page (under a title, between columns) drawn next to
  // a figure's paths is no part of the figure, however close: joined, it
  // would make a page-wide figure of a small one.
  const bool touch = a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height &&
                     b.y <= a.y + a.height;
  if (!touch && (bcd::RuleOverhangs(a, b) || bcd::RuleOverhangs(b, a))) return true;
  // A gap is negative where the boxes overlap on that axis, and being too far apart on one axis is
  // enough. Two boxes 10 high may be up to max(10 / 2, 4) = 5 apart vertically; at 6 they are
  // separate.
  const double verticalGap = std::max(a.y, b.y) - std::min(a.y + a.height, b.y + b.height);
  const double horizontalGap = std::max(a.x, b.x) - std::min(a.x + a.width, b.x + b.width);
  // Marks smaller than a glyph (the dots of a dotted line drawn one by
  // one, an arrowhead off its shaft) reach at least a few points: apart by
  // their own size, every dot of a dotted box would be a figure of its own.
  constexpr double kLeastReach = 4;
  return verticalGap > std::max(std::max(a.height, b.height) / 2, kLeastReach) ||
         horizontalGap > std::max(std::max(a.width, b.width) / 2, kLeastReach);
}

TextBBoxConsumer::TextBBoxConsumer(TextConsumerSetup& setup, const content::ContentRecord* record,
                                   document::PageID page, int rotation)
    : GStateConsumer(setup.caches, setup.context, record), page_(page), rotation_(rotation & 3) {}

template <class AddGlyphs>
void TextBBoxConsumer::Record(AddGlyphs&& add) {
  // Without a usable font nothing is laid out, so neither the text position nor the entry's end is
  // updated here.
  if (!bcd::HasUsableFont(state())) return;
  const bool measured = bcd::IsQuarterTurnSimilarity(GetCTM()) && IsMarkedContentVisible();
  // The glyphs are laid out all the same: the text position moves on.
  bcd::WithText(*this, add, [&](render::TextContext& text) {
    if (!measured || text.glyphs.empty()) return;
    const Rectangle box = bcd::PageGlyphBounds(*this, text, rotation_);
    if (!bcd::IsFiniteRect(box)) return;
    textBoxes_.push_back({ContentPoint{page_, GetEntryIndex()}, box});
  });
}

void TextBBoxConsumer::ShowText(const std::uint8_t* bytes, std::uint64_t length,
                                content::TextExtentCache& entry) {
  Record([&](render::TextContext& text) {
    text.AddGlyphs(*this, bytes, length);
    // Read after the glyphs were added, when the text matrix has moved past the string. If the
    // layout throws, the entry keeps its former end.
    entry.end_x = text_matrix().e;
    entry.end_y = text_matrix().f;
  });
}

void TextBBoxConsumer::ShowTextArray(const content::ParserOperand* elements, std::uint64_t count,
                                     content::TextExtentCache& entry) {
  Record([&](render::TextContext& text) { text.AddTextArray(*this, elements, count, entry); });
}

PageClipContext::PageClipContext(document::DocumentCaches* caches, const Rectangle& box)
    : GStateConsumerContextImpl(caches ? pdfcolor::GetColorSpaceCache(*caches) : nullptr, {}, [&] {
        // Converting a double outside the range of int32_t is undefined, so values are held within
        // a billion either way and non-finite ones become 0.
        const auto limit = [](double v) {
          return std::isfinite(v) ? std::clamp(v, -1e9, 1e9) : 0.0;
        };
        // Edges are rounded outwards so that the integer clip holds the whole box: 10.2 to 20.1
        // becomes 10 to 21.
        return mvk::int_rectangle{static_cast<std::int32_t>(std::floor(limit(box.x))),
                                  static_cast<std::int32_t>(std::floor(limit(box.y))),
                                  static_cast<std::int32_t>(std::ceil(limit(box.x + box.width))),
                                  static_cast<std::int32_t>(std::ceil(limit(box.y + box.height)))};
      }()) {}

// Used by DoPath to pass over paths that leave no mark on white paper. The test is exact: RGB (1,
// 1, 1) and CMYK (0, 0, 0, 0) are white, (1, 1, 0.99) is not. A colour that cannot be read counts
// as not white, so its path is kept.
bool IsWhiteColour(const render::GState& state, bool stroke) {
  if (!state.color_space_record(stroke)) return true;
  try {
    const render::GStateColorSpace& space = state.GetColorSpace(stroke);
    if (space.kind != pdfcolor::kOrdinarySpace || !space.space) return false;
    const render::ColorValue colour = state.GetColor(stroke);
    if (colour.count == 0 || !colour.components) return false;
    // Colourant amounts (CMYK, separations) are white at 0; light
    // intensities (gray, RGB) at 1.
    const bool subtractive = space.space->IsCMYK() || space.space->IsDeviceN();
    const double white = subtractive ? 0 : 1;
    for (std::uint64_t i = 0; i < colour.count; ++i)
      if (colour.components[i] != white) return false;
    return true;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return false;
  }
}

BBoxConsumer::BBoxConsumer(TextConsumerSetup& setup, render::GStateConsumerContext& clipped,
                           const content::ContentRecord* record, document::PageID page,
                           int rotation, std::vector<TextBoxRecord> textBoxes)
    : GStateConsumer(setup.caches, clipped, record),
      page_(page),
      pathHeap_(4096, 1024),
      pathSink_(pathHeap_),
      lastPosition_{page},
      rotation_(rotation & 3),
      textBoxes_(std::move(textBoxes)) {
  if (!setup.caches || page.empty()) return;
  std::optional<store::Array> annots;
  try {
    const store::Dictionary dictionary = document::GetPageDictionary(setup.caches->store(), page);
    const Rectangle crop = document::GetPageCropBox(dictionary);
    // Set before the annotations are read, so a damaged Annots entry does not lose the page area
    // that JoinLabelledDrawings needs.
    if (bcd::IsFiniteRect(crop)) pageArea_ = crop.width * crop.height;
    annots = dictionary.GetOptionalArray("Annots");
  } catch (const mvk::corrupt_data&) {
    return;
  }
  if (!annots) return;
  for (std::size_t i = 0; i < annots->size(); ++i) {
    // Caught per annotation: a corrupt one is passed over and the remaining form fields are still
    // collected.
    try {
      const store::Dictionary annot = annots->GetDictionary(i);
      if (annot.GetName("Subtype").GetBytes() != "Widget") continue;
      const Rectangle rect = store::RectangleFromArray(annot.GetArray("Rect"));
      if (bcd::IsFiniteRect(rect)) formFieldRects_.push_back(rect);
    } catch (const mvk::corrupt_data&) {
    }
  }
}

ContentPoint BBoxConsumer::Position() { return ContentPoint{page_, GetEntryIndex()}; }

void BBoxConsumer::BeginMarkedContent(const content::BeginMarkedContentDLEntry& entry) {
  GStateConsumer::BeginMarkedContent(entry);
  if (!entry.is_figure()) return;
  // Drawings made before the marked figure are closed first, so they do not run into it.
  FlushPathOrImageGroup();
  mode_ = kMarkedGroup;
  open_ = false;
  hasContent_ = false;
}

void BBoxConsumer::EndMarkedContent() {
  GStateConsumer::EndMarkedContent();
  // Closes whatever group is being built, path and image groups too, so drawings on either side of
  // the end of marked content start out as separate groups.
  FlushGroup();
}

bool BBoxConsumer::WantsPath(const Rectangle& box, bool stroke) {
  return render::PathBoundsIntersectClip(state(), state().user_clip_bounds(), box, stroke);
}

void BBoxConsumer::DoPath(content::PlaybackCursor&, bool wanted, PathIterator begin,
                          PathIterator end, bool stroke, int fill_rule, int) {
  if (!wanted || begin == end || !IsMarkedContentVisible()) return;
  // One visible paint is enough: a white box with a black outline is taken, a plain white box
  // drawn to cover something is not.
  const bool filled = fill_rule != content::dl::kNoRule;
  const bool taken =
      (stroke && !IsWhiteColour(state(), true)) || (filled && !IsWhiteColour(state(), false));
  if (taken) AddPath(begin, end);
}

void BBoxConsumer::DoImage(std::string_view name) {
  std::optional<store::Dictionary> image;
  bool mask = false;
  try {
    image = content::FindResourceAsDictionary(CurrentResources(), "XObject", name);
    if (!image || !IsXObjectVisible(*image)) return;
    mask = image->GetBool("ImageMask", false);
  } catch (const mvk::corrupt_data&) {
    return;
  }
  // A stencil mask does not start a group from nothing, but counts once some group is under way. A
  // mask left out here is missing from the obstacles too.
  if (mode_ != kNoGroup || !mask) AddImage();
}

void BBoxConsumer::DoInlineImage(const content::InlineImageDLEntry& image) {
  if (!IsMarkedContentVisible()) return;
  if (mode_ == kNoGroup && image.image_mask()) return;
  AddImage();
}

void BBoxConsumer::AddImage() {
  // PDF images are painted into the unit square, so the transformed square is the image's place on
  // the page.
  const Rectangle rect = TransformRectBounds({0, 0, 1, 1}, GetCTM());
  if (!bcd::IsFiniteRect(rect)) return;
  imageRects_.push_back(rect);
  // FlushGroup sets the mode back to kNoGroup, which lets the next test start an image group.
  // Inside a marked figure neither step applies, and the image joins that figure.
  if (mode_ == kPathGroup) FlushGroup();
  if (mode_ == kNoGroup || mode_ == kPathGroup) {
    mode_ = kImageGroup;
    open_ = false;
  }
  hasContent_ = true;
  AddToGroup(rect, false, bcd::kLargest);
}

// Adds a path to the open group after measuring it in one walk. Bounds are gathered in user space,
// so that the line width can be added before the transformation; stroke length and straightness
// are taken from the transformed points.
void BBoxConsumer::AddPath(PathIterator begin, PathIterator end) {
  if (mode_ == kImageGroup) FlushGroup();
  if (mode_ == kNoGroup || mode_ == kImageGroup) {
    mode_ = kPathGroup;
    open_ = false;
  }
  hasContent_ = true;
  const Matrix& ctm = GetCTM();
  bool rectilinear = true;
  bool single = true;
  int points = 0;
  double length = 0;
  Point current, first, second;
  Rectangle bounds{0, 0, -1, -1};
  bool haveBounds = false;
  for (PathIterator p = begin; p != end; ++p) {
    // Closing a subpath adds no new point; its closing segment is not counted in the length.
    if (p->kind == PathPoint::kClose) continue;
    const Point user{p->x, p->y};
    if (!haveBounds) {
      bounds = {user.x, user.y, 0, 0};
      haveBounds = true;
    } else {
      const double x0 = std::min(bounds.x, user.x), y0 = std::min(bounds.y, user.y);
      const double x1 = std::max(bounds.x + bounds.width, user.x);
      const double y1 = std::max(bounds.y + bounds.height, user.y);
      bounds = {x0, y0, x1 - x0, y1 - y0};
    }
    const Point q = TransformPoint(ctm, user);
    if (p->kind == PathPoint::kMove || p->kind == PathPoint::kLine) {
      if (++points > 2) single = false;
      if (p->kind == PathPoint::kLine) {
        const double dx = q.x - current.x, dy = q.y - current.y;
        length += std::hypot(dx, dy);
        // A segment counts as slanted when it moves more than 1 unit on both axes: (50, 0.6) still
        // passes as straight, (50, 2) does not.
        if (std::fabs(dx) > 1 && std::fabs(dy) > 1) rectilinear = false;
        second = q;
      } else {
        first = q;
      }
      current = q;
    } else {
      // The three points of a curve, each counted from the one before.
      rectilinear = single = false;
      // This adds up the control polygon, which is never shorter than the curve. The bounds also
      // take in the control points and therefore hold the whole curve.
      length += std::hypot(q.x - current.x, q.y - current.y);
      current = q;
    }
  }
  if (!haveBounds) return;
  // An underline or a strike-through is part of the text, not a figure.
  if (single && rectilinear && points == 2 && bcd::IsQuarterTurnSimilarity(ctm) &&
      IsTextDecoration(first.x, first.y, second.x, second.y))
    return;
  double widen = state().line_width / 2 * static_cast<double>(0.707f);
  // A level or upright line has no thickness in its bounds. Without this least widening a
  // zero-width stroke would stay flat, and FlushGroup, which needs a positive width and height,
  // would drop it.
  if (widen == 0) widen = 0.0001;
  // Keeps the widened edges from overflowing to infinity. Their difference may still overflow, and
  // NaN passes through the clamp; the check after the transformation catches both.
  const auto saturate = [](double v) { return std::clamp(v, -bcd::kLargest, bcd::kLargest); };
  const double x0 = saturate(bounds.x - widen), y0 = saturate(bounds.y - widen);
  const double x1 = saturate(bounds.x + bounds.width + widen);
  const double y1 = saturate(bounds.y + bounds.height + widen);
  const Rectangle rect = TransformRectBounds({x0, y0, x1 - x0, y1 - y0}, ctm);
  if (!bcd::IsFiniteRect(rect) || !std::isfinite(length)) return;
  AddToGroup(rect, rectilinear, length);
}

// Tells whether a single line runs along text, with both ends inside text boxes. It may lie
// outside a box by a fifth of the box's thickness: for text from y = 100 to 110, levels 98 to 112
// are accepted. With more than 1000 boxes the search is skipped and the line counts as a drawing.
bool BBoxConsumer::IsTextDecoration(double ax, double ay, double bx, double by) const {
  if (textBoxes_.size() > 1000) return false;
  const bool horizontal = std::fabs(bx - ax) > std::fabs(by - ay);
  const double level = horizontal ? ay : ax;
  const double start = horizontal ? ax : ay;
  const double end = horizontal ? bx : by;
  // The ends may be covered by different boxes, as when one underline spans several runs of the
  // same line.
  bool startCovered = false, endCovered = false;
  bool matchedBefore = false;
  double previousLo = 0, previousHi = 0;
  for (const TextBoxRecord& record : textBoxes_) {
    const Rectangle& b = record.box;
    if ((b.width > b.height) != horizontal) continue;
    const double lo = horizontal ? b.y : b.x;
    const double hi = lo + (horizontal ? b.height : b.width);
    const double c = (hi - lo) / 5;
    // Written as a negation so that a NaN skips the box.
    if (!(level >= lo - c && level <= hi + c)) continue;
    // Text on another line starts the covering again.
    if (matchedBefore && std::fabs(lo - previousLo) > c / 2 && std::fabs(hi - previousHi) > c / 2)
      startCovered = endCovered = false;
    matchedBefore = true;
    previousLo = lo;
    previousHi = hi;
    const double alongLo = horizontal ? b.x : b.y;
    const double alongHi = alongLo + (horizontal ? b.width : b.height);
    if (start >= alongLo && start <= alongHi) startCovered = true;
    if (end >= alongLo && end <= alongHi) endCovered = true;
    if (startCovered && endCovered) return true;
  }
  return false;
}

template <class AddGlyphs>
void BBoxConsumer::AddText(AddGlyphs&& add) {
  if (!bcd::HasUsableFont(state())) return;
  const bool visible = IsMarkedContentVisible();
  const ContentPoint position = Position();
  bcd::WithText(*this, add, [&](render::TextContext& text) {
    if (!visible) return;
    // The drawing before this text has to be closed first: closing stores and clears between_, so
    // the text is then noted as lying after that group and before the next.
    FlushPathOrImageGroup();
    if (mode_ != kMarkedGroup && !text.glyphs.empty())
      NoteDrawnBetween(bcd::PageGlyphBounds(*this, text, 0), true);
    if (mode_ == kMarkedGroup) {
      hasContent_ = true;
      // In page space, as every other part of a group is.
      const Rectangle box = bcd::PageGlyphBounds(*this, text, 0);
      if (bcd::IsFiniteRect(box)) AddToGroup(box, false, bcd::kLargest);
      // Text inside a marked figure ends the chain of comparisons, so the next run is not taken
      // for a shadow of one before the figure.
      lastSignature_ = {};
    } else if (!text.glyphs.empty()) {
      RunSignature signature;
      signature.glyphCount = text.glyphs.size();
      std::uint64_t i = 0;
      for (const render::GlyphGeometryInfo& glyph : text.glyphs) {
        if (i == signature.codes.size()) break;
        signature.codes[i++] = glyph.glyph;
      }
      // The list is known to hold a glyph in this branch, so its first element may be read.
      const Point origin = TransformPoint(text.ctm, (*text.glyphs.begin()).origin);
      const Point endPoint = text.GetEndPoint();
      const double dx = endPoint.x - origin.x, dy = endPoint.y - origin.y;
      const double length = std::hypot(dx, dy);
      if (length > 0) {
        signature.directionX = dx / length;
        signature.directionY = dy / length;
      }
      signature.originX = origin.x;
      signature.originY = origin.y;
      signature.tolerance = text.deviceScale / 4;
      // A run is compared with the last signature stored, which is replaced even after a match.
      // Three copies drawn in a row therefore give two pairs: first with second, second with
      // third.
      if (Matches(lastSignature_, signature)) dropShadows_.push_back({lastPosition_, position});
      lastSignature_ = signature;
    }
  });
  lastPosition_ = position;
}

void BBoxConsumer::ShowText(const std::uint8_t* bytes, std::uint64_t length,
                            content::TextExtentCache& entry) {
  AddText([&](render::TextContext& text) {
    text.AddGlyphs(*this, bytes, length);
    entry.end_x = text_matrix().e;
    entry.end_y = text_matrix().f;
  });
}

void BBoxConsumer::ShowTextArray(const content::ParserOperand* elements, std::uint64_t count,
                                 content::TextExtentCache& entry) {
  AddText([&](render::TextContext& text) { text.AddTextArray(*this, elements, count, entry); });
}

// Widens the open group by a part, or closes it and starts another if the part lies too far off.
// Distance is measured to the bounds of the whole group, so the reach grows with the group.
void BBoxConsumer::AddToGroup(const Rectangle& rect, bool rectilinear, double length) {
  const ContentPoint position = Position();
  if (open_) {
    if (!Separated(group_.bounds, rect)) {
      group_.bounds = bcd::Enclosing(group_.bounds, rect);
      group_.rectilinear = group_.rectilinear && rectilinear;
      group_.strokeLength = std::min(group_.strokeLength + length, bcd::kLargest);
      group_.end = position;
      return;
    }
    // FlushGroup clears the mode, but the new group is of the same kind, so the mode is put back.
    // hasContent_ is left set and holds for the new group as well.
    const Mode mode = mode_;
    FlushGroup();
    mode_ = mode;
  }
  group_ = {position, position, rect, rectilinear, length};
  open_ = true;
}

void BBoxConsumer::FlushGroup() {
  if (open_) {
    if (mode_ == kMarkedGroup) {
      figures_.push_back(group_);
      // A marked figure stands between the groups before and after it, so these must not be joined
      // across it.
      between_.blocked = true;
    } else if ((mode_ == kPathGroup || mode_ == kImageGroup) && hasContent_) {
      // The height-to-width test needs the bounds as the page is read. A piece 5 wide and 100 high
      // has ratio 20 and is treated as a separator; one 6 wide has about 16.7 and stays a figure.
      const Rectangle turned = RotateRect(group_.bounds, rotation_);
      // A rule drawn across the reading direction separates; it is no figure.
      if (turned.width > 0 && turned.height > 0 && turned.height / turned.width < 20) {
        FigureRecord record = group_;
        record.bounds = turned;
        closedGroups_.push_back(record);
        // Kept in step with closedGroups_: entry k tells what was drawn between groups k - 1 and
        // k. Pushing to one list without the other would shift the notes.
        drawnBefore_.push_back(between_);
        between_ = {};
      } else {
        // Passes the unturned bounds, because NoteDrawnBetween turns them itself. The rule widens
        // the area between the groups but adds no line height.
        NoteDrawnBetween(group_.bounds, false);
      }
    }
  }
  open_ = false;
  mode_ = kNoGroup;
}

void BBoxConsumer::NoteDrawnBetween(const Rectangle& box, bool text) {
  if (!bcd::IsFiniteRect(box)) {
    // A box that cannot be measured could lie anywhere, so it rules out joining across it.
    between_.blocked = true;
    return;
  }
  const Rectangle turned = RotateRect(box, rotation_);
  // The first box is taken as it is, since there is nothing yet to enclose it with.
  between_.bounds = between_.any ? bcd::Enclosing(between_.bounds, turned) : turned;
  between_.any = true;
  if (text)
    between_.lineHeight = std::max(between_.lineHeight, std::min(turned.width, turned.height));
}

// Joins consecutive closed groups that belong together but were parted by labels drawn among them.
void BBoxConsumer::JoinLabelledDrawings() {
  const std::size_t n = closedGroups_.size();
  // Pairs are compared: a page of thousands of drawn pieces keeps its
  // groups as they are.
  if (n < 2 || n > kMostJoinedGroups) return;
  // The groups that lie together, through others if need be (an arrow's
  // head drawn before the shaft that reaches it from its box).
  std::vector<std::size_t> root(n);
  // Each group starts as the root of its own set; find follows the links to the root and shortens
  // the path as it goes.
  for (std::size_t i = 0; i < n; ++i) root[i] = i;
  const auto find = [&root](std::size_t i) {
    while (root[i] != i) i = root[i] = root[root[i]];
    return i;
  };
  // Nearness carries over: if groups 0 and 2 are close, and 1 and 2 are close, all three share a
  // set even when 0 and 1 are far apart.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = i + 1; k < n; ++k)
      if (!Separated(closedGroups_[i].bounds, closedGroups_[k].bounds))
        root[find(k)] = find(i);
  std::vector<FigureRecord> joined;
  for (std::size_t i = 0; i < n;) {
    // The run of groups from i to the last of its set, which must hold
    // every group between.
    const std::size_t set = find(i);
    std::size_t last = i;
    for (std::size_t k = i + 1; k < n; ++k)
      if (find(k) == set) last = k;
    FigureRecord united = closedGroups_[i];
    bool joinable = last > i;
    bool rectilinear = united.rectilinear;
    Rectangle between{0, 0, -1, -1};
    double lineHeight = 0;
    bool anyBetween = false;
    for (std::size_t k = i + 1; k <= last && joinable; ++k) {
      const FigureRecord& g = closedGroups_[k];
      const DrawnBetween& drawn = drawnBefore_[k];
      // Joining covers an unbroken stretch of the drawing order. A foreign group or a blocked gap
      // inside it stops the join, since the united record would run across that content.
      if (find(k) != set || drawn.blocked) {
        joinable = false;
        break;
      }
      united.bounds = bcd::Enclosing(united.bounds, g.bounds);
      united.strokeLength = std::min(united.strokeLength + g.strokeLength, bcd::kLargest);
      united.end = g.end;
      rectilinear = rectilinear && g.rectilinear;
      // between starts as an empty box at the origin, so the first real box replaces it; enclosing
      // both would stretch the area to the origin.
      if (drawn.any) {
        lineHeight = std::max(lineHeight, drawn.lineHeight);
        between = anyBetween ? bcd::Enclosing(between, drawn.bounds) : drawn.bounds;
        anyBetween = true;
      }
    }
    // Labels may stand out of their shapes by less than their height; a
    // line of a paragraph drawn between two pieces would stand far out.
    const double slack = std::max(2.0, lineHeight);
    const Rectangle& u = united.bounds;
    // Only labels part a drawing here: groups apart for other reasons (a
    // path and an image beside it) stay apart.
    if (joinable && !anyBetween) joinable = false;
    if (joinable &&
        !(between.x >= u.x - slack && between.y >= u.y - slack &&
          between.x + between.width <= u.x + u.width + slack &&
          between.y + between.height <= u.y + u.height + slack))
      joinable = false;
    // A drawing between paragraphs is a small part of its page; a run as
    // large as half the page holds its text (a background behind it all).
    const double area = u.width * u.height;
    // Both tests are negated so that an unknown page area or a NaN leads to no join.
    if (!(pageArea_ > 0) || !(area <= pageArea_ / 2)) joinable = false;
    // A stretch made wholly of straight level and upright lines is left apart too. Only group i is
    // passed on here, and the search resumes at i + 1, so a shorter stretch that starts later may
    // still be joined.
    if (!joinable || rectilinear) {
      joined.push_back(closedGroups_[i]);
      ++i;
      continue;
    }
    united.rectilinear = false;
    joined.push_back(united);
    i = last + 1;
  }
  // From here the indexes no longer match drawnBefore_, which Figures clears together with the
  // groups.
  closedGroups_ = std::move(joined);
}

// Meant for the end of playback, since it closes the open group and joins what was gathered so
// far. The closed groups move to the end of figures_, after the marked figures, so another call
// with nothing drawn in between adds nothing twice.
const std::vector<FigureRecord>& BBoxConsumer::Figures() {
  FlushPathOrImageGroup();
  JoinLabelledDrawings();
  figures_.insert(figures_.end(), closedGroups_.begin(), closedGroups_.end());
  closedGroups_.clear();
  drawnBefore_.clear();
  return figures_;
}

// Made once, on the first call, and not refreshed: anything drawn later would be missing. The flag
// is needed because an empty list is a valid result. Building it calls Figures and so closes the
// open group as well.
const std::vector<Rectangle>& BBoxConsumer::Obstacles() {
  if (!obstaclesMade_) {
    obstaclesMade_ = true;
    obstacles_ = imageRects_;
    for (const FigureRecord& figure : Figures()) obstacles_.push_back(figure.bounds);
  }
  return obstacles_;
}

}  // namespace morvane::pdf::textextract
