/*
 * Turns one annotation dictionary into drawing on a transparency group. DrawAnnotation leads: it
 * asks IsAnnotationDrawable, takes the client's override or picks a stream from AP, then either
 * plays that appearance or falls back to a link border or the engine's own drawing. Placement is
 * worked out in page space first and joined with the page matrix afterwards, and results that are
 * not finite are dropped before painting. Values that a field may inherit are looked up by one
 * guarded walk along Parent. A running count of played entries passes through the calls by
 * reference, and the frame of a form field is painted last.
 */
#include "engine/render/annotation_drawing.h"

#include <boost/thread/exceptions.hpp>
#include <climits>
#include <cmath>
#include <unordered_set>

#include "engine/content/content_nesting.h"
#include "engine/content/form_display_list.h"
#include "engine/foundation/base/cycle_guard.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/gpu/gpu_element.h"
#include "engine/raster/matrix_operations.h"
#include "engine/raster/scanline_region.h"
#include "engine/render/annotation_marks.h"
#include "engine/render/nested_playback.h"
#include "engine/store/container_impl.h"

namespace morvane::pdf::render {

namespace annotation_drawing_detail {

// Any one of these bits keeps the annotation off the page. The mask is 1 + 2 + 32 = 35, so F 4
// gives 4 & 35 = 0 and is shown, while F 36 leaves 32 and is not.
constexpr std::int32_t kNotShown = kAnnotationInvisible | kAnnotationHidden | kAnnotationNoView;
// A bit of Ff that is read here only once FT has turned out to be Ch, as the meaning of high Ff
// bits depends on the field type.
constexpr std::int32_t kComboField = 0x20000;

// Data of the file or set in memory: an appearance made in this session
// (a field's value typed, a comment drawn) has no file position until it
// is saved.
bool IsStream(const store::Object& object) {
  return object.GetKind() == store::ObjectKind::kDictionary &&
         (object.AsDictionary().payload().HasStream() || object.AsDictionary().payload().HasReplacedData());
}

// Returns a view and not a copy, so it must be used while the object lives. IsComboBoxWidget
// compares it within the same expression that makes the temporary.
std::string_view NameOf(const std::optional<store::Object>& name) {
  return name ? name->GetBytes() : std::string_view();
}

bool AllFinite(const Matrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.e) && std::isfinite(m.f);
}

bool AllFinite(const Rectangle& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
         std::isfinite(r.height);
}

// The factor by which the matrix scales areas. It is negative when the matrix mirrors and zero
// when it flattens everything to a line or point.
double Det(const Matrix& m) { return m.a * m.d - m.c * m.b; }

// The first dictionary up the chain from start (itself included) whose
// found(dictionary) holds; the walk follows key (Parent) and ends at the
// first dictionary it has seen before, or after steps dictionaries, with
// mvk::corrupt_data.
template <class Found>
void WalkChain(const store::Dictionary& start, std::string_view key, std::int64_t steps,
               Found&& found) {
  // Dictionaries are told apart by the address of their payload, not by content, so two equal but
  // separate levels do not count as a loop.
  std::unordered_set<const void*> seen;
  std::optional<store::Dictionary> level = start;
  while (level) {
    // Tested before found runs, so no level is offered twice. With A's Parent B and B's Parent A,
    // found sees A and B, and the third step throws.
    if (!seen.insert(&level->payload()).second) throw mvk::corrupt_data();
    if (found(*level)) return;
    // Bounds long chains that never repeat. steps is a copy, so every walk starts with its full
    // allowance.
    mvk::decrement_cycle_guard(steps);
    // A level without the key ends the walk normally. The caller then sees no match only by its
    // own captured variables being unchanged.
    level = level->GetOptionalDictionary(key);
  }
}

// Plays the form list with the drawing matrix into the group, clipped to
// the box; the counter moves on by the entries played.
void PlayAppearanceIntoGroup(MorvaneContext& context, DrawClient& client,
                             document::DocumentCaches& caches, int render_mode, int& count,
                             const store::Dictionary& appearance, document::FormDisplayList& list,
                             const Matrix& matrix, imaging_model::TransparencyGroup& group,
                             const Rectangle& box) {
  // Declared first so that it is destroyed last: the region and the setup live in this heap, and
  // the consumer refers to them until the function is left.
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
  // The clip starts as the whole area of the group. The appearance's own box is handed over
  // separately, with the record to be played.
  imaging_model::ScanlineRegion* region =
      imaging_model::MakeScanlineRegion(heap, context, heap, group.bounds().bounds);
  RenderConsumerSetup* setup =
      RenderConsumerSetup::Create(heap, context, group, region, matrix, &caches, render_mode);
  DrawClientEventListener listener(client);
  DrawPageDLConsumer consumer(*setup, &list.content_record(), &listener, std::nullopt, client,
                              count, group);
  // The appearance is a form being played: one that invokes itself, by
  // however many forms, is cut there; it counts as one level of nesting.
  consumer.JoinFormChain(&appearance.payload());
  // Holds the nesting level for the time of the playback and gives it back on every way out,
  // exceptions included.
  const content::ContentNestingScope nesting;
  struct Advance {
    int& count;
    DrawPageDLConsumer& consumer;
    // Runs in the destructor so that count also moves on when playback throws halfway. The
    // variable is declared after consumer and is therefore destroyed before it, while
    // GetEntryIndex can still be called.
    ~Advance() { count += static_cast<int>(consumer.GetEntryIndex()); }
  } advance{count, consumer};
  RenderContentRecord(consumer, list.content(), appearance.GetOptionalDictionary("Group"), box);
}

}  // namespace annotation_drawing_detail

