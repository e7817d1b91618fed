// The front object of the edge-antialiased fill engines: it owns the lazily
// made state of the heavier engines and runs one of them per call: the
// Bezier shapes engine for general fills, a direct fan with an
// antialiasing fringe for triangles and quadrilaterals, and the simple path
// tessellator for one contour.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/tessellator/tess_types.h"

namespace BTESS {

class CBezierShapesEngine;

using CubicSource = IBTessSource_T<ICubicSink_T<double>>;
using TriangleSink = IBTessSink_T<double, 2ul>;

class IBezierTessellator {
 public:
  virtual ~IBezierTessellator() = default;
  // No caller; zeroes the values behind its last two arguments.
  virtual bool reservedOperation(void* a, void* b, std::uint64_t* c, std::uint64_t* d) = 0;
  virtual void getOptions(std::uint32_t& options) = 0;
  virtual void setOptions(std::uint32_t options) = 0;
  // One contour: measured, then tessellated; the orientation comes back
  // (1 positive). False for two subpaths or a zero area.
  virtual bool fillSimplePath(CubicSource& source, TriangleSink& sink, std::uint8_t& orientation,
                              float tolerance) = 0;
  // Any path, through the shapes engine; throws BTessBaseException when
  // the engine cannot fill it.
  virtual void tessellate(CubicSource& source, TriangleSink& sink, bool evenOdd,
                          float tolerance) = 0;
  // Three or four points fanned from the first, with a fringe when option
  // bit 0 is set. False for a quadrilateral whose opposite edges cross.
  virtual bool tessellateSmallPolygon(const sPoint* points, std::uint64_t count,
                                      TriangleSink& sink) = 0;
  virtual bool strokeThin(CubicSource& source, TriangleSink& sink, std::int32_t cap,
                          std::int32_t join, float width, float miter, float tolerance) = 0;
};

class CBezierTessellator final : public IBezierTessellator {
 public:
  // Option bit 0: edge antialiasing.
  static constexpr std::uint32_t kEdgeAntialiasing = 1;
  // Option bit 1 (with bit 0): a convex small polygon gets its fringe on
  // both sides of the edge, so that edge pixels take their area's share:
  // the core shrinks by half a unit and a one-unit ramp of negative
  // attributes (-1 inside to -2 outside) straddles the edge.
  static constexpr std::uint32_t kInnerFringe = 2;

  CBezierTessellator();
  ~CBezierTessellator() override;

  bool reservedOperation(void* a, void* b, std::uint64_t* c, std::uint64_t* d) override;
  void getOptions(std::uint32_t& options) override { options = options_; }
  void setOptions(std::uint32_t options) override { options_ = options; }
  bool fillSimplePath(CubicSource& source, TriangleSink& sink, std::uint8_t& orientation,
                      float tolerance) override;
  void tessellate(CubicSource& source, TriangleSink& sink, bool evenOdd, float tolerance) override;
  bool tessellateSmallPolygon(const sPoint* points, std::uint64_t count,
                              TriangleSink& sink) override;
  // Strokes the path straight into triangles with coverage attributes
  // (bezier_thin_stroker.cpp).
  bool strokeThin(CubicSource& source, TriangleSink& sink, std::int32_t cap, std::int32_t join,
                  float width, float miter, float tolerance) override;

 private:
  sEngineOptions optionsRecord(double tolerance) const;

  std::uint32_t options_ = 0;
  std::unique_ptr<CBezierShapesEngine> shapes_;
};

}  // namespace BTESS
