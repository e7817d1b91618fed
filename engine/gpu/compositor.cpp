/*
 * Gathers glyphs, images, image masks, group rasters and paths into one vertex batch and draws
 * each batch with a single GL program, blend state and hard clip. An added element first passes
 * AddElementPrologue, which flushes the queued batch if the element cannot join it and then
 * records what the draw needs in members. Flush draws the batch and resets those members. Blend
 * modes that fixed GL factors cannot express are drawn into a transparent layer, which a second
 * quad blends into the group. Between BeginClip and EndClip, paths become coverage in the group's
 * clip texture instead of colour. The target is the top of the transparency stack when the batch
 * is drawn, not when the element was added.
 */
#include "engine/gpu/compositor.h"

#include "engine/gpu/texture_atlas.h"

#include <algorithm>
#include <cmath>

#include "engine/gpu/image_tile_cache.h"
#include "engine/gpu/programs.h"
#include "engine/gpu/render_context.h"
#include "engine/gpu/texture_atlas.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/transparency_group.h"
#include "engine/tessellator/stroke_style.h"
#include "engine/tessellator/sweep.h"
#include "engine/tessellator/tessellator.h"

namespace gpu {
namespace {

// The comparisons are strict, so boxes that only share an edge do not overlap: x from 0 to 10 and
// from 10 to 20 may sit in one deferred batch.
bool Overlaps(const mvk::box& a, const mvk::box& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Takes the extremes of all the corners, so a rotated or mirrored quad still gets a box with x0 <=
// x1 and y0 <= y1.
mvk::box QuadBounds(const gpuQuadElement& quad) {
  mvk::box b{quad.corners[0][0], quad.corners[0][1], quad.corners[0][0], quad.corners[0][1]};
  for (const auto& corner : quad.corners) {
    b.x0 = std::min<double>(b.x0, corner[0]);
    b.y0 = std::min<double>(b.y0, corner[1]);
    b.x1 = std::max<double>(b.x1, corner[0]);
    b.y1 = std::max<double>(b.y1, corner[1]);
  }
  return b;
}

// A stroke's segments all horizontal or vertical (a curve counts when its
// control points lie on such a line).
bool OrthogonalSegments(std::uint64_t count, const BTESS::sPoint* points,
                        const std::uint32_t* ops) {
  BTESS::sPoint current{0, 0}, start{0, 0};
  auto straight = [](const BTESS::sPoint& a, const BTESS::sPoint& b) {
    // Exact equality in the path's own coordinates. The answer holds after the transform only for
    // a matrix that keeps the axes, which AddPathElement checks before it asks.
    return a.x == b.x || a.y == b.y;
  };
  for (std::uint64_t i = 0; i < count; ++i) {
    switch (ops[i]) {
      case BTESS::kMoveTo:
        current = start = points[i];
        break;
      case BTESS::kLineTo:
        if (!straight(current, points[i])) return false;
        current = points[i];
        break;
      case BTESS::kCurveTo: {
        // A curve takes three entries; one cut short makes the whole path count as not orthogonal.
        if (i + 2 >= count) return false;
        const BTESS::sPoint& c1 = points[i];
        const BTESS::sPoint& c2 = points[i + 1];
        const BTESS::sPoint& end = points[i + 2];
        const bool horizontal = current.y == c1.y && c1.y == c2.y && c2.y == end.y;
        const bool vertical = current.x == c1.x && c1.x == c2.x && c2.x == end.x;
        if (!horizontal && !vertical) return false;
        current = end;
        // Steps over the other two points of the curve, and the loop adds one more: a curve at
        // entry 4 uses 4, 5 and 6, and the walk goes on at 7.
        i += 2;
        break;
      }
      case BTESS::kClosePath:
        // Closing draws an edge back to the start, so that edge has to be straight too.
        if (!straight(current, start)) return false;
        current = start;
        break;
      default:
        return false;
    }
  }
  return true;
}

// A fill that is only a moveto and a lineto to another point (entries back
// at the start ignored): drawn as a hairline.
bool IsLoneSegment(std::uint64_t count, const BTESS::sPoint* points, const std::uint32_t* ops) {
  if (count < 2 || ops[0] != BTESS::kMoveTo || ops[1] != BTESS::kLineTo) return false;
  // A segment of no length is refused. With a real one, (0,0) to (10,5) and a close is accepted,
  // while a further line to (3,3) is not.
  if (points[1].x == points[0].x && points[1].y == points[0].y) return false;
  for (std::uint64_t i = 2; i < count; ++i) {
    const bool back = ops[i] == BTESS::kClosePath ||
                      (ops[i] == BTESS::kLineTo && points[i].x == points[0].x &&
                       points[i].y == points[0].y);
    if (!back) return false;
  }
  return true;
}

// No pixels are passed in, so the contents are undefined until the caller clears them. Both users
// make the layer as large as the group's texture, so it is read back one texel to one pixel.
std::unique_ptr<gpuTexture2D> NewLayer(std::int32_t width, std::int32_t height) {
  return std::make_unique<gpuTexture2D>(width, height, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE,
                                        GL_CLAMP_TO_EDGE, GL_RGBA, GL_RGBA, nullptr);
}

// A one-channel image texture holds grey levels, not colours.
bool IsGreyImageTexture(const gpuTexture2D* texture) {
  return texture->GetInternalFormat() == GL_ALPHA || texture->GetInternalFormat() == GL_LUMINANCE;
}

}  // namespace

// Counted in triangles. The device question is asked on the first call and the answer kept for the
// rest of the process.
std::uint64_t gpuCompositor::FlushThreshold() {
  static const std::uint64_t threshold = IsTabletIdiom() ? 16384 : 8192;
  return threshold;
}

gpuCompositor::gpuCompositor(gpuRenderContext& context)
    : renderContext_(context), batch_(this) {
  initTessellatorTables();
  Reset();
}

gpuCompositor::~gpuCompositor() = default;

// Forgets everything that describes one batch; texture pointers are dropped, not deleted. The clip
// mode, the last quad, the page group and the palette ring counters are left alone, as they
// outlive a batch: Flush resets after each clip path while the clip is still open.
void gpuCompositor::Reset() {
  colors_.clear();
  colorOrder_.clear();
  opacities_.clear();
  opacityOrder_.clear();
  deferredRects_.clear();
  deferredBounds_ = {};
  deferredBoundsEmpty_ = true;
  kind_ = kNoKind;
  coverageTexture_ = opacityTexture_ = colorTexture_ = nullptr;
  secondaryColorTexture_ = imageMaskTexture_ = backdropTexture_ = nullptr;
  pattern_ = nullptr;
  hasHardClip_ = false;
  hardClip_ = {};
  imageMaskPresent_ = false;
  fixedBlendAllowed_ = true;
  blendStrategy_ = kUndecided;
  blendMode_ = 0;
  constantOpacity_ = 255;
  batch_.Reset();
}

// Looked up afresh on each call, so it follows pushes and pops. It is null without a stack, and
// callers test for that.
gpuTransparencyGroup* gpuCompositor::Group() const {
  gpuTransparencyStack* stack = renderContext_.GetTransparencyStack();
  return stack ? stack->Top() : nullptr;
}

BackdropFrame gpuCompositor::Frame() const {
  const gpuTransparencyGroup* group = Group();
  if (!group) return {};
  return {static_cast<float>(group->X()), static_cast<float>(group->Y()),
          static_cast<float>(group->TextureWidth()), static_cast<float>(group->TextureHeight())};
}

// A batch whose only opacity is 255 needs no palette. Both {128} and {255, 128} do, and then 255
// takes a slot like any other value.
bool gpuCompositor::NeedsOpacityPalette() const {
  return !opacities_.empty() && !(opacities_.size() == 1 && opacities_.count(255) == 1);
}

// Joining and strategy.

bool gpuCompositor::CanJoin(std::int32_t kind, const std::vector<mvk::box>& rects,
                            const gpuElementAttributes& a, bool hasClip,
                            const mvk::int_rectangle& clip) const {
  // Nothing is queued and no state is set, so there is nothing to disagree with.
  if (kind_ == kNoKind && batch_.IsEmpty()) return true;
  // Each clip path is a batch of its own. Within a batch coverage adds up to a union, while
  // DrawClipCoverage multiplies one batch by the next, which is the intersection a clip needs.
  if (clipMode_) return false;
  if (kind != kind_) return false;
  if (hasClip != hasHardClip_ || (hasClip && !(clip == hardClip_))) return false;
  // The vertex format was fixed by the first element. A batch begun fully opaque has no opacity
  // index in its vertices, so a translucent element cannot join it; an opaque one can join a batch
  // that has the palette. The mask test below follows the same rule.
  if (!NeedsOpacityPalette() && a.opacity != 255) return false;
  if (!imageMaskPresent_ && a.mask) return false;
  if (a.blendMode != blendMode_) return false;
  // Elements in a deferred layer are not blended with one another. If two overlap, the first must
  // reach the group before the second is drawn, or it would be missing from the second's backdrop.
  if (blendStrategy_ == kDeferredBlend) {
    for (const mvk::box& r : rects) {
      for (const mvk::box& d : deferredRects_) {
        if (Overlaps(r, d)) return false;
      }
    }
  }
  // A pattern's texture, parameters and matrix are uniforms, one set for a draw, so a patterned
  // path shares its batch with nothing.
  return !pattern_ && !a.pattern;
}

std::int32_t gpuCompositor::ChooseStrategy(std::int32_t kind,
                                           const gpuElementAttributes& a) const {
  // DrawClipCoverage sets its own blend factors, so the strategy plays no part for clip paths.
  if (clipMode_) return kNoGLBlend;
  const gpuTransparencyGroup* group = Group();
  const bool aaClip = group && group->HasAAClip();
  // True for elements that cover pixels wholly or allow fixed blending, with no opacity, mask or
  // anti-aliased clip to scale them. Among the kinds other than paths only images can pass.
  const bool simple = a.opacity == 255 && !a.mask &&
                      (kind == kImageKind || (kind == kPathKind && fixedBlendAllowed_ &&
                                              a.fixedBlendAllowed && !pattern_)) &&
                      !aaClip;
  const bool undecided = blendStrategy_ == kUndecided;
  std::int32_t choice;
  switch (a.blendMode) {
    case 0:
      // An opaque image may overwrite the group without GL blending. A batch begun that way turns
      // to blending once an element that needs it joins, and it does not turn back: an opaque
      // source gives the same result either way.
      choice = kind != kPathKind && simple && (blendStrategy_ == kNoGLBlend || undecided)
                   ? kNoGLBlend
                   : kFixedBlend;
      break;
    case 1:
      // The fixed-function Multiply scales the backdrop by the source's
      // premultiplied colour alone, which is right only where coverage is
      // whole: a path's anti-aliased edge would darken towards black
      // instead of keeping 1 - coverage of the backdrop. Paths blend in
      // the shader.
      choice = kind != kPathKind && group && group->IsIsolated() && simple &&
                       (blendStrategy_ == kFixedBlend || undecided)
                   ? kFixedBlend
                   : kShaderBlend;
      break;
    case 2:
    case 11:
      // These factors stay right on a partly covered edge. In mode 2, with source s, coverage c
      // and backdrop d, the result is sc + d(1 - sc) = d + cs(1 - d), so the change scales with
      // the coverage. Paths may therefore use them here, unlike in mode 1.
      if (kind == kPathKind) {
        choice = simple && (blendStrategy_ == kFixedBlend || undecided) ? kFixedBlend
                                                                        : kShaderBlend;
      } else {
        choice = kFixedBlend;
      }
      break;
    default:
      choice = kShaderBlend;
  }
  // Outside prewarming an element does not blend in the shader directly; it goes through a layer
  // first. QueueLayerQuad sets kShaderBlend itself for the quad that blends that layer.
  if (choice == kShaderBlend && !prewarming_) choice = kDeferredBlend;
  return choice;
}

// Called when a batch starts, after the first element's colour, opacity and mask are recorded,
// since the bits are read from that state. Elements that join later must fit the format chosen
// here.
std::uint32_t gpuCompositor::ChooseVertexFormat() const {
  std::uint32_t format = kPositionBit;
  if (clipMode_) return kind_ == kPathKind ? format | kAAPositionBit : format;
  const gpuTransparencyGroup* group = Group();
  if (kind_ == kPathKind) format |= kAAPositionBit;
  // PrepareProgram makes the same exception for mode 16 when it turns shader blending on. The two
  // tests must agree, or the shader would read backdrop positions that the vertices lack.
  if ((blendStrategy_ == kShaderBlend && blendMode_ != 16) || (group && group->HasAAClip())) {
    format |= kBackdropPositionBit;
  }
  if (kind_ == kGlyphKind || kind_ == kImageMaskKind) format |= kClipTexturePositionBit;
  if (NeedsOpacityPalette()) format |= kOpacityIndexBit;
  if (kind_ == kImageKind || kind_ == kRasterKind || kind_ == kDeferredLayerKind ||
      kind_ == kDeferredPathLayerKind) {
    format |= kColorTexturePositionBit;
  }
  if (!colors_.empty()) format |= kColorIndexBit;
  if (imageMaskPresent_ && kind_ != kPathKind && kind_ != kImageMaskKind) format |= kImageMaskBit;
  if (kind_ == kImageKind || kind_ == kRasterKind) format |= kColorSamplerBit;
  if (kind_ == kImageKind || kind_ == kImageMaskKind) format |= kImageTileBit | kImageEdgeBit;
  return format;
}

// The index is the colour's place in colorOrder_, from which FillPalettes lays out the texture.
// Repeats return the first index: red, blue, red gives 0, 1, 0. Calling it twice for one element,
// as the prologue and the adders do, is therefore harmless.
std::int32_t gpuCompositor::RegisterColor(const gpuElementAttributes& a) {
  const auto key = std::make_tuple(a.color[0], a.color[1], a.color[2]);
  auto [it, added] = colors_.emplace(key, static_cast<std::int32_t>(colors_.size()));
  if (added) colorOrder_.push_back(key);
  return it->second;
}

std::int32_t gpuCompositor::RegisterOpacity(std::uint8_t alpha) {
  auto [it, added] = opacities_.emplace(alpha, static_cast<std::int32_t>(opacities_.size()));
  if (added) opacityOrder_.push_back(alpha);
  return it->second;
}

// The checks throw before any state changes, so a refused element leaves the queued batch as it
// was. After them the order matters: flush if needed, record the element's state, then start the
// batch from that state.
void gpuCompositor::AddElementPrologue(std::int32_t kind, const std::vector<mvk::box>& rects,
                                       const gpuElementAttributes& a) {
  if ((kind == kGlyphKind || kind == kImageMaskKind) && !a.hasColor) {
    throw GLES2UnimplementedException("AddElementPrologue - Text/Shape without color");
  }
  if (kind == kPathKind && !a.hasColor && !a.pattern && !clipMode_) {
    throw GLES2UnimplementedException("AddElementPrologue - Path without color/pattern");
  }
  if (a.mask && kind != kImageKind && kind != kRasterKind && kind != kImageMaskKind) {
    throw GLES2UnimplementedException("AddElementPrologue - Mask on text or path");
  }
  if ((a.raster && kind != kRasterKind) || (kind == kRasterKind && !a.raster)) {
    throw GLES2UnimplementedException(
        "AddElementPrologue - Transparency group raster missing or invalid raster");
  }
  gpuTransparencyGroup* group = Group();
  if (!group || !group->FrameBuffer()) {
    throw GLES2UnimplementedException("AddElementPrologue - no transparency group to draw into");
  }
  mvk::int_rectangle clip;
  if (a.hasHardClip) {
    const mvk::int_rectangle asked{a.hardClip[0], a.hardClip[1], a.hardClip[2], a.hardClip[3]};
    // The clip is cut to the group and moved to the group's origin. A clip {10,10,50,50} in a
    // group at {20,0,100,100} becomes {20,10,50,50} and then {0,10,30,50}. If nothing is left, the
    // exception ends the element before it is queued.
    clip = mvk::rectangle::intersect(asked, group->Rect());
    if (mvk::rectangle::is_empty(clip)) throw GLES2NonMarkingObjectException();
    const std::int32_t gx = group->Rect().x0, gy = group->Rect().y0;
    clip = {clip.x0 - gx, clip.y0 - gy, clip.x1 - gx, clip.y1 - gy};
  }
  // Must come before the members below are written: Flush draws the old batch with them and then
  // clears them.
  if (!CanJoin(kind, rects, a, a.hasHardClip, clip)) Flush();

  hasHardClip_ = a.hasHardClip;
  if (a.hasHardClip) hardClip_ = clip;
  kind_ = kind;
  blendMode_ = a.blendMode;
  // Reads the strategy still held from the batch so far, which is how a joining element can keep
  // or change it.
  blendStrategy_ = ChooseStrategy(kind, a);
  // Colour and opacity are registered before Start so that the vertex format gets their index
  // bits.
  if (a.hasColor && kind != kRasterKind && !clipMode_) RegisterColor(a);
  if (!clipMode_) RegisterOpacity(a.opacity);
  if (a.raster) colorTexture_ = a.raster;
  if (a.pattern) {
    pattern_ = a.pattern;
    std::copy(a.patternParameters, a.patternParameters + 4, patternParameters_);
    std::copy(a.patternMatrix, a.patternMatrix + 6, patternMatrix_);
  }
  if (a.mask) {
    imageMaskPresent_ = true;
    imageMaskTexture_ = a.mask;
  }
  if (batch_.IsEmpty()) batch_.Start(ChooseVertexFormat());
  ++elementsQueued_;
}

// Runs after the element is queued. The boxes serve CanJoin's overlap test, and their union tells
// LayerRect which part of the layer to blend, so both must be up to date before the flush below.
void gpuCompositor::CheckBatchSize(const std::vector<mvk::box>& rects) {
  if (blendStrategy_ == kDeferredBlend) {
    for (const mvk::box& r : rects) {
      deferredRects_.push_back(r);
      if (deferredBoundsEmpty_) {
        deferredBounds_ = r;
        deferredBoundsEmpty_ = false;
      } else {
        deferredBounds_ = {std::min(deferredBounds_.x0, r.x0), std::min(deferredBounds_.y0, r.y0),
                           std::max(deferredBounds_.x1, r.x1), std::max(deferredBounds_.y1, r.y1)};
      }
    }
  }
  // Tested after the element is in, so the last element may carry a batch past the threshold.
  if (batch_.TriangleCount() >= FlushThreshold()) Flush();
}

// Adders.

void gpuCompositor::AddQuadRun(const gpuQuadElement* quads, std::size_t count,
                               std::int32_t kind, const gpuElementAttributes& attributes) {
  std::vector<mvk::box> rects;
  rects.reserve(count);
  for (std::size_t i = 0; i < count; ++i) rects.push_back(QuadBounds(quads[i]));
  // No quad batch passes the shared index buffer, and a batch samples one
  // texture of each kind.
  if (kind_ == kind && !batch_.IsEmpty() &&
      batch_.CommittedVertices() / 4 + count > kMaxQuads) {
    // Four vertices make a quad, so the test above counts the quads already written and adds the
    // new run.
    Flush();
  }
  if (kind_ == kind && !batch_.IsEmpty() && count > 0 && quads[0].texture) {
    const bool coverage = kind == kGlyphKind || kind == kImageMaskKind;
    // Finds the texture now bound for this kind of quad: coverage for glyphs and image masks, the
    // second colour unit for grey images, the first for other images. If it differs, the queued
    // quads are drawn before it is replaced. Only the first quad is looked at, so the quads of one
    // run must share their texture of each kind.
    gpuTexture2D* current = coverage               ? coverageTexture_
                            : kind != kImageKind   ? nullptr
                            : IsGreyImageTexture(quads[0].texture) ? secondaryColorTexture_
                                                   : colorTexture_;
    if (current && current != quads[0].texture) Flush();
  }
  AddElementPrologue(kind, rects, attributes);
  const std::int32_t colorIndex =
      attributes.hasColor && kind != kRasterKind && !clipMode_ ? RegisterColor(attributes) : -1;
  const std::int32_t opacityIndex = clipMode_ ? -1 : RegisterOpacity(attributes.opacity);
  const BackdropFrame frame = Frame();
  for (std::size_t i = 0; i < count; ++i) {
    // Works on a copy, so the caller's quad keeps its own indices and flags.
    gpuQuadElement quad = quads[i];
    quad.colorIndex = colorIndex;
    quad.opacityIndex = opacityIndex;
    quad.opacityPending = false;
    // A palette colour takes the place of one sampled from a texture.
    if (colorIndex >= 0) quad.usesColorTexture = false;
    quad.hasMaskTexture = attributes.mask != nullptr;
    if (kind == kGlyphKind || kind == kImageMaskKind) {
      if (quad.texture) coverageTexture_ = quad.texture;
    } else if (kind == kImageKind && quad.texture) {
      // Grey images sample the second colour unit, as alpha.
      (IsGreyImageTexture(quad.texture) ? secondaryColorTexture_ : colorTexture_) = quad.texture;
    }
    batch_.SetAtlasPages(colorTexture_, coverageTexture_);
    batch_.BeginQuadElement(quad, kind, frame);
    batch_.EndElement();
    // Kept outside the batch because CompositeGroupRaster draws this quad again after the batch
    // has been reset.
    lastQuad_ = quad;
  }
  CheckBatchSize(rects);
}

void gpuCompositor::AddQuadElements(const gpuQuadElement* quads, std::size_t count,
                                    std::int32_t kind, const gpuElementAttributes& attributes) {
  // A larger element is split at the index buffer's size.
  for (std::size_t start = 0; start < count; start += kMaxQuads) {
    // The last run takes what is left: kMaxQuads + 10 quads make one full run and one of 10.
    AddQuadRun(quads + start, std::min<std::size_t>(kMaxQuads, count - start), kind, attributes);
  }
}

void gpuCompositor::AddGlyphElements(const gpuQuadElement* quads, std::size_t count,
                                     const gpuElementAttributes& attributes) {
  // Two triangles make a quad. The whole text element is counted before it is split into runs, so
  // a batch that would reach the limit is drawn first.
  if (kind_ == kGlyphKind && batch_.TriangleCount() / 2 + count >= kMaxQuads) Flush();
  AddQuadElements(quads, count, kGlyphKind, attributes);
}

bool gpuCompositor::AddRule(const BTESS::sTypedMatrix& matrix, const BTESS::CTessPath& path,
                            std::uint32_t requestFlags, const gpuElementAttributes& attributes) {
  // The tessellator grows a flat path's bounds by this much; its points
  // tell whether it really has no width or height.
  mvk::box extent{1e300, 1e300, -1e300, -1e300};
  // Measures the transformed points themselves, because the path's stored bounds have been
  // widened.
  for (std::uint64_t i = 0; i < path.count(); ++i) {
    double x = path.points()[i].x, y = path.points()[i].y;
    BTESS::transformPoint(matrix, x, y);
    extent = {std::min(extent.x0, x), std::min(extent.y0, y), std::max(extent.x1, x),
              std::max(extent.y1, y)};
  }
  const bool narrow = extent.x1 == extent.x0, flat = extent.y1 == extent.y0;
  // Both false means a real area, both true a single point. Neither is a rule, and the caller goes
  // on with the normal fill.
  if (narrow == flat) return false;
  // A fill without width or height (`x y 0 h re f`, how pages draw rules
  // and grids) has no triangles, and its edges' fringes would overlap: it
  // is drawn as the CPU's sampler draws it, a quarter of each pixel it
  // lies in, as whole pixels at a quarter of the opacity.
  const double x0 = narrow ? std::floor(extent.x0) : extent.x0;
  // The side without size grows to the whole pixel it lies in: a horizontal rule at y = 10.4
  // covers 10 to 11. The other side keeps its exact ends.
  const double y0 = flat ? std::floor(extent.y0) : extent.y0;
  const double x1 = narrow ? x0 + 1 : extent.x1, y1 = flat ? y0 + 1 : extent.y1;
  const BTESS::sPoint corners[5] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
  const std::uint32_t ops[5] = {BTESS::kMoveTo, BTESS::kLineTo, BTESS::kLineTo, BTESS::kLineTo,
                                BTESS::kClosePath};
  BTESS::TessPathHandle rule;
  BTESS::buildTessPath(rule, 5, corners, ops, 0, nullptr, 0);
  // True tells the caller the path is dealt with, so a rule that cannot be built draws nothing.
  if (!rule) return true;
  gpuElementAttributes quarter = attributes;
  // A quarter, rounded to nearest: 255 gives 257 / 4 = 64 and 128 gives 130 / 4 = 32.
  quarter.opacity = static_cast<std::uint8_t>((attributes.opacity + 2) / 4);
  // The corners are already transformed, hence the identity matrix. This calls back into
  // AddPathElement, but the new path has both a width and a height, so AddRule would return false
  // for it and the recursion ends there.
  AddPathElement(BTESS::kIdentityMatrix, *rule, requestFlags, quarter);
  return true;
}

void gpuCompositor::AddPathElement(const BTESS::sTypedMatrix& matrix, BTESS::CTessPath& path,
                                   std::uint32_t requestFlags,
                                   const gpuElementAttributes& attributes) {
  // A path the tessellator has not built has no bounding box: nothing.
  if (!(path.flags() & BTESS::kPathBoundsValid) || path.count() == 0) return;
  const BTESS::sBox& b = path.bounds();
  mvk::box rect{1e300, 1e300, -1e300, -1e300};
  // All four corners: under a rotation two of them do not span the box.
  const double corners[4][2] = {{b.minX, b.minY}, {b.maxX, b.minY}, {b.minX, b.maxY},
                                {b.maxX, b.maxY}};
  for (const auto& corner : corners) {
    double x = corner[0], y = corner[1];
    BTESS::transformPoint(matrix, x, y);
    rect = {std::min(rect.x0, x), std::min(rect.y0, y), std::max(rect.x1, x),
            std::max(rect.y1, y)};
  }
  // Only plain fills under an axis-keeping matrix come here, and only when a side is no larger
  // than the growth the tessellator adds. That is just a quick filter, as a tiny real rectangle
  // passes it as well; AddRule decides from the points and comes last because it draws.
  if (!path.style() && !clipMode_ && matrix.type <= 3 &&
      (b.maxX - b.minX <= BTESS::kDegenerateBoundsGrowth ||
       b.maxY - b.minY <= BTESS::kDegenerateBoundsGrowth) &&
      AddRule(matrix, path, requestFlags, attributes)) {
    return;
  }
  const std::vector<mvk::box> rects = {rect};
  AddElementPrologue(kPathKind, rects, attributes);
  gpuPathElement element;
  if (!clipMode_) {
    if (attributes.hasColor) element.colorIndex = RegisterColor(attributes);
    element.opacityIndex = RegisterOpacity(attributes.opacity);
  }

  const std::uint64_t count = path.count();
  const BTESS::sPoint* points = path.points();
  const std::uint32_t* ops = path.ops();
  const BTESS::sStrokeStyle* style = path.style();
  // A two-point fill encloses no area, so it borrows the hairline style and is handled as a stroke
  // from here on.
  if (!style && IsLoneSegment(count, points, ops)) style = &BTESS::hairlineStrokeStyle();

  std::uint32_t flags = 0;
  if (style) {
    const bool axisKept = matrix.type <= 3;
    if (axisKept && OrthogonalSegments(count, points, ops)) flags |= BTESS::kItemAxisAligned;
    // Thin means undashed and at most one pixel wide after scaling: width 0.5 at scale 2 is 1.0
    // and counts, at scale 3 it is 1.5 and does not.
    if (style->dashCount == 0 && style->width * BTESS::maxScale(matrix) <= 1.0) {
      flags |= BTESS::kItemThinStroke;
    }
  } else if (count >= 4 && count <= 6 && path.isAxisAlignedRect()) {
    flags |= BTESS::kItemRectangle;
  }
  if ((requestFlags & kThinLineRequest) && (flags & BTESS::kItemThinStroke) && !(flags & 0x08)) {
    flags |= BTESS::kItemThinLineAttributes;
    // Thin lines of an anti-aliased element take their area's share of
    // each pixel rather than snapping to pixel centres.
    if (requestFlags & kAntialiasRequest) flags |= BTESS::kItemEdgeAntialiasing;
  } else if (requestFlags & kAntialiasRequest) {
    flags |= BTESS::kItemEdgeAntialiasing;
  }
  std::uint32_t mode = 0;
  if (flags & BTESS::kItemRectangle) {
    // Under a matrix type of 4 or more the rectangle is still known as one, but it is not marked
    // as exact geometry here.
    mode = matrix.type < 4 ? (BTESS::kModeRectangle | BTESS::kModeExactGeometry)
                           : BTESS::kModeRectangle;
  }
  mode |= style || (path.flags() & BTESS::kPathKindBit9)
              ? (BTESS::kModeGPU | BTESS::kModeExactGeometry)
              : BTESS::kModeGPU;
  // Thin-line vertices win over anti-aliased ones: a thin line may carry the edge flag as well,
  // and it must still get the thin-line layout.
  const std::int32_t kind = (flags & BTESS::kItemThinLineAttributes) ? BTESS::kThinLineVertices
                            : (flags & BTESS::kItemEdgeAntialiasing)
                                ? BTESS::kAntialiasedVertices
                                : BTESS::kPlainVertices;
  BTESS::sTessRequest request;
  BTESS::initTessRequest(request, nullptr, path.evenOdd() ? 1 : 0, BTESS::kGPUOptions, mode,
                         kind, flags);
  GPUQueueTessellateItem item;
  item.path = &path;
  item.matrix = matrix;
  item.flags = flags;
  item.style = style;

  // Compared with the count after tessellation, to tell whether the path gave any vertices at all.
  const std::uint64_t before = batch_.CommittedVertices();
  Tessellator& tessellator = Tessellator::instance();
  batch_.BeginPathElement(element, Frame());
  // The tessellator is a shared instance that writes straight into the batch, so the element is
  // begun before the sink is attached, and finish() is called on both ways out.
  tessellator.attachSink(&batch_);
  try {
    tessellator.tessellate(request, item, count, points, ops, style);
  } catch (...) {
    tessellator.finish();
    throw;
  }
  tessellator.finish();
  batch_.EndElement();
  // One path that forbids fixed blending forbids it for the batch until Reset. A path that gave no
  // vertices has no say.
  if (batch_.CommittedVertices() > before && !clipMode_) {
    fixedBlendAllowed_ = fixedBlendAllowed_ && attributes.fixedBlendAllowed;
  }
  CheckBatchSize(rects);
}

// Palettes and program set-up.

void gpuCompositor::FillPalettes() {
  // Writes the registered colours and opacities into small textures that the vertices index. It
  // runs once per draw, after the last element has registered its values.
  gpuRenderResources& resources = *renderContext_.GetResources();
  if (!colors_.empty() && !resources.mMultiColorTextures.empty()) {
    auto& ring = resources.mMultiColorTextures;
    // Batches take the textures of the ring in turn, so one batch's palette is not overwritten by
    // the very next.
    colorTexture_ = ring[colorRing_++ % ring.size()];
    const std::size_t n = colorOrder_.size();
    // Each colour fills a block of 2 by 2 texels, 32 blocks to a row. Five colours need 10 by 2
    // texels, forty need 64 by 4, and index 33 starts at x = 2, y = 2. PrepareProgram passes the
    // size to the shader because it changes with the count.
    const std::size_t width = n < 32 ? 2 * n : 64;
    const std::size_t height = 2 * ((n + 31) / 32);
    std::vector<std::uint8_t> texels(width * height * 3, 0);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t x = 2 * (i % 32), y = 2 * (i / 32);
      const auto [r, g, b] = colorOrder_[i];
      for (std::size_t dy = 0; dy < 2; ++dy) {
        for (std::size_t dx = 0; dx < 2; ++dx) {
          std::uint8_t* t = &texels[((y + dy) * width + x + dx) * 3];
          t[0] = r, t[1] = g, t[2] = b;
        }
      }
    }
    colorTexture_->Bind();
    // Rows are packed without padding: ten texels of three bytes are 30 bytes, not a multiple of
    // GL's default alignment of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    colorTexture_->Redefine(0, 0, nullptr);
    colorTexture_->Redefine(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                            texels.data());
  }
  if (NeedsOpacityPalette() && !resources.mMultiOpacityTextures.empty()) {
    auto& ring = resources.mMultiOpacityTextures;
    opacityTexture_ = ring[opacityRing_++ % ring.size()];
    const std::size_t n = opacityOrder_.size();
    // The same blocks with one byte a texel and 128 to a row: three opacities need 6 by 2 texels,
    // two hundred need 256 by 4.
    const std::size_t width = n < 128 ? 2 * n : 256;
    const std::size_t height = 2 * ((n + 127) / 128);
    std::vector<std::uint8_t> texels(width * height, 0);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t x = 2 * (i % 128), y = 2 * (i / 128);
      for (std::size_t dy = 0; dy < 2; ++dy) {
        for (std::size_t dx = 0; dx < 2; ++dx) texels[(y + dy) * width + x + dx] = opacityOrder_[i];
      }
    }
    opacityTexture_->Bind();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    opacityTexture_->Redefine(0, 0, nullptr);
    opacityTexture_->Redefine(static_cast<std::int32_t>(width),
                              static_cast<std::int32_t>(height), texels.data());
  }
}