namespace add = annotation_drawing_detail;

// The reference points into the layout, so the layout must outlive its use.
const LinkRecord& GetLinkRecord(const ReflowLinkLayout& layout, std::size_t i) {
  if (i >= layout.link_count()) throw mvk::corrupt_data();
  const LinkRecord* record = layout.link(i);
  if (!record) throw mvk::corrupt_data();
  return *record;
}

std::optional<std::string> GetSubtype(const store::Dictionary& annotation) {
  const std::optional<store::Object> subtype = annotation.GetOptionalName("Subtype");
  if (!subtype) return std::nullopt;
  return std::string(subtype->GetBytes());
}

// Decides from the dictionary alone, in this order: flags, reply state, AP, subtype.
// DrawAnnotation relies on a true result when it later reads N without checking its kind again.
bool IsAnnotationDrawable(const store::Dictionary& annotation) {
  if (annotation.GetInteger("F", 0) & add::kNotShown) return false;
  // An annotation that answers another one is not drawn by itself. A missing RT counts as R, so
  // only a reply with another RT, such as Group, goes on to the checks below.
  if (!annotation.Get("IRT").IsNull()) {
    const std::optional<store::Object> rt = annotation.GetOptionalName("RT");
    if (!rt || rt->GetBytes() == "R") return false;
  }
  // Once AP is there it decides alone. An AP without a usable N hides even a Highlight, which
  // would be drawn by its subtype if it had no AP.
  if (const std::optional<store::Dictionary> ap = annotation.GetOptionalDictionary("AP")) {
    const store::Object normal = ap->Get("N");
    if (normal.IsNull()) return false;
    if (add::IsStream(normal)) return true;
    if (normal.GetKind() != store::ObjectKind::kDictionary) return false;
    const std::optional<store::Object> state = annotation.GetOptionalName("AS");
    // N is a table of states here and AS names the one to show. With N << /On ... >>, AS Off finds
    // null and nothing is drawn. Without AS the annotation passes, and DrawAnnotation, finding no
    // stream to pick, uses the drawing for annotations without appearance.
    return !state || !normal.AsDictionary().Get(state->GetBytes()).IsNull();
  }
  // Without AP only the subtypes listed here pass.
  const std::optional<std::string> subtype = GetSubtype(annotation);
  return subtype && (*subtype == "Highlight" || *subtype == "StrikeOut" ||
                     *subtype == "Underline" || *subtype == "Text" || IsShapeSubtype(*subtype));
}

