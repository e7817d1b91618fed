// Small mask operations: removal of isolated pixels, the border density
// test, removal of common pixels, and the stroke filters that keep pixels
// lying on roughly vertical or horizontal lines.
#include <cmath>

#include "pods/image-cleaning/mono_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace morphology_detail {

// Stroke test at (r, c) along one axis: a = the position along the stroke,
// b = across it. bit(along, across) reads the mask clamped into it.
template <class Bit>
bool OnStroke(Bit bit, std::int64_t a, std::int64_t b) {
  // The centre must be set; then three shapes are tested two steps each way, and a shape is
  // dropped at its first miss. Straight allows one pixel of drift across the axis. The slanted
  // shapes need one or two pixels of offset, on opposite sides before and after. With centre (5,
  // 5) and pixels (4, 6), (3, 7), (6, 4), (7, 3), straight fails at k = 2 but rising holds. Such a
  // 45° line passes along both axes.
  if (!bit(a, b)) return false;
  bool straight = true;
  bool rising = true;
  bool falling = true;
  for (int k = 1; k <= 2; ++k) {
    // Positions past the mask's edge are clamped back by bit, so an edge pixel can vouch for
    // itself: a straight stroke starting at row 0 needs only rows 1 and 2 beyond it.
    const std::int64_t before = a - k;
    const std::int64_t after = a + k;
    straight = straight && (bit(before, b - 1) || bit(before, b) || bit(before, b + 1)) &&
               (bit(after, b - 1) || bit(after, b) || bit(after, b + 1));
    rising = rising && (bit(before, b + 1) || bit(before, b + 2)) &&
             (bit(after, b - 1) || bit(after, b - 2));
    falling = falling && (bit(before, b - 1) || bit(before, b - 2)) &&
              (bit(after, b + 1) || bit(after, b + 2));
  }
  return straight || rising || falling;
}

}  // namespace morphology_detail

std::int32_t CMonoBitmap::RemoveIsolated(bool fill_holes) {
  if (!IsValid()) return kStatusNoData;
  // Masks one or two pixels wide have no interior pixel either, so they too are left unchanged
  // with a success status.
  if (mHeight <= 2 || mWidth <= 2) return kStatusOk;
  for (std::uint32_t r = 1; r + 1 < mHeight; ++r) {
    for (std::uint32_t c = 1; c + 1 < mWidth; ++c) {
      // Bits are read afresh for each pixel, so a change just made counts. If (1, 1) is a hole
      // that gets filled, a set pixel at (1, 2) now has a left neighbour and is kept, even when
      // its other three are clear.
      const bool set = GetBit(r, c);
      const int neighbours =
          GetBit(r - 1, c) + GetBit(r + 1, c) + GetBit(r, c - 1) + GetBit(r, c + 1);
      if (set && neighbours == 0)
        SetBit(r, c, false);
      else if (fill_holes && !set && neighbours == 4)
        SetBit(r, c, true);
    }
  }
  return kStatusOk;
}

bool CMonoBitmap::IsBorderDense() const {
  // With a width of 1 the first and last column would be the same one and each pixel would count
  // twice.
  if (!IsValid() || mWidth < 2 || mHeight < 2) return false;
  std::uint64_t count = 0;
  for (std::uint32_t r = 0; r < mHeight; ++r) count += GetBit(r, 0) + GetBit(r, mWidth - 1);
  // The corners were counted with the two columns, so the rows leave out their first and last
  // pixel.
  for (std::uint32_t c = 1; c + 1 < mWidth; ++c) count += GetBit(0, c) + GetBit(mHeight - 1, c);
  const double border = 2.0 * (std::uint64_t{mWidth} + mHeight) - 4;
  // A 10 × 10 mask has 36 border pixels; 7.2 is cut to 7, so 8 set pixels make it dense. In a 2 ×
  // 2 mask a single one is enough.
  return count > static_cast<std::uint64_t>(border * 0.2);
}

std::int32_t CMonoBitmap::RemoveCommon(CMonoBitmap* other) {
  if (other == nullptr) return kStatusInvalidArgument;
  if (!IsValid() || !other->IsValid() || other->mDataSize != mDataSize) return kStatusNoData;
  for (std::uint32_t i = 0; i < mDataSize; ++i) {
    // Taken before either mask changes, since both updates need the original overlap. 0xF0 and
    // 0x3C share 0x30 and become 0xC0 and 0x0C. Passing the mask itself clears it.
    const std::uint8_t common = mData[i] & other->mData[i];
    mData[i] &= static_cast<std::uint8_t>(~common);
    other->mData[i] &= static_cast<std::uint8_t>(~common);
  }
  return kStatusOk;
}

namespace morphology_detail {

template <bool kVertical>
std::int32_t StrokesFrom(CMonoBitmap& out, const CMonoBitmap* source) {
  // The output is cleared before the source is read, so a mask cannot be filtered into itself.
  if (source == nullptr || source == &out) return kStatusInvalidArgument;
  if (!source->IsValid() || !out.IsValid() || out.mWidth != source->mWidth ||
      out.mHeight != source->mHeight)
    return kStatusNoData;
  out.Clear();
  for (std::uint32_t r = 0; r < source->mHeight; ++r) {
    for (std::uint32_t c = 0; c < source->mWidth; ++c) {
      if (!source->GetBit(r, c)) continue;
      bool on_stroke;
      // OnStroke takes the position along the stroke first. For vertical strokes that is the row;
      // for horizontal ones the lambda's parameters and the starting point are both swapped, and
      // the two swaps must stay together.
      if constexpr (kVertical)
        on_stroke =
            OnStroke([&](std::int64_t row,
                         std::int64_t column) { return source->GetBitClamped(row, column); },
                     r, c);
      else
        on_stroke = OnStroke([&](std::int64_t column,
                                 std::int64_t row) { return source->GetBitClamped(row, column); },
                             c, r);
      if (on_stroke) out.SetBit(r, c, true);
    }
  }
  return kStatusOk;
}

}  // namespace morphology_detail

std::int32_t CMonoBitmap::VerticalStrokesFrom(const CMonoBitmap* source) {
  return morphology_detail::StrokesFrom<true>(*this, source);
}

std::int32_t CMonoBitmap::HorizontalStrokesFrom(const CMonoBitmap* source) {
  return morphology_detail::StrokesFrom<false>(*this, source);
}

}  // namespace Brightwash
