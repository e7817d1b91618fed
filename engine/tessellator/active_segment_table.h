// The sweep of the Bezier shapes engine. The active segment table keeps the
// edges that cross the current scanline, ordered by x, with their winding
// numbers; each step to the next event height merges the edges that start,
// finds and orders the crossings between the two heights (crossing events,
// with caches of pairs already intersected), moves every edge down and
// onto its contour's next segment. Between consecutive boundary edges the
// filled area is collected into y-monotone regions bounded by two chains
// of line and quadratic pieces; a finished region is freed of hull
// overlaps between its chains, triangulated, and written out with exact
// curve triangles (and, with edge antialiasing, fringes).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "engine/tessellator/bezier_tessellator.h"
#include "engine/tessellator/segment.h"

namespace BTESS {

template <class T>
class CActiveSegmentTableV2_T;

template <>
class CActiveSegmentTableV2_T<double> {
 public:
  // Edge flags.
  enum : std::uint16_t {
    kInside = 0x1,         // the count right of the edge is odd
    kBoundary = 0x2,       // the fill changes across the edge
    kDownward = 0x4,       // the segment's first point is its top
    kBackward = 0x8,       // the edge walks its contour backwards
    kDead = 0x10,          // leaves the table at the next step
    kEmitted = 0x20,       // part of the segment was handed to the region
    kAtMaximum = 0x40,     // the segment starts or ends at a maximum
    kAtMinimum = 0x80,     // the segment starts or ends at a minimum
    kCached = 0x100,       // the edge has entries in the crossing caches
    kHorizontal = 0x200,
    kVertical = 0x400,
    kReplaced = 0x800,     // replaced by a new edge after a horizontal run
  };

  struct sRegion;

  struct sActiveEdge {
    double paramEmitted = 0;
    double paramBottom = 0;
    sPoint pointEmitted;
    sPoint bottomPoint;
    double slope = 0;
    double cachedX = 0, cachedY = 0;
    double xEstimateNext = 0, xEstimate = 0;
    double bottomY = 0;
    double topY = 0, topXBound = 0;
    double xSpread = 0;
    CSegment* segment = nullptr;
    sRegion* region = nullptr;
    std::int32_t winding = 0;
    std::int32_t ordinal = 0;
    std::uint16_t flags = 0;
    sActiveEdge* previous = nullptr;
    sActiveEdge* next = nullptr;
  };

  // Chain node flags.
  enum : std::uint8_t {
    kNodeQuad = 0x1,
    kNodeControlOutside = 0x2,
    kNodeControlInside = 0x4,
    kNodeNoFringe = 0x8,
    kNodeAxisParallel = 0x10,
    kNodeSplit = 0x20,
  };

  struct sChainNode {
    sPoint start;
    sPoint second;  // end of a line, control of a quadratic
    sPoint third;   // end of a quadratic
    std::uint8_t flags = 0;
    sChainNode* previous = nullptr;
    sChainNode* next = nullptr;

    const sPoint& end() const { return (flags & kNodeQuad) ? third : second; }
  };

  struct sRegionChain {
    sPoint start;
    sChainNode* first = nullptr;
    sChainNode* last = nullptr;
    std::int32_t side = 0;  // 1 left, 0 right
    std::int32_t nodeCount = 0;
    bool started = false;

    const sPoint& lastPoint() const { return last ? last->end() : start; }
  };

  struct sRegion {
    sRegionChain left, right;
    sActiveEdge* leftEdge = nullptr;
    sActiveEdge* rightEdge = nullptr;
    sRegion* nextFree = nullptr;
  };

  struct sCrossingEvent {
    sActiveEdge* edgeA = nullptr;
    sActiveEdge* edgeB = nullptr;
    CSegment* segmentA = nullptr;
    CSegment* segmentB = nullptr;
    double x = 0, y = 0;
    double paramA = 0, paramB = 0;
    std::uint8_t valid = 1;
  };

  CActiveSegmentTableV2_T();
  ~CActiveSegmentTableV2_T();
  CActiveSegmentTableV2_T(const CActiveSegmentTableV2_T&) = delete;
  CActiveSegmentTableV2_T& operator=(const CActiveSegmentTableV2_T&) = delete;

  // Starts a run at height y.
  void reset(std::int32_t fillRule, const sEngineOptions& options, TriangleSink& sink, double y,
             std::uint64_t workBudget);
  // Adds the two edges of a local minimum (the start segment ends there) to
  // the pending edges; answers the smaller of their bottom heights, or the
  // largest double when nothing was added.
  double insertLocalMinimum(CSegment* start);
  // One step from the current height to y; answers the next event height
  // (the largest double when nothing is left).
  double stepToY(double y);
  // Recycles what a run (or a failed one) left behind.
  void clear();

  std::uint64_t liveEdgeCount() const { return liveCount_; }
  // Nothing left open: no edge, no pending edge, no region.
  bool drained() const { return head_.next == &head_ && pending_.empty() && openRegions_ == 0; }

