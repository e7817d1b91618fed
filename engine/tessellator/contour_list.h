// One subpath of a stroked path as the outline strokers read it: a list of
// line and cubic entries, each standing for a parameter range of its
// segment. Reading culls segments wholly in one outside region of a clip
// box (bridging the gap), turns straight cubics into lines and splits
// cubics at their x and y extrema, so every cubic entry is monotone in both
// axes. The strokers measure lengths along the list, cut dashes out of it
// and write entries into a path builder. Also the small cubic routines the
// offset fitter shares.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/tessellator/curve_flattening.h"
#include "engine/tessellator/tess_types.h"

namespace BTESS {

class CPathBuilder;

// Entry flags.
enum eContourEntryFlag : std::uint32_t {
  kEntryCubic = 1,
  kEntryStartsAtVertex = 2,  // starts at a vertex of the input path
  kEntryEndsAtVertex = 4,    // ends at one
};

// Cubic in power basis: B(t) = a0 + a1 t + a2 t² + a3 t³.
struct sCubicBasis {
  sPoint a0, a1, a2, a3;
};

sCubicBasis cubicPowerBasis(const sPoint p[4]);
sPoint cubicPointAt(const sCubicBasis& basis, double t);
// The control points of the part of the cubic between u and v.
void subCubic(const sPoint p[4], double u, double v, sPoint out[4]);
// Roots strictly inside (0, 1) of the derivative of one coordinate's cubic
// with control values a, b, c, d; answers how many (0 to 2), smaller first.
int derivativeRoots(double a, double b, double c, double d, double roots[2]);
// True when the cubic's projection on direction d never turns back.
bool isMonotoneAlong(const sCubicBasis& basis, sPoint d);

// Where the cubic must be cut so that each piece is monotone in x and y:
// sorted parameters from 0 to 1, each with bit 0 for an x extremum there and
// bit 1 for a y extremum.
struct sSplitParam {
  double t;
  std::uint32_t flags;
};
int cubicSplitParams(const sPoint p[4], sSplitParam out[6]);

// Region code of a point against a box: 0 inside, 1 to 8 the outside
// regions clockwise from the top left (y down).
int regionCode(const sBox& box, double x, double y);
bool isInsideBox(const sBox* box, sPoint p, sPoint q);
bool isInsideBox(const sBox* box, const sPoint p[4]);

struct sContourEntry {
  sPoint p[4];
  double t0 = 0, t1 = 1;
  std::uint32_t flags = 0;
  std::uint32_t pointCount = 2;

  bool cubic() const { return (flags & kEntryCubic) != 0; }
  sPoint pointAt(double t) const;
  sPoint startPoint() const { return pointAt(t0); }
  sPoint endPoint() const { return pointAt(t1); }
  bool degenerate() const;
  // Writes the entry's range into the builder (moveto first when asked).
  void emit(CPathBuilder& builder, bool withMoveTo) const;
  // Moves t forward by up to length along the curve; answers the length
  // left over at t1.
  double advance(double& t, double length, double step) const;
};

// A position on a list: entry index and parameter.
struct sContourPosition {
  std::uint64_t index = 0;
  double t = 0;
};

// Where the reader stands in the path.
struct sContourReader {
  std::uint64_t count = 0;
  const sPoint* points = nullptr;
  const std::uint32_t* ops = nullptr;
  std::uint64_t next = 0;
  const sBox* box = nullptr;  // cull against it when given
  sPoint start, current;
  bool haveStart = false;
};

class CContourList {
 public:
  // Clears the list and reads the next subpath into it; true when the list
  // holds entries.
  static bool nextSubpath(sContourReader& reader, CContourList& list);

  void clear() {
    entries_.clear();
    closed_ = false;
  }
  void addLine(sPoint p, sPoint q, const sBox* box);
  void addCubic(sPoint p0, sPoint p1, sPoint p2, sPoint p3, const sBox* box);
  // Ends the subpath at start: closed (with a closing line when the end
  // differs), or, when start lies outside the box, open with a line back.
  void close(sPoint end, sPoint start, const sBox* box);
  void appendRange(const sContourEntry& entry, double t0, double t1);
  static void copyRange(CContourList& destination, const CContourList& source,
                        sContourPosition from, sContourPosition to);
  void emit(CPathBuilder& builder, bool withMoveTo) const;
  // Walks length along the list from `from`; `out` is where it stops,
  // atEnd says the walk ran off the last entry's end. Answers the length
  // left over.
  double advance(sContourPosition from, sContourPosition& out, bool& atEnd, double length,
                 double step) const;

  std::uint64_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const sContourEntry& operator[](std::uint64_t i) const { return entries_[i]; }
  sContourEntry& operator[](std::uint64_t i) { return entries_[i]; }
  const sContourEntry& back() const { return entries_.back(); }
  bool closed() const { return closed_; }
  void setClosed(bool closed) { closed_ = closed; }
  bool hasCurves() const;

 private:
  bool cull(const sPoint* p, int n, const sBox* box);
  void appendLineEntry(sPoint p, sPoint q, std::uint32_t flags);

  std::vector<sContourEntry> entries_;
  bool closed_ = false;
};

}  // namespace BTESS
