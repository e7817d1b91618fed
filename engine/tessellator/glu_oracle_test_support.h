// GLU's polygon tessellator as a second opinion on the fill routes (tests
// and the fill benchmark): the same contours, odd or non-zero winding, as
// plain triangles. Only when FOLIVO_HAVE_GLU is defined.
#pragma once

#ifdef FOLIVO_HAVE_GLU

#include <GL/glu.h>

#include <deque>
#include <vector>

#include "engine/tessellator/coverage_test_support.h"

namespace BTESS::glu_oracle {

struct GluRun {
  coverage::Mesh mesh;
  std::deque<GLdouble> extra;  // combined vertices: x, y, z
  bool failed = false;
};

#ifndef CALLBACK
#define CALLBACK
#endif

inline void CALLBACK gluBegin(GLenum, void*) {}
inline void CALLBACK gluEdgeFlag(GLboolean, void*) {}
inline void CALLBACK gluVertex(void* vertex, void* data) {
  auto* run = static_cast<GluRun*>(data);
  const auto* v = static_cast<const GLdouble*>(vertex);
  run->mesh.vertices.push_back({v[0], v[1], 0, 0});
  run->mesh.indices.push_back(run->mesh.vertices.size() - 1);
}
inline void CALLBACK gluCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data) {
  auto* run = static_cast<GluRun*>(data);
  run->extra.insert(run->extra.end(), {coords[0], coords[1], 0});
  *out = &run->extra[run->extra.size() - 3];
}
inline void CALLBACK gluError(GLenum, void* data) { static_cast<GluRun*>(data)->failed = true; }

// Triangles of the region; false when GLU reported an error.
inline bool tessellate(const coverage::Region& region, GluRun& run) {
  GLUtesselator* tess = gluNewTess();
  if (!tess) return false;
  using Fn = void(CALLBACK*)();
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Fn>(&gluBegin));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Fn>(&gluEdgeFlag));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Fn>(&gluVertex));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Fn>(&gluCombine));
  gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Fn>(&gluError));
  gluTessProperty(tess, GLU_TESS_WINDING_RULE,
                  region.evenOdd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO);
  gluTessNormal(tess, 0, 0, 1);
  std::vector<std::vector<GLdouble>> coords;
  for (const auto& c : region.contours) {
    coords.emplace_back();
    for (const sPoint& p : c) coords.back().insert(coords.back().end(), {p.x, p.y, 0});
  }
  gluTessBeginPolygon(tess, &run);
  for (auto& c : coords) {
    gluTessBeginContour(tess);
    for (std::size_t i = 0; i + 2 < c.size(); i += 3) gluTessVertex(tess, &c[i], &c[i]);
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  return !run.failed;
}

}  // namespace BTESS::glu_oracle

#endif  // FOLIVO_HAVE_GLU