bool IsLinkAnnotation(const store::Dictionary& annotation) {
  const std::optional<std::string> subtype = GetSubtype(annotation);
  if (subtype) return *subtype == "Link";
  return !annotation.Get("S").IsNull();
}

std::optional<store::Object> GetInheritedFieldEntry(const store::Dictionary& annotation,
                                                    std::string_view key) {
  std::optional<store::Object> value;
  add::WalkChain(annotation, "Parent", mvk::kFieldCycleGuardSteps,
                 [&](const store::Dictionary& level) {
                   store::Object v = level.Get(key);
                   // A null entry counts as absent, so the search goes on to the parent. The
                   // nearest level that has a value wins.
                   if (v.IsNull()) return false;
                   value = v;
                   return true;
                 });
  return value;
}

bool IsComboBoxWidget(const store::Dictionary& annotation) {
  if (add::NameOf(annotation.GetOptionalName("Subtype")) != "Widget") return false;
  const std::optional<store::Object> type = GetInheritedFieldEntry(annotation, "FT");
  if (!type || type->GetKind() != store::ObjectKind::kName || type->GetBytes() != "Ch")
    return false;
  // A second walk of its own: FT and Ff may come from different levels of the chain.
  const std::optional<store::Object> flags = GetInheritedFieldEntry(annotation, "Ff");
  return flags && (flags->GetInteger() & add::kComboField) != 0;
}

bool IsButtonWidget(const store::Dictionary& annotation) {
  if (annotation.GetName("Subtype").GetBytes() != "Widget") return false;
  const std::optional<store::Object> type = GetInheritedFieldEntry(annotation, "FT");
  return type && type->GetKind() == store::ObjectKind::kName && type->GetBytes() == "Btn";
}

bool GetWidgetFieldState(const store::Dictionary& annotation, bool& required,
                         bool& interactive) {
  if (annotation.GetName("Subtype").GetBytes() != "Widget") return false;
  std::optional<std::int32_t> f, ff;
  // One walk collects both values, each from the nearest level that has it. It stops early only
  // when both are known, so F may come from the widget and Ff from its grandparent.
  add::WalkChain(annotation, "Parent", mvk::kFieldCycleGuardSteps,
                 [&](const store::Dictionary& level) {
                   if (!f && !level.Get("F").IsNull()) f = level.GetRequiredInteger("F");
                   if (!ff && !level.Get("Ff").IsNull()) ff = level.GetRequiredInteger("Ff");
                   return f && ff;
                 });
  // A field without flags is an ordinary editable one.
  interactive = !(f.value_or(0) & (kAnnotationHidden | kAnnotationNoView)) && !(ff.value_or(0) & 1);
  // Bit 1 of Ff locks the field and bit 2 makes it required, but a locked or hidden field is never
  // reported as required. Ff 2 gives interactive and required, Ff 3 gives neither.
  required = interactive && (ff.value_or(0) & 2);
  return true;
}

Matrix GetMatrixOrIdentity(const std::optional<store::Array>& array) {
  static const Matrix identity{};
  return array ? store::MatrixFromArray(*array) : identity;
}

