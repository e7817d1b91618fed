#include "engine/tessellator/loop_triangulation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace BTESS {
namespace loop_detail {

double cross(const sPoint& a, const sPoint& b, const sPoint& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

double signedArea(const std::vector<sPoint>& loop) {
  double twice = 0;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const sPoint& a = loop[i];
    const sPoint& b = loop[(i + 1) % loop.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice / 2;
}

// Whether p lies on the closed segment ab (collinear and within its box).
bool onSegment(const sPoint& a, const sPoint& b, const sPoint& p) {
  return cross(a, b, p) == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
         std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
}

// Whether the segments cross at a point inside both.
bool properlyCross(const sPoint& a, const sPoint& b, const sPoint& c, const sPoint& d) {
  const double d1 = cross(c, d, a), d2 = cross(c, d, b);
  const double d3 = cross(a, b, c), d4 = cross(a, b, d);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Whether the closed segments meet.
bool segmentsMeet(const sPoint& a, const sPoint& b, const sPoint& c, const sPoint& d) {
  return properlyCross(a, b, c, d) || onSegment(c, d, a) || onSegment(c, d, b) ||
         onSegment(a, b, c) || onSegment(a, b, d);
}

// Whether the open segment ab is blocked by the segment cd: they cross, or
// a corner of cd other than a or b lies on ab.
bool blocks(const sPoint& a, const sPoint& b, const sPoint& c, const sPoint& d) {
  const auto inside = [&](const sPoint& p) { return !(p == a) && !(p == b) && onSegment(a, b, p); };
  return properlyCross(a, b, c, d) || inside(c) || inside(d);
}

bool insideLoop(const std::vector<sPoint>& loop, const sPoint& p) {
  bool in = false;
  for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
    const sPoint& a = loop[i];
    const sPoint& b = loop[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
      in = !in;
  }
  return in;
}

struct Node {
  sPoint p;
  std::uint32_t index;
  std::size_t prev, next;
};

// Whether the way from node v towards a point leads into the region at v
// (the region lies counter-clockwise from the edge leaving v to the one
// arriving).
bool pointsInside(const std::vector<Node>& nodes, std::size_t v, const sPoint& towards) {
  const sPoint& o = nodes[v].p;
  const sPoint& n = nodes[nodes[v].next].p;
  const sPoint& p = nodes[nodes[v].prev].p;
  const double turn = cross(p, o, n);
  if (turn > 0) return cross(o, n, towards) > 0 && cross(o, towards, p) > 0;
  if (turn < 0) return !(cross(o, p, towards) >= 0 && cross(o, towards, n) >= 0);
  return cross(o, n, towards) > 0;
}

}  // namespace loop_detail

bool loopsMeet(const std::vector<std::vector<sPoint>>& loops) {
  using loop_detail::segmentsMeet;
  struct Edge {
    sPoint a, b;
    double minX, maxX;
    std::size_t loop, k;
  };
  std::vector<Edge> edges;
  for (std::size_t l = 0; l < loops.size(); ++l) {
    const std::vector<sPoint>& loop = loops[l];
    for (std::size_t k = 0; k < loop.size(); ++k) {
      const sPoint& a = loop[k];
      const sPoint& b = loop[(k + 1) % loop.size()];
      edges.push_back({a, b, std::min(a.x, b.x), std::max(a.x, b.x), l, k});
    }
  }
  std::sort(edges.begin(), edges.end(),
            [](const Edge& l, const Edge& r) { return l.minX < r.minX; });
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const Edge& e = edges[i];
    const std::size_t n = loops[e.loop].size();
    for (std::size_t j = i + 1; j < edges.size() && edges[j].minX <= e.maxX; ++j) {
      const Edge& f = edges[j];
      if (std::max(e.a.y, e.b.y) < std::min(f.a.y, f.b.y) ||
          std::max(f.a.y, f.b.y) < std::min(e.a.y, e.b.y))
        continue;
      if (e.loop == f.loop) {
        // Neighbours share one corner; they meet elsewhere only when one
        // runs back over the other.
        const bool before = (f.k + 1) % n == e.k, after = (e.k + 1) % n == f.k;
        if (before || after) {
          const sPoint& shared = before ? e.a : e.b;
          const sPoint& farE = before ? e.b : e.a;
          const sPoint& farF = before ? f.a : f.b;
          if (loop_detail::cross(shared, farE, farF) == 0 &&
              (farE.x - shared.x) * (farF.x - shared.x) +
                      (farE.y - shared.y) * (farF.y - shared.y) >
                  0)
            return true;
          continue;
        }
      }
      if (segmentsMeet(e.a, e.b, f.a, f.b)) return true;
    }
  }
  return false;
}

bool triangulateLoops(const std::vector<std::vector<sPoint>>& loops,
                      std::vector<LoopTriangle>& triangles) {
  using loop_detail::cross;
  using loop_detail::Node;
  triangles.clear();
  // Steps of the corner tests: past this many the loops are given up.
  constexpr std::size_t kWorkBudget = std::size_t{1} << 25;
  std::size_t work = 0;
  std::vector<double> areas;
  double total = 0;
  for (const std::vector<sPoint>& loop : loops) {
    if (loop.size() < 3) return false;
    areas.push_back(loop_detail::signedArea(loop));
    if (!(areas.back() != 0) || !std::isfinite(areas.back())) return false;
    total += areas.back();
  }
  // Loops nest alternately: the smallest loop around an outer loop is a
  // hole (else the two would be covered twice) and the one around a hole
  // an outer loop.
  for (std::size_t l = 0; l < loops.size(); ++l) {
    std::size_t around = SIZE_MAX;
    for (std::size_t k = 0; k < loops.size(); ++k) {
      if (k == l || !loop_detail::insideLoop(loops[k], loops[l][0])) continue;
      if (around == SIZE_MAX || std::fabs(areas[k]) < std::fabs(areas[around])) around = k;
    }
    if (around == SIZE_MAX ? areas[l] < 0 : (areas[around] > 0) == (areas[l] > 0)) return false;
  }
  // Each hole belongs to the smallest outer loop around it.
  std::vector<std::size_t> owner(loops.size(), SIZE_MAX);
  for (std::size_t h = 0; h < loops.size(); ++h) {
    if (areas[h] > 0) continue;
    for (std::size_t o = 0; o < loops.size(); ++o) {
      if (areas[o] < 0 || !loop_detail::insideLoop(loops[o], loops[h][0])) continue;
      if (owner[h] == SIZE_MAX || areas[o] < areas[owner[h]]) owner[h] = o;
    }
    if (owner[h] == SIZE_MAX) return false;
  }
  std::vector<std::uint32_t> first(loops.size() + 1, 0);
  for (std::size_t l = 0; l < loops.size(); ++l)
    first[l + 1] = first[l] + static_cast<std::uint32_t>(loops[l].size());

  std::vector<Node> nodes;
  const auto addRing = [&](std::size_t l) {
    const std::size_t start = nodes.size(), n = loops[l].size();
    for (std::size_t k = 0; k < n; ++k)
      nodes.push_back({loops[l][k], first[l] + static_cast<std::uint32_t>(k),
                       start + (k + n - 1) % n, start + (k + 1) % n});
    return start;
  };
  for (std::size_t o = 0; o < loops.size(); ++o) {
    if (areas[o] < 0) continue;
    nodes.clear();
    const std::size_t ring = addRing(o);
    std::vector<std::size_t> holes;
    for (std::size_t h = 0; h < loops.size(); ++h)
      if (owner[h] == o) holes.push_back(h);
    // Rightmost holes first: their bridges reach the outer loop.
    const auto rightmost = [&](std::size_t h) {
      return std::max_element(loops[h].begin(), loops[h].end(),
                              [](const sPoint& l, const sPoint& r) { return l.x < r.x; }) -
             loops[h].begin();
    };
    std::sort(holes.begin(), holes.end(), [&](std::size_t l, std::size_t r) {
      return loops[l][rightmost(l)].x > loops[r][rightmost(r)].x;
    });
    for (std::size_t i = 0; i < holes.size(); ++i) {
      const std::size_t h = holes[i];
      const std::size_t holeStart = addRing(h);
      const std::size_t m = holeStart + static_cast<std::size_t>(rightmost(h));
      // The nearest node of the ring the hole's corner sees: no edge of
      // the ring or of a hole still to come crosses the bridge, and the
      // bridge leaves both corners into the region.
      const sPoint mp = nodes[m].p;
      std::vector<std::pair<double, std::size_t>> candidates;
      for (std::size_t v = ring; v < holeStart; ++v) {
        const double dx = nodes[v].p.x - mp.x, dy = nodes[v].p.y - mp.y;
        candidates.push_back({dx * dx + dy * dy, v});
      }
      std::sort(candidates.begin(), candidates.end());
      std::size_t bridge = SIZE_MAX;
      for (const auto& [squared, v] : candidates) {
        const sPoint vp = nodes[v].p;
        if (vp == mp || !loop_detail::pointsInside(nodes, v, mp) ||
            !loop_detail::pointsInside(nodes, m, vp))
          continue;
        bool clear = true;
        work += nodes.size();
        if (work > kWorkBudget) return false;
        for (std::size_t e = ring; clear && e < nodes.size(); ++e)
          clear = !loop_detail::blocks(vp, mp, nodes[e].p, nodes[nodes[e].next].p);
        for (std::size_t j = i + 1; clear && j < holes.size(); ++j) {
          const std::vector<sPoint>& other = loops[holes[j]];
          for (std::size_t k = 0; clear && k < other.size(); ++k)
            clear = !loop_detail::blocks(vp, mp, other[k], other[(k + 1) % other.size()]);
        }
        if (clear) {
          bridge = v;
          break;
        }
      }
      if (bridge == SIZE_MAX) return false;
      // v -> m ... m' -> v' -> v's old next.
      const std::size_t v = bridge;
      const std::size_t mCopy = nodes.size(), vCopy = nodes.size() + 1;
      nodes.push_back({nodes[m].p, nodes[m].index, nodes[m].prev, vCopy});
      nodes.push_back({nodes[v].p, nodes[v].index, mCopy, nodes[v].next});
      nodes[nodes[m].prev].next = mCopy;
      nodes[nodes[v].next].prev = vCopy;
      nodes[v].next = m;
      nodes[m].prev = v;
    }
    // Ears, cut while the ring lasts; a corner on the line of its
    // neighbours goes without a triangle when no ear is left.
    std::size_t count = nodes.size() - ring;
    std::size_t at = ring;
    // Only a corner that is not convex can lie in an ear (cutting ears
    // never makes a convex corner reflex): those are the ones tested.
    const auto convex = [&](std::size_t q) {
      return cross(nodes[nodes[q].prev].p, nodes[q].p, nodes[nodes[q].next].p) > 0;
    };
    // They are kept by x, so that an ear looks only at those within its
    // own width.
    std::vector<std::pair<double, std::size_t>> reflex;
    for (std::size_t q = ring; q < nodes.size(); ++q)
      if (!convex(q)) reflex.push_back({nodes[q].p.x, q});
    std::sort(reflex.begin(), reflex.end());
    std::vector<bool> cut(nodes.size(), false);
    const auto isEar = [&](std::size_t b) {
      const std::size_t a = nodes[b].prev, c = nodes[b].next;
      const sPoint &pa = nodes[a].p, &pb = nodes[b].p, &pc = nodes[c].p;
      if (!(cross(pa, pb, pc) > 0)) return false;
      const double x0 = std::min({pa.x, pb.x, pc.x}), x1 = std::max({pa.x, pb.x, pc.x});
      for (auto r = std::lower_bound(reflex.begin(), reflex.end(), std::pair{x0, std::size_t{0}});
           r != reflex.end() && r->first <= x1; ++r) {
        const std::size_t q = r->second;
        ++work;
        if (cut[q] || q == a || q == b || q == c || convex(q)) continue;
        const sPoint& p = nodes[q].p;
        if (p == pa || p == pb || p == pc) continue;
        if (cross(pa, pb, p) >= 0 && cross(pb, pc, p) >= 0 && cross(pc, pa, p) >= 0) return false;
      }
      return true;
    };
    const auto unlink = [&](std::size_t b) {
      cut[b] = true;
      nodes[nodes[b].prev].next = nodes[b].next;
      nodes[nodes[b].next].prev = nodes[b].prev;
      return nodes[b].prev;
    };
    while (count > 3) {
      std::size_t b = at, tried = 0;
      while (tried < count && !isEar(b)) {
        if (work > kWorkBudget) return false;
        b = nodes[b].next;
        ++tried;
      }
      if (tried == count) {
        // No ear: drop a straight or doubled-back corner, or give up.
        b = at;
        tried = 0;
        while (tried < count &&
               cross(nodes[nodes[b].prev].p, nodes[b].p, nodes[nodes[b].next].p) != 0) {
          b = nodes[b].next;
          ++tried;
        }
        if (tried == count) return false;
      } else {
        triangles.push_back({nodes[nodes[b].prev].index, nodes[b].index, nodes[nodes[b].next].index});
      }
      at = unlink(b);
      --count;
    }
    const std::size_t a = nodes[at].prev, c = nodes[at].next;
    const double last = cross(nodes[a].p, nodes[at].p, nodes[c].p);
    if (last < 0) return false;
    if (last > 0) triangles.push_back({nodes[a].index, nodes[at].index, nodes[c].index});
  }
  // The triangles cover the loops' area exactly once, or something folded.
  std::vector<sPoint> all;
  for (const std::vector<sPoint>& loop : loops) all.insert(all.end(), loop.begin(), loop.end());
  double sum = 0;
  for (const LoopTriangle& t : triangles) sum += cross(all[t[0]], all[t[1]], all[t[2]]) / 2;
  return std::fabs(sum - total) <= 1e-9 * total;
}

}  // namespace BTESS
