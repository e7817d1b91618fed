#include "engine/textextract/bidi_order.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "platform/text/bidi_line.h"

namespace morvane::pdf::textextract {

namespace bidi_order_detail {

// A glyph and the marks drawn after it, [first, last) in drawing order:
// they move together, so that a mark stays after its letter.
struct Cluster {
  std::size_t first, last;
};

// The extent of a unit along the line, whichever way its advance goes.
double Left(const DrawnUnit& u) { return std::min(u.start, u.end); }
double Right(const DrawnUnit& u) { return std::max(u.start, u.end); }

// The clusters in the order their glyphs' origins stand, left to right
// (those at one place keep their drawing order): the pen's places, which
// order a line whose glyphs advance either way (a font drawn mirrored,
// its spaces not).
void SortAsShown(const DrawnUnit* units, const std::vector<Cluster>& clusters,
                 std::vector<std::size_t>& order) {
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return units[clusters[a].first].start < units[clusters[b].first].start;
  });
}

std::vector<Cluster> Clusters(const DrawnUnit* units, std::size_t count) {
  std::vector<Cluster> clusters;
  for (std::size_t i = 0; i < count; ++i) {
    if (!clusters.empty() && GetBidiClass(units[i].character) == BidiClass::kNSM)
      clusters.back().last = i + 1;
    else
      clusters.push_back({i, i + 1});
  }
  return clusters;
}

// The clusters' characters (each its glyph's) in the order given.
std::u32string Characters(const DrawnUnit* units, const std::vector<Cluster>& clusters,
                          const std::vector<std::size_t>& order) {
  std::u32string text;
  for (std::size_t k : order) text += static_cast<char32_t>(units[clusters[k].first].character);
  return text;
}

// Whether the clusters, in the order given, stand left to right along the
// line: none starts before the one before it by more than half the
// narrower one's advance (kerning and overlapping letters stay in order).
bool StandLeftToRight(const DrawnUnit* units, const std::vector<Cluster>& clusters,
                      const std::vector<std::size_t>& order) {
  for (std::size_t k = 1; k < order.size(); ++k) {
    const DrawnUnit& a = units[clusters[order[k - 1]].first];
    const DrawnUnit& b = units[clusters[order[k]].first];
    const double slack = 0.5 * std::min(std::fabs(a.end - a.start), std::fabs(b.end - b.start)) +
                         1e-9 * (std::fabs(a.start) + 1);
    if (!(b.start >= a.start - slack)) return false;
  }
  return true;
}

// The direction of a line shown as text, left to right (see the header).
platform::text::ParagraphDirection ShownDirection(const std::u32string& shown) {
  BidiClass leftmost = BidiClass::kON, rightmost = BidiClass::kON;
  std::size_t rtl = 0, ltr = 0;
  for (const char32_t c : shown) {
    const BidiClass k = GetBidiClass(c);
    if (!IsStrongClass(k)) continue;
    if (leftmost == BidiClass::kON) leftmost = k;
    rightmost = k;
    ++(k == BidiClass::kL ? ltr : rtl);
  }
  const bool asRightToLeft = IsRightToLeftClass(rightmost);
  const bool asLeftToRight = leftmost == BidiClass::kL;
  const bool rightToLeft = asRightToLeft != asLeftToRight ? asRightToLeft : rtl >= ltr;
  return rightToLeft ? platform::text::ParagraphDirection::kRightToLeft
                     : platform::text::ParagraphDirection::kLeftToRight;
}

}  // namespace bidi_order_detail

namespace bod = bidi_order_detail;

std::vector<std::size_t> LogicalOrderOfDrawnLine(const DrawnUnit* units, std::size_t count) {
  if (std::none_of(units, units + count,
                   [](const DrawnUnit& u) { return IsRightToLeftLetter(u.character); }))
    return {};
  const std::vector<bod::Cluster> clusters = bod::Clusters(units, count);
  std::vector<std::size_t> drawn(clusters.size());
  std::iota(drawn.begin(), drawn.end(), std::size_t{0});
  // Drawn in logical order: the algorithm shows it as the glyphs stand.
  const platform::text::BidiLine asDrawn = platform::text::ResolveBidiLine(
      bod::Characters(units, clusters, drawn), platform::text::ParagraphDirection::kFirstStrong);
  if (bod::StandLeftToRight(units, clusters, asDrawn.visualOrder)) return {};
  // The line as it stands, left to right (glyphs at one place keep their
  // drawing order), put in logical order.
  std::vector<std::size_t> shown = drawn;
  bod::SortAsShown(units, clusters, shown);
  const std::u32string text = bod::Characters(units, clusters, shown);
  const platform::text::BidiLine line =
      platform::text::ResolveBidiLine(text, bod::ShownDirection(text));
  std::vector<std::size_t> order;
  order.reserve(count);
  for (std::size_t k : line.visualOrder)
    for (std::size_t i = clusters[shown[k]].first; i < clusters[shown[k]].last; ++i)
      order.push_back(i);
  bool asDrawnOrder = true;
  for (std::size_t i = 0; i < order.size() && asDrawnOrder; ++i) asDrawnOrder = order[i] == i;
  if (asDrawnOrder) order.clear();
  return order;
}

std::vector<ShownGap> GapsOfShownLine(const DrawnUnit* units, std::size_t count, double minGap) {
  const std::vector<bod::Cluster> clusters = bod::Clusters(units, count);
  std::vector<std::size_t> shown;
  for (std::size_t k = 0; k < clusters.size(); ++k)
    if (units[clusters[k].first].end != units[clusters[k].first].start) shown.push_back(k);
  bod::SortAsShown(units, clusters, shown);
  std::vector<ShownGap> gaps;
  for (std::size_t k = 1; k < shown.size(); ++k) {
    const bod::Cluster& a = clusters[shown[k - 1]];
    const bod::Cluster& b = clusters[shown[k]];
    const DrawnUnit& left = units[a.first];
    const DrawnUnit& right = units[b.first];
    if (GetBidiClass(left.character) == BidiClass::kWS ||
        GetBidiClass(right.character) == BidiClass::kWS)
      continue;
    if (bod::Left(right) - bod::Right(left) > minGap) gaps.push_back({a.first, a.last, b.first, b.last});
  }
  return gaps;
}

void UnitReading::Add(std::uint32_t c) {
  if (!any_) first_ = c;
  any_ = true;
  const BidiClass k = GetBidiClass(c);
  if (!IsStrongClass(k)) return;
  rightToLeft_ = rightToLeft_ || IsRightToLeftClass(k);
  if (strong_ == 0)
    strong_ = c;
  else if ((k == BidiClass::kL) != (GetBidiClass(strong_) == BidiClass::kL))
    mixed_ = true;
}

std::uint32_t UnitReading::character() const {
  if (mixed_) return 0xFFFC;
  return strong_ != 0 ? strong_ : first_;
}

std::uint32_t UnitCharacter(const std::uint32_t* characters, std::size_t count) {
  UnitReading reading;
  for (std::size_t i = 0; i < count; ++i) reading.Add(characters[i]);
  return reading.character();
}

}  // namespace morvane::pdf::textextract
