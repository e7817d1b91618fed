/*
 * Finds the boxes under a point or meeting a rectangle through a uniform grid laid over all boxes.
 * The constructor drops unusable boxes, sizes the grid from the rest and stores each cell's entry
 * indices in one flat array addressed by start offsets; boxes over too many cells go to a separate
 * list that both queries scan in full. The point query returns one winner by a fixed order, the
 * rectangle query sorted distinct positions, which the draw index merges with a second list. A
 * change builds a new index, so grid and entries stay in step.
 */
#include "docapi/empdf/comment_hit_index.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace empdf {
namespace {

// A NaN or infinity would spoil the grid bounds, and converting it to a cell number would be
// undefined.
bool Finite(const std::array<double, 4>& box) {
  return std::all_of(box.begin(), box.end(), [](double v) { return std::isfinite(v); });
}

// Whether a comes before b in the summaries' order.
bool Before(const CommentHitIndex::Entry& a, const CommentHitIndex::Entry& b) {
  // Boxes are {x0, y0, x1, y1}. The higher top wins, then the higher bottom: with both tops at
  // 100, a bottom of 80 beats one of 50. The position settles exact ties.
  if (a.box[3] != b.box[3]) return a.box[3] > b.box[3];
  if (a.box[1] != b.box[1]) return a.box[1] > b.box[1];
  return a.position < b.position;
}

}  // namespace

CommentHitIndex::CommentHitIndex(std::vector<Entry> entries) : entries_(std::move(entries)) {
  std::erase_if(entries_, [](const Entry& e) { return !Finite(e.box); });
  // The grid stays unset here, so both queries test for no entries before they touch it.
  if (entries_.empty()) return;
  double x1 = entries_[0].box[2], y1 = entries_[0].box[3];
  x0_ = entries_[0].box[0];
  y0_ = entries_[0].box[1];
  for (const Entry& e : entries_) {
    x0_ = std::min(x0_, e.box[0]);
    y0_ = std::min(y0_, e.box[1]);
    x1 = std::max(x1, e.box[2]);
    y1 = std::max(y1, e.box[3]);
  }
  // About two entries a cell, at most 1,024 cells a side.
  const std::size_t side = std::clamp<std::size_t>(
      static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(entries_.size()) / 2))), 1, 1024);
  columns_ = rows_ = side;
  // The minimum keeps the divisions defined when all boxes share one x, or one y for the height.
  cell_width_ = std::max((x1 - x0_) / static_cast<double>(columns_), 1e-9);
  cell_height_ = std::max((y1 - y0_) / static_cast<double>(rows_), 1e-9);
  const auto span_of = [&](const Entry& e, std::size_t& c0, std::size_t& c1, std::size_t& r0, std::size_t& r1) {
    const auto cell = [](double v, double origin, double size, std::size_t count) {
      // The far edge gives a quotient equal to count, which is pulled back to the last cell: 10 of
      // 10 columns becomes 9.
      return std::min(count - 1, static_cast<std::size_t>(std::max(0.0, (v - origin) / size)));
    };
    c0 = cell(e.box[0], x0_, cell_width_, columns_);
    c1 = cell(e.box[2], x0_, cell_width_, columns_);
    r0 = cell(e.box[1], y0_, cell_height_, rows_);
    r1 = cell(e.box[3], y0_, cell_height_, rows_);
    return (c1 - c0 + 1) * (r1 - r0 + 1);
  };
  // Counts are stored one slot late, so the running sum turns them into starts: 0, 2, 0, 3 gives
  // 0, 2, 2, 5, and cell 1 is empty.
  std::vector<std::uint32_t> counts(columns_ * rows_ + 1, 0);
  for (const Entry& e : entries_) {
    std::size_t c0, c1, r0, r1;
    if (span_of(e, c0, c1, r0, r1) > kMostCellsOfAnEntry) continue;
    for (std::size_t r = r0; r <= r1; ++r)
      for (std::size_t c = c0; c <= c1; ++c) ++counts[r * columns_ + c + 1];
  }
  cell_starts_.assign(counts.size(), 0);
  for (std::size_t i = 1; i < counts.size(); ++i) cell_starts_[i] = cell_starts_[i - 1] + counts[i];
  cell_entries_.resize(cell_starts_.back());
  // The next free slot of each cell. The second pass must skip the same wide entries as the first,
  // or a cell would overrun its share.
  std::vector<std::uint32_t> filled(cell_starts_.begin(), cell_starts_.end() - 1);
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    std::size_t c0, c1, r0, r1;
    if (span_of(entries_[i], c0, c1, r0, r1) > kMostCellsOfAnEntry) {
      wide_.push_back(i);
      continue;
    }
    for (std::size_t r = r0; r <= r1; ++r)
      for (std::size_t c = c0; c <= c1; ++c) cell_entries_[filled[r * columns_ + c]++] = i;
  }
}

