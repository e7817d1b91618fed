/*
 * Builds polygons from path calls and sweeps them from low y to high y, reporting the filled area
 * through caller callbacks as pieces with a left and a right side. Path calls append nodes to
 * contours; finish then snaps them, closes them into rings and drops repeated points, which has to
 * happen before a sweep. The sweep keeps a list of active edges ordered by x and alternates
 * between handling the events at one y and advancing to the next, where crossings are found and
 * carried out as swaps of neighbours. Winding counts flow from left to right along that list, and
 * the piece rule turns changed counts into piece boundaries. Mode tables choose the function
 * pointers that a sweep runs with.
 */
#include "engine/tessellator/sweep.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <new>

namespace gpu {

void initTessellatorTables() {
  BTESS::fillSweepModeTables();
}

}  // namespace gpu

namespace BTESS {

namespace {

// Stands for "no further event": run stops as soon as the next y is this large or larger.
constexpr double kSweepFar = 3e38;

// Lets the two bounds of a minimum share one walking routine: positive follows next, anything else
// follows prev.
sSweepVertex* stepNode(sSweepVertex* n, std::int32_t direction) {
  return direction > 0 ? n->next : n->prev;
}

}  // namespace

// The test comes before the subtraction, so the unsigned remainder cannot wrap. With 3 units left,
// charging 5 throws and leaves 3.
void sSweepBudget::charge(std::uint64_t units) {
  if (units > left) throw std::bad_alloc();
  left -= units;
}

// Contours.

void sSweepContour::append(sSweepVertex* node) {
  // The node takes its contour here even though newVertex already set one; newEdge later reaches
  // the polygon through this pointer. Appending needs the open list, because finish clears last.
  node->contour = this;
  if (!first) {
    first = last = node;
    node->prev = node->next = nullptr;
    return;
  }
  last->next = node;
  node->prev = last;
  node->next = nullptr;
  last = node;
}

// Adds a closing node unless the last point already equals the first. A contour of a single node
// does get a second one, which finish removes again as a duplicate.
void sSweepContour::close(CSweepPolygon& polygon) {
  if (!first) return;
  if (first != last && *first->point == *last->point) return;
  sSweepVertex* node = polygon.newVertex(this, *first->point);
  // The closing node shares the first node's point instead of keeping its own copy, so a change to
  // one shows in both.
  node->point = first->point;
  append(node);
}

// Turns the open, null-terminated list into a ring. It needs last, which it clears, so it runs
// once per contour, after the final append.
void sSweepContour::finish(double step) {
  if (!first) return;
  // Snapping has to precede the duplicate removal, since distinct points can land on the same grid
  // position. With step 0.25, x = 1.1 gives 4.4, rounds to 4 and becomes 1.0.
  if (step != 0) {
    for (sSweepVertex* n = first; n; n = n->next) {
      n->point->x = std::rint(n->point->x / step) * step;
      n->point->y = std::rint(n->point->y / step) * step;
    }
  }
  last->next = first;
  first->prev = last;
  last = nullptr;
  // Drop every node equal to the one before it, until a full turn.
  sSweepVertex* n = first->next;
  std::size_t guard = 0;
  while (n != first && first->next != first) {
    // Each node is compared with its surviving predecessor, so a run of equal points shrinks to
    // its first node. The second loop condition stops once first is the sole node left.
    sSweepVertex* following = n->next;
    if (*n->point == *n->prev->point) {
      n->prev->next = n->next;
      n->next->prev = n->prev;
    }
    n = following;
    if (++guard > (1u << 31)) break;
  }
  // The loop above doesn't test first against its predecessor, and a closed path ends in exactly
  // that pair. A, B, C, D, A' loses the leading A here and becomes the ring B, C, D, A'.
  if (first->next != first && *first->point == *first->prev->point) {
    sSweepVertex* second = first->next;
    first->prev->next = second;
    second->prev = first->prev;
    first = second;
  }
  // Forgets any cached result of findLowest, whose answer depends on the points and on the ring
  // just built.
  flags = 0;
}

// Works on an open list as well as on a ring, as it stops at null or on returning to first. The
// box is extended, not reset, so one box can gather several contours.
std::uint32_t sSweepContour::countAndBound(sBox& box) const {
  if (!first) return 0;
  std::uint32_t count = 0;
  const sSweepVertex* n = first;
  do {
    ++count;
    extendBox(box, n->point->x, n->point->y);
    n = n->next;
  } while (n && n != first);
  return count;
}

// Finds the node with the smallest y, the leftmost on a tie, and makes it first. Bit 1 of flags
// caches the answer for later calls; bit 2 marks a contour whose points all share one y. It needs
// the ring that finish builds, since the walk ends at first.
sSweepVertex* sSweepContour::findLowest() {
  if (!first) return nullptr;
  if (flags & 1) return first;
  sSweepVertex* lowest = first;
  bool flat = true;
  sSweepVertex* n = first->next;
  while (n != first) {
    const sPoint& p = *n->point;
    if (p.y != n->prev->point->y) flat = false;
    if (p.y < lowest->point->y || (p.y == lowest->point->y && p.x < lowest->point->x)) lowest = n;
    n = n->next;
  }
  if (first->point->y != first->prev->point->y) flat = false;
  first = lowest;
  flags |= 1;
  if (flat) flags |= 2;
  return lowest;
}

// Records each node where the contour stops falling and starts to rise. Heights 0, 5, 2, 2, 6 give
// the lowest node and then the second 2: the fall to 2 opens a candidate, the equal height moves
// it on, and 6 confirms it. A flat or single-node contour has no minimum.
void sSweepContour::collectMinima(CSweepPolygon& polygon) {
  sSweepVertex* lowest = findLowest();
  if (!lowest || (flags & 2) || lowest->next == lowest) return;
  polygon.addMinimum(lowest);
  bool rising = true;
  sSweepVertex* candidate = nullptr;
  for (sSweepVertex* n = lowest->next; n != lowest; n = n->next) {
    const double y = n->point->y;
    // While rising, an equal y changes nothing, so a flat step on the way up is not mistaken for
    // the start of a descent.
    if (rising) {
      if (y < n->prev->point->y) {
        rising = false;
        candidate = n;
      }
    } else if (y <= candidate->point->y) {
      candidate = n;
    } else {
      polygon.addMinimum(candidate);
      candidate = nullptr;
      rising = true;
    }
  }
  // A candidate still falling at the end runs down into the lowest node.
}

// Polygon.

CSweepPolygon* CSweepPolygon::create(CArena* arena) {
  CSweepPolygon* polygon;
  if (arena) {
    void* memory = arena->allocate(sizeof(CSweepPolygon));
    if (!memory) throw std::bad_alloc();
    polygon = new (memory) CSweepPolygon();
    polygon->arena_ = arena;
  } else {
    polygon = new CSweepPolygon();
    polygon->ownRecord_ = true;
    polygon->ownArena_.init(kArenaBlock);
    polygon->arena_ = &polygon->ownArena_;
  }
  initEmptyBox(polygon->bounds_);
  return polygon;
}

void CSweepPolygon::destroy() {
  // A record placed in an arena must not go through delete, so it gets a bare destructor call
  // instead.
  if (ownRecord_) {
    delete this;
    return;
  }
  this->~CSweepPolygon();  // its records go with the caller's arena
}

// Turns a null from the arena into an exception, so the placement news that build on it need no
// check of their own.
void* CSweepPolygon::allocate(std::size_t bytes) {
  void* p = arena_->allocate(bytes);
  if (!p) throw std::bad_alloc();
  return p;
}

sSweepVertex* CSweepPolygon::newVertex(sSweepContour* contour, const sPoint& p) {
  auto* point = new (allocate(sizeof(sPoint))) sPoint(p);
  auto* node = new (allocate(sizeof(sSweepVertex))) sSweepVertex();
  node->contour = contour;
  node->point = point;
  return node;
}

// Starts a new contour at the tail of the list, leaving the previous one as it is. Contours are
// walked in the order they were started.
void CSweepPolygon::moveTo(const sPoint& p) {
  auto* contour = new (allocate(sizeof(sSweepContour))) sSweepContour();
  contour->owner = this;
  if (lastContour_)
    lastContour_->link = contour;
  else
    firstContour_ = contour;
  lastContour_ = contour;
  contour->append(newVertex(contour, p));
}

void CSweepPolygon::lineTo(const sPoint& p) {
  // A line without a current contour has no start point, so its end point begins one.
  if (!lastContour_) {
    moveTo(p);
    return;
  }
  lastContour_->append(newVertex(lastContour_, p));
}

void CSweepPolygon::closePath() {
  if (lastContour_) lastContour_->close(*this);
}

// Completes the path: it stores the operand and fill rule that newEdge copies into edges, and
// recomputes counts and bounds from the snapped points with duplicates gone.
void CSweepPolygon::finish(std::int32_t operand, std::int32_t fillRule, double step) {
  operand_ = operand;
  fillRule_ = fillRule;
  vertexCount_ = contourCount_ = 0;
  initEmptyBox(bounds_);
  for (sSweepContour* c = firstContour_; c; c = c->link) {
    c->finish(step);
    vertexCount_ += c->countAndBound(bounds_);
    ++contourCount_;
  }
}

// Pushes at the head, so the list comes out in reverse order of discovery; run sorts its own copy
// by position.
void CSweepPolygon::addMinimum(sSweepVertex* vertex) {
  auto* m = new (allocate(sizeof(sSweepMinimum))) sSweepMinimum();
  m->vertex = vertex;
  m->polygon = this;
  m->link = minima_;
  minima_ = m;
  ++minimumCount_;
}

void CSweepPolygon::collectMinima() {
  // Minima already found are kept, so sweeping the polygon again doesn't add them twice.
  if (minima_) return;
  for (sSweepContour* c = firstContour_; c; c = c->link) c->collectMinima(*this);
}

// The sweep.


struct sSweepPieceRecord {
  // The caller's handle from newPiece, passed back unread with each point and on closing.
  void* piece = nullptr;
  sSweepEdge* left = nullptr;
  sSweepEdge* right = nullptr;
  sSweepPieceRecord* nextFree = nullptr;
  // Guards against closing twice: closeRecord ignores a record that isn't open, including those on
  // the free list.
  bool open = false;
};

// One pair whose order changes between two scanlines, with the place where it happens. serial is
// the order of discovery and settles ties, so equal positions sort the same way every time.
struct sSweepCrossing {
  sSweepEdge* a;  // ends on the right
  sSweepEdge* b;  // ends on the left
  double x, y;
  std::uint64_t serial;
};

// Everything one sweep needs. The function pointers start as null and run installs them from the
// mode table before anything else, so the private methods can call them without a check.
struct sSweepState {
  sSweepState(CSweepPolygon& polygon, sSweepBudget& budget) : polygon_(polygon), budget_(budget) {}

