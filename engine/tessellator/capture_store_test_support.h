// A GPU vertex store for tests: records what the tessellation context
// writes into it, in single precision as the real store keeps it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/tessellator/coverage_test_support.h"
#include "engine/tessellator/gpu_interfaces.h"

namespace BTESS {

// Members are public so that tests can read the captured data directly and set base before
// writing.
class CaptureStore : public gpu::gpuVertexStore {
 public:
  struct Vertex {
    double x, y, value = 0, a = 0, b = 0;
  };
  std::vector<Vertex> vertices;
  std::vector<std::uint64_t> indices;
  // Added to each index as it is stored and taken off again by meshOf, so it must not change in
  // between. With base 100, index 2 is kept as 102 and reaches the mesh as 2.
  std::uint64_t base = 0;

  // The cast to float and back drops the extra digits: 0.1 reads back as about 0.1000000015.
  void AddVertex(double x, double y) override {
    vertices.push_back({static_cast<float>(x), static_cast<float>(y)});
  }
  // Applies to the vertex added last, so an AddVertex call must come first.
  void SetVertexValue(double v) override { vertices.back().value = static_cast<float>(v); }
  void SetVertexAttributePair(double a, double b) override {
    vertices.back().a = static_cast<float>(a);
    vertices.back().b = static_cast<float>(b);
  }
  void AddIndex(std::uint64_t i) override { indices.push_back(i + base); }
  // Here i counts from 0 in vertices, without base.
  void GetVertexPosition(std::uint64_t i, double& x, double& y) override {
    x = vertices[i].x;
    y = vertices[i].y;
  }
  void SetVertexPosition(std::uint64_t i, double x, double y) override {
    vertices[i].x = static_cast<float>(x);
    vertices[i].y = static_cast<float>(y);
  }
  void Truncate(std::uint64_t vertexCount, std::uint64_t indexCount) override {
    vertices.resize(vertexCount);
    indices.resize(indexCount);
  }
  std::uint64_t IndexCount() override { return indices.size(); }
};

// The captured triangles for the coverage evaluator.
inline coverage::Mesh meshOf(const CaptureStore& store, int kind) {
  coverage::Mesh mesh;
  mesh.kind = kind;
  for (const CaptureStore::Vertex& v : store.vertices) mesh.vertices.push_back({v.x, v.y, v.a, v.b});
  for (std::uint64_t i : store.indices) mesh.indices.push_back(i - store.base);
  return mesh;
}

}  // namespace BTESS