// Maps the transformed box onto the rectangle, then undoes the page's turn if asked. The flags
// work in page space around the top left corner of rect: NoZoom keeps that corner in place while
// shrinking, and NoRotate turns about it. With NoZoom the caller must rule out a singular
// reference, which is a divisor here.
Matrix ComputeAppearanceMatrix(const store::Dictionary&, const Rectangle& rect, const Matrix& form,
                               const Rectangle& bbox, const Matrix& reference,
                               const Matrix& page_matrix, std::int32_t flags) {
  Rectangle r = rect;
  if (flags & kAnnotationNoZoom) {
    // Areas grow with the square of the zoom, hence the root. If the page determinant is 4 times
    // the reference's, s is 2.
    const double s = std::sqrt(std::abs(add::Det(page_matrix) / add::Det(reference)));
    if (s > 1) {
      // y is moved before height changes, as it needs the old height. With s = 2, a rect at (100,
      // 200) of 50 x 20 becomes (100, 210) of 25 x 10, and the top stays at 220. A zoom below the
      // reference leaves the rect alone.
      r.y = r.y + r.height - r.height / s;
      r.width /= s;
      r.height /= s;
    }
  }
  // Scaling is measured on the box after the form matrix, so that a turned or scaled form still
  // fills the rect. A form that flattens the box makes sx or sy non-finite, which
  // DrawAnnotationAppearance filters out afterwards.
  const Rectangle t = TransformRectBounds(bbox, form);
  const double sx = r.width / t.width, sy = r.height / t.height;
  // The form matrix acts first, then scaling and shift. For a box 0 0 10 10, an identity form and
  // a rect at (100, 200) of 50 x 20, sx is 5 and sy is 2, and the corner (10, 10) lands on (150,
  // 220).
  Matrix result =
      ConcatMatrices(form, Matrix{sx, 0, 0, sy, r.x - t.x * sx, r.y - t.y * sy});
  if (flags & kAnnotationNoRotate) {
    // The reference's turn, seen with y up: a device space that runs y
    // down flips an unturned page's y, which is no turn to undo.
    Matrix rotation{reference.a, reference.b, reference.c, reference.d, 0, 0};
    if (add::Det(reference) < 0) {
      rotation.b = -rotation.b;
      rotation.d = -rotation.d;
    }
    // Keeps the direction of the axes and drops the zoom, so that undoing the turn does not also
    // change the size.
    auto sign = [](double v) { return v > 0 ? 1.0 : -1.0; };
    if (rotation.a != 0) {
      rotation.a = sign(rotation.a);
      rotation.d = sign(rotation.d);
    } else {
      rotation.b = sign(rotation.b);
      rotation.c = sign(rotation.c);
    }
    Matrix inverse;
    if (!imaging_model::InvertMatrix(inverse, rotation)) throw mvk::corrupt_data();
    const double x = r.x, top = r.y + r.height;
    // Chooses the shift that leaves (x, top) where it is. With a = 0, b = 1, c = -1, d = 0 and the
    // corner (100, 220), e is 320 and f is 120, and the corner maps to (-220 + 320, 100 + 120),
    // which is itself.
    inverse.e = x - x * inverse.a - top * inverse.c;
    inverse.f = top - x * inverse.b - top * inverse.d;
    result = ConcatMatrices(result, inverse);
  }
  return result;
}

Rectangle GetMarkupQuadBounds(const store::Dictionary& annotation) {
  const std::optional<std::string> subtype = GetSubtype(annotation);
  if (!subtype || (*subtype != "Underline" && *subtype != "StrikeOut" && *subtype != "Highlight"))
    return {0, 0, 0, 0};
  const store::Object quads = annotation.Get("QuadPoints");
  if (quads.GetKind() != store::ObjectKind::kArray || quads.AsArray().size() == 0)
    return {0, 0, 0, 0};
  const store::Array q = quads.AsArray();
  double v[6];
  for (std::size_t i = 0; i < 6; ++i) v[i] = q.GetNumber(i);
  // Takes the first point as top left, the second as top right and the third as bottom left. For
  // 10 30 50 30 10 20 50 20 the result is x 10, y 20, width 40, height 10.
  return {v[0], v[5], v[2] - v[0], v[1] - v[5]};
}