  void run(const sSweepModeTable& table, std::int32_t mode, const sPieceCallbacks& callbacks,
           void* data);

  // Sweep callbacks, installed by the mode table's sweep initialiser.
  void (*destroy)(sSweepState&) = nullptr;
  void (*endOfEvents)(sSweepState&, double y) = nullptr;
  void (*horizontal)(sSweepState&, sSweepContour*, double minX, double maxX, double y) = nullptr;
  void (*specialContour)(sSweepState&, sSweepContour*) = nullptr;
  void (*scanline)(sSweepState&, int first) = nullptr;
  void (*afterScanline)(sSweepState&) = nullptr;
  void (*replace)(sSweepState&, sSweepEdge* ended, sSweepEdge* continuation) = nullptr;
  // Resets an edge that has left the list, just before flushPending hands it back for reuse.
  void (*release)(sSweepEdge*) = nullptr;
  sSweepEdge* (*passThrough)(sSweepEdge*) = nullptr;

  // Scan-state callbacks, installed by the scan-state initialiser.
  void (*resultRule)(sSweepEdge*) = nullptr;
  void (*insertPairRule)(sSweepState&, sSweepEdge* left, sSweepEdge* right) = nullptr;
  void (*flush)(sSweepState&, sSweepEdge*) = nullptr;
  void (*crossing)(sSweepState&, sSweepEdge* a, sSweepEdge* b, double y) = nullptr;
  void (*rangeUpdate)(sSweepState&, sSweepEdge* from, sSweepEdge* to) = nullptr;
  void (*destruction)(sSweepState&) = nullptr;
  // The rule the changed range of a scanline goes through; none in modes
  // that only count.
  void (*rangeRule)(sSweepState&, sSweepEdge* first, sSweepEdge* last, double y) = nullptr;

