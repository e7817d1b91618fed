// The process-wide tessellation context. It collects what every engine
// writes (vertices, attributes, triangle indices), straight into the GPU
// back end's vertex store when one is attached, otherwise into its own
// chained blocks; remembers which vertex layout the current batch uses; and
// holds the engines, each created on first use. The small-shape fills live
// here too: rectangles, triangles and small quadrilaterals drawn directly,
// or pushed outward by a 0.45-unit fringe first.
//
// Everything here runs on the engine thread that holds the baton.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/tessellator/curve_flattening.h"
#include "engine/tessellator/tess_types.h"
#include "engine/tessellator/typed_matrix.h"

namespace gpu {
class gpuVertexStore;
}

class SeidelTessellator;
class ShapesTessellator;

namespace BTESS {
class CBezierTessellator;
class CHairlineStroker;
class CTessPath;
}

namespace BTESS {

class CSmallPolygonSpread;

// Request mode bits.
enum eTessRequestMode : std::uint32_t {
  kModeRectangle = 1,      // the path is an axis-aligned rectangle
  kModeGPU = 2,            // set by the GPU back end on every request
  kModeExactGeometry = 4,  // clear: the fills spread the boundary outward
};

// Request kinds: the vertex layout the batch needs.
enum eTessRequestKind : std::int32_t {
  kPlainVertices = 0,
  kThinLineVertices = 1,    // one attribute a vertex
  kAntialiasedVertices = 2, // an attribute pair a vertex
};

// Item flags of a queued path.
enum eTessItemFlag : std::uint32_t {
  kItemThinStroke = 1,           // the device width is at most one pixel
  kItemRectangle = 4,            // an axis-aligned rectangle
  kItemThinLineAttributes = 16,  // thin-line attributes requested
  kItemEdgeAntialiasing = 32,    // edge antialiasing requested
  kItemAxisAligned = 64,         // a stroke of horizontal and vertical lines only
};

// The GPU back end's options on every request.
inline constexpr std::uint32_t kGPUOptions = 0x20812017;

// One tessellation request, built on the caller's stack.
struct sTessRequest {
  std::int32_t evenOdd = 0;
  std::uint32_t mode = 0;
  gpu::gpuPainterState* clipSource = nullptr;  // may have no clip
  std::uint32_t options = 0;
  std::uint8_t thinLineAttributes = 0;  // item flag bit 4
  std::int32_t kind = kPlainVertices;
  std::uint32_t itemFlags = 0;
};

// A saved state of the context's output, to undo a failed attempt.
struct sTessOutputMark {
  CBlockChain::Saved positions, indices, attributes;
  std::uint64_t vertexCount = 0, indexCount = 0, attributeCount = 0;
  std::uint64_t sinkIndexCount = 0;  // the attached store's own count
};

void initTessRequest(sTessRequest& request, gpu::gpuPainterState* clipSource,
                     std::int32_t evenOdd, std::uint32_t options, std::uint32_t mode,
                     std::int32_t kind, std::uint32_t itemFlags);

}  // namespace BTESS

// What the tessellator reads of the GPU back end's queue item for one path.
struct GPUQueueTessellateItem {
  const BTESS::CTessPath* path = nullptr;  // the queued path (its arrays go to tessellate)
  BTESS::sTypedMatrix matrix;  // device matrix
  std::uint32_t flags = 0;     // BTESS::eTessItemFlag bits
  const BTESS::sStrokeStyle* style = nullptr;  // null for a fill
  double widthOverride = -1.0;                 // -1: none
};

class Tessellator {
 public:
  // Layout code of a batch whose layout is not chosen yet.
  static constexpr std::int32_t kNoLayout = 22;

  // The context, made on first use and destroyed at exit.
  static Tessellator& instance();

  Tessellator();
  ~Tessellator();
  Tessellator(const Tessellator&) = delete;
  Tessellator& operator=(const Tessellator&) = delete;

  // The GPU back end attaches its vertex store right before a tessellation;
  // finish detaches it.
  void attachSink(gpu::gpuVertexStore* sink) { sink_ = sink; }
  gpu::gpuVertexStore* sink() const { return sink_; }

  // Chooses the batch's layout from the request kind, once per batch: kind
  // 0 gives layout 0 without attributes, 1 gives 4 with one, 2 gives 6 with
  // a pair.
  void chooseLayout(std::int32_t kind);
  std::int32_t layout() const { return layout_; }
  std::int32_t attributesPerVertex() const { return attributesPerVertex_; }

  // Ends a batch: counts to 0, chains rewound (blocks kept), no layout, no
  // sink.
  void finish();

  // Output operations of every engine.
  std::uint64_t addVertex(double x, double y);
  void addAttribute(double value);
  void addAttributePair(double a, double b);
  void reserveAttributes(std::uint64_t n);
  void addIndex(std::uint64_t i);
  std::uint64_t vertexCountMark() const { return vertexCount_; }
  // The position of vertex i, in the sink or in the context's own chain.
  void getVertexPosition(std::uint64_t i, double& x, double& y) const;
  void setVertexPosition(std::uint64_t i, double x, double y);
  // Back to a vertex count taken earlier; the sink drops the vertices past
  // it (and keeps its indices).
  void rewindVertices(std::uint64_t mark);

