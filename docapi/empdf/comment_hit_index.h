// empdf::CommentHitIndex: the rectangles of a page's top comments, put in
// a grid once, so that the comment under a click is found by looking at
// the few comments of one cell rather than by making every comment of the
// page: a page of 100,000 comments answers within a frame, holding a few
// megabytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace empdf {

class CommentHitIndex {
 public:
  struct Entry {
    // min x, min y, max x, max y (page space).
    std::array<double, 4> box{};
    std::int32_t subtype = 0;
    // Its place in the page's /Annots.
    std::uint32_t position = 0;
  };
  explicit CommentHitIndex(std::vector<Entry> entries);

  // The entry of one of the subtypes whose box holds the point (edges
  // included), the first in the order of the page's comment summaries:
  // the higher top edge, then the higher bottom edge, then the earlier in
  // /Annots. Null when none does.
  const Entry* at(double x, double y, std::span<const std::int32_t> subtypes) const;

  // The positions of the entries whose boxes meet the box (edges
  // included), in /Annots order.
  std::vector<std::uint32_t> meeting(const std::array<double, 4>& box) const;

  std::size_t size() const { return entries_.size(); }
  const std::vector<Entry>& entries() const { return entries_; }
  // The same index with the entry of the position in /Annots taken out,
  // and the one given put in (none: the position has none now).
  CommentHitIndex Replacing(std::uint32_t position, const std::optional<Entry>& entry) const;

 private:
  // An entry over more cells than this is looked at by every query
  // instead, so that a page of page-sized comments stays linear.
  static constexpr std::size_t kMostCellsOfAnEntry = 64;

  std::vector<Entry> entries_;
  double x0_ = 0, y0_ = 0, cell_width_ = 1, cell_height_ = 1;
  std::size_t columns_ = 0, rows_ = 0;
  // Each cell's entries: cell_entries_[cell_starts_[c] .. cell_starts_[c + 1]).
  std::vector<std::uint32_t> cell_starts_;
  std::vector<std::uint32_t> cell_entries_;
  std::vector<std::uint32_t> wide_;
};

// What a part of the page's overlay draws: of the page's /Annots (of the
// count it had when read), the annotations whose boxes, holding all they
// draw, meet the part, and those whose drawing no box read ahead of it
// bounds; so that a tile of a page of 100,000 comments reads and draws its
// own few.
struct AnnotationDrawIndex {
  CommentHitIndex boxes{std::vector<CommentHitIndex::Entry>{}};
  std::vector<std::uint32_t> anywhere;
  std::size_t count = 0;
  // How many are dictionaries: on screen, all of them are drawn but a
  // hidden comment.
  std::size_t dictionaries = 0;
  // Whether any is a widget (or could not be read): else the page has no
  // form field highlights to look for.
  bool widgets = false;

  // The positions to draw over the box, in /Annots order.
  std::vector<std::uint32_t> meeting(const std::array<double, 4>& box) const;
};

}  // namespace empdf
