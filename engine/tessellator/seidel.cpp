/*
 * Triangulates one closed contour through a randomised trapezoidal map. Added vertices are linked
 * into a ring without near-duplicates; triangulate then settles the orientation, may replace the
 * outline by a spread one, and inserts the edges in random order into a search graph whose sinks
 * are trapezoids. Inside trapezoids yield diagonals that cut the ring into pieces, and these are
 * cut into triangles and passed to the hook. The stages share vertices, trapezoids and nodes by
 * index and must run in this order. A stage that meets an inconsistent ring returns false, which
 * ends the run.
 */
#include "engine/tessellator/seidel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>

std::mt19937& seidelShuffleGenerator() {
  // The state carries over from one contour to the next, so the insertion order for a contour
  // depends on what was triangulated before it.
  static std::mt19937 generator;
  return generator;
}

namespace detail {

namespace {

// Applies to each axis on its own: points count as the same when both x and y differ by less than
// this.
constexpr float kSeidelDuplicate = 0.01f;
constexpr double kSeidelDegenerateArea = static_cast<double>(1e-5f);
constexpr std::int32_t kSeidelSimplicityCheck = 64;

// The number of halvings until zero: 100 gives 7, 7 gives 3, 3 gives 2. buildTrapezoids applies it
// repeatedly to set its phases.
int bitLength(std::int64_t v) {
  int n = 0;
  while (v > 0) {
    ++n;
    v >>= 1;
  }
  return n;
}

}  // namespace

// One contour edge, stored with its ends in vertex order.
struct SeidelPrivate<float>::Segment {
  std::int32_t upper = -1, lower = -1;
  std::int32_t from = -1;  // the ring vertex the edge leaves
};

struct SeidelPrivate<float>::Trapezoid {
  std::int32_t leftSeg = -1, rightSeg = -1;  // -1: unbounded side
  std::int32_t topV = -1, botV = -1;         // -1: unbounded top or bottom
  std::int32_t sink = -1;
};

struct SeidelPrivate<float>::Node {
  enum Kind : std::int32_t { kSink = 0, kX = 1, kY = 2 };
  Kind kind = kSink;
  std::int32_t vertex = -1, segment = -1, trapezoid = -1;
  std::int32_t first = -1, second = -1;  // Y: below, above; X: left, right
};

// Receives the spread outline and replaces the contour's records by it.
class SeidelPrivate<float>::CSpreadSink {
 public:
  std::vector<Vertex> records;
  // Each new corner gets its own handle from the hook, so triangles of a spread outline refer to
  // these points and not to the original vertices.
  void addPoint(SeidelHook& hook, float x, float y) {
    Vertex v;
    v.x = x;
    v.y = y;
    v.handle = hook.makeVertex(x, y);
    records.push_back(v);
  }
};

SeidelPrivate<float>::SeidelPrivate(SeidelHook& hook) : hook_(hook) {}
SeidelPrivate<float>::~SeidelPrivate() = default;

void SeidelPrivate<float>::reserve(std::uint64_t n) { vertices_.reserve(n); }

void SeidelPrivate<float>::addVertex(std::uint64_t handle, double x, double y) {
  Vertex v;
  // Coordinates are narrowed to float here; the tests further down widen them again, so they judge
  // the rounded positions.
  v.x = static_cast<float>(x);
  v.y = static_cast<float>(y);
  v.handle = handle;
  vertices_.push_back(v);
}

void SeidelPrivate<float>::clear() { vertices_.clear(); }

// Orders by y, then x, so that two vertices at different positions never count as level. The whole
// map relies on this: a horizontal edge still has an upper end, the right one.
int SeidelPrivate<float>::compareVertices(std::int32_t a, std::int32_t b) const {
  const Vertex& p = vertices_[a];
  const Vertex& q = vertices_[b];
  if (p.y != q.y) return p.y < q.y ? -1 : 1;
  if (p.x != q.x) return p.x < q.x ? -1 : 1;
  return 0;
}

// Positive when c lies left of the direction from a to b. Widening before the subtraction avoids
// the rounding a float difference would bring.
double SeidelPrivate<float>::cross3(std::int32_t a, std::int32_t b, std::int32_t c) const {
  const Vertex& p = vertices_[a];
  const Vertex& q = vertices_[b];
  const Vertex& r = vertices_[c];
  return (static_cast<double>(q.x) - p.x) * (static_cast<double>(r.y) - p.y) -
         (static_cast<double>(q.y) - p.y) * (static_cast<double>(r.x) - p.x);
}

double SeidelPrivate<float>::segmentXAt(const Segment& s, double y) const {
  const Vertex& u = vertices_[s.upper];
  const Vertex& l = vertices_[s.lower];
  // Returning the stored x at both ends avoids rounding there and also keeps a horizontal segment
  // from dividing by zero.
  if (y == u.y) return u.x;
  if (y == l.y) return l.x;
  return l.x + (y - l.y) * (static_cast<double>(u.x) - l.x) / (static_cast<double>(u.y) - l.y);
}

std::int32_t SeidelPrivate<float>::newTrapezoid() {
  // The capacity is a hard limit: -1 makes the insertion fail instead of letting a bad ring grow
  // the map without end.
  if (trapezoids_.size() >= trapezoidCapacity_) return -1;
  trapezoids_.emplace_back();
  return static_cast<std::int32_t>(trapezoids_.size() - 1);
}

std::int32_t SeidelPrivate<float>::newNode() {
  if (nodes_.size() >= nodeCapacity_) return -1;
  nodes_.emplace_back();
  return static_cast<std::int32_t>(nodes_.size() - 1);
}

bool SeidelPrivate<float>::linkRing(std::int32_t& count) {
  std::int32_t n = static_cast<std::int32_t>(vertices_.size());
  // Trailing vertices that repeat the start are cut off, so that no tiny closing edge remains. If
  // all lie near the first, n reaches 0, because vertex 0 matches itself.
  while (n > 0 && std::fabs(vertices_[n - 1].x - vertices_[0].x) < kSeidelDuplicate &&
         std::fabs(vertices_[n - 1].y - vertices_[0].y) < kSeidelDuplicate)
    --n;
  // Too small to close a loop after dropping the repeated start.
  if (n <= 2) {
    count = n;
    return true;
  }
  count = 1;
  std::int32_t i = 0;
  for (;;) {
    std::int32_t j = i + 1;
    // Vertices near the last kept one are linked past but stay in the array, so later walks must
    // follow next, not the index. Points at x = 0, 0.004 and 5 on one height link 0 to 2.
    while (j < n && std::fabs(vertices_[j].x - vertices_[i].x) < kSeidelDuplicate &&
           std::fabs(vertices_[j].y - vertices_[i].y) < kSeidelDuplicate)
      ++j;
    if (j >= n) {
      vertices_[i].next = 0;
      vertices_[0].prev = i;
      break;
    }
    vertices_[i].next = j;
    vertices_[j].prev = i;
    ++count;
    i = j;
  }
  return true;
}

bool SeidelPrivate<float>::triangulate(std::uint64_t& triangleCount, int orientation) {
  triangleCount = 0;
  lastPhases_ = 0;
  std::int32_t k = 0;
  linkRing(k);
  if (k <= 2) return true;

  // Orientation, from the sum of cross terms relative to the minimum corner.
  bool positive = orientation == kPositive;
  if (orientation == kCompute) {
    double minX = vertices_[0].x, minY = vertices_[0].y;
    std::int32_t v = 0;
    do {
      minX = std::min<double>(minX, vertices_[v].x);
      minY = std::min<double>(minY, vertices_[v].y);
      v = vertices_[v].next;
    } while (v != 0);
    double s = 0, t = 0;
    do {
      const Vertex& p = vertices_[v];
      const Vertex& q = vertices_[p.next];
      // s - t is twice the signed area. The square (0,0), (1,0), (1,1), (0,1) gives s = 2 and t =
      // 0, so it is positive.
      s += (p.x - minX) * (q.y - minY);
      t += (p.y - minY) * (q.x - minX);
      v = p.next;
    } while (v != 0);
    // The negated form refuses a sum that is not a number along with a vanishing area.
    if (!(std::fabs(s - t) >= kSeidelDegenerateArea)) return false;
    positive = s >= t;
  }

  // The trapezoidal map assumes a simple ring; small rings are checked
  // here, large ones fail inside when they are not.
  if (k <= kSeidelSimplicityCheck && !ringIsSimple()) return false;

  if (hook_.isSpreadEnabled()) {
    // The spread outline replaces the vertices and is linked in positive direction whatever the
    // input was, so both the flag and the count must be renewed.
    spread(positive);
    positive = true;
    k = static_cast<std::int32_t>(vertices_.size());
  }
  if (k < 3) return true;
  if (k == 3) {
    const std::int32_t a = 0, b = vertices_[a].next, c = vertices_[b].next;
    hook_.emitVertex(vertices_[a].handle);
    hook_.emitVertex(vertices_[b].handle);
    hook_.emitVertex(vertices_[c].handle);
    triangleCount = 1;
    return true;
  }

  if (!positive) {
    std::int32_t v = 0;
    do {
      Vertex& p = vertices_[v];
      // Swapping the links reverses the ring without moving a vertex. The walk then continues
      // through the new next, which was prev, and still reaches every vertex once.
      std::swap(p.prev, p.next);
      v = p.next;
    } while (v != 0);
  }
  {
    std::int32_t v = 0;
    do {
      Vertex& p = vertices_[v];
      // A fresh vertex lies on one piece only, the whole ring, so it has one entry: in from prev,
      // out to next. Diagonals add further entries later.
      p.inserted = false;
      p.locateRoot = -1;
      p.entryCount = 1;
      p.incoming[0] = p.prev;
      p.outgoing[0] = p.next;
      v = p.next;
    } while (v != 0);
  }
  if (!buildTrapezoids(k)) return false;
  if (!decompose()) return false;
  const bool ok = triangulatePieces(triangleCount);
  trapezoids_.clear();
  nodes_.clear();
  // A failure part-way reports no triangles, though the hook may already have received those of
  // earlier pieces.
  if (!ok) triangleCount = 0;
  return ok;
}

bool SeidelPrivate<float>::ringIsSimple() const {
  std::vector<std::int32_t> ring;
  std::int32_t v = 0;
  do {
    ring.push_back(v);
    v = vertices_[v].next;
  } while (v != 0);
  const std::size_t k = ring.size();
  const auto sign = [](double d) { return d > 0 ? 1 : d < 0 ? -1 : 0; };
  const auto within = [this](std::int32_t a, std::int32_t b, std::int32_t p) {
    const Vertex& pa = vertices_[a];
    const Vertex& pb = vertices_[b];
    const Vertex& pp = vertices_[p];
    return pp.x >= std::min(pa.x, pb.x) && pp.x <= std::max(pa.x, pb.x) &&
           pp.y >= std::min(pa.y, pb.y) && pp.y <= std::max(pa.y, pb.y);
  };
  // Compares each pair of edges, which at the limit of 64 vertices makes 2016 pairs.
  for (std::size_t i = 0; i < k; ++i) {
    const std::int32_t a = ring[i], b = ring[(i + 1) % k];
    for (std::size_t j = i + 1; j < k; ++j) {
      const std::int32_t c = ring[j], d = ring[(j + 1) % k];
      if (j == i + 1 || (i == 0 && j == k - 1)) {
        // Adjacent edges: only a fold back onto each other is wrong.
        const std::int32_t shared = j == i + 1 ? b : a;
        const std::int32_t p = j == i + 1 ? a : b, q = j == i + 1 ? d : c;
        const Vertex& s = vertices_[shared];
        const double px = vertices_[p].x - static_cast<double>(s.x),
                     py = vertices_[p].y - static_cast<double>(s.y);
        const double qx = vertices_[q].x - static_cast<double>(s.x),
                     qy = vertices_[q].y - static_cast<double>(s.y);
        // Cross product zero and a positive dot product mean that both edges leave the shared
        // vertex in the same direction; a straight continuation has a negative one and passes.
        if (px * qy - py * qx == 0 && px * qx + py * qy > 0) return false;
        continue;
      }
      const int o1 = sign(cross3(a, b, c)), o2 = sign(cross3(a, b, d));
      const int o3 = sign(cross3(c, d, a)), o4 = sign(cross3(c, d, b));
      // Each edge has the other's ends strictly on opposite sides, a proper crossing.
      if (o1 * o2 < 0 && o3 * o4 < 0) return false;
      // An orientation of zero puts a point on the carrier line only; the box test then tells
      // whether it touches the edge itself.
      if ((o1 == 0 && within(a, b, c)) || (o2 == 0 && within(a, b, d)) ||
          (o3 == 0 && within(c, d, a)) || (o4 == 0 && within(c, d, b)))
        return false;
    }
  }
  return true;
}

bool SeidelPrivate<float>::buildTrapezoids(std::int32_t k) {
  // Segments in random order: the i-th vertex of the ring and its ring
  // previous make segment order[i].
  std::vector<std::int32_t> order(k);
  std::iota(order.begin(), order.end(), 0);
  std::mt19937& generator = seidelShuffleGenerator();
  for (std::int32_t i = 0; i + 1 < k; ++i) {
    std::uniform_int_distribution<std::int32_t> pick(0, k - 1 - i);
    // Picks among the places not yet settled, an unbiased shuffle. The expected size and depth of
    // the search graph rest on this random order.
    const std::int32_t j = pick(generator);
    if (j != 0) std::swap(order[i], order[i + j]);
  }
  segments_.assign(k, Segment{});
  {
    std::int32_t v = 0;
    for (std::int32_t i = 0; i < k; ++i) {
      Segment& s = segments_[order[i]];
      // The edge runs in ring direction from the ring previous to v.
      const std::int32_t from = vertices_[v].prev;
      s.from = from;
      // Upper means the larger y in this map. The field from still records the ring direction,
      // which decompose needs to tell inside from outside.
      if (compareVertices(from, v) > 0) {
        s.upper = from;
        s.lower = v;
      } else {
        s.upper = v;
        s.lower = from;
      }
      v = vertices_[v].next;
    }
  }

  trapezoids_.clear();
  nodes_.clear();
  // A finished map has 2k + 1 trapezoids, one to start with and one more for each vertex and each
  // segment: 9 of 20 for k = 4. The node count depends on how many trapezoids the segments cross,
  // so its limit leaves more room.
  trapezoidCapacity_ = 5 * static_cast<std::size_t>(k);
  nodeCapacity_ = 10 * static_cast<std::size_t>(k) - 1;
  trapezoids_.reserve(trapezoidCapacity_);
  nodes_.reserve(nodeCapacity_);
  const std::int32_t first = newTrapezoid();
  root_ = newNode();
  nodes_[root_].trapezoid = first;
  trapezoids_[first].sink = root_;

  insertSegment(0);
  for (Vertex& v : vertices_)
    if (!v.inserted) v.locateRoot = root_;

  // Each level is the bit length of the one before. For k = 100 they are 100, 7, 3, 2, and the
  // phases insert segments up to 100 / 7 = 14, 100 / 3 = 33 and 100 / 2 = 50; the loop at the end
  // adds the rest.
  std::int64_t levels[5] = {k, 0, 0, 0, 0};
  const int phases = k < 8 ? 1 : k < 16 ? 2 : k <= 65535 ? 3 : 4;
  for (int h = 1; h <= phases; ++h) levels[h] = bitLength(levels[h - 1]);
  lastPhases_ = phases;
  for (int h = 1; h <= phases; ++h) {
    const std::int64_t from = h == 1 ? 1 : k / levels[h - 1];
    const std::int64_t to = k / levels[h];
    for (std::int64_t s = from; s < to; ++s)
      if (!insertSegment(static_cast<std::int32_t>(s))) return false;
    // Refresh the locate roots of the endpoints still to come.
    for (std::int64_t s = std::max(from, to); s < k; ++s) {
      for (std::int32_t v : {segments_[s].upper, segments_[s].lower}) {
        Vertex& vx = vertices_[v];
        if (vx.inserted) continue;
        bool onSegment = false;
        // Starts from the node found in the last phase, not from the root, which keeps the later
        // searches short. An old sink stays a valid start because insertions turn it into an inner
        // node in place, with its region still below it.
        const std::int32_t found = locatePoint(vx.locateRoot, v, onSegment);
        if (found < 0 || onSegment) return false;
        vx.locateRoot = trapezoids_[found].sink;
      }
    }
  }
  for (std::int64_t s = k / levels[phases]; s < k; ++s)
    if (!insertSegment(static_cast<std::int32_t>(s))) return false;
  return true;
}

std::int32_t SeidelPrivate<float>::locatePoint(std::int32_t from, std::int32_t v,
                                                bool& onSegment) const {
  std::int32_t n = from;
  // A search visits no node twice, so more steps than nodes can only mean a broken graph.
  for (std::size_t guard = 0; guard <= nodes_.size(); ++guard) {
    const Node& node = nodes_[n];
    switch (node.kind) {
      case Node::kSink:
        return node.trapezoid;
      case Node::kY:
        n = compareVertices(v, node.vertex) < 0 ? node.first : node.second;
        break;
      case Node::kX: {
        const Segment& s = segments_[node.segment];
        // Measured from the lower to the upper end, so positive is left of the segment, the first
        // child.
        const double side = cross3(s.lower, s.upper, v);
        if (side == 0) onSegment = true;
        n = side > 0 ? node.first : node.second;
        break;
      }
    }
  }
  return -1;
}

// The trapezoid holding the points of segment s just below the horizontal
// line through vertex w (w is s's upper end or lies off s).
std::int32_t SeidelPrivate<float>::locateBelow(std::int32_t s, std::int32_t w,
                                                bool& ambiguous) const {
  const Segment& seg = segments_[s];
  const Vertex& wv = vertices_[w];
  const Vertex& up = vertices_[seg.upper];
  const Vertex& low = vertices_[seg.lower];
  // At the height of an end of s, the crossing lies just beside that end
  // along s (heights are ordered by y, then x).
  const int nearEnd = w == seg.upper || wv.y == up.y ? 1 : wv.y == low.y ? 2 : 0;
  const double xq = nearEnd == 1 ? up.x : nearEnd == 2 ? low.x : segmentXAt(seg, wv.y);
  // The direction of s from its upper end downwards, used when t starts in the same vertex and a
  // position test would give zero.
  const double sdx = static_cast<double>(low.x) - up.x;
  const double sdy = static_cast<double>(low.y) - up.y;
  std::int32_t n = root_;
  for (std::size_t guard = 0; guard <= nodes_.size(); ++guard) {
    const Node& node = nodes_[n];
    switch (node.kind) {
      case Node::kSink:
        return node.trapezoid;
      case Node::kY:
        // A vertex equal to the node's own goes down, whereas locatePoint sends it up: the strip
        // wanted here begins right under w.
        n = compareVertices(w, node.vertex) <= 0 ? node.first : node.second;
        break;
      case Node::kX: {
        const Segment& t = segments_[node.segment];
        const Vertex& tu = vertices_[t.upper];
        const Vertex& tl = vertices_[t.lower];
        const double dx = static_cast<double>(tu.x) - tl.x;
        const double dy = static_cast<double>(tu.y) - tl.y;
        const auto touches = [&](std::int32_t v) { return t.upper == v || t.lower == v; };
        double side;
        if (nearEnd == 1 && touches(seg.upper)) {
          // Both leave s's upper end: compare directions.
          side = dx * sdy - dy * sdx;
        } else if (nearEnd == 2 && touches(seg.lower)) {
          // At the lower end s is seen going upwards, so the sign is the reverse of the case
          // above.
          side = dy * sdx - dx * sdy;
        } else if (touches(w)) {
          // Just below w's line, off s: the horizontal offset decides. Heights
          // order by y, then x, so a horizontal t rises to the right: the
          // crossing is above it (on its left) when it lies left of w.
          side = dy == 0 ? (xq < wv.x ? 1.0 : -1.0) : -dy * (xq - wv.x);
        } else {
          side = dx * (wv.y - static_cast<double>(tl.y)) - dy * (xq - tl.x);
          if (side == 0) {
            // On t's line. Heights order by y, then x: a horizontal t at w's
            // height lies below the crossing exactly when the crossing is
            // left of w; otherwise just below the line counts as the right
            // when t leans left going up.
            side = dy == 0 ? (wv.x > xq ? 1.0 : -1.0) : -dx;
          }
        }
        // No side can be decided, and the caller gives up on the whole contour rather than guess a
        // trapezoid.
        if (side == 0) ambiguous = true;
        n = side > 0 ? node.first : node.second;
        break;
      }
    }
  }
  ambiguous = true;
  return -1;
}

bool SeidelPrivate<float>::insertVertex(std::int32_t v) {
  Vertex& vx = vertices_[v];
  if (vx.inserted) return true;
  bool onSegment = false;
  const std::int32_t t = locatePoint(vx.locateRoot >= 0 ? vx.locateRoot : root_, v, onSegment);
  if (t < 0 || onSegment) return false;
  {
    const Trapezoid& tz = trapezoids_[t];
    // Another vertex at the same position would leave a trapezoid without height, and the order of
    // vertices would no longer be strict.
    for (std::int32_t other : {tz.topV, tz.botV})
      if (other >= 0 && other != v && compareVertices(other, v) == 0) return false;
  }
  const std::int32_t lowerPart = newTrapezoid();
  const std::int32_t belowSink = newNode();
  const std::int32_t aboveSink = newNode();
  // All three are obtained before anything is changed, so running out of room leaves the existing
  // trapezoid untouched.
  if (lowerPart < 0 || belowSink < 0 || aboveSink < 0) return false;
  Trapezoid& upper = trapezoids_[t];
  Trapezoid& lower = trapezoids_[lowerPart];
  // Copied before the cut, so the lower part inherits both side segments and the old bottom. The
  // upper part keeps index t.
  lower = upper;
  lower.topV = v;
  upper.botV = v;
  const std::int32_t oldSink = upper.sink;
  // The old sink becomes the branching node itself. Everything that pointed to it, including
  // stored locate roots, now reaches both halves without being updated.
  Node& y = nodes_[oldSink];
  y.kind = Node::kY;
  y.vertex = v;
  y.trapezoid = -1;
  y.first = belowSink;
  y.second = aboveSink;
  nodes_[belowSink].trapezoid = lowerPart;
  nodes_[aboveSink].trapezoid = t;
  lower.sink = belowSink;
  upper.sink = aboveSink;
  vx.inserted = true;
  return true;
}

bool SeidelPrivate<float>::insertSegment(std::int32_t s) {
  const std::int32_t u = segments_[s].upper;
  const std::int32_t l = segments_[s].lower;
  if (!insertVertex(u) || !insertVertex(l)) return false;

  // The trapezoids s crosses, top to bottom.
  std::vector<std::int32_t> crossed;
  bool ambiguous = false;
  std::int32_t t = locateBelow(s, u, ambiguous);
  // The vertex was inserted just before, so the strip under it must have it as its top; anything
  // else shows that the search went wrong.
  if (t < 0 || ambiguous || trapezoids_[t].topV != u) return false;
  for (;;) {
    const Trapezoid& tz = trapezoids_[t];
    // s must leave each strip through its bottom until it arrives at l; a bottom below l means
    // that its end was passed.
    if (tz.botV < 0 || compareVertices(tz.botV, l) < 0) return false;
    crossed.push_back(t);
    if (tz.botV == l) break;
    if (crossed.size() > trapezoids_.size()) return false;
    const std::int32_t w = tz.botV;
    // The segment runs through a vertex that is not one of its ends.
    if (cross3(segments_[s].lower, segments_[s].upper, w) == 0) return false;
    const std::int32_t next = locateBelow(s, w, ambiguous);
    if (next < 0 || ambiguous || next == t || trapezoids_[next].topV != w) return false;
    t = next;
  }

  // Split each into a left and a right part; the part on the side away from
  // the vertex that made its top line continues the part above.
  std::int32_t prevLeft = -1, prevRight = -1;
  for (std::size_t i = 0; i < crossed.size(); ++i) {
    const std::int32_t tz = crossed[i];
    // Read before the split, because the trapezoid is given a new sink below while this node turns
    // into the branch on s.
    const std::int32_t xNode = trapezoids_[tz].sink;
    std::int32_t left, right;
    if (i == 0) {
      right = newTrapezoid();
      const std::int32_t leftSink = newNode(), rightSink = newNode();
      if (right < 0 || leftSink < 0 || rightSink < 0) return false;
      left = tz;
      trapezoids_[right] = trapezoids_[left];
      trapezoids_[left].rightSeg = s;
      trapezoids_[right].leftSeg = s;
      trapezoids_[left].sink = leftSink;
      trapezoids_[right].sink = rightSink;
      nodes_[leftSink].trapezoid = left;
      nodes_[rightSink].trapezoid = right;
    } else {
      const std::int32_t v = trapezoids_[tz].topV;
      const double side = cross3(segments_[s].lower, segments_[s].upper, v);
      const std::int32_t sink = newNode();
      if (sink < 0) return false;
      if (side > 0) {
        // v lies left of s: the right part continues the right part above.
        left = tz;
        right = prevRight;
        trapezoids_[left].rightSeg = s;
        // The horizontal line through v ends at s, so on the far side the strip above simply grows
        // downwards. Its sink is then reached through several branches, which makes the graph more
        // than a tree.
        trapezoids_[right].botV = trapezoids_[tz].botV;
        trapezoids_[left].sink = sink;
        nodes_[sink].trapezoid = left;
      } else {
        right = tz;
        left = prevLeft;
        trapezoids_[right].leftSeg = s;
        trapezoids_[left].botV = trapezoids_[tz].botV;
        trapezoids_[right].sink = sink;
        nodes_[sink].trapezoid = right;
      }
    }
    Node& x = nodes_[xNode];
    x.kind = Node::kX;
    x.segment = s;
    x.trapezoid = -1;
    x.first = trapezoids_[left].sink;
    x.second = trapezoids_[right].sink;
    prevLeft = left;
    prevRight = right;
  }
  return true;
}

bool SeidelPrivate<float>::decompose() {
  if (trapezoids_.empty()) return false;
  for (const Trapezoid& tz : trapezoids_) {
    // A side without a segment lies beyond the contour and yields no diagonal.
    if (tz.leftSeg < 0 || tz.rightSeg < 0) continue;
    const Segment& left = segments_[tz.leftSeg];
    const Segment& right = segments_[tz.rightSeg];
    // Inside lies left of the ring direction: a left boundary runs down.
    const bool leftDown = left.from == left.upper;
    const bool rightDown = right.from == right.upper;
    // An outside trapezoid has its sides the other way round; anything
    // else is inconsistent.
    if (leftDown == rightDown) return false;
    if (!leftDown) continue;
    if (tz.topV < 0 || tz.botV < 0) return false;
    const std::int32_t top = tz.topV, bottom = tz.botV;
    // Neighbours on the ring already share an edge. Other pairs get a diagonal entered at both
    // ends, as the pieces on its two sides walk it in opposite directions.
    if (vertices_[top].next == bottom || vertices_[top].prev == bottom) continue;
    if (!addDiagonal(top, bottom) || !addDiagonal(bottom, top)) return false;
  }
  return true;
}

bool SeidelPrivate<float>::addDiagonal(std::int32_t v, std::int32_t w) {
  Vertex& vx = vertices_[v];
  for (std::uint32_t e = 0; e < vx.entryCount; ++e)
    if (vx.outgoing[e] == w) return true;  // already there
  if (vx.entryCount >= 4) return false;
  const double px = vx.x, py = vx.y;
  const double dx = vertices_[w].x - px, dy = vertices_[w].y - py;
  std::uint32_t chosen = vx.entryCount;
  for (std::uint32_t e = 0; e < vx.entryCount && chosen == vx.entryCount; ++e) {
    // The piece's corner sweeps counter-clockwise from the outgoing
    // direction to the incoming one.
    const double ox = vertices_[vx.outgoing[e]].x - px, oy = vertices_[vx.outgoing[e]].y - py;
    const double ix = vertices_[vx.incoming[e]].x - px, iy = vertices_[vx.incoming[e]].y - py;
    const double corner = ox * iy - oy * ix;
    const double fromOut = ox * dy - oy * dx;
    const double toIn = dx * iy - dy * ix;
    bool inside;
    if (corner > 0) {
      // With the way out along (1,0) and the way in from (0,1), a diagonal towards (1,1) gives 1
      // for both products and lies inside; one along an edge gives 0 and does not.
      inside = fromOut > 0 && toIn > 0;
    } else {
      // Reflex or straight corner: inside unless within the convex outside
      // wedge from the incoming to the outgoing direction.
      const double inToD = ix * dy - iy * dx;
      const double dToOut = dx * oy - dy * ox;
      inside = !(inToD >= 0 && dToOut >= 0);
    }
    if (inside) chosen = e;
  }
  if (chosen == vx.entryCount) return false;
  for (std::uint32_t e = vx.entryCount; e > chosen + 1; --e) {
    vx.incoming[e] = vx.incoming[e - 1];
    vx.outgoing[e] = vx.outgoing[e - 1];
  }
  vx.incoming[chosen + 1] = w;
  // The entry (in, out) becomes (in, w) and (w, out). The old way out must be copied before w
  // overwrites it, or the second piece could not be walked on.
  vx.outgoing[chosen + 1] = vx.outgoing[chosen];
  vx.outgoing[chosen] = w;
  ++vx.entryCount;
  return true;
}

bool SeidelPrivate<float>::triangulatePieces(std::uint64_t& triangleCount) {
  std::int32_t v = 0;
  do {
    // A vertex has one entry for each piece it belongs to, and each call uses up one here, so the
    // loop ends.
    while (vertices_[v].entryCount > 0)
      if (!triangulatePiece(v, triangleCount)) return false;
    v = vertices_[v].next;
  } while (v != 0);
  return true;
}

bool SeidelPrivate<float>::triangulatePiece(std::int32_t v, std::uint64_t& triangleCount) {
  // Walk the piece, taking its entry out of every vertex.
  std::vector<std::int32_t> piece;
  std::int32_t came = vertices_[v].incoming[0];
  std::int32_t cur = v;
  const std::size_t limit = vertices_.size() + 1;
  do {
    Vertex& cx = vertices_[cur];
    std::uint32_t e = 0;
    while (e < cx.entryCount && cx.incoming[e] != came) ++e;
    if (e == cx.entryCount || cx.outgoing[e] < 0) return false;
    const std::int32_t next = cx.outgoing[e];
    // The last entry fills the gap. Their order around the vertex is lost, which no longer matters
    // once the diagonals are in.
    --cx.entryCount;
    cx.incoming[e] = cx.incoming[cx.entryCount];
    cx.outgoing[e] = cx.outgoing[cx.entryCount];
    piece.push_back(cur);
    if (piece.size() > limit) return false;
    came = cur;
    cur = next;
  } while (cur != v);

  const std::int32_t n = static_cast<std::int32_t>(piece.size());
  if (n < 3) return n == 0;
  std::vector<std::int32_t> prev(n), next(n);
  std::int32_t low = 0, high = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    prev[i] = (i + n - 1) % n;
    next[i] = (i + 1) % n;
    if (compareVertices(piece[i], piece[low]) < 0) low = i;
    if (compareVertices(piece[i], piece[high]) > 0) high = i;
  }
  // Unimonotone: the lowest and highest vertices share an edge.
  std::int32_t anchor;
  // The base edge runs from anchor to baseEnd, and the remaining vertices form a chain that is
  // monotone in height. A piece without such an edge is refused.
  if (next[low] == high)
    anchor = low;
  else if (next[high] == low)
    anchor = high;
  else
    return false;
  const auto emit = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
    hook_.emitVertex(vertices_[piece[a]].handle);
    hook_.emitVertex(vertices_[piece[b]].handle);
    hook_.emitVertex(vertices_[piece[c]].handle);
    ++triangleCount;
  };
  // Cut convex corners of the monotone chain; the two ends of the base
  // edge are never cut.
  const std::int32_t baseEnd = next[anchor];
  std::int32_t remaining = n;
  std::int32_t p = next[baseEnd];
  std::int32_t scanned = 0;
  while (remaining >= 4) {
    const std::int32_t a = prev[p], c = next[p];
    // Reflex corners are passed over, and reaching the anchor restarts the scan behind baseEnd. A
    // straight corner gives 0 and is cut, which emits a triangle without area.
    if (p == anchor || cross3(piece[a], piece[p], piece[c]) < 0) {
      p = p == anchor ? next[baseEnd] : c;
      if (++scanned > 2 * remaining) return false;  // no convex corner
      continue;
    }
    emit(a, p, c);
    next[a] = c;
    prev[c] = a;
    --remaining;
    scanned = 0;
    // Cutting p may have made the corner before it convex, so the scan steps back to it unless
    // that is the end of the base edge.
    p = a == baseEnd ? c : a;
  }
  // The last three vertices include the base edge. A piece of five thus gives two cuts and this
  // triangle, n - 2 in all.
  emit(anchor, baseEnd, next[baseEnd]);
  return true;
}