  // Installers.
  static void initSweepPieces(sSweepState& s, std::int32_t mode);
  static void initScanStatePieces(sSweepState& s, std::int32_t mode,
                                  const sPieceCallbacks& callbacks, void* data);
  static void initScanStateCounts(sSweepState& s, std::int32_t mode,
                                  const sPieceCallbacks& callbacks, void* data);

 private:
  // Edges.
  sSweepEdge* newEdge(sSweepVertex* bottom, sSweepVertex* top, std::int32_t direction);
  void releaseEdge(sSweepEdge* e);
  static bool edgeLess(const sSweepEdge* a, const sSweepEdge* b);
  void insertEdge(sSweepEdge* e, sSweepEdge* start);
  void removeEdge(sSweepEdge* e);
  void swapAdjacent(sSweepEdge* left, sSweepEdge* right);
  sSweepEdge* startBound(sSweepVertex* v, std::int32_t direction);
  sSweepEdge* continueBound(sSweepEdge* ended);

  // Scan state.
  void evaluate(sSweepEdge* e);
  void widenRange(sSweepEdge* e);
  void flushPending();
  void advance(double y0, double y1, double& nextY);
  void endEdges(double& nextY);

  // The installed callbacks.
  static void endOfEventsMode4(sSweepState& s, double y);
  static void replaceMode4(sSweepState& s, sSweepEdge* ended, sSweepEdge* continuation);
  static void insertPairPieces(sSweepState& s, sSweepEdge* left, sSweepEdge* right);
  static void updateRange(sSweepState& s, sSweepEdge* from, sSweepEdge* to);
  static void crossPieces(sSweepState& s, sSweepEdge* a, sSweepEdge* b, double y);
  static void crossCounts(sSweepState& s, sSweepEdge* a, sSweepEdge* b, double y);
  static void flushRemove(sSweepState& s, sSweepEdge* e);
  static void destroyRecords(sSweepState& s);

  // Piece rule.
  void pieceRule(sSweepEdge* first, sSweepEdge* last, double y);
  sSweepPieceRecord* newRecord();
  void attachLeft(sSweepPieceRecord* r, sSweepEdge* e, double y);
  void attachRight(sSweepPieceRecord* r, sSweepEdge* e, double y);
  void emit(sSweepPieceRecord* r, sSweepEdge* e, double y);
  void closeRecord(sSweepPieceRecord* r);
  static sSweepPieceRecord* recordOf(const sSweepEdge* e) {
    return static_cast<sSweepPieceRecord*>(e->record);
  }

  CSweepPolygon& polygon_;
  const sPieceCallbacks* callbacks_ = nullptr;
  void* data_ = nullptr;
  sSweepBudget& budget_;
  // Where the next inserted pair starts its search (minima come in x order).
  sSweepEdge* hint_ = nullptr;

