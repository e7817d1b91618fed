// The Seidel fill route: feeds a small single-contour path (at most 30
// entries and 30 vertices after flattening) to the Seidel core and turns
// the core's callbacks into vertices and indices of the tessellation
// context. It declines anything else (a second subpath, too many points,
// a contour that is not simple, coordinates beyond the guard box), after
// which the caller rewinds its output and uses the shapes route.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/tessellator/seidel.h"
#include "engine/tessellator/tessellator.h"

class SeidelTessellator final : public SeidelHook {
 public:
  // Entries and fed vertices the route accepts.
  static constexpr std::uint64_t kCapacity = 30;
  // Device coordinates beyond this magnitude are declined: the core works
  // in single precision.
  static constexpr double kGuardBox = 16777216.0;  // 2^24

  explicit SeidelTessellator(Tessellator& context);
  ~SeidelTessellator() override;

  // True when the path was drawn; false (with partial output that the
  // caller rewinds) when the route declines.
  bool fill(const BTESS::sTypedMatrix& matrix, std::uint64_t count, const BTESS::sPoint* points,
            const std::uint32_t* ops, const BTESS::sTessRequest& request);

  Seidel& engine() { return *engine_; }

  void emitVertex(std::uint64_t handle) override;
  void pushVertexMark() override;
  void popVertexMark() override;
  std::uint64_t makeVertex(double x, double y) override;
  bool isSpreadEnabled() override { return spread_; }
  bool isNarrowSpread() override { return false; }

 private:
  bool feed(double x, double y);

  Tessellator& context_;
  std::unique_ptr<detail::SeidelPrivate<float>> engine_;
  std::uint64_t fed_ = 0;
  bool spread_ = false;
  std::int32_t markDepth_ = 0;
  std::uint64_t marks_[3] = {0, 0, 0};
};