gpuProgram* gpuCompositor::PrepareProgram() {
  gpuGlobals& globals = *renderContext_.GetGlobals();
  gpuTransparencyGroup* group = Group();
  const bool colours = !colors_.empty();
  const bool opacities = NeedsOpacityPalette();
  const bool imageMask = kind_ != kImageMaskKind && imageMaskPresent_;
  // Comes before the uniforms, since it picks the palette textures whose sizes and units are set
  // below.
  FillPalettes();
  if (!opacities) opacityTexture_ = nullptr;

  gpuProgram* program = nullptr;
  switch (kind_) {
    case kGlyphKind:
    case kImageMaskKind:
      program = globals.mTextProgram;
      break;
    case kImageKind:
    case kRasterKind:
      program = globals.mImageProgram;
      break;
    case kPathKind:
      program = globals.mPathProgram;
      break;
    default:
      program = BlendLevelContains(blendMode_, 1)   ? globals.mDeferredBlendLevel1Program
                : BlendLevelContains(blendMode_, 2) ? globals.mDeferredBlendLevel2Program
                                                    : globals.mDeferredBlendLevel3Program;
  }
  if (!program) throw GLES2UnimplementedException("PrepareProgram - program not loaded");
  const bool deferredProgram = program == globals.mDeferredBlendLevel1Program ||
                               program == globals.mDeferredBlendLevel2Program ||
                               program == globals.mDeferredBlendLevel3Program;

  // True while prewarming and for the quad that QueueLayerQuad draws. A batch on its way into a
  // deferred layer does not count, so it is drawn there unblended.
  const bool shaderBlend = blendStrategy_ == kShaderBlend && blendMode_ != 16;
  gpuTexture2D* backdropAlpha = nullptr;
  backdropTexture_ = nullptr;
  if (shaderBlend && group) {
    // GL leaves it undefined to sample a texture that is also the draw target. Without framebuffer
    // fetch the shader therefore reads a copy of the backdrop, limited by the hard clip if there
    // is one.
    if (!HasFramebufferFetch()) backdropTexture_ = group->BackdropCopy(renderContext_, hasHardClip_, hardClip_);
    if (!group->IsIsolated()) backdropAlpha = group->BackdropAlpha(renderContext_);
  }

  program->Use();
  program->SetBool("normalizeColorTexture", colours);
  if (colours && colorTexture_) {
    program->SetInt("colorTextureWidth", colorTexture_->GetWidth());
    program->SetInt("colorTextureHeight", colorTexture_->GetHeight());
  }
  program->SetBool("normalizeOpacityTexture", opacities);
  if (opacities && opacityTexture_) {
    program->SetInt("opacityTextureWidth", opacityTexture_->GetWidth());
    program->SetInt("opacityTextureHeight", opacityTexture_->GetHeight());
  }
  program->SetBool("enableHardClip", hasHardClip_);
  if (hasHardClip_) {
    std::int32_t x1 = hardClip_.x1, y1 = hardClip_.y1;
    // A clip that ends at the texture's edge is pushed one further: in a texture 100 wide, 100
    // becomes 101. No pixel lies out there, so this shows nothing more.
    if (group && x1 == static_cast<std::int32_t>(group->TextureWidth())) x1 += 1;
    if (group && y1 == static_cast<std::int32_t>(group->TextureHeight())) y1 += 1;
    const GLint clip[4] = {hardClip_.x0, hardClip_.y0, x1, y1};
    program->SetIVec4("hardClip", clip);
  }
  if (kind_ == kDeferredLayerKind || kind_ == kDeferredPathLayerKind) {
    // A path layer was drawn with the same flag set, further down, so both passes agree on how the
    // layer holds its colour.
    program->SetBool("isNonPmObject", kind_ == kDeferredPathLayerKind);
    if (kind_ == kDeferredLayerKind) program->SetFloat("blenderOpacity", constantOpacity_ / 255.0f);
  }
  if (!deferredProgram) {
    program->SetBool("enableConstantMask", opacities);
    program->SetBool("enableImageMask", imageMask);
  }
  if (program == globals.mTextBlendProgram || program == globals.mImageBlendProgram ||
      program == globals.mPathBlendProgram) {
    program->SetBool("enableBlend", shaderBlend);
  }
  if (shaderBlend) {
    if (backdropTexture_) {
      backdropTexture_->BindToUnit(6);
      // Texture units are fixed: 0 the anti-aliased clip, 1 coverage, 2 the opacity palette, 3
      // colour, 4 grey images, 5 the image mask, 6 and 7 the backdrop and its alpha. A new sampler
      // must not reuse one that is live in the same draw.
      program->SetInt("backdropTexture", 6);
    }
    program->SetInt("shaderBlendMode", blendMode_);
    program->SetBool("isNonIsolatedBackdrop", group && !group->IsIsolated());
    if (backdropAlpha) {
      backdropAlpha->BindToUnit(7);
      program->SetInt("backdropAlphaTexture", 7);
    }
  }
  if (!deferredProgram) {
    if (group && group->HasAAClip()) {
      program->SetBool("stencilBufferAA", true);
      group->ClipTexture()->BindToUnit(0);
      program->SetInt("stencilBufferAATexture", 0);
    } else {
      program->SetBool("stencilBufferAA", false);
    }
  }
  if (kind_ == kGlyphKind || kind_ == kImageKind || kind_ == kRasterKind ||
      kind_ == kImageMaskKind) {
    program->SetBool("enableSampling", kind_ == kImageKind || kind_ == kImageMaskKind);
  }
  if (kind_ == kPathKind) {
    program->SetBool("isSoftClip", false);
    program->SetBool("enableAA", true);
    program->SetBool("isNonPmObject", blendStrategy_ == kDeferredBlend);
  }
  if (coverageTexture_) {
    coverageTexture_->BindToUnit(1);
    program->SetInt("clipTexture", 1);
  }
  if (opacityTexture_) {
    opacityTexture_->BindToUnit(2);
    program->SetInt("maskTexture", 2);
  }
  if (colorTexture_) {
    colorTexture_->BindToUnit(3);
    program->SetInt("colorTexture", 3);
  }
  if (secondaryColorTexture_) {
    secondaryColorTexture_->BindToUnit(4);
    program->SetInt("secondaryColorTexture", 4);
  }
  if (imageMaskTexture_) {
    imageMaskTexture_->BindToUnit(5);
    program->SetInt("imageMaskTexture", 5);
  }
  if (kind_ == kPathKind) {
    program->SetBool("isPattern", pattern_ != nullptr);
    if (pattern_) {
      // Takes unit 3 after the colour texture was bound to it, so the pattern wins when a path has
      // both.
      pattern_->BindToUnit(3);
      program->SetInt("colorTexture", 3);
      program->SetVec4("patternParameters", patternParameters_);
      const float* m = patternMatrix_;
      // The six values of an affine matrix, laid out column by column with the translation last.
      const GLfloat matrix[9] = {m[0], m[1], 0, m[2], m[3], 0, m[4], m[5], 1};
      program->SetMatrix3("patternTransformationMatrix", matrix);
    }
  }
  return program;
}