  std::uint64_t vertexCount() const { return vertexCount_; }
  std::uint64_t attributeCount() const { return attributeCount_; }
  std::uint64_t indexCount() const { return indexCount_; }
  bool attributesPresent() const { return attributesPresent_; }
  // The context's own output, without a sink.
  const BTESS::CBlockChain& positions() const { return positions_; }
  const BTESS::CBlockChain& attributes() const { return attributes_; }
  const BTESS::CBlockChain& indices() const { return indices_; }

  // The drawing entry: one queued path, filled (no style) or stroked, as
  // triangles into the attached store or the context's chains. Strokes
  // with non-finite numbers, or under a singular matrix, draw nothing.
  // Exceptions other than the engines' own leave after the attempt's output
  // is rewound.
  void tessellate(const BTESS::sTessRequest& request, const GPUQueueTessellateItem& item,
                  std::uint64_t count, const BTESS::sPoint* points, const std::uint32_t* ops,
                  const BTESS::sStrokeStyle* style);
  // A fill: small shapes directly, else the general fill.
  void fillPath(const BTESS::sTypedMatrix& matrix, std::uint64_t count,
                const BTESS::sPoint* points, const std::uint32_t* ops,
                const BTESS::sTessRequest& request);
  // Seidel, falling back to the shapes route; the Bezier route for kind 2.
  void fillGeneral(const BTESS::sTypedMatrix& matrix, std::uint64_t count,
                   const BTESS::sPoint* points, const std::uint32_t* ops,
                   const BTESS::sTessRequest& request);
  // A stroke at most a device pixel wide, straight into triangles.
  void strokeHairline(const BTESS::sTypedMatrix& matrix, std::uint64_t count,
                      const BTESS::sPoint* points, const std::uint32_t* ops,
                      std::int32_t startCap, const BTESS::sTessRequest& request,
                      double deviceWidth);

  // Small shapes. A triangle or quadrilateral of the first three or four
  // points, mapped through the matrix, drawn as one or two triangles.
  void fillTriangleOrQuad(bool triangle, const BTESS::sTypedMatrix& matrix,
                          const BTESS::sPoint* points, const BTESS::sTessRequest& request);
  // A polygon of at most four points (linetos after a moveto, perhaps a
  // final closepath), or the rectangle of the request, spread outward and
  // drawn as a fan. True when drawn or when there is nothing to draw; false
  // when the general fill must take it.
  bool fillSmallPolygon(const BTESS::sTypedMatrix& matrix, std::uint64_t count,
                        const BTESS::sPoint* points, const std::uint32_t* ops,
                        const BTESS::sTessRequest& request);

  // The Seidel fill route, made on first use (seidel_route.h).
  SeidelTessellator& seidel();
  // The edge-antialiased engines' front object, made on first use.
  BTESS::CBezierTessellator& bezier();
  // The Bezier fill route (bezier_route.cpp): points mapped by the product
  // of the two matrices, request kind 2.
  void fillBezier(const BTESS::sTypedMatrix& first, const BTESS::sTypedMatrix& second,
                  std::uint64_t count, const BTESS::sPoint* points, const std::uint32_t* ops,
                  const BTESS::sTessRequest& request);

  // The shapes route (shapes_route.cpp): any fill, through the scanline
  // sweep's monotone pieces. Never declines.
  void fillByShapes(const BTESS::sTypedMatrix& matrix, std::uint64_t count,
                    const BTESS::sPoint* points, const std::uint32_t* ops,
                    const BTESS::sTessRequest& request);

  BTESS::sTessOutputMark takeOutputMark() const;
  // Puts the chains and counts back; an attached sink drops what came after.
  void restoreOutputMark(const BTESS::sTessOutputMark& mark);
  // While set, every new vertex gets this attribute pair: the plain routes
  // write vertices of the edge-antialiased layout that way.
  void setDefaultAttributePair(bool on, double a = 0, double b = 0);

 private:
  BTESS::CBlockChain positions_;   // pairs of doubles
  BTESS::CBlockChain attributes_;  // doubles
  BTESS::CBlockChain indices_;     // 64-bit unsigned
  std::uint64_t vertexCount_ = 0;
  std::uint64_t attributeCount_ = 0;
  std::uint64_t indexCount_ = 0;
  bool attributesPresent_ = false;
  std::int32_t layout_ = kNoLayout;
  std::int32_t attributesPerVertex_ = 0;
  std::unique_ptr<BTESS::CSmallPolygonSpread> spreader_;
  std::unique_ptr<SeidelTessellator> seidel_;
  std::unique_ptr<ShapesTessellator> shapes_;
  std::unique_ptr<BTESS::CBezierTessellator> bezier_;
  std::unique_ptr<BTESS::CHairlineStroker> hairline_;
  bool defaultPair_ = false;
  double defaultA_ = 0, defaultB_ = 0;
  gpu::gpuVertexStore* sink_ = nullptr;  // not owned
};