  // A deque, because raw edge pointers are held in the list, in records and in the vectors below,
  // and growing a deque at its end leaves existing elements where they are. recordStore_ relies on
  // the same property.
  std::deque<sSweepEdge> edgeStore_;
  std::vector<sSweepEdge*> freeEdges_;
  sSweepEdge* head_ = nullptr;
  std::uint64_t activeCount_ = 0;
  // Edges whose top lies on the scanline just reached; advance fills it and endEdges empties it.
  std::vector<sSweepEdge*> ending_;
  // Ended edges that are still linked into the active list. They stay until the piece rule has
  // taken their last points, and flushPending then unlinks and recycles them.
  std::vector<sSweepEdge*> pending_;
  // The ends of the stretch changed at the current y; null means nothing has changed since the
  // last endOfEvents.
  sSweepEdge* rangeFirst_ = nullptr;
  sSweepEdge* rangeLast_ = nullptr;
  std::deque<sSweepPieceRecord> recordStore_;
  sSweepPieceRecord* freeRecords_ = nullptr;
  std::vector<sSweepEdge*> order_;
  std::vector<sSweepCrossing> crossings_;
};

// Builds an edge from a lower to a higher node, recycling a released one if possible and resetting
// it fully. The slope is x per unit of y, so (0,0) to (2,4) gives 0.5. Under fill rule 1 the
// contribution is the signed direction; otherwise it is 1, a toggle.
sSweepEdge* sSweepState::newEdge(sSweepVertex* bottom, sSweepVertex* top, std::int32_t direction) {
  sSweepEdge* e;
  if (!freeEdges_.empty()) {
    e = freeEdges_.back();
    freeEdges_.pop_back();
    *e = sSweepEdge();
  } else {
    edgeStore_.emplace_back();
    e = &edgeStore_.back();
  }
  const sPoint& b = *bottom->point;
  const sPoint& t = *top->point;
  e->topY = t.y;
  e->dxdy = t.y == b.y ? 0 : (t.x - b.x) / (t.y - b.y);
  e->direction = direction;
  e->bottom = bottom;
  e->top = top;
  e->polygon = bottom->contour->owner;
  e->operand = e->polygon->operand() & 1;
  e->contribution = e->polygon->fillRule() == 1 ? direction : 1;
  e->currentX = b.x;
  e->state = 0;
  e->rank = -1;
  return e;
}

// Makes the edge available to the next newEdge, so by now no list, range or record may still refer
// to it.
void sSweepState::releaseEdge(sSweepEdge* e) {
  freeEdges_.push_back(e);
}

// Orders edges by x on the scanline, then by slope, since from a shared point the smaller slope
// runs to the left above it. The address comes last so that coincident edges still have one fixed
// order.
bool sSweepState::edgeLess(const sSweepEdge* a, const sSweepEdge* b) {
  if (a->currentX != b->currentX) return a->currentX < b->currentX;
  if (a->dxdy != b->dxdy) return a->dxdy < b->dxdy;
  return a < b;
}

// Searches outward from start, which must be in the list, or from the head if it is null. It first
// moves left past edges that e precedes, then right past those it doesn't, so a nearby start keeps
// the search short.
void sSweepState::insertEdge(sSweepEdge* e, sSweepEdge* start) {
  sSweepEdge* before = start ? start : head_;
  sSweepEdge* after = nullptr;
  if (!before) {
    head_ = e;
    e->prev = e->next = nullptr;
    ++activeCount_;
    return;
  }
  // Find the first edge e precedes, moving left or right from the start.
  while (before->prev && edgeLess(e, before->prev)) before = before->prev;
  after = before->prev;
  while (before && !edgeLess(e, before)) {
    after = before;
    before = before->next;
  }
  // e goes between after and before.
  e->prev = after;
  e->next = before;
  if (after)
    after->next = e;
  else
    head_ = e;
  if (before) before->prev = e;
  ++activeCount_;
}

void sSweepState::removeEdge(sSweepEdge* e) {
  if (e->prev)
    e->prev->next = e->next;
  else
    head_ = e->next;
  if (e->next) e->next->prev = e->prev;
  e->prev = e->next = nullptr;
  --activeCount_;
}

// Exchanges two neighbours, with right directly after left. Ranks are swapped too, because advance
// compares them to tell which edge of a pair is further left.
void sSweepState::swapAdjacent(sSweepEdge* left, sSweepEdge* right) {
  sSweepEdge* before = left->prev;
  sSweepEdge* after = right->next;
  if (before)
    before->next = right;
  else
    head_ = right;
  right->prev = before;
  right->next = left;
  left->prev = right;
  left->next = after;
  if (after) after->prev = left;
  std::swap(left->rank, right->rank);
}

// Finds the first rising edge from a minimum in one direction, skipping level nodes. From (0,0),
// (3,0), (5,4) it reports the horizontal from 0 to 3 and returns the edge (3,0) to (5,4). Null
// means that this side doesn't rise.
sSweepEdge* sSweepState::startBound(sSweepVertex* v, std::int32_t direction) {
  sSweepVertex* n = v;
  std::size_t guard = 0;
  double minX = v->point->x, maxX = minX;
  while (stepNode(n, direction) != v && stepNode(n, direction)->point->y == v->point->y) {
    n = stepNode(n, direction);
    minX = std::min(minX, n->point->x);
    maxX = std::max(maxX, n->point->x);
    // Bounds the walk by the vertex count, so it ends even if the links never lead back to v.
    if (++guard > polygon_.vertexCount()) break;
  }
  if (maxX > minX) horizontal(*this, v->contour, minX, maxX, v->point->y);
  sSweepVertex* top = stepNode(n, direction);
  if (top == v || top->point->y < n->point->y) return nullptr;
  return newEdge(n, top, direction);
}

// Carries a bound on past the top of an edge, again skipping level nodes. At a local maximum both
// bounds arrive from below and both get null, so both edges end there.
sSweepEdge* sSweepState::continueBound(sSweepEdge* ended) {
  sSweepVertex* n = ended->top;
  const double y = n->point->y;
  std::size_t guard = 0;
  double minX = n->point->x, maxX = minX;
  while (stepNode(n, ended->direction)->point->y == y && stepNode(n, ended->direction) != ended->top) {
    n = stepNode(n, ended->direction);
    minX = std::min(minX, n->point->x);
    maxX = std::max(maxX, n->point->x);
    if (++guard > polygon_.vertexCount()) break;
  }
  if (maxX > minX) horizontal(*this, n->contour, minX, maxX, y);
  sSweepVertex* next = stepNode(n, ended->direction);
  if (next->point->y <= y) return nullptr;  // a local maximum
  return newEdge(n, next, ended->direction);
}

// Rule functions.

void sweepClearCounts(sSweepEdge* e) {
  e->counts[0] = e->counts[1] = 0;
  e->result = 0;
}

sSweepEdge* sweepPassThrough(sSweepEdge* e) { return e; }

// Takes over the counts to the right of the left neighbour, or zeros at the head of the list.
// Edges must therefore be evaluated from left to right. Result 5, "no boundary", stands unless a
// later rule replaces it.
void sweepInheritCounts(sSweepEdge* e) {
  const sSweepEdge* left = e->prev;
  e->counts[0] = left ? left->counts[0] : 0;
  e->counts[1] = left ? left->counts[1] : 0;
  e->result = 5;
}

void sweepWindEvenOdd(sSweepEdge* e) {
  sweepInheritCounts(e);
  // newEdge sets the contribution to 1 for this rule, so the exclusive or flips the count between
  // 0 and 1.
  e->counts[e->operand] ^= e->contribution;
}

void sweepWindNonZero(sSweepEdge* e) {
  sweepInheritCounts(e);
  e->counts[e->operand] += e->contribution;
}

// The count belongs to the area right of the edge: 1 means the fill begins here, so this is a left
// boundary, and 2 means it ends.
void sweepClassifyEvenOdd(sSweepEdge* e) { e->state = e->counts[e->operand] != 0 ? 1 : 2; }

// An edge is a left boundary when its own contribution takes the count away from zero, and a right
// one when the count returns to zero. Contributions +1, +1, -1, -1 give counts 1, 2, 1, 0 and
// states 1, 4, 4, 2, so the two inner edges bound nothing.
void sweepClassifyNonZero(sSweepEdge* e) {
  const std::int32_t count = e->counts[e->operand];
  e->state = count == 0 ? 2 : count == e->contribution ? 1 : 4;
}

void sweepResultIsState(sSweepEdge* e) { e->result = e->state; }

// The tables.

namespace {

// Modes 4 and 5 share one table; every other mode uses the general one.
sSweepModeTable gPieceModeTable;
sSweepModeTable gGeneralModeTable;

}  // namespace

void fillSweepModeTables() {
  // Once per process, whichever thread tessellates first: a check-then-set
  // flag would let a second thread read half-filled tables.
  static std::once_flag once;
  std::call_once(once, [] {
    gPieceModeTable.initSweep = &sSweepState::initSweepPieces;
    gPieceModeTable.initScanState = &sSweepState::initScanStatePieces;
    gGeneralModeTable.initSweep = &sSweepState::initSweepPieces;
    gGeneralModeTable.initScanState = &sSweepState::initScanStateCounts;
  });
}

const sSweepModeTable& sweepModeTable(std::int32_t mode) {
  return mode == 4 || mode == 5 ? gPieceModeTable : gGeneralModeTable;
}

namespace {
void sweepIgnoreHorizontal(sSweepState&, sSweepContour*, double, double, double) {}
void sweepIgnoreContour(sSweepState&, sSweepContour*) {}
void sweepIgnoreScanline(sSweepState&, int) {}
void sweepIgnoreAfterScanline(sSweepState&) {}
void sweepIgnoreDestroy(sSweepState&) {}
}  // namespace

void sSweepState::initSweepPieces(sSweepState& s, std::int32_t /*mode*/) {
  // The piece callbacks have no span callback: horizontals, special
  // contours and scanlines produce nothing.
  s.destroy = &sweepIgnoreDestroy;
  s.endOfEvents = &endOfEventsMode4;
  s.horizontal = &sweepIgnoreHorizontal;
  s.specialContour = &sweepIgnoreContour;
  s.scanline = &sweepIgnoreScanline;
  s.afterScanline = &sweepIgnoreAfterScanline;
  s.replace = &replaceMode4;
  s.release = &sweepClearCounts;
  s.passThrough = &sweepPassThrough;
}

void sSweepState::initScanStatePieces(sSweepState& s, std::int32_t mode,
                                      const sPieceCallbacks& callbacks, void* data) {
  // The base setup has to come first, as it assigns crossing, rangeRule and destruction itself and
  // would undo the replacements below.
  initScanStateCounts(s, mode, callbacks, data);
  s.crossing = &crossPieces;
  s.rangeRule = [](sSweepState& state, sSweepEdge* first, sSweepEdge* last, double y) {
    state.pieceRule(first, last, y);
  };
  s.destruction = &destroyRecords;
}

void sSweepState::initScanStateCounts(sSweepState& s, std::int32_t /*mode*/,
                                      const sPieceCallbacks& callbacks, void* data) {
  s.resultRule = &sweepResultIsState;
  s.insertPairRule = &insertPairPieces;
  s.flush = &flushRemove;
  s.crossing = &crossCounts;
  s.rangeUpdate = &updateRange;
  s.destruction = &sweepIgnoreDestroy;
  s.rangeRule = nullptr;
  // Keeps the address and not a copy, so the callbacks must stay alive until run returns.
  s.callbacks_ = &callbacks;
  s.data_ = data;
}

void sSweepState::evaluate(sSweepEdge* e) {
  // State 5 is set by endEdges on an edge that stops at this scanline. It passes its neighbour's
  // counts through unchanged, so edges to its right see the winding as if it were already gone.
  if (e->state == 5) {
    sweepInheritCounts(e);
    return;
  }
  if (e->polygon->fillRule() == 1) {
    sweepWindNonZero(e);
    sweepClassifyNonZero(e);
  } else {
    sweepWindEvenOdd(e);
    sweepClassifyEvenOdd(e);
  }
  resultRule(e);
}

// Widens by the sort order, not by list position; endOfEventsMode4 then works out which end comes
// first in the list.
void sSweepState::widenRange(sSweepEdge* e) {
  if (!rangeFirst_) {
    rangeFirst_ = rangeLast_ = e;
    return;
  }
  if (edgeLess(e, rangeFirst_)) rangeFirst_ = e;
  if (edgeLess(rangeLast_, e)) rangeLast_ = e;
}

// Evaluates the stretch in list order, as each count builds on the one before it, and adds both
// ends to the changed range.
void sSweepState::updateRange(sSweepState& s, sSweepEdge* from, sSweepEdge* to) {
  for (sSweepEdge* e = from;; e = e->next) {
    s.evaluate(e);
    if (e == to || !e->next) break;
  }
  s.widenRange(from);
  s.widenRange(to);
}

void sSweepState::insertPairPieces(sSweepState& s, sSweepEdge* left, sSweepEdge* right) {
  s.insertEdge(left, s.hint_);
  // The right edge belongs at or after the left one, so its search starts there, and the next pair
  // starts at this right edge in turn.
  s.insertEdge(right, left);
  s.rangeUpdate(s, left, right);
  s.hint_ = right;
}

void sSweepState::crossPieces(sSweepState& s, sSweepEdge* a, sSweepEdge* b, double y) {
  // The pair has already been swapped, so b now stands left of a and must be evaluated first; a
  // inherits its counts from b.
  s.evaluate(b);
  s.evaluate(a);
  s.pieceRule(b, a, y);
}

void sSweepState::crossCounts(sSweepState& s, sSweepEdge* a, sSweepEdge* b, double) {
  s.evaluate(b);
  s.evaluate(a);
}

void sSweepState::flushRemove(sSweepState& s, sSweepEdge* e) {
  s.removeEdge(e);
  // The edge is about to be recycled, so its record must let go of it. The record itself stays
  // open.
  if (sSweepPieceRecord* r = recordOf(e)) {
    if (r->left == e) r->left = nullptr;
    if (r->right == e) r->right = nullptr;
  }
}

void sSweepState::destroyRecords(sSweepState& s) {
  // Close whatever a malformed sweep left open.
  for (sSweepPieceRecord& r : s.recordStore_) s.closeRecord(&r);
}

void sSweepState::flushPending() {
  for (sSweepEdge* e : pending_) {
    // The order matters: the edge is unlinked while its links are intact, then cleared, and
    // offered for reuse last.
    flush(*this, e);
    release(e);
    releaseEdge(e);
  }
  pending_.clear();
}

// Settles one scanline after its edges have ended and its new pairs are in: recount the changed
// range, run the range rule over it, then drop the ended edges. Dropping them earlier would lose
// the sides they still hold for open pieces.
void sSweepState::endOfEventsMode4(sSweepState& s, double y) {
  if (s.head_ && s.rangeFirst_) {
    // Walk in list order: the range's ends by position, not by value.
    sSweepEdge* first = nullptr;
    sSweepEdge* last = nullptr;
    for (sSweepEdge* e = s.head_; e; e = e->next) {
      if (e == s.rangeFirst_ || e == s.rangeLast_) {
        if (!first) first = e;
        last = e;
      }
    }
    if (first) {
      for (sSweepEdge* e = first;; e = e->next) {
        s.evaluate(e);
        if (e == last) break;
      }
      // Edges right of the range see the changed counts too.
      for (sSweepEdge* e = last->next; e; e = e->next) {
        const std::int32_t before[2] = {e->counts[0], e->counts[1]};
        const std::int32_t result = e->result;
        s.evaluate(e);
        // An edge depends on its left neighbour alone, so once one comes out unchanged, everything
        // further right is unchanged too. Otherwise the range grows to include it for the piece
        // rule.
        if (e->counts[0] == before[0] && e->counts[1] == before[1] && e->result == result) break;
        last = e;
      }
      if (s.rangeRule) s.rangeRule(s, first, last, y);
    }
  }
  s.rangeFirst_ = s.rangeLast_ = nullptr;
  s.flushPending();
}

// Moves the active edges from y0 to y1, finds which pairs changed order, and swaps them one
// neighbouring pair at a time from low y to high. nextY becomes the lowest top among the edges
// that go on.
void sSweepState::advance(double y0, double y1, double& nextY) {
  nextY = kSweepFar;
  ending_.clear();
  order_.clear();
  std::int32_t rank = 0;
  for (sSweepEdge* e = head_; e; e = e->next) {
    if (e->topY != y1) {
      // Computed from the bottom point each time rather than stepped, so rounding errors don't add
      // up along a long edge. An edge that ends takes the exact x of its top vertex, so that it
      // meets its continuation there.
      e->currentX = e->bottom->point->x + e->dxdy * (y1 - e->bottom->point->y);
      nextY = std::min(nextY, e->topY);
    } else {
      e->currentX = e->top->point->x;
      ending_.push_back(e);
    }
    e->rank = rank++;
    order_.push_back(e);
  }
  // The order at y1 by insertion; every pass is a crossing.
  crossings_.clear();
  std::vector<sSweepEdge*> placed;
  placed.reserve(order_.size());
  std::uint64_t serial = 0;
  for (sSweepEdge* e : order_) {
    std::size_t pos = placed.size();
    while (pos > 0 && edgeLess(e, placed[pos - 1])) {
      sSweepEdge* a = placed[pos - 1];
      budget_.charge(1);
      double y = y0;
      const double ds = a->dxdy - e->dxdy;
      // Goes back from y1 by the gap divided by the slope difference. With y1 = 4, an edge at x =
      // 4 with slope 1 and one at x = 2 with slope 0 give 4 - 2 / 1 = 2. Clamping keeps rounding
      // inside the strip; parallel edges cross at y0.
      if (ds != 0) y = std::clamp(y1 - (a->currentX - e->currentX) / ds, y0, y1);
      crossings_.push_back({a, e, a->xAt(y), y, serial++});
      --pos;
    }
    placed.insert(placed.begin() + static_cast<std::ptrdiff_t>(pos), e);
  }
  // Without a crossing the list is already in its order for y1.
  if (crossings_.empty()) return;
  std::sort(crossings_.begin(), crossings_.end(), [](const sSweepCrossing& l, const sSweepCrossing& r) {
    if (l.y != r.y) return l.y < r.y;
    if (l.x != r.x) return l.x < r.x;
    return l.serial < r.serial;
  });
  // Where each edge ends up at y1; ranks track the current positions.
  std::vector<std::pair<const sSweepEdge*, std::int32_t>> dest;
  dest.reserve(order_.size());
  for (std::size_t i = 0; i < placed.size(); ++i) dest.push_back({placed[i], static_cast<std::int32_t>(i)});
  // Sorted by address for the binary search below. Real positions start at 0, so searching with
  // INT32_MIN lands on the edge's own entry. The lookup has no check for a missing edge, so no
  // edge may join the list during the swaps.
  std::sort(dest.begin(), dest.end());
  const auto destination = [&](const sSweepEdge* e) {
    const auto it = std::lower_bound(dest.begin(), dest.end(), std::make_pair(e, INT32_MIN));
    return it->second;
  };
  const auto outOfOrder = [&](const sSweepEdge* l, const sSweepEdge* r) {
    return destination(l) > destination(r);
  };
  const auto swapCalling = [&](sSweepEdge* l, sSweepEdge* r, double y) {
    // Each swap costs one unit on top of the one charged when the crossing was found. The crossing
    // rule gets its height as an argument because currentX already holds the position at y1.
    budget_.charge(1);
    swapAdjacent(l, r);
    crossing(*this, l, r, y);
  };
  for (const sSweepCrossing& c : crossings_) {
    sSweepEdge* a = c.a;
    sSweepEdge* b = c.b;
    std::size_t guard = 0;
    // The rank test skips pairs that an earlier step has already swapped.
    while (a->rank < b->rank && guard++ <= order_.size()) {
      if (a->next == b) {
        swapCalling(a, b, c.y);
        break;
      }
      bool moved = false;
      // Other edges may stand between the pair when several crossings nearly coincide. Going from
      // A, B, C to C, B, A with A and C first, A swaps with B, giving B, A, C, and then meets C.
      // Neighbours are swapped here only if they must change order anyway.
      if (a->next && outOfOrder(a, a->next)) {
        swapCalling(a, a->next, c.y);
        moved = true;
      }
      if (b->prev && b->prev != a && outOfOrder(b->prev, b)) {
        swapCalling(b->prev, b, c.y);
        moved = true;
      }
      if (!moved) break;
    }
  }
  // Whatever rounding left out of order is put right at y1.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (sSweepEdge* e = head_; e && e->next; e = e->next) {
      if (outOfOrder(e, e->next)) {
        swapCalling(e, e->next, y1);
        swapped = true;
        break;
      }
    }
  }
}

