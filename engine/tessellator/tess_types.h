// The tessellator's shared vocabulary: the path encoding every part of it
// reads (parallel arrays of points and op codes), the stroke description
// sStrokeStyle, the exception its engines throw, the records that cross from
// the engines to the output, and the abstract sinks its parts talk through.
// The rasteriser and the GPU back end build tessellator paths from the same
// encoding, so this header sits at the bottom of both.
//
// Every sink interface's operations return a boolean success: false makes the
// caller stop and report failure.
#pragma once

#include <cstdint>
#include <vector>

namespace BTESS {

// Path op codes. A curveto takes three consecutive entries (first control
// point, second control point, end point); only the first of the three op
// codes is read and consumers step over all three. A closepath also carries
// a point, which consumers skip.
enum ePathOp : std::uint32_t {
  kMoveTo = 0,
  kLineTo = 1,
  kCurveTo = 2,
  kClosePath = 3,
};

struct sPoint {
  double x = 0;
  double y = 0;

  bool operator==(const sPoint&) const = default;
};

enum eLineCap : std::int32_t { kButtCap = 0, kRoundCap = 1, kSquareCap = 2 };
enum eLineJoin : std::int32_t { kMiterJoin = 0, kRoundJoin = 1, kBevelJoin = 2 };

// An end cap of this value means "the same as the start cap".
inline constexpr std::int32_t kSameAsStartCap = 0x40000000;

// Dashes held inside the record; more go to a heap array the record owns.
inline constexpr std::uint64_t kInlineDashCapacity = 10;

// A stroke description, pooled (stroke_style.h). Invariant: dashes points
// into the record's own inline storage exactly when dashCapacity is
// kInlineDashCapacity and dashCount is at most 9; whoever releases a record
// frees a heap dash array first.
struct sStrokeStyle {
  double width = 1.0;  // user units; 0 is a hairline
  std::int32_t startCap = kButtCap;
  std::int32_t endCap = kButtCap;
  std::int32_t join = kMiterJoin;
  double miterLimit = 10.0;
  // Stroke adjustment: the width rules that round the device width to whole
  // pixels apply.
  std::uint8_t adjust = 1;
  double tolerance = 0.75;  // flattening tolerance
  std::uint64_t dashCount = 0;
  double* dashes = inlineDashes;
  double dashPhase = 0;
  double inlineDashes[kInlineDashCapacity] = {};
  std::uint64_t dashCapacity = kInlineDashCapacity;

  sStrokeStyle() = default;
  sStrokeStyle(const sStrokeStyle&) = delete;
  sStrokeStyle& operator=(const sStrokeStyle&) = delete;

  bool hasInlineDashes() const { return dashes == inlineDashes; }
};

// Malformed geometry inside the exact engines, thrown by value and caught by
// the route that called them. The texts are static.
struct BTessBaseException {
  std::int32_t code;
  const char* message;
  const char* sourceFile;
  std::int32_t line;
};

// Codes in use.
inline constexpr std::int32_t kTessErrorActiveSegmentTable = 2;
inline constexpr std::int32_t kTessErrorSegmentPoints = 3;
inline constexpr std::int32_t kTessErrorPlayingPath = 4;

// The one routine that builds and throws the record.
[[noreturn]] void throwTessException(std::int32_t code, const char* message,
                                     const char* sourceFile, std::int32_t line);

// A vertex as the engines hand it to a vertex sink.
template <class T, unsigned long N>
struct sTriangleVertex_T {
  T x = 0, y = 0;
  T a = 0, b = 0;    // attribute pair
  T dx = 0, dy = 0;  // outward offset of a fringe vertex; zero for core vertices
  T a2 = 0, b2 = 0;  // second attribute pair
  std::uint64_t handle = 0;  // what the vertex sink returned for this vertex
};

// A point of the shapes route's offset chains, device units.
struct TessShapesPoint {
  double x = 0;
  double y = 0;
  std::uint64_t vertex = 0;  // the output vertex made for the point
};

// Options every engine of the Bezier tessellator receives.
struct sEngineOptions {
  double tolerance = 0;
  double fringeWeight = 0;  // 1.0 with edge antialiasing, else 0.0
  std::int32_t dimension = 2;
  std::uint8_t edgeAntialiasing = 0;
};

enum eTessellatorTriangleDegree : std::int32_t { kTriangleDegreeOne = 1 };

template <class T>
class IQuadSink_T {
 public:
  virtual ~IQuadSink_T() = default;
  virtual bool moveTo(T x, T y) = 0;
  virtual bool lineTo(T x, T y) = 0;
  virtual bool quadTo(T cx, T cy, T x, T y) = 0;
  virtual bool closePath() = 0;
};

template <class T>
class ICubicSink_T : public IQuadSink_T<T> {
 public:
  virtual bool cubicTo(T x1, T y1, T x2, T y2, T x3, T y3) = 0;
};

// Whole segments with both end points.
template <class T>
class ISegmentSink_T {
 public:
  virtual ~ISegmentSink_T() = default;
  virtual bool line(T x0, T y0, T x1, T y1) = 0;
  virtual bool quad(T x0, T y0, T cx, T cy, T x1, T y1) = 0;
  virtual bool cubic(T x0, T y0, T x1, T y1, T x2, T y2, T x3, T y3) = 0;
};

// A path that can be played into a sink.
template <class Sink>
class IBTessSource_T {
 public:
  virtual ~IBTessSource_T() = default;
  // False when the sink refused an operation.
  virtual bool play(Sink& sink) = 0;
  // Number of path entries.
  virtual std::uint64_t size() = 0;
};

template <class Vertex>
class IBTessVertexSink_T {
 public:
  virtual ~IBTessVertexSink_T() = default;
  // Creates an output vertex and answers its handle.
  virtual std::uint64_t vertex(const Vertex& v) = 0;
  // One triangle from the records' handles, in the order given.
  virtual bool triangle(const Vertex& v0, const Vertex& v1, const Vertex& v2) = 0;
};

template <class T, unsigned long N>
class IBTessPolygonSink_T {
 public:
  virtual ~IBTessPolygonSink_T() = default;
  virtual bool polygonPoint(T x, T y) = 0;   // the outline polygon's move-to
  virtual bool polygonPoint2(T x, T y) = 0;  // its line-to
};

template <class T, unsigned long N>
class IBTessSink_T : public IBTessVertexSink_T<sTriangleVertex_T<T, N>>,
                     public IBTessPolygonSink_T<T, N> {};

}  // namespace BTESS

// Receiver of the shapes route's offset chains.
template <class Point>
class ISink {
 public:
  virtual ~ISink() = default;
  // Empties the receiving list and reserves room.
  virtual void beginFirst(std::uint64_t expected) = 0;
  // Hands the built list over by exchanging it with the one given.
  virtual void endFirst(std::vector<Point>& points) = 0;
  virtual void beginSecond(std::uint64_t expected) = 0;
  virtual void endSecond(std::vector<Point>& points) = 0;
  // Appends unless the point equals the last one.
  virtual void addPoint(double x, double y) = 0;
  virtual void addPointAlways(double x, double y) = 0;
  virtual void replaceLast(double x, double y) = 0;
  // True when y is at least the last point's y.
  virtual bool isAtOrBelowLast(double x, double y) = 0;
};