void DrawAnnotationAppearance(DrawClient& client, document::DocumentCaches& caches,
                              int render_mode, int& count, const store::Dictionary& annotation,
                              const store::Dictionary& appearance, const Matrix& reference,
                              const Matrix& page_matrix, imaging_model::TransparencyGroup& group) {
  const Rectangle bbox = store::RectangleFromArray(appearance.GetArray("BBox"));
  // Written as a negated comparison so that NaN is turned away together with zero and negative
  // sizes.
  if (!(bbox.width > 0) || !(bbox.height > 0)) return;
  const Rectangle rect = store::RectangleFromArray(annotation.GetArray("Rect"));
  const Matrix form = GetMatrixOrIdentity(appearance.GetOptionalArray("Matrix"));
  const std::int32_t flags = annotation.GetInteger("F", 0);
  if (!add::AllFinite(bbox) || !add::AllFinite(rect) || !add::AllFinite(form)) return;
  // ComputeAppearanceMatrix divides by this determinant under NoZoom.
  if ((flags & kAnnotationNoZoom) && add::Det(reference) == 0) return;
  const Matrix placed = ComputeAppearanceMatrix(annotation, rect, form, bbox, reference,
                                                page_matrix, flags);
  const Matrix matrix = ConcatMatrices(placed, page_matrix);
  // A placement that squashes the box to nothing or throws it to infinity
  // draws nothing.
  const Rectangle device = TransformRectBounds(bbox, matrix);
  if (!add::AllFinite(matrix) || !IsFiniteUnder(bbox, matrix) || !add::AllFinite(device) ||
      !(device.width > 0) || !(device.height > 0) || add::Det(matrix) == 0)
    return;
  // The shared pointer is held here for the whole playback, because the player takes the list only
  // by reference.
  const std::shared_ptr<document::FormDisplayList> list =
      document::GetFormDisplayList(document::GetFormDisplayListCache(caches), appearance);
  add::PlayAppearanceIntoGroup(GetMorvaneContext(), client, caches, render_mode, count,
                               appearance, *list, matrix, group, bbox);
}

// Paints a black triangle near the end of the field that is on the right once the page is turned
// by Rotate, pointing down as the reader sees it.
void DrawComboBoxArrow(const store::Dictionary& annotation, imaging_model::TransparencyGroup& group,
                       const Matrix& page_matrix) {
  const Rectangle rect = store::RectangleFromArray(annotation.GetArray("Rect"));
  std::int32_t rotate = 0;
  // Rotate can be inherited through the page tree, so the walk begins at the annotation's page and
  // takes the nearest value. With none found the page counts as unturned.
  add::WalkChain(annotation.GetDictionary("P"), "Parent", mvk::kCycleGuardSteps,
                 [&](const store::Dictionary& level) {
                   if (level.Get("Rotate").IsNull()) return false;
                   rotate = level.GetRequiredInteger("Rotate");
                   return true;
                 });
  rotate %= 360;
  // The remainder keeps the sign in C++: -90 stays -90 and becomes 270 here, 450 has already
  // become 90.
  if (rotate < 0) rotate += 360;
  const double x = rect.x, y = rect.y, right = x + rect.width, top = y + rect.height;
  const double cx = x + rect.width / 2, cy = y + rect.height / 2;
  Point p[3];
  switch (rotate) {
    case 90:
      // On a page turned by 90 the page's top edge is seen at the right and growing x runs
      // downwards, so the offsets are taken from top and the tip has the larger x.
      p[0] = {cx - 2.5, top - 15}, p[1] = {cx - 2.5, top - 5}, p[2] = {cx + 2.5, top - 10};
      break;
    case 180:
      p[0] = {x + 15, cy - 2.5}, p[1] = {x + 5, cy - 2.5}, p[2] = {x + 10, cy + 2.5};
      break;
    case 270:
      p[0] = {cx + 2.5, y + 15}, p[1] = {cx + 2.5, y + 5}, p[2] = {cx - 2.5, y + 10};
      break;
    default:
      // Also taken for angles that are not quarter turns. For a rect at (100, 200) of 80 x 20 the
      // corners are (165, 212.5) and (175, 212.5), with the tip at (170, 207.5).
      p[0] = {right - 15, cy + 2.5}, p[1] = {right - 5, cy + 2.5}, p[2] = {right - 10, cy - 2.5};
      break;
  }
  if (!IsFiniteUnder(rect, page_matrix)) return;
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
  auto* path = heap.create<TransientPathStack>(TransientAllocator{&heap}, 10, 10);
  path->Push(PathPoint{p[0].x, p[0].y, PathPoint::kMove});
  path->Push(PathPoint{p[1].x, p[1].y, PathPoint::kLine});
  path->Push(PathPoint{p[2].x, p[2].y, PathPoint::kLine});
  path->Push(PathPoint{0, 0, PathPoint::kClose});
  FillPathWithColor(GetMorvaneContext(), *path, page_matrix, false, group, nullptr, {0, 0, 0});
}

