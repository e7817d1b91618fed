/*
 * Compares tile keys and rectangles: the equality and order a lookup needs, and the tests that
 * tell which tiles an area meets. Far corners are added up in 64 bits and clamped to 32 only where
 * rect() hands them out, so a key near the integer limit still compares by its true extent. The
 * key comparisons ask for equal zooms, while intersectsZoomedRect scales one zoom to the other.
 */
#include "viewer/core/kn_tile_key.h"

#include <algorithm>
#include <limits>

#include "viewer/core/kn_utils.h"

namespace folivo {
namespace {

std::int64_t farX(const KNTileKey& key) {
  return std::int64_t{key.mPos.x} + key.mTileSize.width;
}
std::int64_t farY(const KNTileKey& key) {
  return std::int64_t{key.mPos.y} + key.mTileSize.height;
}
std::int32_t saturated(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

bool KNTileKey::operator==(const KNTileKey& other) const {
  return mPos.x == other.mPos.x && mPos.y == other.mPos.y && farX(*this) == farX(other) &&
         farY(*this) == farY(other) && utils::isEqualAtPrecision(mZoomLevel, other.mZoomLevel) &&
         mPageID.m_id == other.mPageID.m_id && mPageID.m_map == other.mPageID.m_map &&
         mTileType == other.mTileType;
}

// Keys that differ just in page map or kind come out neither less nor greater, though operator==
// tells them apart, so an ordered container would hold them as one key.
bool KNTileKey::operator<(const KNTileKey& other) const {
  if (mPageID.m_id != other.mPageID.m_id) return mPageID.m_id < other.mPageID.m_id;
  if (!utils::isEqualAtPrecision(mZoomLevel, other.mZoomLevel))
    return utils::isLessAtPrecision(mZoomLevel, other.mZoomLevel);
  if (mPos.x != other.mPos.x) return mPos.x < other.mPos.x;
  if (mPos.y != other.mPos.y) return mPos.y < other.mPos.y;
  if (mTileSize.width != other.mTileSize.width) return mTileSize.width < other.mTileSize.width;
  return mTileSize.height < other.mTileSize.height;
}

bool KNTileKey::overlaps(const KNTileKey& other) const {
  return other.mPos.y < farY(*this) && other.mPos.x < farX(*this) && mPos.x < farX(other) &&
         mPos.y < farY(other) && utils::isEqualAtPrecision(mZoomLevel, other.mZoomLevel) &&
         mPageID.m_id == other.mPageID.m_id && mPageID.m_map == other.mPageID.m_map &&
         mTileType == other.mTileType;
}

bool KNTileKey::intersectsZoomedRect(const KNPageRegion& region) const {
  if (!(mPageID.m_id == region.page.m_id && mPageID.m_map == region.page.m_map)) return false;
  // The key's zoom is the divisor on the next line, so a key at zoom zero meets nothing.
  if (!(mZoomLevel != 0)) return false;
  const double s = region.zoom / mZoomLevel;
  const double x0 = mPos.x * s, y0 = mPos.y * s;
  const double x1 = static_cast<double>(farX(*this)) * s, y1 = static_cast<double>(farY(*this)) * s;
  const nq::IntegralRect scaled = nq::toIntegralRect(
      {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
  return strictlyOverlap(scaled, region.rect);
}

nq::IntegralRect KNTileKey::rect() const {
  return {mPos.x, mPos.y, saturated(farX(*this)), saturated(farY(*this))};
}

bool strictlyOverlap(const nq::IntegralRect& a, const nq::IntegralRect& b) {
  return b.yMin < a.yMax && b.xMin < a.xMax && a.xMin < b.xMax && a.yMin < b.yMax;
}

nq::IntegralRect intersection(const nq::IntegralRect& a, const nq::IntegralRect& b) {
  // Without this test, rectangles apart would give an inverted result: x from 0 to 10 and from 20
  // to 30 would yield xMin 20 and xMax 10.
  if (!strictlyOverlap(a, b)) return {};
  return {std::max(a.xMin, b.xMin), std::max(a.yMin, b.yMin), std::min(a.xMax, b.xMax),
          std::min(a.yMax, b.yMax)};
}

}  // namespace folivo
