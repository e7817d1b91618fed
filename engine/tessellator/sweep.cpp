#include "engine/tessellator/sweep.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <new>

namespace gpu {

namespace {
bool tessellatorTablesReady = false;
}  // namespace

void initTessellatorTables() {
  // The piece sweep keeps its callbacks in code; the flag records that the
  // one-time set-up has run, as the GPU back end expects.
  if (tessellatorTablesReady) return;
  tessellatorTablesReady = true;
}

}  // namespace gpu

namespace BTESS {

namespace {

constexpr double kSweepFar = 3e38;

sSweepVertex* stepNode(sSweepVertex* n, std::int32_t direction) {
  return direction > 0 ? n->next : n->prev;
}

}  // namespace

void sSweepBudget::charge(std::uint64_t units) {
  if (units > left) throw std::bad_alloc();
  left -= units;
}

// Contours.

void sSweepContour::append(sSweepVertex* node) {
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

void sSweepContour::close(CSweepPolygon& polygon) {
  if (!first) return;
  if (first != last && *first->point == *last->point) return;
  sSweepVertex* node = polygon.newVertex(this, *first->point);
  node->point = first->point;
  append(node);
}

void sSweepContour::finish(double step) {
  if (!first) return;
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
    sSweepVertex* following = n->next;
    if (*n->point == *n->prev->point) {
      n->prev->next = n->next;
      n->next->prev = n->prev;
    }
    n = following;
    if (++guard > (1u << 31)) break;
  }
  if (first->next != first && *first->point == *first->prev->point) {
    sSweepVertex* second = first->next;
    first->prev->next = second;
    second->prev = first->prev;
    first = second;
  }
  flags = 0;
}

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

void sSweepContour::collectMinima(CSweepPolygon& polygon) {
  sSweepVertex* lowest = findLowest();
  if (!lowest || (flags & 2) || lowest->next == lowest) return;
  polygon.addMinimum(lowest);
  bool rising = true;
  sSweepVertex* candidate = nullptr;
  for (sSweepVertex* n = lowest->next; n != lowest; n = n->next) {
    const double y = n->point->y;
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
  if (ownRecord_) {
    delete this;
    return;
  }
  this->~CSweepPolygon();  // its records go with the caller's arena
}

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
  if (!lastContour_) {
    moveTo(p);
    return;
  }
  lastContour_->append(newVertex(lastContour_, p));
}

void CSweepPolygon::closePath() {
  if (lastContour_) lastContour_->close(*this);
}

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

void CSweepPolygon::addMinimum(sSweepVertex* vertex) {
  auto* m = new (allocate(sizeof(sSweepMinimum))) sSweepMinimum();
  m->vertex = vertex;
  m->polygon = this;
  m->link = minima_;
  minima_ = m;
  ++minimumCount_;
}

void CSweepPolygon::collectMinima() {
  if (minima_) return;
  for (sSweepContour* c = firstContour_; c; c = c->link) c->collectMinima(*this);
}

// The sweep.

namespace {

struct PieceRecord {
  void* piece = nullptr;
  sSweepEdge* left = nullptr;
  sSweepEdge* right = nullptr;
  PieceRecord* nextFree = nullptr;
  bool open = false;
};

struct Crossing {
  sSweepEdge* a;  // ends on the right
  sSweepEdge* b;  // ends on the left
  double x, y;
  std::uint64_t serial;
};

class PieceSweep {
 public:
  PieceSweep(CSweepPolygon& polygon, const sPieceCallbacks& callbacks, void* data,
             sSweepBudget& budget)
      : polygon_(polygon), callbacks_(callbacks), data_(data), budget_(budget) {}

  void run();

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
  // hint: an active edge near where the pair goes (minima come in x order).
  void insertPair(sSweepEdge* left, sSweepEdge* right, sSweepEdge* hint);
  void crossPieces(sSweepEdge* a, sSweepEdge* b, double y);
  void endOfEvents(double y);
  void advance(double y0, double y1, double& nextY);
  void endEdges(double& nextY);

  // Piece rule.
  void pieceRule(sSweepEdge* first, sSweepEdge* last, double y);
  PieceRecord* newRecord();
  void attachLeft(PieceRecord* r, sSweepEdge* e, double y);
  void attachRight(PieceRecord* r, sSweepEdge* e, double y);
  void emit(PieceRecord* r, sSweepEdge* e, double y);
  void closeRecord(PieceRecord* r);
  static PieceRecord* recordOf(const sSweepEdge* e) { return static_cast<PieceRecord*>(e->record); }

  CSweepPolygon& polygon_;
  const sPieceCallbacks& callbacks_;
  void* data_;
  sSweepBudget& budget_;