// Drawing.

void gpuCompositor::SetBlendState() const {
  if (blendStrategy_ == kFixedBlend) {
    glEnable(GL_BLEND);
    switch (blendMode_) {
      case 1:
        // Gives s(1 - da) + sd: over an opaque backdrop the product, over an empty one the source
        // alone. With s = 0.4, d = 0.5 and da = 1 the result is 0.2.
        glBlendFuncSeparate(GL_ONE_MINUS_DST_ALPHA, GL_SRC_COLOR, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
      case 2:
        glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_COLOR, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
      case 11:
        // Gives s(1 - d) + d(1 - s): for s = 0.4 and d = 0.5 that is 0.2 + 0.3 = 0.5.
        glBlendFuncSeparate(GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_ONE,
                            GL_ONE_MINUS_SRC_ALPHA);
        break;
      default:
        // The usual source-over for colours already multiplied by their alpha.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
  } else if (blendStrategy_ == kDeferredBlend && kind_ == kPathKind) {
    glEnable(GL_BLEND);
    // For paths drawn into a layer: the colour is replaced and only the alpha builds up, so two
    // pieces of 0.5 over the same pixel leave 0.75.
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
}

void gpuCompositor::DrawBatch(gpuProgram& program) {
  const gpuTransparencyGroup* group = Group();
  // Without a group the size is 1, which keeps the divisions below from dividing by zero.
  const float vw = group ? static_cast<float>(group->TextureWidth()) : 1.0f;
  const float vh = group ? static_cast<float>(group->TextureHeight()) : 1.0f;
  glViewport(0, 0, static_cast<GLsizei>(vw), static_cast<GLsizei>(vh));
  const float gx = group ? static_cast<float>(group->X()) : 0.0f;
  const float gy = group ? static_cast<float>(group->Y()) : 0.0f;
  // Page coordinates first lose the group's origin, then are scaled to GL's range of -1 to 1. At
  // scale 1, in a group at x = 50 that is 200 wide, page x = 150 becomes 100 and then 2 * 100 /
  // 200 - 1 = 0.
  const GLfloat object[9] = {1, 0, 0, 0, 1, 0, -gx, -gy, 1};
  const GLfloat transformation[9] = {2 * renderContext_.ScaleX() / vw, 0, 0, 0,
                                     2 * renderContext_.ScaleY() / vh, 0, -1, -1, 1};
  program.SetMatrix3("objectMatrix", object);
  program.SetMatrix3("transformationMatrix", transformation);
  if (batch_.Draw(*renderContext_.GetResources(), program)) ++batchesDrawn_;
  program.UseNone();
}

void gpuCompositor::DrawNormally() {
  gpuProgram* program = PrepareProgram();
  SetBlendState();
  DrawBatch(*program);
  // Switches off just what SetBlendState switched on, so blending is off between draws.
  if (blendStrategy_ == kFixedBlend || (blendStrategy_ == kDeferredBlend && kind_ == kPathKind)) {
    glDisable(GL_BLEND);
  }
}

// The part of the group's texture that the deferred elements touch, in texture pixels. It is
// rounded outwards and then cut to the texture and the hard clip: x from 10.2 to 20.7 in a group
// at 5 becomes 5.2 to 15.7, then 5 to 16.
mvk::int_rectangle gpuCompositor::LayerRect() const {
  const gpuTransparencyGroup* group = Group();
  if (deferredBoundsEmpty_ || !group) return {};
  const double gx = group->X(), gy = group->Y();
  mvk::int_rectangle rect = mvk::rectangle::enclosing_box(
      {deferredBounds_.x0 - gx, deferredBounds_.y0 - gy, deferredBounds_.x1 - gx,
       deferredBounds_.y1 - gy});
  rect = mvk::rectangle::intersect(
      rect, {0, 0, static_cast<std::int32_t>(group->TextureWidth()),
             static_cast<std::int32_t>(group->TextureHeight())});
  if (hasHardClip_) rect = mvk::rectangle::intersect(rect, hardClip_);
  return rect;
}

void gpuCompositor::QueueLayerQuad(const gpuQuadElement& quad, gpuTexture2D* layer,
                                   const mvk::int_rectangle& clip, std::int32_t kind,
                                   std::int32_t blendMode, std::uint8_t opacity) {
  // Clears the batch that called for this quad. What the caller still needs must be copied out
  // first, and the two references must not point at members that Reset clears.
  Reset();
  // With nothing to cover, the compositor is simply left reset.
  if (mvk::rectangle::is_empty(clip) || !Group()) return;
  kind_ = kind;
  blendMode_ = blendMode;
  // Set directly rather than through ChooseStrategy, which would defer the layer once more.
  blendStrategy_ = kShaderBlend;
  constantOpacity_ = opacity;
  hasHardClip_ = true;
  hardClip_ = clip;
  colorTexture_ = layer;
  batch_.Start(ChooseVertexFormat());
  batch_.BeginQuadElement(quad, kind, Frame());
  batch_.EndElement();
  DrawNormally();
}

void gpuCompositor::DrawDeferred() {
  gpuTransparencyGroup* group = Group();
  if (!group) return;
  const std::int32_t tw = static_cast<std::int32_t>(group->TextureWidth());
  const std::int32_t th = static_cast<std::int32_t>(group->TextureHeight());
  // The batch keeps only a raw pointer to this layer. It must live until the quad below is drawn,
  // and Flush resets the pointer afterwards.
  auto layer = NewLayer(tw, th);
  {
    gpuFrameBuffer layerBuffer(layer.get());
    layerBuffer.Bind(0, 0, tw, th);
    if (hasHardClip_) {
      // Just the clipped part is cleared. The rest of the layer stays undefined, which does no
      // harm because LayerRect stays within the same clip.
      ClearRect(hardClip_, 0, 0, 0, 0);
    } else {
      Clear(0, 0, 0, 0);
    }
    DrawNormally();
  }
  // The layer's framebuffer was bound last, so the group's has to be bound again before the blend.
  group->BindFrameBuffer();
  // Taken now, since QueueLayerQuad resets the bounds and the clip it is worked out from.
  const mvk::int_rectangle rect = LayerRect();
  const std::int32_t kind = kind_ == kPathKind ? kDeferredPathLayerKind : kDeferredLayerKind;
  gpuQuadElement quad;
  const float gx = static_cast<float>(group->X()), gy = static_cast<float>(group->Y());
  quad.SetRect(rect.x0 + gx, rect.y0 + gy, rect.x1 + gx, rect.y1 + gy);
  // The part of the layer to sample, as fractions of its size: x0 = 50 in a layer 200 wide is
  // 0.25. The corners above are in page coordinates, so the group's origin is added back there.
  quad.color = {static_cast<float>(rect.x0) / tw, static_cast<float>(rect.y0) / th,
                static_cast<float>(rect.x1) / tw, static_cast<float>(rect.y1) / th};
  quad.texture = layer.get();
  // Opacity 255, because the elements' own opacities were applied when they were drawn into the
  // layer.
  QueueLayerQuad(quad, layer.get(), rect, kind, blendMode_, 255);
}

void gpuCompositor::DrawClipCoverage() {
  gpuTransparencyGroup* group = Group();
  if (!group || !group->ClipFrameBuffer()) return;
  gpuGlobals& globals = *renderContext_.GetGlobals();
  gpuProgram& program = *globals.mPathProgram;
  const std::int32_t tw = static_cast<std::int32_t>(group->TextureWidth());
  const std::int32_t th = static_cast<std::int32_t>(group->TextureHeight());
  // Clears the bound target and adds up the batch's coverage in it. It is used both for the
  // scratch layer and for the clip texture, so the caller binds the target first.
  auto drawCoverage = [&] {
    if (hasHardClip_) {
      ClearRect(hardClip_, 0, 0, 0, 0);
    } else {
      Clear(0, 0, 0, 0);
    }
    program.Use();
    program.SetBool("isSoftClip", true);
    program.SetBool("enableAA", true);
    program.SetBool("enableHardClip", hasHardClip_);
    if (hasHardClip_) {
      const GLint clip[4] = {hardClip_.x0, hardClip_.y0, hardClip_.x1, hardClip_.y1};
      program.SetIVec4("hardClip", clip);
    }
    program.SetBool("stencilBufferAA", false);
    program.SetBool("enableConstantMask", false);
    program.SetBool("enableImageMask", false);
    program.SetBool("normalizeColorTexture", false);
    program.SetBool("normalizeOpacityTexture", false);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    DrawBatch(program);
  };
  // Coverage lives in the alpha channel; the mask holds for the clears as well as the draws until
  // it is lifted at the end.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  // The first path is drawn straight into the clip texture. A later one goes to a scratch layer
  // first, because drawing it in place would clear the coverage already there.
  if (group->ClipHasCoverage()) {
    auto scratch = NewLayer(tw, th);
    {
      gpuFrameBuffer scratchBuffer(scratch.get());
      scratchBuffer.Bind(0, 0, tw, th);
      drawCoverage();
    }
    group->ClipFrameBuffer()->Bind(0, 0, tw, th);
    glEnable(GL_BLEND);
    // Scales the stored coverage by the new one: 0.5 under 0.5 leaves 0.25, and a pixel the new
    // path misses drops to 0.
    glBlendFunc(GL_ZERO, GL_SRC_ALPHA);
    mvk::int_rectangle area{0, 0, tw, th};
    if (hasHardClip_) {
      area = {std::max(hardClip_.x0, 0), std::max(hardClip_.y0, 0), std::min(hardClip_.x1, tw),
              std::min(hardClip_.y1, th)};
    }
    if (!mvk::rectangle::is_empty(area)) {
      RegionCopy(renderContext_, *scratch, *group->ClipFrameBuffer(), area.x0, area.y0, tw, th,
                 area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0, false);
    }
  } else {
    group->ClipFrameBuffer()->Bind(0, 0, tw, th);
    drawCoverage();
    group->SetClipHasCoverage(true);
  }
  // Leaves GL as the element draws expect it: blending off, the group's framebuffer bound and all
  // channels writable.
  glDisable(GL_BLEND);
  group->BindFrameBuffer();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void gpuCompositor::Flush() {
  // An element may set the state and yet leave no vertices. Outside clip mode that state is
  // dropped here, so it cannot bind the next element.
  if (batch_.IsEmpty()) {
    if (kind_ == kNoKind || clipMode_) return;
    Reset();
    return;
  }
  try {
    // Glyphs staged for this batch reach their texture first.
    if (GlyphTextureCache* glyphs = renderContext_.GlyphCacheIfAny()) glyphs->FlushUploads();
    if (ImageTileSetCache* tiles = renderContext_.ImageTileCacheIfAny()) tiles->FlushUploads();
    if (clipMode_) {
      if (clipAntiAlias_) DrawClipCoverage();
    } else if (blendStrategy_ == kDeferredBlend) {
      DrawDeferred();
    } else {
      DrawNormally();
    }
  } catch (...) {
    // The failure may have come halfway through a draw, so blending and the colour mask are put
    // back before the exception goes on. The failed batch is lost, and the next one starts from a
    // reset state.
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    Reset();
    throw;
  }
  Reset();
}

// Flushes before the mode changes, so that elements already queued are drawn as colour.
void gpuCompositor::BeginClip(bool antiAlias) {
  Flush();
  clipMode_ = true;
  clipAntiAlias_ = antiAlias;
}

// Flushes while the mode is still on, so that the last clip path ends up in the coverage and not
// on the page.
void gpuCompositor::EndClip() {
  Flush();
  clipMode_ = false;
}

// The raster already is a layer, so it can be blended as one directly. The shortcut draws only the
// last quad added and is meant to follow the queueing of a single raster. With an anti-aliased
// clip or an image mask the batch takes the normal way through Flush, where both are applied.
void gpuCompositor::CompositeGroupRaster() {
  gpuTransparencyGroup* group = Group();
  if (blendStrategy_ == kDeferredBlend && group && !group->HasAAClip() && !imageMaskPresent_ &&
      !batch_.IsEmpty()) {
    // The raster is blended once, without an intermediate layer.
    const mvk::int_rectangle rect = LayerRect();
    // These locals are copies because QueueLayerQuad resets the members before it uses its
    // arguments.
    const std::int32_t mode = blendMode_;
    const std::uint8_t opacity =
        opacityOrder_.empty() ? 255 : *std::min_element(opacityOrder_.begin(), opacityOrder_.end());
    gpuTexture2D* raster = colorTexture_;
    const gpuQuadElement quad = lastQuad_;
    try {
      QueueLayerQuad(quad, raster, rect, kDeferredLayerKind, mode, opacity);
    } catch (...) {
      Reset();
      throw;
    }
    Reset();
    return;
  }
  Flush();
}

// Remembers the group now on top as the page's own, for EndPage to copy out, so the two calls come
// in pairs. If the context asks for it, the output's present contents become the group's starting
// backdrop.
void gpuCompositor::StartPage(const mvk::int_rectangle& rect) {
  pageGroup_ = Group();
  pageRect_ = rect;
  gpuFrameBuffer* output = renderContext_.GetFrameBuffer();
  if (renderContext_.CopyOutputIntoGroup() && output && output->GetColorTexture() &&
      pageGroup_ && pageGroup_->FrameBuffer()) {
    const gpuTexture2D& texture = *output->GetColorTexture();
    RegionCopy(renderContext_, texture, *pageGroup_->FrameBuffer(), rect.x0, rect.y0,
               texture.GetWidth(), texture.GetHeight(), 0, 0,
               static_cast<std::int32_t>(pageGroup_->Width()),
               static_cast<std::int32_t>(pageGroup_->Height()), renderContext_.IsNightMode());
    pageGroup_->BindFrameBuffer();
  }
}

void gpuCompositor::EndPage(bool blend) {
  Flush();
  gpuFrameBuffer* output = renderContext_.GetFrameBuffer();
  // Without an output or a page texture there is nothing to copy, but the group is still forgotten
  // so that no stale pointer is kept.
  if (!output || !pageGroup_ || !pageGroup_->Texture()) {
    pageGroup_ = nullptr;
    return;
  }
  const mvk::int_rectangle& bounds = renderContext_.GetBounds();
  output->Bind(bounds.x0, bounds.y0, bounds.x1 - bounds.x0, bounds.y1 - bounds.y0);
  // The page area starts opaque white; a blended page shows it wherever the group is transparent.
  ClearRect(pageRect_, 1, 1, 1, 1);
  const bool night = renderContext_.IsNightMode();
  if (blend) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }
  const gpuTexture2D& texture = *pageGroup_->Texture();
  // Night mode is applied once. An unblended page gets it in this copy; a blended one gets it in
  // the pass below, over the finished area.
  RegionCopy(renderContext_, texture, *output, 0, 0, texture.GetWidth(), texture.GetHeight(),
             pageRect_.x0, pageRect_.y0, static_cast<std::int32_t>(pageGroup_->Width()),
             static_cast<std::int32_t>(pageGroup_->Height()), night && !blend);
  if (blend) {
    glDisable(GL_BLEND);
    if (night) NightModePass(renderContext_, pageRect_);
  }
  pageGroup_ = nullptr;
  // The output's framebuffer is still bound, so later elements would land there unless the top
  // group is bound again.
  if (gpuTransparencyGroup* top = Group()) top->BindFrameBuffer();
}

// Queues a small triangle through the normal path route. It does not draw by itself; the caller
// has to flush.
void WarmUpPath(gpuRenderContext& context, double width, double height,
                const gpuElementAttributes& attributes) {
  gpuCompositor* compositor = context.GetCompositor();
  if (!compositor) return;
  const BTESS::sPoint points[4] = {{0, 0}, {width / 2, 0}, {0, height / 2}, {0, 0}};
  const std::uint32_t ops[4] = {BTESS::kMoveTo, BTESS::kLineTo, BTESS::kLineTo,
                                BTESS::kClosePath};
  BTESS::TessPathHandle path;
  BTESS::buildTessPath(path, 4, points, ops, 0, nullptr, 0);
  if (!path) return;
  compositor->AddPathElement(BTESS::kIdentityMatrix, *path, kThinLineRequest, attributes);
}

// Sends a path, a glyph quad, an image and a group composite through the normal drawing code into
// a 32 by 32 target, so the programs have been used once before real content needs them. The
// context has a transparency stack of its own, so the caller's is not disturbed.
void PrewarmShaders(gpuGlobals& globals, gpuRenderResources& resources) {
  constexpr std::int32_t kSide = 32;
  gpuTexture2D target(kSide, kSide, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
                      GL_RGBA, GL_RGBA, nullptr);
  gpuFrameBuffer targetBuffer(&target);
  gpuTransparencyStack stack;
  gpuRenderContext context(&globals, &resources, &targetBuffer, &stack, false);
  context.SetBounds(0, 0, kSide, kSide);
  gpuCompositor& compositor = *context.GetCompositor();
  // Keeps the shader strategy from being turned into the deferred one, so a shader blend would run
  // directly.
  compositor.SetPrewarming(true);
  gpuElementAttributes black;
  black.SetColor(0, 0, 0);
  {
    gpuTransparencyGroup group(context, nullptr, 0, 0, kSide, kSide, true);
    stack.Push(context, &group);
    WarmUpPath(context, kSide, kSide, black);
    compositor.Flush();
    stack.Pop();
  }
  const std::vector<std::uint8_t> coverage(16 * 16, 255);
  const std::vector<std::uint8_t> image(16 * 16 * 4, 255);
  gpuTexture2D glyphs(16, 16, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
                      GL_ALPHA, GL_ALPHA, coverage.data());
  gpuTexture2D picture(16, 16, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_RGBA,
                       GL_RGBA, image.data());
  gpuTransparencyGroup outer(context, nullptr, 0, 0, kSide, kSide, true);
  stack.Push(context, &outer);
  {
    gpuTransparencyGroup inner(context, &outer, 0, 0, kSide, kSide, true);
    stack.Push(context, &inner);
    gpuQuadElement quad;
    quad.SetRect(0, 0, 16, 16);
    quad.texture = &glyphs;
    // The image added next is of another kind, so its prologue draws this glyph batch. Reusing the
    // quad is fine, as AddQuadRun works on a copy.
    compositor.AddGlyphElements(&quad, 1, black);
    quad.texture = &picture;
    compositor.AddQuadElements(&quad, 1, kImageKind, gpuElementAttributes());
    // Must come before the pop, because the batch is drawn into whichever group is on top.
    compositor.Flush();
    stack.Pop();
    // By now the outer group is on top, so the inner one's result lands there. The flush below
    // draws whatever is still queued while the outer group and the local textures exist.
    inner.Composite(context, gpuElementAttributes());
  }
  compositor.Flush();
  stack.Pop();
  ThrowOnGLError("PrewarmShaders");
}

}  // namespace gpu