void DrawCommentMarker(const store::Dictionary& annotation, const Matrix& reference,
                       const Matrix& page_matrix, imaging_model::TransparencyGroup& group,
                       const Point& at) {
  if (!annotation.GetOptionalDictionary("Popup")) return;
  const std::optional<store::Object> contents = annotation.GetOptionalString("Contents");
  if (!contents || contents->GetBytes().empty()) return;
  const Rectangle box{0, 0, 8, 6};
  const Rectangle rect{at.x, at.y, 8, 6};
  // The determinant is checked here because the call below always asks for NoZoom and so divides
  // by it.
  if (!add::AllFinite(rect) || add::Det(reference) == 0) return;
  // Both flags are forced, whatever the annotation's own F says, so the marker stays upright and
  // does not grow above the reference zoom. At twice that zoom it takes 4 x 3 units of page space.
  const Matrix placed = ComputeAppearanceMatrix(
      annotation, rect, Matrix{}, box, reference, page_matrix,
      kAnnotationNoZoom | kAnnotationNoRotate);
  const Matrix matrix = ConcatMatrices(placed, page_matrix);
  // The area tested is larger than the 8 x 6 box: it runs from (-1, -2) to (11, 11).
  if (!IsFiniteUnder({-1, -2, 12, 13}, matrix)) return;
  PaintCommentMarker(annotation, matrix, group);
}

void DrawWidgetHighlight(const store::Dictionary& annotation,
                         imaging_model::TransparencyGroup& group, const Matrix& page_matrix,
                         int colour) {
  if (colour < 0) return;
  const Rectangle rect = store::RectangleFromArray(annotation.GetArray("Rect"));
  // Half of the 1.375 used for the line below. A rect at (10, 20) of 100 x 30 grows to (9.3125,
  // 19.3125) of 101.375 x 31.375.
  constexpr double kGrow = 0.6875;
  constexpr double max = std::numeric_limits<double>::max();
  const Rectangle grown{std::clamp(rect.x - kGrow, -max, max), std::clamp(rect.y - kGrow, -max, max),
                        std::clamp(rect.width + 2 * kGrow, -max, max),
                        std::clamp(rect.height + 2 * kGrow, -max, max)};
  if (!IsFiniteUnder(grown, page_matrix)) return;
  // Splits the word into red, green and blue from the high byte down: 0x3366CC gives 0.2, 0.4 and
  // 0.8.
  const MarkColor c{((colour >> 16) & 255) / 255.0, ((colour >> 8) & 255) / 255.0,
                    (colour & 255) / 255.0};
  StrokeRectangle(GetMorvaneContext(), grown, MarkLineStyle(1.375), group, page_matrix, c);
}

