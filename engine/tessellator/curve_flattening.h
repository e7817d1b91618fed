// Small routines shared across the tessellator: the midpoint-subdivision
// cubic flattener, the chained output blocks of the tessellation context,
// bounding boxes, the stroke-bounds outset used when a stroked path is
// built, the dash-array adjustment of thin dashes and the clip box of a
// GPU painter element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/tessellator/tess_types.h"
#include "engine/tessellator/typed_matrix.h"

namespace gpu {
struct gpuPainterState;
}

namespace BTESS {

struct sBox {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;

  bool operator==(const sBox&) const = default;
};

// min = 3e38, max = -3e38: extendBox's first point makes it a point box.
void initEmptyBox(sBox& box);
// Each bound moves to the point when the point lies outside it.
void extendBox(sBox& box, double x, double y);

// Receives the end point of each line of a flattened curve.
using FlattenCallback = void (*)(void* data, double x, double y);

// Approximates the cubic from p0 (exclusive) to p3 by line end points handed
// to the callback: split at t = 1/2 until flat within tol, at most 16 levels
// deep. Callers start with depth 0. Always true.
bool flattenCubic(FlattenCallback callback, void* data, int depth, sPoint p0, sPoint p1,
                  sPoint p2, sPoint p3, double tol);

// A chain of 128 KiB output blocks, reused after a rewind.
class CBlockChain {
 public:
  static constexpr std::size_t kBlockBytes = 131072;

  struct Block {
    Block* next;
    unsigned char* cursor;
    alignas(16) unsigned char data[kBlockBytes];
  };
  // A position saved to restore later.
  struct Saved {
    Block* first;
    Block* current;
    unsigned char* cursor;
  };

  CBlockChain() = default;
  CBlockChain(const CBlockChain&) = delete;
  CBlockChain& operator=(const CBlockChain&) = delete;
  ~CBlockChain() { freeAll(); }

  // Room for n bytes (at most kBlockBytes), moving to the next block when the
  // current one lacks it.
  void* append(std::size_t n);
  // Every block up to the current one gets its cursor back at its data start;
  // the first block becomes current.
  void rewind();
  Saved save() const;
  void restore(const Saved& saved);
  void freeAll();
  // Forgets both pointers (without freeing).
  void clear() { first_ = current_ = nullptr; }

  // For a chain that only ever received records of recordSize bytes (a
  // divisor of kBlockBytes): record i, which must have been appended, and a
  // cut back to the first count records.
  void* recordAt(std::size_t index, std::size_t recordSize) const;
  void truncateRecords(std::size_t count, std::size_t recordSize);

  Block* first() const { return first_; }
  Block* current() const { return current_; }

 private:
  Block* first_ = nullptr;
  Block* current_ = nullptr;
};

// Grows the box by the distance a stroke of this style can reach beyond its
// path: half the width (0.005 for a width that is not positive) times 1.414
// for square caps and at least the miter limit for miter joins, scaled by
// the matrix's larger singular value when it is not the identity.
void strokeBoundsOutset(const sStrokeStyle& style, sBox& box, const sTypedMatrix& matrix);

struct FreeDeleter {
  void operator()(double* p) const noexcept;
};
using DashArray = std::unique_ptr<double[], FreeDeleter>;

// A copy of the dashes, an odd count written twice; with butt caps at both
// ends every dash shorter than minimumDash borrows from the gap after it.
// No array for a count of 0. The count comes back in outCount.
DashArray adjustDashArray(const double* dashes, std::uint64_t count, std::int32_t startCap,
                          std::int32_t endCap, double minimumDash, std::uint64_t& outCount);

// The element's device clip box (its clip rectangle's corners mapped through
// its clip matrix), cached in the element; nothing when it has no clip.
std::optional<sBox> clipBounds(gpu::gpuPainterState& element);

}  // namespace BTESS