// Replaces each edge that tops out at the new scanline by the next edge of its bound, if there is
// one. State 5 has to be set before the scanline is evaluated, or the ended edge would still
// count.
void sSweepState::endEdges(double& nextY) {
  for (sSweepEdge* e : ending_) {
    sSweepEdge* n = continueBound(e);
    if (n) nextY = std::min(nextY, n->topY);
    e->state = 5;
    replace(*this, e, n);
  }
  ending_.clear();
}

void sSweepState::replaceMode4(sSweepState& s, sSweepEdge* ended, sSweepEdge* continuation) {
  if (continuation) {
    // The ended edge is still linked, so it can serve as the starting point of the search.
    s.insertEdge(continuation, ended);
    s.widenRange(continuation);
  }
  s.pending_.push_back(ended);
  s.widenRange(ended);
}

// Opens a piece with the caller and a record to track it, taking a recycled record first.
sSweepPieceRecord* sSweepState::newRecord() {
  sSweepPieceRecord* r;
  if (freeRecords_) {
    r = freeRecords_;
    freeRecords_ = r->nextFree;
    *r = sSweepPieceRecord();
  } else {
    recordStore_.emplace_back();
    r = &recordStore_.back();
  }
  r->piece = callbacks_->newPiece(data_);
  r->open = true;
  return r;
}

