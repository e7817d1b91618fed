// What the tessellator reads of the GPU back end and writes into it: the
// painter state whose clip bounds strokes, and the vertex store the
// tessellation context writes triangles into. There is no GPU back end yet;
// these are the interfaces it will implement (tests use a capture fake).
#pragma once

#include <cstdint>

namespace gpu {

// The clip of a queued path's painter element.
struct gpuPainterState {
  bool hasClip = false;
  double clipMatrix[6] = {1, 0, 0, 1, 0, 0};  // a, b, c, d, tx, ty
  double clipRect[4] = {0, 0, 0, 0};          // x0, y0, x1, y1
  // The device clip box, filled by BTESS::clipBounds on first use.
  bool deviceClipValid = false;
  double deviceClip[4] = {0, 0, 0, 0};  // min x, min y, max x, max y
};

// The GPU back end's vertex batch. Positions and attributes are stored in
// single precision; indices are relative to the store's base vertex.
class gpuVertexStore {
 public:
  virtual ~gpuVertexStore() = default;
  // Appends a vertex; with four position components the third becomes 0 and
  // the fourth -20000.
  virtual void AddVertex(double x, double y) = 0;
  // The current vertex's third component becomes v, its fourth -120000.
  virtual void SetVertexValue(double v) = 0;
  // The current vertex's attribute pair.
  virtual void SetVertexAttributePair(double a, double b) = 0;
  // Appends i plus the base offset; 16-bit indices until the list would pass
  // 65,535 entries, then converted once to 32-bit.
  virtual void AddIndex(std::uint64_t i) = 0;
  // The first two floats of vertex i (plus the base offset); the index just
  // past the last vertex addresses the pending vertex.
  virtual void GetVertexPosition(std::uint64_t i, double& x, double& y) = 0;
  virtual void SetVertexPosition(std::uint64_t i, double x, double y) = 0;
  // Drops the vertices past vertexCount (relative to the base) and the
  // indices past indexCount.
  virtual void Truncate(std::uint64_t vertexCount, std::uint64_t indexCount) = 0;
  virtual std::uint64_t IndexCount() = 0;
};

}  // namespace gpu