  std::deque<sSweepEdge> edgeStore_;
  std::vector<sSweepEdge*> freeEdges_;
  sSweepEdge* head_ = nullptr;
  std::uint64_t activeCount_ = 0;
  std::vector<sSweepEdge*> ending_;
  std::vector<sSweepEdge*> pending_;
  sSweepEdge* rangeFirst_ = nullptr;
  sSweepEdge* rangeLast_ = nullptr;
  std::deque<PieceRecord> recordStore_;
  PieceRecord* freeRecords_ = nullptr;
  std::vector<sSweepEdge*> order_;
  std::vector<Crossing> crossings_;
};

sSweepEdge* PieceSweep::newEdge(sSweepVertex* bottom, sSweepVertex* top, std::int32_t direction) {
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

void PieceSweep::releaseEdge(sSweepEdge* e) {
  e->counts[0] = e->counts[1] = 0;
  e->result = 0;
  freeEdges_.push_back(e);
}

bool PieceSweep::edgeLess(const sSweepEdge* a, const sSweepEdge* b) {
  if (a->currentX != b->currentX) return a->currentX < b->currentX;
  if (a->dxdy != b->dxdy) return a->dxdy < b->dxdy;
  return a < b;
}

void PieceSweep::insertEdge(sSweepEdge* e, sSweepEdge* start) {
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

void PieceSweep::removeEdge(sSweepEdge* e) {
  if (e->prev)
    e->prev->next = e->next;
  else
    head_ = e->next;
  if (e->next) e->next->prev = e->prev;
  e->prev = e->next = nullptr;
  --activeCount_;
}

void PieceSweep::swapAdjacent(sSweepEdge* left, sSweepEdge* right) {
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

sSweepEdge* PieceSweep::startBound(sSweepVertex* v, std::int32_t direction) {
  sSweepVertex* n = v;
  std::size_t guard = 0;
  while (stepNode(n, direction) != v && stepNode(n, direction)->point->y == v->point->y) {
    n = stepNode(n, direction);
    if (++guard > polygon_.vertexCount()) break;
  }
  sSweepVertex* top = stepNode(n, direction);
  if (top == v || top->point->y < n->point->y) return nullptr;
  return newEdge(n, top, direction);
}

sSweepEdge* PieceSweep::continueBound(sSweepEdge* ended) {
  sSweepVertex* n = ended->top;
  const double y = n->point->y;
  std::size_t guard = 0;
  while (stepNode(n, ended->direction)->point->y == y && stepNode(n, ended->direction) != ended->top) {
    n = stepNode(n, ended->direction);
    if (++guard > polygon_.vertexCount()) break;
  }
  sSweepVertex* next = stepNode(n, ended->direction);
  if (next->point->y <= y) return nullptr;  // a local maximum
  return newEdge(n, next, ended->direction);
}

void PieceSweep::evaluate(sSweepEdge* e) {
  const sSweepEdge* left = e->prev;
  const std::int32_t c0 = left ? left->counts[0] : 0;
  const std::int32_t c1 = left ? left->counts[1] : 0;
  e->counts[0] = c0;
  e->counts[1] = c1;
  if (e->state == 5) {
    e->result = 5;
    return;
  }
  const bool evenOdd = e->polygon->fillRule() != 1;
  std::int32_t& count = e->counts[e->operand];
  if (evenOdd) {
    count ^= e->contribution;
    e->state = count != 0 ? 1 : 2;
  } else {
    count += e->contribution;
    e->state = count == 0 ? 2 : count == e->contribution ? 1 : 4;
  }
  e->result = e->state;
}

void PieceSweep::widenRange(sSweepEdge* e) {
  if (!rangeFirst_) {
    rangeFirst_ = rangeLast_ = e;
    return;
  }
  if (edgeLess(e, rangeFirst_)) rangeFirst_ = e;
  if (edgeLess(rangeLast_, e)) rangeLast_ = e;
}

void PieceSweep::insertPair(sSweepEdge* left, sSweepEdge* right, sSweepEdge* hint) {
  insertEdge(left, hint);
  insertEdge(right, left);
  for (sSweepEdge* e = left;; e = e->next) {
    evaluate(e);
    if (e == right || !e->next) break;
  }
  widenRange(left);
  widenRange(right);
}

void PieceSweep::crossPieces(sSweepEdge* a, sSweepEdge* b, double y) {
  evaluate(b);
  evaluate(a);
  pieceRule(b, a, y);
}

void PieceSweep::endOfEvents(double y) {
  if (head_ && rangeFirst_) {
    // Walk in list order: the range's ends by position, not by value.
    sSweepEdge* first = nullptr;
    sSweepEdge* last = nullptr;
    for (sSweepEdge* e = head_; e; e = e->next) {
      if (e == rangeFirst_ || e == rangeLast_) {
        if (!first) first = e;
        last = e;
      }
    }
    if (first) {
      for (sSweepEdge* e = first;; e = e->next) {
        evaluate(e);
        if (e == last) break;
      }
      // Edges right of the range see the changed counts too.
      for (sSweepEdge* e = last->next; e; e = e->next) {
        const std::int32_t before[2] = {e->counts[0], e->counts[1]};
        const std::int32_t result = e->result;
        evaluate(e);
        if (e->counts[0] == before[0] && e->counts[1] == before[1] && e->result == result) break;
        last = e;
      }
      pieceRule(first, last, y);
    }
  }
  rangeFirst_ = rangeLast_ = nullptr;
  for (sSweepEdge* e : pending_) {
    removeEdge(e);
    if (PieceRecord* r = recordOf(e)) {
      if (r->left == e) r->left = nullptr;
      if (r->right == e) r->right = nullptr;
    }
    releaseEdge(e);
  }
  pending_.clear();
}

void PieceSweep::advance(double y0, double y1, double& nextY) {
  nextY = kSweepFar;
  ending_.clear();
  order_.clear();
  std::int32_t rank = 0;
  for (sSweepEdge* e = head_; e; e = e->next) {
    if (e->topY != y1) {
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
      if (ds != 0) y = std::clamp(y1 - (a->currentX - e->currentX) / ds, y0, y1);
      crossings_.push_back({a, e, a->xAt(y), y, serial++});
      --pos;
    }
    placed.insert(placed.begin() + static_cast<std::ptrdiff_t>(pos), e);
  }
  if (crossings_.empty()) return;
  std::sort(crossings_.begin(), crossings_.end(), [](const Crossing& l, const Crossing& r) {
    if (l.y != r.y) return l.y < r.y;
    if (l.x != r.x) return l.x < r.x;
    return l.serial < r.serial;
  });
  // Where each edge ends up at y1; ranks track the current positions.
  std::vector<std::pair<const sSweepEdge*, std::int32_t>> dest;
  dest.reserve(order_.size());
  for (std::size_t i = 0; i < placed.size(); ++i) dest.push_back({placed[i], static_cast<std::int32_t>(i)});
  std::sort(dest.begin(), dest.end());
  const auto destination = [&](const sSweepEdge* e) {
    const auto it = std::lower_bound(dest.begin(), dest.end(), std::make_pair(e, INT32_MIN));
    return it->second;
  };
  const auto outOfOrder = [&](const sSweepEdge* l, const sSweepEdge* r) {
    return destination(l) > destination(r);
  };
  const auto swapCalling = [&](sSweepEdge* l, sSweepEdge* r, double y) {
    budget_.charge(1);
    swapAdjacent(l, r);
    crossPieces(l, r, y);
  };
  for (const Crossing& c : crossings_) {
    sSweepEdge* a = c.a;
    sSweepEdge* b = c.b;
    std::size_t guard = 0;
    while (a->rank < b->rank && guard++ <= order_.size()) {
      if (a->next == b) {
        swapCalling(a, b, c.y);
        break;
      }
      bool moved = false;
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

void PieceSweep::endEdges(double& nextY) {
  for (sSweepEdge* e : ending_) {
    sSweepEdge* n = continueBound(e);
    if (n) nextY = std::min(nextY, n->topY);
    e->state = 5;
    if (n) {
      insertEdge(n, e);
      widenRange(n);
    }
    pending_.push_back(e);
    widenRange(e);
  }
  ending_.clear();
}

PieceRecord* PieceSweep::newRecord() {
  PieceRecord* r;
  if (freeRecords_) {
    r = freeRecords_;
    freeRecords_ = r->nextFree;
    *r = PieceRecord();
  } else {
    recordStore_.emplace_back();
    r = &recordStore_.back();
  }
  r->piece = callbacks_.newPiece(data_);
  r->open = true;
  return r;
}

void PieceSweep::attachLeft(PieceRecord* r, sSweepEdge* e, double y) {
  r->left = e;
  e->record = r;
  callbacks_.addLeftPoint(data_, r->piece, e, y);
}

void PieceSweep::attachRight(PieceRecord* r, sSweepEdge* e, double y) {
  r->right = e;
  e->record = r;
  callbacks_.addRightPoint(data_, r->piece, e, y);
}

void PieceSweep::emit(PieceRecord* r, sSweepEdge* e, double y) {
  if (!r || !e) return;
  if (r->left == e) {
    callbacks_.addLeftPoint(data_, r->piece, e, y);
    r->left = nullptr;
  } else {
    r->right = e;
    callbacks_.addRightPoint(data_, r->piece, e, y);
    r->right = nullptr;
  }
  if (e->record == r) e->record = nullptr;
}

void PieceSweep::closeRecord(PieceRecord* r) {
  if (!r || !r->open) return;
  r->open = false;
  callbacks_.closePiece(data_, r->piece);
  // Nothing may point at a recycled record.
  if (r->left && r->left->record == r) r->left->record = nullptr;
  if (r->right && r->right->record == r) r->right->record = nullptr;
  r->left = r->right = nullptr;
  r->nextFree = freeRecords_;
  freeRecords_ = r;
}

void PieceSweep::pieceRule(sSweepEdge* first, sSweepEdge* last, double y) {
  PieceRecord* pendingRec = nullptr;  // P
  PieceRecord* held = nullptr;        // H
  bool passed = false;
  for (sSweepEdge* e = first; e; e = e->next) {
    PieceRecord* r = recordOf(e);
    PieceRecord* x = nullptr;
    bool toStep6 = false;
    switch (e->result) {
      case 3:
      case 4:
      case 5:
        if (!r) {
          x = pendingRec;
        } else if (e == r->left) {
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
        PieceRecord* t = nullptr;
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
          x = pendingRec;
          attach = false;
        } else if (r && e == r->left) {
          emit(r, e, y);
          t = held;
          held = nullptr;
          x = r;
        } else {
          t = held;
          held = nullptr;
          x = pendingRec;
        }
        if (attach) {
          PieceRecord* q;
          if (!held) {
            q = t;
          } else {
            q = held;
            held = t;
          }
          if (q) {
            attachRight(q, e, y);
          } else {
            sSweepEdge* f = e->prev;
            while (f && !(recordOf(f) && recordOf(f)->left == f)) f = f->prev;
            if (f) {
              PieceRecord* r2 = recordOf(f);
              if (r2->right) emit(r2, r2->right, y);
              attachRight(r2, e, y);
            }
          }
        }
        break;
      }
      case 1: {
        if (r && e == r->left) {
          x = pendingRec;
          break;
        }
        if (r && e == r->right) {
          emit(r, e, y);
          held = r;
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
        PieceRecord* found = nullptr;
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
          PieceRecord* r3 = newRecord();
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
      if (x && x == held) {
        closeRecord(x);
        pendingRec = held = nullptr;
      } else {
        pendingRec = x;
      }
    }
    if (e == last) passed = true;
    if (!(pendingRec || !passed || held)) break;
  }
}

void PieceSweep::run() {
  polygon_.collectMinima();
  std::vector<sSweepMinimum*> minima;
  for (sSweepMinimum* m = polygon_.minima(); m; m = m->link) minima.push_back(m);
  if (minima.empty()) return;
  std::sort(minima.begin(), minima.end(), [](const sSweepMinimum* a, const sSweepMinimum* b) {
    const sPoint& p = *a->vertex->point;
    const sPoint& q = *b->vertex->point;
    if (p.y != q.y) return p.y < q.y;
    if (p.x != q.x) return p.x < q.x;
    return a < b;
  });
  std::size_t nextMinimum = 0;
  double currentY = minima[0]->vertex->point->y;
  double nextY = kSweepFar;
  for (;;) {
    sSweepEdge* hint = nullptr;
    while (nextMinimum < minima.size()) {
      sSweepVertex* v = minima[nextMinimum]->vertex;
      if (v->point->y > currentY) {
        nextY = std::min(nextY, v->point->y);
        break;
      }
      ++nextMinimum;
      sSweepEdge* a = startBound(v, -1);
      sSweepEdge* b = startBound(v, 1);
      if (!a || !b) {
        if (a) releaseEdge(a);
        if (b) releaseEdge(b);
        continue;
      }
      nextY = std::min({nextY, a->topY, b->topY});
      if (edgeLess(b, a)) std::swap(a, b);
      insertPair(a, b, hint);
      hint = b;
    }
    endOfEvents(currentY);
    if (nextY >= kSweepFar) break;
    double following;
    advance(currentY, nextY, following);
    currentY = nextY;
    nextY = following;
    endEdges(nextY);
    if (nextMinimum < minima.size())
      nextY = std::min(nextY, minima[nextMinimum]->vertex->point->y);
  }
  // Close whatever a malformed sweep left open.
  for (PieceRecord& r : recordStore_) closeRecord(&r);
}

}  // namespace

void runSweepMode4(CSweepPolygon& polygon, const sPieceCallbacks& callbacks, void* data,
                   double /*step*/, sSweepBudget& budget) {
  gpu::initTessellatorTables();
  CSweepPolygon* link = polygon.link;
  const std::int32_t flags = polygon.flagWord;
  polygon.link = nullptr;
  polygon.flagWord = 0;
  PieceSweep sweep(polygon, callbacks, data, budget);
  try {
    sweep.run();
  } catch (...) {
    polygon.link = link;
    polygon.flagWord = flags;
    throw;
  }
  polygon.link = link;
  polygon.flagWord = flags;
}

}  // namespace BTESS