// Links record and edge in both directions and adds the point where this side starts. attachRight
// does the same for the other side.
void sSweepState::attachLeft(sSweepPieceRecord* r, sSweepEdge* e, double y) {
  r->left = e;
  e->record = r;
  callbacks_->addLeftPoint(data_, r->piece, e, y);
}

void sSweepState::attachRight(sSweepPieceRecord* r, sSweepEdge* e, double y) {
  r->right = e;
  e->record = r;
  callbacks_->addRightPoint(data_, r->piece, e, y);
}

// Adds the last point of the side e forms and detaches the two, leaving that side free for another
// edge. A null record or edge is ignored.
void sSweepState::emit(sSweepPieceRecord* r, sSweepEdge* e, double y) {
  if (!r || !e) return;
  if (r->left == e) {
    callbacks_->addLeftPoint(data_, r->piece, e, y);
    r->left = nullptr;
  } else {
    r->right = e;
    callbacks_->addRightPoint(data_, r->piece, e, y);
    r->right = nullptr;
  }
  if (e->record == r) e->record = nullptr;
}

void sSweepState::closeRecord(sSweepPieceRecord* r) {
  if (!r || !r->open) return;
  r->open = false;
  callbacks_->closePiece(data_, r->piece);
  // Nothing may point at a recycled record.
  if (r->left && r->left->record == r) r->left->record = nullptr;
  if (r->right && r->right->record == r) r->right->record = nullptr;
  r->left = r->right = nullptr;
  r->nextFree = freeRecords_;
  freeRecords_ = r;
}

