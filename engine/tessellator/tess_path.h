// CTessPath: the tessellator's own normalised copy of a path to fill or
// stroke, pooled and owned through a handle. The rasteriser and the GPU back
// end build one from parallel arrays of points and op codes
// (buildTessPath), read the arrays back, ask whether it is a plain
// axis-aligned rectangle, and place the drawing by its bounding box, which a
// stroke widens to cover its joins and caps.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/tessellator/curve_flattening.h"
#include "engine/tessellator/node_pool.h"
#include "engine/tessellator/stroke_style.h"
#include "engine/tessellator/tess_types.h"

namespace BTESS {

class CTessPath;

// Deleter of a path handle: frees the arrays, releases the style and returns
// the record to the pool. Null is left alone; never fails.
void releaseTessPath(CTessPath* path) noexcept;

struct TessPathDeleter {
  void operator()(CTessPath* path) const noexcept { releaseTessPath(path); }
};
// A single-owner pointer to a pooled path.
using TessPathHandle = std::unique_ptr<CTessPath, TessPathDeleter>;

// Path flag bits.
enum eTessPathFlags : std::uint16_t {
  kPathNeverRect = 0x008,      // caller's kind bit 0: never reported as a rectangle
  kPathBoundsValid = 0x010,
  kPathNormalised = 0x040,     // went through buildTessPath
  kPathHasCurves = 0x080,
  kPathRectTested = 0x100,     // kPathIsRect holds the rectangle answer
  kPathIsRect = 0x200,
  kPathEvenOdd = 0x400,        // clear: non-zero winding
  kPathStored = 0x800,         // always set
  kPathKindBit9 = 0x1000,      // caller's kind bit 9, read by the GPU back end
};

class CTessPath {
 public:
  CTessPath() = default;
  CTessPath(const CTessPath&) = delete;
  CTessPath& operator=(const CTessPath&) = delete;
  ~CTessPath() { destroy(); }

  // The arrays (borrowed) and their count; evenOdd and kind, when given,
  // receive flag bits 10 and 3.
  void getPath(std::uint64_t& count, const sPoint*& points, const std::uint32_t*& ops,
               std::uint8_t* evenOdd = nullptr, std::uint8_t* kind = nullptr) const;

  // True for a single axis-aligned rectangle and for the degenerate ones (a
  // point, an axis-aligned segment); never when kPathNeverRect is set. The
  // answer is kept in the flags.
  bool isAxisAlignedRect();

  // Frees the arrays and releases the style; the record stays.
  void destroy();

  std::uint64_t count() const { return count_; }
  const sPoint* points() const { return points_.get(); }
  const std::uint32_t* ops() const { return ops_.get(); }
  std::uint16_t flags() const { return flags_; }
  bool evenOdd() const { return flags_ & kPathEvenOdd; }
  // Valid only with kPathBoundsValid.
  const sBox& bounds() const { return bounds_; }
  // Null for a fill.
  const sStrokeStyle* style() const { return style_.get(); }

 private:
  friend void resetTessPath(TessPathHandle& handle, std::uint64_t count, const sPoint* points,
                            const std::uint32_t* ops, int evenOdd, StrokeStyleHandle* style,
                            int kindFlags);
  friend void buildTessPath(TessPathHandle& handle, std::uint64_t count, const sPoint* points,
                            const std::uint32_t* ops, int evenOdd, StrokeStyleHandle* style,
                            int kindFlags, float reserved);

  sBox bounds_;
  StrokeStyleHandle style_;
  std::unique_ptr<std::uint32_t[]> ops_;
  std::unique_ptr<sPoint[]> points_;
  std::uint64_t count_ = 0;
  std::uint16_t flags_ = 0;
};

// The process-wide pool of path records.
CNodePool<CTessPath>& tessPathPool();

// What buildTessPath adds to a side of the bounding box that has no
// extent, so that a flat path's box is never empty.
inline constexpr double kDegenerateBoundsGrowth = static_cast<double>(0.1f);

// Builds a normalised path into the handle, replacing what it held: drops
// ops that add nothing (repeated movetos, repeated or leading closepaths,
// linetos back to the same point, curves that are lines), computes the
// bounding box (widened for a stroke; a flat side grown by
// kDegenerateBoundsGrowth) and moves the style in from *style
// (null or empty for a fill). Bit 0 of evenOdd selects the even-odd rule;
// kindFlags are stored shifted left by three (callers pass 0); reserved is
// ignored (callers pass -1). A curveto without its three entries ends the
// input. On allocation failure the handle is unchanged.
void buildTessPath(TessPathHandle& handle, std::uint64_t count, const sPoint* points,
                   const std::uint32_t* ops, int evenOdd, StrokeStyleHandle* style,
                   int kindFlags, float reserved = -1);

// Stores the arrays into a fresh record without normalising (only movetos at
// either end are trimmed) and puts it in the handle, releasing the record it
// held. The bounds are left invalid.
void resetTessPath(TessPathHandle& handle, std::uint64_t count, const sPoint* points,
                   const std::uint32_t* ops, int evenOdd, StrokeStyleHandle* style,
                   int kindFlags);

// Widens the box by what each join and cap of the stroked path can add
// beyond it, conservatively for the stroker's output; used for strokes whose
// joins or caps may reach far beyond half the width. Works on the control
// points; any op sequence is safe.
void computeStrokeBounds(const sStrokeStyle& style, const std::uint32_t* ops,
                         const sPoint* points, std::uint64_t count, double& minX, double& minY,
                         double& maxX, double& maxY);

}  // namespace BTESS
