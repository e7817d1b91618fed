// A thick or dashed stroke as one job for the outline strokers, the path
// builder they write the outline into, and the small geometry the facade
// and the strokers share: the thin-stroke test, the device-pixel width
// adjustment and segment intersection.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/tessellator/curve_flattening.h"
#include "engine/tessellator/tess_types.h"
#include "engine/tessellator/typed_matrix.h"

namespace BTESS {

// Cap code drawing a triangle out to half the width beyond the end.
inline constexpr std::int32_t kTriangleCap = 256;

// An outline never holds more entries than this: past it the builder
// throws std::bad_alloc. It is the work budget of one fill (the shapes
// route's), which the outline feeds.
inline constexpr std::uint64_t kMaxOutlineEntries = (256ull << 20) / 32;

struct sStrokeJob {
  std::uint64_t count = 0;
  const sPoint* points = nullptr;     // borrowed
  const std::uint32_t* ops = nullptr; // borrowed
  double width = 0;                   // path units
  std::int32_t startCap = kButtCap;
  std::int32_t endCap = kButtCap;
  std::int32_t join = kMiterJoin;
  double miterLimit = 10;
  double dashPhase = 0;
  std::uint64_t dashCount = 0;  // 0: solid
  const double* dashes = nullptr;  // borrowed
  bool hasClipBox = false;
  sBox clipBox;  // segments wholly outside may be culled
  double userTol = 0;  // cached; 0 until computed
  std::uint64_t offsetSamples = 6;
  sTypedMatrix transform;  // path to device
  double deviceTolerance = 0.25;
  double walkStep = 0.0625;  // parameter step of curve length integration
  std::uint8_t strokerByte = 0;
  // The stroke's outline is the path itself (given by the caller).
  std::uint8_t useInput = 0;
  double widthCopy = 0;

  // endCap kSameAsStartCap means the start cap. clip may be null. A solid
  // stroke with a clip rectangle gets a clip box grown by twice the reach
  // of its joins times the width (none for miter limits above 20).
  static void init(sStrokeJob& job, std::uint64_t count, const sPoint* points,
                   const std::uint32_t* ops, std::int32_t startCap, std::int32_t join,
                   std::uint64_t dashCount, const double* dashes, double width,
                   double miterLimit, double dashPhase, const sTypedMatrix& transform,
                   std::uint8_t useInput, const sBox* clip, std::int32_t endCap);

  // The flattening tolerance in path units: device tolerance over the
  // transform's larger scale, not below 2^-44; cached.
  double userTolerance();
};

// A job with every length divided by a factor and the transform multiplied
// by it; owns its points and dashes.
struct sScaledStrokeJob {
  sStrokeJob job;
  std::vector<sPoint> points;
  std::vector<double> dashes;

  sScaledStrokeJob(const sStrokeJob& source, double factor);
  sScaledStrokeJob(const sScaledStrokeJob&) = delete;
  sScaledStrokeJob& operator=(const sScaledStrokeJob&) = delete;
};

// The outline path the strokers write: points and op codes in the path
// encoding (a curve takes three entries). Up to 64 entries live inside the
// object. Drawing before any moveto makes the builder invalid for good.
class CPathBuilder {
 public:
  static constexpr std::uint64_t kInlineCapacity = 64;

  // A hint above 64 reserves heap room for that many entries (capped).
  explicit CPathBuilder(std::uint64_t sizeHint = 0);
  CPathBuilder(const CPathBuilder&) = delete;
  CPathBuilder& operator=(const CPathBuilder&) = delete;

  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void closePath();
  // Replays a path with every point multiplied by factor; op codes above 3
  // end the replay.
  void appendScaled(std::uint64_t count, const sPoint* points, const std::uint32_t* ops,
                    double factor);

  bool valid() const { return valid_; }
  std::uint64_t size() const { return count_; }
  const sPoint* points() const { return points_; }
  const std::uint32_t* ops() const { return ops_; }
  std::uint64_t capacity() const { return capacity_; }
  // The last entry's op, or -1 when empty.
  std::int64_t lastOp() const { return count_ ? static_cast<std::int64_t>(ops_[count_ - 1]) : -1; }
  // The last entry's point (the builder must not be empty); the strokers
  // move it to extend a line.
  sPoint& lastPoint() { return points_[count_ - 1]; }
  const sPoint& lastPoint() const { return points_[count_ - 1]; }
  // The entry before the last (for a lineto, its start).
  const sPoint& pointBefore(std::uint64_t back) const { return points_[count_ - 1 - back]; }
  std::uint32_t opBefore(std::uint64_t back) const { return ops_[count_ - 1 - back]; }

  // The stroke's outline is this input path (the driver sets it).
  void setInput(std::uint64_t count, const sPoint* points, const std::uint32_t* ops) {
    inputCount_ = count;
    inputPoints_ = points;
    inputOps_ = ops;
  }
  void setUseInput(bool on) { useInput_ = on; }
  bool useInput() const { return useInput_; }
  std::uint64_t inputCount() const { return inputCount_; }
  const sPoint* inputPoints() const { return inputPoints_; }
  const std::uint32_t* inputOps() const { return inputOps_; }

  // The outline: the input path when useInput, else the builder's own
  // (empty when invalid).
  std::uint64_t resultCount() const { return useInput_ ? inputCount_ : (valid_ ? count_ : 0); }
  const sPoint* resultPoints() const { return useInput_ ? inputPoints_ : points_; }
  const std::uint32_t* resultOps() const { return useInput_ ? inputOps_ : ops_; }

 private:
  bool reserve(std::uint64_t k, bool isMoveTo);
  void append(double x, double y, std::uint32_t op) {
    points_[count_] = {x, y};
    ops_[count_] = op;
    ++count_;
  }

  sPoint inlinePoints_[kInlineCapacity];
  std::uint32_t inlineOps_[kInlineCapacity];
  std::vector<sPoint> heapPoints_;
  std::vector<std::uint32_t> heapOps_;
  std::uint64_t count_ = 0;
  std::int64_t lastMoveTo_ = -1;
  sPoint* points_ = inlinePoints_;
  std::uint32_t* ops_ = inlineOps_;
  std::uint64_t capacity_ = kInlineCapacity;
  bool valid_ = true;
  bool useInput_ = false;
  std::uint64_t inputCount_ = 0;
  const sPoint* inputPoints_ = nullptr;
  const std::uint32_t* inputOps_ = nullptr;
};

// Thin-stroke test: w = larger scale × width; thin below 1.185 with the
// flag set, below 0.5 with it clear. Mode 2 is the only mode.
bool isThinStroke(int mode, bool flag, const sTypedMatrix& transform, double width);

// The width rounded so that its device width is a whole number of pixels
// less one, when the flag is set and the transform scales almost uniformly
// (and the device width is at most 1000); never negative. A transform with
// a zero smaller scale leaves the width as it is.
double adjustStrokeWidth(bool flag, const sTypedMatrix& transform, int floorMode, double width,
                         double minimumDeviceWidth);

// Crossing of segments P1–P2 and Q1–Q2 (both sides strictly, or Q1 on the
// line with Q2 on its positive side when touch is set); identical segments
// do not cross.
bool intersectSegments(sPoint& out, sPoint p1, sPoint p2, sPoint q1, sPoint q2, bool touch);
// Crossing of the lines through P1–P2 and Q1–Q2 (not parallel).
bool intersectLines(sPoint& out, sPoint p1, sPoint p2, sPoint q1, sPoint q2);

}  // namespace BTESS
