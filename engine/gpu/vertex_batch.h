// The vertex batch of the GPU compositor: the elements of one batch (image
// and mask tiles, glyph quads, group rasters, tessellated paths) in one
// interleaved vertex stream with one index list, drawn with one
// glDrawElements call. The tessellator writes path triangles into it through
// the vertex-store interface.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

#include "engine/gpu/programs.h"
#include "engine/tessellator/gpu_interfaces.h"

namespace gpu {

class gpuTexture2D;
class gpuCompositor;

// Vertex format bits, in their order within a vertex.
enum VertexFormatBit : std::uint32_t {
  kPositionBit = 1u << 0,             // 2 floats
  kAAPositionBit = 1u << 1,           // 2
  kBackdropPositionBit = 1u << 2,     // 2
  kClipTexturePositionBit = 1u << 3,  // 2
  kOpacityIndexBit = 1u << 4,         // 1
  kColorTexturePositionBit = 1u << 5, // 2
  kColorIndexBit = 1u << 6,           // 1
  kImageMaskBit = 1u << 7,            // 2 + 1
  kColorSamplerBit = 1u << 8,         // 1
  kImageTileBit = 1u << 9,            // 6
  kImageEdgeBit = 1u << 10,           // 4
};

// Sides of a quad, in its texture's terms (s0 is the x0 side).
enum QuadSide : std::uint8_t {
  kSideS0 = 1,
  kSideT0 = 2,
  kSideS1 = 4,
  kSideT1 = 8,
};

// Floats per vertex of a format.
std::int32_t VertexStride(std::uint32_t format);

// Texture coordinates {s0, t0, s1, t1}.
struct TexRect {
  float s0 = 0, t0 = 0, s1 = 1, t1 = 1;
};

// One quad as a painter queues it: four corners in triangle-strip order
// (x0, y0), (x0, y1), (x1, y0), (x1, y1), three sets of texture coordinates,
// palette indices, and the texture it samples.
struct gpuQuadElement {
  bool usesColorTexture = true;
  bool opacityPending = true;
  bool hasTileBounds = false;
  TexRect coverage;
  TexRect mask;
  TexRect color;
  std::int32_t tileBounds[4] = {0, 0, 0, 0};
  std::int32_t colorIndex = -1;
  std::int32_t opacityIndex = -1;
  float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  gpuTexture2D* texture = nullptr;
  bool hasMaskTexture = false;
  // The sides (QuadSide bits) that are an image's own border, anti-aliased
  // like a path's edge: the quad grows half a device pixel out over each,
  // its texture coordinates carried along, and coverage ramps across it.
  std::uint8_t antiAliasedSides = 0;

  // Corners of the axis-aligned rectangle.
  void SetRect(float x0, float y0, float x1, float y1);
};

// The palette indices of a queued path.
struct gpuPathElement {
  std::int32_t colorIndex = -1;
  std::int32_t opacityIndex = -1;
};

// Where the innermost group's texture lies: positions map into it as
// ((x - x) / textureWidth, (y - y) / textureHeight).
struct BackdropFrame {
  float x = 0, y = 0;
  float textureWidth = 1, textureHeight = 1;
};

class VertexBatch : public gpuVertexStore {
 public:
  static constexpr std::int32_t kEmptyMode = 7;
  static constexpr std::int32_t kPathMode = 2;

  explicit VertexBatch(gpuCompositor* compositor = nullptr);

  void Reset();
  void Start(std::uint32_t format);
  bool IsEmpty() const { return committed_ == 0; }
  std::uint32_t Format() const { return format_; }
  std::int32_t Stride() const { return stride_; }
  std::int32_t Mode() const { return mode_; }

  // The image tile-set cache's atlas pages the sampler index and tile
  // bounds refer to (24-bit RGB page, 8-bit alpha page); none without one.
  void SetAtlasPages(const gpuTexture2D* rgbPage, const gpuTexture2D* alphaPage);

  void BeginQuadElement(const gpuQuadElement& quad, std::int32_t mode,
                        const BackdropFrame& group);
  void BeginPathElement(const gpuPathElement& path, const BackdropFrame& group);
  void EndElement();

  void AddPathVertex(double x, double y);
  void SetPendingThinStroke(double w);
  void SetPendingAA(double a, double b);

  std::uint64_t TriangleCount() const;
  std::uint64_t CommittedVertices() const { return committed_; }
  bool Uses32BitIndices() const { return use32_; }
  // The indices of the current array, widened.
  std::vector<std::uint32_t> Indices() const;
  const std::vector<float>& Floats() const { return floats_; }

  // Binds the attributes and draws the batch with the program; false, with
  // no GL call, when there is nothing to draw. A quad batch larger than the
  // shared index buffer is refused (GLES2UnimplementedException).
  bool Draw(const gpuRenderResources& resources, gpuProgram& program);

  // The vertex store the tessellator writes into.
  void AddVertex(double x, double y) override { AddPathVertex(x, y); }
  void SetVertexValue(double v) override { SetPendingThinStroke(v); }
  void SetVertexAttributePair(double a, double b) override { SetPendingAA(a, b); }
  void AddIndex(std::uint64_t i) override;
  void GetVertexPosition(std::uint64_t i, double& x, double& y) override;
  void SetVertexPosition(std::uint64_t i, double x, double y) override;
  void Truncate(std::uint64_t vertexCount, std::uint64_t indexCount) override {
    Rollback(vertexCount, indexCount);
  }
  std::uint64_t IndexCount() override;

  void Rollback(std::uint64_t vertices, std::uint64_t indices);

 private:
  void AbandonOpenElement();
  // Abandons an open element and opens a new one of the mode over group.
  void StartElement(const BackdropFrame& group, std::int32_t mode);
  void WritePendingVertex();
  void WriteQuad();
  void PushBackdrop(float x, float y);
  std::uint64_t ElementVertexCount() const { return elementVertices_ + (pending_ ? 1 : 0); }

  gpuCompositor* compositor_;
  bool pending_ = false;
  std::vector<float> floats_;
  std::vector<std::uint16_t> indices16_;
  std::vector<std::uint32_t> indices32_;
  std::uint32_t format_ = 0;
  float pendingPosition_[2] = {0, 0};
  float pendingAA_[2] = {0, 0};
  gpuQuadElement quad_;
  gpuPathElement path_;
  BackdropFrame group_;
  std::int32_t mode_ = kEmptyMode;
  std::uint64_t elementVertices_ = 0;
  std::uint64_t elementIndices_ = 0;
  std::uint64_t committed_ = 0;
  std::int32_t stride_ = 0;
  bool use32_ = false;
  bool closed_ = true;
  const gpuTexture2D* rgbPage_ = nullptr;
  const gpuTexture2D* alphaPage_ = nullptr;
};

}  // namespace gpu