// Walks the changed edges from left to right and reassigns sides. pendingRec is a piece in need of
// a left edge, held one in need of a right edge. When two edges of one piece meet at a maximum,
// the left one makes it pending, the right one makes it held, and since both are then the same
// record, it is closed.
void sSweepState::pieceRule(sSweepEdge* first, sSweepEdge* last, double y) {
  sSweepPieceRecord* pendingRec = nullptr;  // P
  sSweepPieceRecord* held = nullptr;        // H
  bool passed = false;
  for (sSweepEdge* e = first; e; e = e->next) {
    sSweepPieceRecord* r = recordOf(e);
    sSweepPieceRecord* x = nullptr;
    bool toStep6 = false;
    switch (e->result) {
      case 3:
      case 4:
      case 5:
        if (!r) {
          x = pendingRec;
        } else if (e == r->left) {
          // The edge stops being a left side, so its piece is carried on to the next left
          // boundary.
          emit(r, e, y);
          x = r;
        } else if (!held) {
          emit(r, e, y);
          x = pendingRec;
          held = r;
        } else {
          if (pendingRec) {
            emit(pendingRec, e, y);
            closeRecord(pendingRec);
          } else {
            emit(r, e, y);
          }
          pendingRec = nullptr;
          toStep6 = true;
        }
        break;
      case 2: {
        sSweepPieceRecord* t = nullptr;
        bool attach = true;
        if (held && r) {
          sSweepEdge* l = r->left;
          emit(r, e, y);
          if (l == e) {
            t = nullptr;
            x = r;
          } else if (r == pendingRec) {
            closeRecord(pendingRec);
            pendingRec = nullptr;
            t = nullptr;
            x = nullptr;
          } else {
            t = r;
            x = pendingRec;
          }
        } else if (r && e == r->right) {
          // It already is the right side of its piece and stays so; no point is added.
          x = pendingRec;
          attach = false;
        } else if (r && e == r->left) {
          emit(r, e, y);
          // A left side has become a right one. Its old piece goes on looking for a left edge,
          // while the edge itself completes the held piece.
          t = held;
          held = nullptr;
          x = r;
        } else {
          t = held;
          held = nullptr;
          x = pendingRec;
        }
        if (attach) {
          sSweepPieceRecord* q;
          if (!held) {
            q = t;
          } else {
            q = held;
            held = t;
          }
          if (q) {
            attachRight(q, e, y);
          } else {
            // No piece is waiting, so the new right side cuts the piece that surrounds it. If a
            // hole opens with edges A and B between L and R, the piece of L ends its side at R and
            // takes A; B then starts a new piece, which picks up R.
            sSweepEdge* f = e->prev;
            while (f && !(recordOf(f) && recordOf(f)->left == f)) f = f->prev;
            if (f) {
              sSweepPieceRecord* r2 = recordOf(f);
              if (r2->right) emit(r2, r2->right, y);
              attachRight(r2, e, y);
            }
          }
        }
        break;
      }
      case 1: {
        // Still the left side of the same piece, so nothing is added and a pending piece moves on.
        if (r && e == r->left) {
          x = pendingRec;
          break;
        }
        if (r && e == r->right) {
          emit(r, e, y);
          held = r;
          // The two sides of one piece have crossed. Both are ended at y, this edge becomes the
          // new left side, and the held record gives the former left edge its place as the right
          // side when the walk reaches it.
          if (r->left) {
            emit(r, r->left, y);
            attachLeft(r, e, y);
            pendingRec = nullptr;
            toStep6 = true;
            break;
          }
        }
        if (pendingRec) {
          attachLeft(pendingRec, e, y);
          pendingRec = nullptr;
          toStep6 = true;
          break;
        }
        sSweepPieceRecord* found = nullptr;
        // A piece whose edge lies ahead, before the next right boundary, can move its side here.
        // That happens when a continuation sorts before the edge it continues.
        for (sSweepEdge* f = e->next; f && f->result != 2; f = f->next) {
          if (recordOf(f)) {
            found = recordOf(f);
            emit(found, f, y);
            break;
          }
        }
        if (!found) {
          // Stop at the first right boundary: it may carry the record.
          for (sSweepEdge* f = e->next; f; f = f->next) {
            if (f->result == 2) {
              if (recordOf(f)) {
                found = recordOf(f);
                emit(found, f, y);
              }
              break;
            }
          }
        }
        if (found) {
          attachLeft(found, e, y);
        } else {
          sSweepPieceRecord* r3 = newRecord();
          // A new piece has no right side yet, so it is held until the next right boundary.
          held = r3;
          attachLeft(r3, e, y);
        }
        pendingRec = nullptr;
        toStep6 = true;
        break;
      }
      default:
        x = pendingRec;
        break;
    }
    if (!toStep6) {
      // The same piece lacks both sides with no fill between them, so it is finished.
      if (x && x == held) {
        closeRecord(x);
        pendingRec = held = nullptr;
      } else {
        pendingRec = x;
      }
    }
    if (e == last) passed = true;
    // The walk goes past last while a piece still needs a side, since the edge that completes it
    // may lie outside the changed range.
    if (!(pendingRec || !passed || held)) break;
  }
}