 private:
  // Edges.
  sActiveEdge* newEdge(CSegment* segment, bool backward);
  void setUpEdge(sActiveEdge* e, CSegment* segment);
  void freeEdge(sActiveEdge* e);
  double edgeXAtY(sActiveEdge* e, double y);
  // 1 when a's downward direction at y lies left of b's, -1 when right,
  // 0 when they agree.
  static int directionOrder(sActiveEdge* a, sActiveEdge* b, double y);
  bool edgeLess(sActiveEdge* a, sActiveEdge* b, double y);
  bool edgeLessFast(sActiveEdge* a, sActiveEdge* b, double y);
  void applyWinding(sActiveEdge* e, std::int32_t& w, std::int32_t& k) const;
  void windFrom(sActiveEdge* first);
  void mergePending(sActiveEdge*& firstAffected, sActiveEdge*& lastAffected);
  double advance(double y);
  static CSegment* walkNext(const sActiveEdge* e, CSegment* s);
  void unlink(sActiveEdge* e);
  void linkBefore(sActiveEdge* e, sActiveEdge* before);
  void swapAdjacent(sActiveEdge* left, sActiveEdge* right);
  void charge(std::uint64_t units);

  // Crossings.
  struct EventKey {
    double y, x;
    std::int32_t idA, idB;
    bool operator<(const EventKey& o) const {
      if (y != o.y) return y < o.y;
      if (x != o.x) return x < o.x;
      if (idA != o.idA) return idA < o.idA;
      return idB < o.idB;
    }
  };
  // Two segments by their ids, the smaller first.
  using SegmentPair = std::pair<std::int32_t, std::int32_t>;
  int intersectForStep(sActiveEdge* e, sActiveEdge* other, double y0, double y1,
                       sCrossingEvent* found[2]);
  sCrossingEvent* addEvent(sActiveEdge* a, sActiveEdge* b, const sPoint& p, double ta,
                           double tb);
  void discardEvent(sCrossingEvent* event);
  bool detectCrossings(double y);
  void processCrossings(double y);
  void sortEdgesAt(sActiveEdge* leftmost, sActiveEdge* rightmost, double sortY, double eventY);
  bool eventStillValid(const sCrossingEvent& event) const;
  bool outOfOrderAt(sActiveEdge* e, sActiveEdge* n, double y);
  void dropEventsUpTo(double y);
  void forgetSegmentPairs(sActiveEdge* e);
  void putInOrder(double y);

  // Regions.
  sRegion* newRegion();
  sChainNode* newNode();
  void freeChain(sRegionChain& chain);
  void updateRegions(sActiveEdge* first, sActiveEdge* last, double y);
  void handOver(sActiveEdge* e, double y);
  void handOverToBottom(sActiveEdge* e);
  void appendPiece(sRegionChain& chain, const sPoint* pts, int count);
  void appendLine(sRegionChain& chain, const sPoint& from, const sPoint& to, std::uint8_t extra);
  void attach(sActiveEdge* e, sRegion* r, bool left, double y);
  void detach(sActiveEdge* e, double y);
  void closeRegion(sRegion* r, bool join, double y);
  void recycleRegion(sRegion* r);

  // Output.
  void removeHullOverlaps(sRegion* r);
  void splitNode(sRegionChain& chain, sChainNode* node, double t);
  void triangulate(sRegion* r);
  void emitVertex(sTriangleVertex_T<double, 2ul>& v);

  // Run state.
  std::int32_t fillRule_ = 0;
  sEngineOptions options_;
  TriangleSink* sink_ = nullptr;
  double currentY_;
  double newY_;
  std::uint64_t budget_ = 0;

  // The active list: head_ is a sentinel record, the list a ring.
  sActiveEdge head_;
  std::uint64_t liveCount_ = 0;
  std::vector<sActiveEdge*> pending_;
  std::vector<sActiveEdge*> removal_;
  std::vector<sActiveEdge*> scratch_;
  std::int64_t pendingReorders_ = 0;

  // Crossing structure.
  std::map<EventKey, sCrossingEvent> events_;
  std::map<SegmentPair, double> futurePairs_;
  std::set<SegmentPair> clearForward_;
  std::set<SegmentPair> clearBackward_;
  double crossingCurrentY_;
  double crossingPreviousY_;

  // Record stores and their free lists.
  std::deque<sActiveEdge> edgeStore_;
  sActiveEdge* freeEdges_ = nullptr;
  std::uint64_t freeEdgeCount_ = 0;
  std::deque<sRegion> regionStore_;
  sRegion* freeRegions_ = nullptr;
  std::deque<sChainNode> nodeStore_;
  sChainNode* freeNodes_ = nullptr;
  // Regions handed out and not yet closed.
  std::uint64_t openRegions_ = 0;
};

using CActiveSegmentTable = CActiveSegmentTableV2_T<double>;

}  // namespace BTESS