void SeidelPrivate<float>::spread(bool positive) {
  if (!spreadSink_) spreadSink_ = std::make_unique<CSpreadSink>();
  hook_.popVertexMark();
  CSpreadSink& sink = *spreadSink_;
  sink.records.clear();
  sink.records.reserve(3 * vertices_.size() / 2 + 1);
  const bool narrow = hook_.isNarrowSpread();
  const float d1 = narrow ? 0.15910055f : 0.31820109f;
  const float d2 = narrow ? 0.225f : 0.45f;
  const auto unit = [](float dx, float dy, float& ux, float& uy) {
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len > 0) {
      ux = dx / len;
      uy = dy / len;
    } else {
      ux = uy = 0;
    }
  };
  // The outward normal of a direction.
  const auto normal = [positive](float dx, float dy, float& nx, float& ny) {
    // In a positive ring the inside is on the left, so the outward side is the direction turned to
    // the right.
    if (positive) {
      nx = dy;
      ny = -dx;
    } else {
      nx = -dy;
      ny = dx;
    }
  };
  float inX, inY;
  {
    const Vertex& v0 = vertices_[0];
    const Vertex& before = vertices_[v0.prev];
    unit(v0.x - before.x, v0.y - before.y, inX, inY);
  }
  std::int32_t v = 0;
  do {
    const Vertex& p = vertices_[v];
    const Vertex& q = vertices_[p.next];
    float outX, outY;
    unit(q.x - p.x, q.y - p.y, outX, outY);
    if (outX != 0 || outY != 0) {
      // The cosine of the angle between the two edges: -1 on a straight run, 0 at a square corner
      // and near 1 at a spike.
      const float e = -(inX * outX + inY * outY);
      float nInX, nInY, nOutX, nOutY;
      normal(inX, inY, nInX, nInY);
      normal(outX, outY, nOutX, nOutY);
      if (static_cast<double>(e) >= 0.57736) {
        // A sharp corner gets two points, one on each side of the tip, since a single one would be
        // drawn far out or leave the tip uncovered.
        sink.addPoint(hook_, p.x + d1 * (inX + nInX), p.y + d1 * (inY + nInY));
        sink.addPoint(hook_, p.x + d1 * (nOutX - outX), p.y + d1 * (nOutY - outY));
      } else {
        const float h = e >= 0 ? 1.4142f : 1.0f;
        // At (10,0) between directions (1,0) and (0,1) of a positive ring the normals add up to
        // (1,-1). With d2 = 0.45 the point is moved by 1.4142 · 0.45 = 0.636 on each axis, to
        // (10.636, -0.636).
        sink.addPoint(hook_, p.x + h * d2 * (nInX + nOutX), p.y + h * d2 * (nInY + nOutY));
      }
      inX = outX;
      inY = outY;
    }
    v = p.next;
  } while (v != 0);

  vertices_ = sink.records;
  const std::int32_t n = static_cast<std::int32_t>(vertices_.size());
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t after = (i + 1) % n, before = (i + n - 1) % n;
    // The points were created in the order of the old ring. A negative ring is linked backwards,
    // so the new outline comes out positive.
    vertices_[i].next = positive ? after : before;
    vertices_[i].prev = positive ? before : after;
  }
}

}  // namespace detail