// Drives the sweep. Each round inserts the pairs that start at currentY, settles the scanline,
// advances to the next event and replaces the edges that end there.
void sSweepState::run(const sSweepModeTable& table, std::int32_t mode,
                      const sPieceCallbacks& callbacks, void* data) {
  table.initScanState(*this, mode, callbacks, data);
  table.initSweep(*this, mode);
  polygon_.collectMinima();
  std::vector<sSweepMinimum*> minima;
  for (sSweepMinimum* m = polygon_.minima(); m; m = m->link) minima.push_back(m);
  // Sorted by y so that one index can run through them, then by x so that the search hint moves
  // rightwards.
  std::sort(minima.begin(), minima.end(), [](const sSweepMinimum* a, const sSweepMinimum* b) {
    const sPoint& p = *a->vertex->point;
    const sPoint& q = *b->vertex->point;
    if (p.y != q.y) return p.y < q.y;
    if (p.x != q.x) return p.x < q.x;
    return a < b;
  });
  std::size_t nextMinimum = 0;
  double currentY = minima.empty() ? kSweepFar : minima[0]->vertex->point->y;
  double nextY = kSweepFar;
  while (!minima.empty()) {
    // The edge remembered from the previous scanline may have been recycled since, so the search
    // starts afresh.
    hint_ = nullptr;
    while (nextMinimum < minima.size()) {
      sSweepVertex* v = minima[nextMinimum]->vertex;
      if (v->point->y > currentY) {
        nextY = std::min(nextY, v->point->y);
        break;
      }
      ++nextMinimum;
      if (v->contour->flags & 2) {
        specialContour(*this, v->contour);
        continue;
      }
      sSweepEdge* a = startBound(v, -1);
      sSweepEdge* b = startBound(v, 1);
      // A pair needs both sides. Neither edge is in the list yet, so the one that exists can be
      // released at once.
      if (!a || !b) {
        if (a) releaseEdge(a);
        if (b) releaseEdge(b);
        continue;
      }
      nextY = std::min({nextY, a->topY, b->topY});
      // The walking direction says nothing about which side lies left, so the sort order decides.
      if (edgeLess(b, a)) std::swap(a, b);
      insertPairRule(*this, a, b);
    }
    endOfEvents(*this, currentY);
    scanline(*this, 1);
    afterScanline(*this);
    // No active edge and no later minimum remains.
    if (nextY >= kSweepFar) break;
    double following;
    advance(currentY, nextY, following);
    scanline(*this, 0);
    currentY = nextY;
    nextY = following;
    endEdges(nextY);
    if (nextMinimum < minima.size())
      nextY = std::min(nextY, minima[nextMinimum]->vertex->point->y);
  }
  destruction(*this);
  destroy(*this);
}

void runSweep(std::int32_t mode, CSweepPolygon& polygon, const sPieceCallbacks& callbacks,
              void* data, double /*step*/, sSweepBudget& budget) {
  // The GPU back end fills the tables before its first use; a caller
  // without one gets them filled here.
  gpu::initTessellatorTables();
  // Edges and records live in this object and go with it; the minima stay with the polygon for
  // another sweep.
  sSweepState sweep(polygon, budget);
  sweep.run(sweepModeTable(mode), mode, callbacks, data);
}

// Sweeps this polygon with its link and flag word cleared, and puts both back whether the sweep
// returns or throws. The exception itself is passed on to the caller.
void runSweepMode4(CSweepPolygon& polygon, const sPieceCallbacks& callbacks, void* data,
                   double step, sSweepBudget& budget) {
  CSweepPolygon* link = polygon.link;
  const std::int32_t flags = polygon.flagWord;
  polygon.link = nullptr;
  polygon.flagWord = 0;
  try {
    runSweep(4, polygon, callbacks, data, step, budget);
  } catch (...) {
    polygon.link = link;
    polygon.flagWord = flags;
    throw;
  }
  polygon.link = link;
  polygon.flagWord = flags;
}

}  // namespace BTESS