void DrawLinkAnnotationBorders(DrawClient& client, int& count, const store::Dictionary& annotation,
                               imaging_model::TransparencyGroup& group, const Matrix& page_matrix,
                               std::size_t index, const ReflowLinkLayout* layout) {
  if (!layout) {
    DrawLinkBorder(annotation, group, page_matrix,
                   store::RectangleFromArray(annotation.GetArray("Rect")));
  } else if (IsLinkAnnotation(annotation)) {
    for (const Rectangle& r : GetLinkRecord(*layout, index).rectangles)
      DrawLinkBorder(annotation, group, page_matrix, r);
  }
  // Counts the annotation as one entry, however many rectangles it has. If the layout's record is
  // missing, the exception comes first and neither count nor report happens.
  ++count;
  // The border may lie anywhere in the group: the client takes the whole.
  const mvk::int_rectangle area = group.bounds().bounds;
  client.ReportProgress(count, &area, group);
}

void DrawAnnotation(DrawClient& client, document::DocumentCaches& caches, int render_mode,
                    int& count, const store::Dictionary& annotation, const Matrix& reference,
                    const Matrix& page_matrix, imaging_model::TransparencyGroup& group,
                    std::size_t index, const ReflowLinkLayout* layout) {
  if (IsAnnotationDrawable(annotation)) {
    // The client's replacement comes before the file's AP, but it is asked for only when the
    // annotation is drawable.
    std::optional<store::Dictionary> appearance = client.GetAppearanceOverride(annotation);
    const std::optional<store::Dictionary> ap = annotation.GetOptionalDictionary("AP");
    if (!appearance && ap) {
      const store::Object normal = ap->Get("N");
      if (add::IsStream(normal)) {
        appearance = normal.AsDictionary();
      } else if (const std::optional<store::Object> state = annotation.GetOptionalName("AS")) {
        appearance = normal.AsDictionary().GetDictionary(state->GetBytes());
      }
    }
    if (!appearance) {
      if (IsLinkAnnotation(annotation))
        DrawLinkAnnotationBorders(client, count, annotation, group, page_matrix, index, layout);
      else
        DrawAnnotationWithoutAppearance(annotation, reference, page_matrix, group);
    } else {
      DrawAnnotationAppearance(client, caches, render_mode, count, annotation, *appearance,
                               reference, page_matrix, group);
      // Marks are painted after the appearance so that they lie on top of it.
      if (IsComboBoxWidget(annotation)) DrawComboBoxArrow(annotation, group, page_matrix);
      const std::string subtype = GetSubtype(annotation).value_or("");
      if (subtype == "Highlight" || subtype == "StrikeOut" || subtype == "Underline") {
        const Rectangle bounds = GetMarkupQuadBounds(annotation);
        DrawCommentMarker(annotation, reference, page_matrix, group,
                          {bounds.x, bounds.y + bounds.height});
      } else if (subtype == "Ink") {
        const store::Object ink = annotation.Get("InkList");
        if (ink.GetKind() == store::ObjectKind::kArray && ink.AsArray().size() > 0) {
          const store::Array first = ink.AsArray().GetArray(0);
          if (first.size() >= 2) {
            // The marker goes to the first point of the first stroke: InkList [[12 40 15 42]] puts
            // it at (12, 40).
            const Point at{first.GetNumber(0), first.GetNumber(1)};
            if (std::isfinite(at.x) && std::isfinite(at.y))
              DrawCommentMarker(annotation, reference, page_matrix, group, at);
          }
        }
      }
    }
  }
  // Stands outside the drawable check, so a field whose AP has no N still gets its frame.
  bool required = false, interactive = false;
  if (GetWidgetFieldState(annotation, required, interactive)) {
    int colour = -1;
    if (required)
      colour = client.GetRequiredFieldHighlightColor();
    else if (interactive && !IsButtonWidget(annotation))
      colour = client.GetFieldHighlightColor();
    DrawWidgetHighlight(annotation, group, page_matrix, colour);
  }
}

}  // namespace morvane::pdf::render