// Removes every entry at the position and adds the new one if given; no entry means plain removal.
// This index is unchanged, and the whole grid is rebuilt.
CommentHitIndex CommentHitIndex::Replacing(std::uint32_t position, const std::optional<Entry>& entry) const {
  std::vector<Entry> kept;
  kept.reserve(entries_.size() + 1);
  for (const Entry& e : entries_)
    if (e.position != position) kept.push_back(e);
  if (entry) kept.push_back(*entry);
  return CommentHitIndex(std::move(kept));
}

// The pointer refers into this index and must not outlive it. An empty subtype list matches
// nothing.
const CommentHitIndex::Entry* CommentHitIndex::at(double x, double y, std::span<const std::int32_t> subtypes) const {
  if (entries_.empty() || !std::isfinite(x) || !std::isfinite(y)) return nullptr;
  const Entry* best = nullptr;
  const auto consider = [&](std::uint32_t i) {
    const Entry& e = entries_[i];
    if (x < e.box[0] || x > e.box[2] || y < e.box[1] || y > e.box[3]) return;
    if (std::find(subtypes.begin(), subtypes.end(), e.subtype) == subtypes.end()) return;
    if (!best || Before(e, *best)) best = &e;
  };
  for (std::uint32_t i : wide_) consider(i);
  // One cell is enough: the constructor used the same formula, so each box over the point that is
  // not wide is listed in that cell.
  const double cx = (x - x0_) / cell_width_, cy = (y - y0_) / cell_height_;
  // A point on the grid's far edge is in its last cell.
  if (cx >= 0 && cy >= 0 && cx <= static_cast<double>(columns_) && cy <= static_cast<double>(rows_)) {
    const std::size_t c = std::min(columns_ - 1, static_cast<std::size_t>(cx));
    const std::size_t r = std::min(rows_ - 1, static_cast<std::size_t>(cy));
    for (std::uint32_t k = cell_starts_[r * columns_ + c]; k < cell_starts_[r * columns_ + c + 1]; ++k)
      consider(cell_entries_[k]);
  }
  return best;
}

std::vector<std::uint32_t> CommentHitIndex::meeting(const std::array<double, 4>& box) const {
  std::vector<std::uint32_t> found;
  if (entries_.empty() || !Finite(box)) return found;
  const auto meets = [&](const Entry& e) {
    return e.box[0] <= box[2] && box[0] <= e.box[2] && e.box[1] <= box[3] && box[1] <= e.box[3];
  };
  for (std::uint32_t i : wide_)
    if (meets(entries_[i])) found.push_back(entries_[i].position);
  const auto cell = [](double v, double origin, double size, std::size_t count) {
    // Unlike a stored box, a query box may reach far outside the grid, so the quotient is clamped
    // on both sides before conversion.
    return std::min(count - 1, static_cast<std::size_t>(std::clamp((v - origin) / size, 0.0, double(count))));
  };
  // Cells are looked at only where the box meets the grid.
  const double gx1 = x0_ + cell_width_ * double(columns_), gy1 = y0_ + cell_height_ * double(rows_);
  if (box[2] >= x0_ && box[0] <= gx1 && box[3] >= y0_ && box[1] <= gy1) {
    const std::size_t c0 = cell(box[0], x0_, cell_width_, columns_), c1 = cell(box[2], x0_, cell_width_, columns_);
    const std::size_t r0 = cell(box[1], y0_, cell_height_, rows_), r1 = cell(box[3], y0_, cell_height_, rows_);
    for (std::size_t r = r0; r <= r1; ++r)
      for (std::size_t c = c0; c <= c1; ++c)
        for (std::uint32_t k = cell_starts_[r * columns_ + c]; k < cell_starts_[r * columns_ + c + 1]; ++k)
          if (meets(entries_[cell_entries_[k]])) found.push_back(entries_[cell_entries_[k]].position);
  }
  // An entry over several cells is found in each.
  std::sort(found.begin(), found.end());
  // unique drops only neighbouring duplicates, hence the sort before it.
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

// The merge needs both lists ascending: meeting sorts its result, and anywhere must be kept sorted
// by its owner. A position in both appears twice.
std::vector<std::uint32_t> AnnotationDrawIndex::meeting(const std::array<double, 4>& box) const {
  std::vector<std::uint32_t> found = boxes.meeting(box);
  std::vector<std::uint32_t> all;
  all.reserve(found.size() + anywhere.size());
  std::merge(found.begin(), found.end(), anywhere.begin(), anywhere.end(), std::back_inserter(all));
  return all;
}

}  // namespace empdf
