/*
 * Turns curves into line ends and keeps the bookkeeping for output blocks, bounds, dashes and clip
 * boxes. The flattener halves a cubic until each piece passes a flatness test and reports the
 * pieces in path order through a callback. The block chain hands out raw room by advancing a
 * cursor; rewinding, restoring and truncating only move positions back and keep the blocks for
 * later appends, which overwrite the old contents. No state is held outside the caller's chain or
 * painter element.
 */
#include "engine/tessellator/curve_flattening.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/tessellator/gpu_interfaces.h"

namespace BTESS {

void initEmptyBox(sBox& box) {
  box.minX = box.minY = 3e38;
  box.maxX = box.maxY = -3e38;
}

void extendBox(sBox& box, double x, double y) {
  // Four separate tests, not else branches: the first point after initEmptyBox has to move both
  // the minimum and the maximum of each axis.
  if (x < box.minX) box.minX = x;
  if (x > box.maxX) box.maxX = x;
  if (y < box.minY) box.minY = y;
  if (y > box.maxY) box.maxY = y;
}

namespace {

bool cubicIsFlat(const sPoint& p0, const sPoint& p1, const sPoint& p2, const sPoint& p3,
                 double tol) {
  // The control points must lie within the chord's box grown by tol.
  if (!(std::min(p1.x, p2.x) > std::min(p0.x, p3.x) - tol &&
        std::max(p1.x, p2.x) < std::max(p0.x, p3.x) + tol &&
        std::min(p1.y, p2.y) > std::min(p0.y, p3.y) - tol &&
        std::max(p1.y, p2.y) < std::max(p0.y, p3.y) + tol))
    return false;
  const double dy = p3.y - p0.y;
  const double dx = p0.x - p3.x;
  // m is at most the chord's length, so the bound below never admits a distance above tol. For a
  // chord of (3, 3), m is 3 and the length 4.24, which admits about 0.71 tol.
  const double m = std::max(std::fabs(dy), std::fabs(dx));
  if (m <= tol / 4) return true;
  // Distances of the control points from the chord, times the chord's length.
  return std::fabs(dy * (p1.x - p0.x) + dx * (p1.y - p0.y)) <= m * tol &&
         std::fabs(dy * (p2.x - p0.x) + dx * (p2.y - p0.y)) <= m * tol;
}

sPoint midpoint(const sPoint& a, const sPoint& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

}  // namespace

bool flattenCubic(FlattenCallback callback, void* data, int depth, sPoint p0, sPoint p1,
                  sPoint p2, sPoint p3, double tol) {
  for (;;) {
    if (depth > 15 || cubicIsFlat(p0, p1, p2, p3, tol)) {
      callback(data, p3.x, p3.y);
      return true;
    }
    const sPoint p01 = midpoint(p0, p1), p12 = midpoint(p1, p2), p23 = midpoint(p2, p3);
    const sPoint p012 = midpoint(p01, p12), p123 = midpoint(p12, p23);
    const sPoint mid = midpoint(p012, p123);
    ++depth;
    // The first half must be finished before the loop goes on with the second, or the line ends
    // would arrive out of order. Looping on the second half keeps the recursion at most 16 calls
    // deep.
    flattenCubic(callback, data, depth, p0, p01, p012, mid, tol);
    p0 = mid;
    p1 = p123;
    p2 = p23;
  }
}

void* CBlockChain::append(std::size_t n) {
  if (n > kBlockBytes) throw std::bad_alloc();
  if (!current_) {
    current_ = first_ = new Block;
    first_->next = nullptr;
    first_->cursor = first_->data;
  }
  if (current_->cursor + n > current_->data + kBlockBytes) {
    if (!current_->next) {
      // If this allocation throws, the chain is still as it was, because the block is linked only
      // once its next pointer is set.
      Block* block = new Block;
      block->next = nullptr;
      current_->next = block;
    }
    current_ = current_->next;
    // A reused block may still hold the cursor of an earlier pass, since rewind stops at the
    // current block, so it is reset on entry.
    current_->cursor = current_->data;
  }
  void* room = current_->cursor;
  current_->cursor += n;
  return room;
}

void CBlockChain::rewind() {
  if (!first_) return;
  for (Block* b = first_;; b = b->next) {
    b->cursor = b->data;
    if (b == current_) break;
  }
  current_ = first_;
}

CBlockChain::Saved CBlockChain::save() const {
  return {first_, current_, current_ ? current_->cursor : nullptr};
}

void CBlockChain::restore(const Saved& saved) {
  if (saved.first) {
    // The saved block is still in the chain: blocks are only ever added.
    Block* b = first_;
    while (b && b != saved.current) b = b->next;
    if (!b) return;
    current_ = b;
    current_->cursor = saved.cursor;
  } else if (first_) {
    // The position was saved while the chain had no blocks; going back to it means the start of
    // the first block added since.
    current_ = first_;
    current_->cursor = current_->data;
  }
}

void* CBlockChain::recordAt(std::size_t index, std::size_t recordSize) const {
  // Records of 16 bytes give 8192 to a block, so index 8193 is the second record of the second
  // block. The walk assumes that each earlier block was filled completely.
  const std::size_t perBlock = kBlockBytes / recordSize;
  Block* b = first_;
  for (std::size_t k = index / perBlock; k > 0; --k) b = b->next;
  return b->data + index % perBlock * recordSize;
}

void CBlockChain::truncateRecords(std::size_t count, std::size_t recordSize) {
  if (!first_) return;
  if (count == 0) {
    current_ = first_;
    current_->cursor = current_->data;
    return;
  }
  // The block of the last record kept, its cursor just past it.
  const std::size_t perBlock = kBlockBytes / recordSize;
  Block* b = first_;
  // Counting from the last kept record keeps a full block current: with 8192 records to a block, a
  // count of 8192 stays in the first block with the cursor at its end, just as append leaves it.
  for (std::size_t k = (count - 1) / perBlock; k > 0; --k) b = b->next;
  current_ = b;
  current_->cursor = b->data + ((count - 1) % perBlock + 1) * recordSize;
}

void CBlockChain::freeAll() {
  while (first_) {
    Block* next = first_->next;
    delete first_;
    first_ = next;
  }
  current_ = nullptr;
}

void strokeBoundsOutset(const sStrokeStyle& style, sBox& box, const sTypedMatrix& matrix) {
  double factor = style.startCap == kSquareCap ? 1.4140000343322754 : 1.0;
  // A miter limit below the cap's factor does not shrink the outset.
  if (style.join == kMiterJoin) factor = std::max(factor, style.miterLimit);
  double e = factor * (style.width > 0 ? style.width / 2 : 0.004999999888241291);
  if (matrix.type != kIdentityType) e *= maxScale(matrix);
  box.minX -= e;
  box.minY -= e;
  box.maxX += e;
  box.maxY += e;
}

void FreeDeleter::operator()(double* p) const noexcept { std::free(p); }

DashArray adjustDashArray(const double* dashes, std::uint64_t count, std::int32_t startCap,
                          std::int32_t endCap, double minimumDash, std::uint64_t& outCount) {
  outCount = 0;
  if (count == 0) return nullptr;
  const std::uint64_t n = count % 2 ? 2 * count : count;
  if (n > SIZE_MAX / sizeof(double)) throw std::bad_alloc();
  DashArray out(static_cast<double*>(std::malloc(n * sizeof(double))));
  if (!out) throw std::bad_alloc();
  for (std::uint64_t i = 0; i < n; ++i) out[i] = dashes[i % count];
  if (startCap == kButtCap && endCap == kButtCap) {
    for (std::uint64_t i = 0; i + 1 < n; i += 2) {
      if (out[i] < minimumDash) {
        // The dash takes no more than the gap has, so the pair keeps its total length and a short
        // gap ends at 0. With a minimum of 1, dash 0.5 and gap 0.2 become 0.7 and 0.
        const double g = std::min(out[i + 1], minimumDash - out[i]);
        out[i] += g;
        out[i + 1] -= g;
      }
    }
  }
  outCount = n;
  return out;
}

std::optional<sBox> clipBounds(gpu::gpuPainterState& element) {
  if (!element.hasClip) return std::nullopt;
  // After the first call a change to clipMatrix or clipRect has no effect here until
  // deviceClipValid is cleared.
  if (!element.deviceClipValid) {
    const double* m = element.clipMatrix;
    const double* r = element.clipRect;
    const double x0 = m[0] * r[0] + m[2] * r[1] + m[4], y0 = m[1] * r[0] + m[3] * r[1] + m[5];
    const double x1 = m[0] * r[2] + m[2] * r[3] + m[4], y1 = m[1] * r[2] + m[3] * r[3] + m[5];
    element.deviceClip[0] = std::min(x0, x1);
    element.deviceClip[1] = std::min(y0, y1);
    element.deviceClip[2] = std::max(x0, x1);
    element.deviceClip[3] = std::max(y0, y1);
    element.deviceClipValid = true;
  }
  return sBox{element.deviceClip[0], element.deviceClip[1], element.deviceClip[2],
              element.deviceClip[3]};
}

}  // namespace BTESS
