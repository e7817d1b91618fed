/*
 * Builds one interleaved float stream for a batch and draws it. An element is opened, filled and
 * closed: paths arrive vertex by vertex with their indices, quads are stored whole and written
 * when the element ends. Vertices of ended elements are counted in committed_, and whatever lies
 * beyond that count belongs to the open element and is cut off if another begins or the batch is
 * drawn first. The format given to Start fixes the layout, and the writers and Draw both walk its
 * bits in ascending order, so a change to one needs the same change in the other.
 */
#include "engine/gpu/vertex_batch.h"

#include <cmath>
#include <limits>

#include "engine/gpu/gpu_element.h"
#include "engine/gpu/textures.h"

namespace gpu {
namespace {

// Indexed by bit number, so an entry must equal the floats the writers push for that bit;
// otherwise the stride and each later attribute offset no longer match the stream.
constexpr std::int32_t kFloatsOfBit[11] = {2, 2, 2, 2, 1, 2, 1, 3, 1, 6, 4};

// The quad grown half a device pixel out over each of its anti-aliased
// sides (a parallelogram: corners and texture coordinates move along its
// own edges, so the image keeps its mapping), and per corner the ramp of
// each side {s0, s1, t0, t1}: 0.5 less the distance inside that side, in
// device pixels, so that coverage 1 - ramp is one half on the side itself
// and falls to 0 at the grown edge. A side not anti-aliased has ramp 0
// (coverage 1), as has every side of a quad without them.
gpuQuadElement GrowForEdgeRamps(const gpuQuadElement& quad, float ramps[4][4]) {
  // Both early returns leave ramps untouched, so the caller must pass it zeroed to get full
  // coverage.
  const std::uint8_t sides = quad.antiAliasedSides;
  if (sides == 0) return quad;
  const float* c0 = quad.corners[0];
  // u runs from the x0 to the x1 side and v from the y0 to the y1 side, following the stored
  // corner order; the fourth corner is taken to be c0 + u + v.
  const double ux = quad.corners[2][0] - c0[0], uy = quad.corners[2][1] - c0[1];
  const double vx = quad.corners[1][0] - c0[0], vy = quad.corners[1][1] - c0[1];
  // The parallelogram's area. Divided by the length of one edge it gives the distance between that
  // edge and the opposite one, which holds for slanted quads too.
  const double det = std::fabs(ux * vy - uy * vx);
  const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
  // A quad with no area would divide by zero below, so it stays as it is. The negated comparisons
  // also catch NaN corners.
  if (!(det > 1e-6) || !(lu > 0) || !(lv > 0)) return quad;
  // Device pixels across the quad, from the s0 to the s1 side and from t0
  // to t1, and how far each side moves out as a share of the quad.
  const double acrossS = det / lv, acrossT = det / lu;
  // For a rectangle 10 wide and 4 high, acrossS is 10 and ds0 is 0.05, so the s0 side moves out by
  // 0.05 * 10 = 0.5 pixel.
  const double ds0 = (sides & kSideS0) ? 0.5 / acrossS : 0;
  const double ds1 = (sides & kSideS1) ? 0.5 / acrossS : 0;
  const double dt0 = (sides & kSideT0) ? 0.5 / acrossT : 0;
  const double dt1 = (sides & kSideT1) ? 0.5 / acrossT : 0;
  gpuQuadElement grown = quad;
  for (int k = 0; k < 4; ++k) {
    const bool right = k >= 2, bottom = (k & 1) != 0;
    // Position of the grown corner in units of u and v, where 0 to 1 spans the original quad. A
    // side that is not anti-aliased keeps exactly 0 or 1.
    const double p = right ? 1 + ds1 : -ds0;
    const double q = bottom ? 1 + dt1 : -dt0;
    grown.corners[k][0] = static_cast<float>(c0[0] + p * ux + q * vx);
    grown.corners[k][1] = static_cast<float>(c0[1] + p * uy + q * vy);
    float* ramp = ramps[k];
    // With the same 10-wide quad, the grown left corners have p = -0.05 and ramp 0.5 + 0.5 = 1. At
    // p = 0 the ramp is 0.5, and it goes on below zero further inside, down to -9.5 at p = 1.
    ramp[0] = (sides & kSideS0) ? static_cast<float>(0.5 - p * acrossS) : 0.0f;
    ramp[1] = (sides & kSideS1) ? static_cast<float>(0.5 - (1 - p) * acrossS) : 0.0f;
    ramp[2] = (sides & kSideT0) ? static_cast<float>(0.5 - q * acrossT) : 0.0f;
    ramp[3] = (sides & kSideT1) ? static_cast<float>(0.5 - (1 - q) * acrossT) : 0.0f;
  }
  // The rectangles are extended by the same shares as the corners, so they can reach outside the
  // original texture range. Signed extents keep this right for mirrored rectangles, where s1 is
  // less than s0.
  for (TexRect* r : {&grown.coverage, &grown.mask, &grown.color}) {
    const double ws = r->s1 - r->s0, wt = r->t1 - r->t0;
    r->s0 = static_cast<float>(r->s0 - ds0 * ws);
    r->s1 = static_cast<float>(r->s1 + ds1 * ws);
    r->t0 = static_cast<float>(r->t0 - dt0 * wt);
    r->t1 = static_cast<float>(r->t1 + dt1 * wt);
  }
  return grown;
}

}  // namespace

// Position, opacity index and colour index give 2 + 1 + 1 = 4 floats; adding the AA position gives
// 6.
std::int32_t VertexStride(std::uint32_t format) {
  std::int32_t stride = 0;
  for (int bit = 0; bit < 11; ++bit) {
    if (format & (1u << bit)) stride += kFloatsOfBit[bit];
  }
  return stride;
}

// Corner 1 is (x0, y1) and corner 2 is (x1, y0). The edge vectors, the quad's width and height and
// the write order all rely on this storage order.
void gpuQuadElement::SetRect(float x0, float y0, float x1, float y1) {
  corners[0][0] = x0, corners[0][1] = y0;
  corners[1][0] = x0, corners[1][1] = y1;
  corners[2][0] = x1, corners[2][1] = y0;
  corners[3][0] = x1, corners[3][1] = y1;
}

VertexBatch::VertexBatch(gpuCompositor* compositor) : compositor_(compositor) {}

// The atlas pages are not touched here and carry over into the next batch until SetAtlasPages
// changes them.
void VertexBatch::Reset() {
  floats_.clear();
  indices16_.clear();
  indices32_.clear();
  format_ = 0;
  stride_ = 0;
  pending_ = false;
  mode_ = kEmptyMode;
  elementVertices_ = 0;
  elementIndices_ = 0;
  committed_ = 0;
  use32_ = false;
  closed_ = true;
}

// The format holds for the whole batch, since the stride applies to all vertices in the stream.
void VertexBatch::Start(std::uint32_t format) {
  Reset();
  format_ = format;
  stride_ = VertexStride(format);
}

// The pages are only pointed to, not owned. They are read when a quad element ends, so they must
// be set before EndElement.
void VertexBatch::SetAtlasPages(const gpuTexture2D* rgbPage, const gpuTexture2D* alphaPage) {
  rgbPage_ = rgbPage;
  alphaPage_ = alphaPage;
}

void VertexBatch::AbandonOpenElement() {
  if (closed_) return;
  // Cuts the stream back to the last ended element; a pending path vertex was never in it and is
  // dropped by clearing the flag.
  floats_.resize(static_cast<std::size_t>(stride_) * committed_);
  // mode_ is still that of the element being abandoned. Its indices are the last elementIndices_
  // entries of the list in use, so trimming the tail leaves earlier paths intact.
  if (mode_ == kPathMode) {
    if (use32_) {
      indices32_.resize(indices32_.size() - std::min<std::size_t>(elementIndices_, indices32_.size()));
    } else {
      indices16_.resize(indices16_.size() - std::min<std::size_t>(elementIndices_, indices16_.size()));
    }
  } else {
    indices16_.clear();
  }
  pending_ = false;
  elementVertices_ = 0;
  elementIndices_ = 0;
  closed_ = true;
}

// Only copies the quad; its vertices are produced in EndElement. The texture it points to must
// live until then.
void VertexBatch::BeginQuadElement(const gpuQuadElement& quad, std::int32_t mode,
                                   const BackdropFrame& group) {
  StartElement(group, mode);
  quad_ = quad;
}

void VertexBatch::BeginPathElement(const gpuPathElement& path, const BackdropFrame& group) {
  StartElement(group, kPathMode);
  path_ = path;
}

// The abandoning must come before mode_ changes, because it uses the old mode to decide how to
// trim the indices. Draw and TriangleCount apply the latest mode to the whole batch, so paths and
// quads cannot share one.
void VertexBatch::StartElement(const BackdropFrame& group, std::int32_t mode) {
  AbandonOpenElement();
  group_ = group;
  mode_ = mode;
  elementVertices_ = 0;
  elementIndices_ = 0;
  closed_ = false;
}

// The last path vertex is still pending here and has to be written before the count is committed.
// A second call without a new element does nothing.
void VertexBatch::EndElement() {
  if (closed_) return;
  if (mode_ == kPathMode) {
    WritePendingVertex();
  } else {
    WriteQuad();
  }
  committed_ += elementVertices_;
  elementVertices_ = 0;
  elementIndices_ = 0;
  closed_ = true;
}

// Maps a position into the group's texture, dividing by the texture's size and not the group's.
// With the group at (40, 30) and a 32 by 32 texture, (48, 46) becomes (0.25, 0.5).
void VertexBatch::PushBackdrop(float x, float y) {
  floats_.push_back((x - group_.x) / group_.textureWidth);
  floats_.push_back((y - group_.y) / group_.textureHeight);
}

// A vertex is held back until the next one or the end of the element, so that its AA values and
// position can still be changed. Only the five attributes below are written for paths, so a path
// format must contain no other bits.
void VertexBatch::WritePendingVertex() {
  if (!pending_) return;
  ++elementVertices_;
  if (format_ & kPositionBit) {
    floats_.push_back(pendingPosition_[0]);
    floats_.push_back(pendingPosition_[1]);
  }
  if (format_ & kAAPositionBit) {
    floats_.push_back(pendingAA_[0]);
    floats_.push_back(pendingAA_[1]);
  }
  if (format_ & kBackdropPositionBit) PushBackdrop(pendingPosition_[0], pendingPosition_[1]);
  if (format_ & kOpacityIndexBit) floats_.push_back(static_cast<float>(path_.opacityIndex));
  if (format_ & kColorIndexBit) floats_.push_back(static_cast<float>(path_.colorIndex));
  pending_ = false;
}

void VertexBatch::WriteQuad() {
  // Written as (x0, y0), (x1, y0), (x0, y1), (x1, y1); stored x0y0, x0y1,
  // x1y0, x1y1.
  static constexpr int kCornerOrder[4] = {0, 2, 1, 3};
  // Indexed by write position n: n = 1 is stored corner 2, (x1, y0), hence right and not bottom.
  // The ramps are filled in stored order and so are read through kCornerOrder.
  static constexpr bool kRight[4] = {false, true, false, true};
  static constexpr bool kBottom[4] = {false, false, true, true};
  const float* c0 = quad_.corners[0];
  const float* c2 = quad_.corners[2];
  const float* c3 = quad_.corners[3];
  // Measured along the edges, so a rotated quad gets its true size, and taken from quad_ so that
  // growth does not count.
  const float width = std::hypot(c2[0] - c0[0], c2[1] - c0[1]);
  const float height = std::hypot(c3[0] - c2[0], c3[1] - c2[1]);
  // The tile's box is the quad's own, also when its sides grow.
  const TexRect box = mode_ == 4 ? quad_.coverage : quad_.color;
  float ramps[4][4] = {};
  const gpuQuadElement quad = (format_ & kImageEdgeBit) ? GrowForEdgeRamps(quad_, ramps) : quad_;
  for (int n = 0; n < 4; ++n) {
    const float* corner = quad.corners[kCornerOrder[n]];
    const bool right = kRight[n];
    const bool bottom = kBottom[n];
    auto pick = [right, bottom](const TexRect& r, float out[2]) {
      out[0] = right ? r.s1 : r.s0;
      out[1] = bottom ? r.t1 : r.t0;
    };
    ++elementVertices_;
    float st[2];
    if (format_ & kPositionBit) {
      floats_.push_back(corner[0]);
      floats_.push_back(corner[1]);
      // Used here only as scratch for the backdrop coordinates; pending_ stays false for quads. A
      // quad format with the backdrop bit therefore needs the position bit too.
      pendingPosition_[0] = corner[0];
      pendingPosition_[1] = corner[1];
    }
    if (format_ & kBackdropPositionBit) PushBackdrop(pendingPosition_[0], pendingPosition_[1]);
    if (format_ & kClipTexturePositionBit) {
      pick(quad.coverage, st);
      floats_.insert(floats_.end(), st, st + 2);
    }
    if (format_ & kOpacityIndexBit) floats_.push_back(static_cast<float>(quad_.opacityIndex));
    if (format_ & kColorTexturePositionBit) {
      pick(quad.color, st);
      floats_.insert(floats_.end(), st, st + 2);
    }
    if (format_ & kColorIndexBit) floats_.push_back(static_cast<float>(quad_.colorIndex));
    if (format_ & kImageMaskBit) {
      pick(quad.mask, st);
      floats_.insert(floats_.end(), st, st + 2);
      floats_.push_back(quad_.hasMaskTexture ? 1.0f : 0.0f);
    }
    if (format_ & kColorSamplerBit) {
      // The null check keeps a quad without a texture from matching an absent RGB page. Mode 3
      // selects index 0 whatever the page.
      const bool rgbPage = mode_ == 3 || (rgbPage_ != nullptr && quad_.texture == rgbPage_);
      floats_.push_back(rgbPage ? 0.0f : 1.0f);
    }
    if (format_ & kImageTileBit) {
      const bool maskMode = mode_ == 4;
      const TexRect& r = box;
      const gpuTexture2D* texture = maskMode ? alphaPage_ : quad_.texture;
      // Turns the box into texels: s0 = 0.25 on a texture 64 wide gives 16. Without a texture all
      // four bounds are 0.
      const float tw = texture ? static_cast<float>(texture->GetWidth()) : 0.0f;
      const float th = texture ? static_cast<float>(texture->GetHeight()) : 0.0f;
      floats_.push_back(r.s0 * tw);
      floats_.push_back(r.t0 * th);
      floats_.push_back(r.s1 * tw);
      floats_.push_back(r.t1 * th);
      floats_.push_back(width);
      floats_.push_back(height);
    }
    if (format_ & kImageEdgeBit) {
      // The fourth as one less its ramp: see the image program.
      const float* ramp = ramps[kCornerOrder[n]];
      floats_.insert(floats_.end(), {ramp[0], ramp[1], ramp[2], 1 - ramp[3]});
    }
  }
}

void VertexBatch::AddPathVertex(double x, double y) {
  WritePendingVertex();
  pending_ = true;
  pendingPosition_[0] = static_cast<float>(x);
  pendingPosition_[1] = static_cast<float>(y);
  // Each vertex starts from these defaults, so values set for the previous vertex do not carry
  // over.
  if (format_ & kAAPositionBit) {
    pendingAA_[0] = 0.0f;
    pendingAA_[1] = -20000.0f;
  }
}

// Applies to the vertex added last, so it must follow AddPathVertex, which would otherwise
// overwrite both values.
void VertexBatch::SetPendingThinStroke(double w) {
  pendingAA_[0] = static_cast<float>(w);
  pendingAA_[1] = -120000.0f;
}

void VertexBatch::SetPendingAA(double a, double b) {
  pendingAA_[0] = static_cast<float>(a);
  pendingAA_[1] = static_cast<float>(b);
}

// i counts from the open element's first vertex and is shifted by the vertices committed before
// it. With 65530 committed, i = 5 gives 65535 and still fits 16 bits; i = 6 gives 65536 and
// switches the batch to 32.
void VertexBatch::AddIndex(std::uint64_t i) {
  const std::uint64_t value = committed_ + i;
  if (value > std::numeric_limits<std::uint32_t>::max()) {
    throw GLES2UnimplementedException("VertexBatch - index beyond 32 bits");
  }
  // The switch goes by the value: a 16-bit index cannot hold more, however
  // few indices the batch has.
  if (!use32_ && value > std::numeric_limits<std::uint16_t>::max()) {
    // Indices already stored are widened in order, so elementIndices_ still describes the tail of
    // the list. The batch then stays at 32 bits until Reset, even if the large index is rolled
    // back.
    indices32_.assign(indices16_.begin(), indices16_.end());
    indices16_.clear();
    use32_ = true;
  }
  if (use32_) {
    indices32_.push_back(static_cast<std::uint32_t>(value));
  } else {
    indices16_.push_back(static_cast<std::uint16_t>(value));
  }
  ++elementIndices_;
}

// i is relative to the open element, and the pending vertex counts as the one after those written.
// An index out of range yields (0, 0).
void VertexBatch::GetVertexPosition(std::uint64_t i, double& x, double& y) {
  if (pending_ && i == elementVertices_) {
    x = pendingPosition_[0];
    y = pendingPosition_[1];
    return;
  }
  // Reads the first two floats of the vertex, so the format must include the position bit, which
  // comes first.
  const std::size_t at = static_cast<std::size_t>((committed_ + i) * stride_);
  if (i >= elementVertices_ || at + 1 >= floats_.size()) {
    x = y = 0;
    return;
  }
  x = floats_[at];
  y = floats_[at + 1];
}

void VertexBatch::SetVertexPosition(std::uint64_t i, double x, double y) {
  if (pending_ && i == elementVertices_) {
    pendingPosition_[0] = static_cast<float>(x);
    pendingPosition_[1] = static_cast<float>(y);
    return;
  }
  const std::size_t at = static_cast<std::size_t>((committed_ + i) * stride_);
  // An index outside the open element is ignored, so vertices of ended elements cannot be moved.
  if (i >= elementVertices_ || at + 1 >= floats_.size()) return;
  floats_[at] = static_cast<float>(x);
  floats_[at + 1] = static_cast<float>(y);
}

// Both counts are what the open element should keep, with the pending vertex included. With 5
// written and 1 pending, 6 keeps all, 5 drops only the pending one, and 3 drops it and two written
// ones. Larger counts change nothing.
void VertexBatch::Rollback(std::uint64_t vertices, std::uint64_t indices) {
  if (vertices < ElementVertexCount()) {
    if (vertices < elementVertices_) {
      floats_.resize(static_cast<std::size_t>(stride_) * (committed_ + vertices));
      elementVertices_ = vertices;
    }
    pending_ = false;
  }
  if (indices < elementIndices_) {
    const std::size_t drop = static_cast<std::size_t>(elementIndices_ - indices);
    if (use32_) {
      indices32_.resize(indices32_.size() - std::min(drop, indices32_.size()));
    } else {
      indices16_.resize(indices16_.size() - std::min(drop, indices16_.size()));
    }
    elementIndices_ = indices;
  }
}

// Covers the whole batch, including indices of the open element; it stays 0 for quads, which add
// none.
std::uint64_t VertexBatch::IndexCount() { return use32_ ? indices32_.size() : indices16_.size(); }

std::uint64_t VertexBatch::TriangleCount() const {
  if (mode_ == kPathMode) return (use32_ ? indices32_.size() : indices16_.size()) / 3;
  // Four vertices make a quad of two triangles, so 12 committed vertices give 6. An open quad is
  // not counted.
  return committed_ / 4 * 2;
}

std::vector<std::uint32_t> VertexBatch::Indices() const {
  if (use32_) return indices32_;
  return std::vector<std::uint32_t>(indices16_.begin(), indices16_.end());
}

// An element still open is discarded, so EndElement must come first. The batch is kept afterwards
// and would be drawn again until Reset or Start.
bool VertexBatch::Draw(const gpuRenderResources& resources, gpuProgram& program) {
  AbandonOpenElement();
  GLsizei count = 0;
  GLenum type = GL_UNSIGNED_SHORT;
  if (mode_ == kPathMode) {
    count = static_cast<GLsizei>(use32_ ? indices32_.size() : indices16_.size());
    type = use32_ ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
  } else {
    if (committed_ / 4 > static_cast<std::uint64_t>(kQuadIndexBufferQuads)) {
      throw GLES2UnimplementedException("VertexBatch - more quads than the shared index buffer");
    }
    // Six indices per quad: 8 committed vertices are 2 quads and 12 indices. The type stays 16-bit
    // for quads.
    count = static_cast<GLsizei>(committed_ / 4 * 6);
  }
  if (count == 0 || resources.mScreenBoundsVBOs.empty()) return false;

  // Must stay bound while the attributes are declared, since in OpenGL ES 2.0 an attribute pointer
  // refers to the buffer bound when it is set.
  glBindBuffer(GL_ARRAY_BUFFER, resources.mScreenBoundsVBOs[0]);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(floats_.size() * sizeof(float)),
               floats_.data(), GL_DYNAMIC_DRAW);
  const GLsizei strideBytes = stride_ * static_cast<GLsizei>(sizeof(float));
  std::size_t offset = 0;
  auto declare = [&](const char* name, GLint floats, std::size_t at) {
    program.VertexAttribute(name, floats, GL_FLOAT, strideBytes, at);
  };
  // The offset grows only for bits present. Position, backdrop position and opacity index lie at
  // bytes 0, 8 and 16, with a stride of 20.
  for (int bit = 0; bit < 11; ++bit) {
    if (!(format_ & (1u << bit))) continue;
    switch (bit) {
      case 0: declare("position", 2, offset); break;
      case 1: declare("aaPosition", 2, offset); break;
      case 2: declare("backdropTexturePosition", 2, offset); break;
      case 3: declare("clipTexturePosition", 2, offset); break;
      case 4: declare("opacityIndex", 1, offset); break;
      case 5: declare("colorTexturePosition", 2, offset); break;
      case 6: declare("colorIndex", 1, offset); break;
      case 7:
        declare("imageMaskTexturePosition", 2, offset);
        // The flag follows the two mask coordinates, 8 bytes in.
        declare("hasImageMask", 1, offset + 8);
        break;
      case 8: declare("colorSamplerIndex", 1, offset); break;
      case 9: {
        const char* names[6] = {"imageTileMinX",         "imageTileMinY",
                                "imageTileMaxX",         "imageTileMaxY",
                                "imageTileDisplayWidth", "imageTileDisplayHeight"};
        for (int k = 0; k < 6; ++k) declare(names[k], 1, offset + 4 * k);
        break;
      }
      case 10: declare("imageEdge", 4, offset); break;
    }
    offset += static_cast<std::size_t>(kFloatsOfBit[bit]) * sizeof(float);
  }
  if (mode_ == kPathMode) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, resources.mDynamicIndexBufferId);
    if (use32_) {
      glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                   static_cast<GLsizeiptr>(indices32_.size() * sizeof(std::uint32_t)),
                   indices32_.data(), GL_DYNAMIC_DRAW);
    } else {
      glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                   static_cast<GLsizeiptr>(indices16_.size() * sizeof(std::uint16_t)),
                   indices16_.data(), GL_DYNAMIC_DRAW);
    }
  } else {
    // Quads take their indices from this shared buffer, which must match the corner order in which
    // WriteQuad writes.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, resources.mQuadIndexBufferId);
  }
  program.DrawElements(GL_TRIANGLES, count, type, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  return true;
}

}  // namespace gpu
