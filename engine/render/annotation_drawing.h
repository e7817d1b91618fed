// Annotations drawn with the page: after the page's content, page drawing
// hands each element of Annots to DrawAnnotation, which decides whether it
// is shown, which appearance stands for it, where that appearance goes on
// the page (BBox, Matrix and Rect, with the NoZoom and NoRotate flags), and
// which marks the engine adds of its own (annotation_marks.h). Each
// operation stands alone, reading only what it is given, so that other
// drawing paths (the document renderer, flattening) can run their own
// per-annotation step with them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/document/document_caches.h"
#include "engine/foundation/base/geometry.h"
#include "engine/raster/transparency_group.h"
#include "engine/render/page_drawing.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::render {

// Annotation flags (F).
inline constexpr std::int32_t kAnnotationInvisible = 1;
inline constexpr std::int32_t kAnnotationHidden = 2;
inline constexpr std::int32_t kAnnotationNoZoom = 8;
inline constexpr std::int32_t kAnnotationNoRotate = 16;
inline constexpr std::int32_t kAnnotationNoView = 32;

// A link's rectangles in a reflowed layout.
struct LinkRecord {
  std::vector<Rectangle> rectangles;  // page space
};

struct RenderContentRanges;

// What a reflowed layout offers page drawing: its links, and the content
// ranges that move the page's content to its flowed positions.
class ReflowLinkLayout {
 public:
  virtual ~ReflowLinkLayout() = default;
  virtual std::size_t link_count() const = 0;
  // Record i, or null when it is missing.
  virtual const LinkRecord* link(std::size_t i) const = 0;
  // The ranges the page's content is drawn through, each placed where the
  // layout puts it; null: drawn as it stands (unflowed).
  virtual const RenderContentRanges* content_ranges() const { return nullptr; }
};

// Record i of the layout's links; mvk::corrupt_data past the end or for a
// missing record.
const LinkRecord& GetLinkRecord(const ReflowLinkLayout& layout, std::size_t i);

bool IsAnnotationDrawable(const store::Dictionary& annotation);
// Subtype, empty when absent.
std::optional<std::string> GetSubtype(const store::Dictionary& annotation);
// Subtype Link, or no Subtype and an S entry (an action dictionary).
bool IsLinkAnnotation(const store::Dictionary& annotation);
bool IsComboBoxWidget(const store::Dictionary& annotation);
bool IsButtonWidget(const store::Dictionary& annotation);
// For a Widget: whether the field can be filled in (interactive) and must
// be (required); false, outputs untouched, for anything else.
bool GetWidgetFieldState(const store::Dictionary& annotation, bool& required, bool& interactive);
// The entry found first on the annotation and up its Parent chain, or
// none. A Parent chain that comes back to a dictionary it passed, or is
// deeper than 9,999 levels, is mvk::corrupt_data.
std::optional<store::Object> GetInheritedFieldEntry(const store::Dictionary& annotation,
                                                    std::string_view key);

// The six numbers of the array, or the identity.
Matrix GetMatrixOrIdentity(const std::optional<store::Array>& array);
// Where an appearance of box bbox and matrix form goes: onto rect, kept at
// its reference size above the reference zoom (NoZoom) and upright
// (NoRotate) as the flags ask. Page space; the page matrix follows.
Matrix ComputeAppearanceMatrix(const store::Dictionary& annotation, const Rectangle& rect,
                               const Matrix& form, const Rectangle& bbox, const Matrix& reference,
                               const Matrix& page_matrix, std::int32_t flags);
// The box of the first quadrilateral of a markup's QuadPoints, {0, 0, 0, 0}
// for anything else.
Rectangle GetMarkupQuadBounds(const store::Dictionary& annotation);

// The appearance stream placed on the annotation's Rect and played into
// the group from the document's form cache. An appearance whose placement
// is singular or not finite is skipped.
void DrawAnnotationAppearance(DrawClient& client, document::DocumentCaches& caches,
                              int render_mode, int& count, const store::Dictionary& annotation,
                              const store::Dictionary& appearance, const Matrix& reference,
                              const Matrix& page_matrix, imaging_model::TransparencyGroup& group);

void DrawComboBoxArrow(const store::Dictionary& annotation, imaging_model::TransparencyGroup& group,
                       const Matrix& page_matrix);
// The comment marker at the point (page space), when the annotation has a
// Popup and a non-empty Contents.
void DrawCommentMarker(const store::Dictionary& annotation, const Matrix& reference,
                       const Matrix& page_matrix, imaging_model::TransparencyGroup& group,
                       const Point& at);
// The frame of a form field in the colour word (0xRRGGBB; negative: none).
void DrawWidgetHighlight(const store::Dictionary& annotation,
                         imaging_model::TransparencyGroup& group, const Matrix& page_matrix,
                         int colour);
// The link's border around its Rect, or around each rectangle of its record
// in the layout; then one progress report over the group.
void DrawLinkAnnotationBorders(DrawClient& client, int& count, const store::Dictionary& annotation,
                               imaging_model::TransparencyGroup& group, const Matrix& page_matrix,
                               std::size_t index, const ReflowLinkLayout* layout);

// One annotation (element index of Annots) with its marks. The object
// store's mvk::corrupt_data leaves it; page drawing goes on with the next.
void DrawAnnotation(DrawClient& client, document::DocumentCaches& caches, int render_mode,
                    int& count, const store::Dictionary& annotation, const Matrix& reference,
                    const Matrix& page_matrix, imaging_model::TransparencyGroup& group,
                    std::size_t index, const ReflowLinkLayout* layout);

}  // namespace morvane::pdf::render
