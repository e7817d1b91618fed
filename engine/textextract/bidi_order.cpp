#include "engine/textextract/bidi_order.h"

#include <algorithm>
#include <numeric>

namespace morvane::pdf::textextract {

namespace bidi_order_detail {

using C = BidiClass;

// What the neutral rules see: B, S, WS and ON, and the controls the
// implicit algorithm treats as ON.
bool IsNeutral(C c) { return c == C::kB || c == C::kS || c == C::kWS || c == C::kON; }
// Characters L1 puts back at the paragraph's level at the line's end.
bool IsTrailingSpace(C c) {
  return c == C::kWS || c == C::kS || c == C::kB || c == C::kBN || c >= C::kLRE;
}
// The direction a type gives the neutrals beside it: numbers count as R.
C NeutralDirection(C c) { return c == C::kL ? C::kL : C::kR; }

}  // namespace bidi_order_detail

namespace bod = bidi_order_detail;

std::vector<std::size_t> LogicalOrderOfVisualLine(const BidiClass* classes, std::size_t count) {
  using C = BidiClass;
  const std::size_t n = count;
  std::size_t rtl = 0, ltr = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (IsRightToLeftClass(classes[i])) ++rtl;
    if (classes[i] == C::kL) ++ltr;
  }
  const int base = rtl > 0 && rtl >= ltr ? 1 : 0;
  const C sos = base ? C::kR : C::kL;
  std::vector<C> t(classes, classes + n);
  // Explicit controls and boundary neutrals read as ON.
  for (C& c : t)
    if (c >= C::kLRE || c == C::kBN) c = C::kON;
  // W1: a mark takes the type before it.
  C previous = sos;
  for (C& c : t) {
    if (c == C::kNSM) c = previous;
    previous = c;
  }
  // W2: European digits after Arabic letters are Arabic numbers; W3: AL
  // is R.
  C strong = sos;
  for (C& c : t) {
    if (c == C::kEN && strong == C::kAL) c = C::kAN;
    if (IsStrongClass(c)) strong = c;
  }
  for (C& c : t)
    if (c == C::kAL) c = C::kR;
  // W4: one separator between two numbers of a kind joins them.
  for (std::size_t i = 1; i + 1 < n; ++i) {
    if (t[i] == C::kES && t[i - 1] == C::kEN && t[i + 1] == C::kEN)
      t[i] = C::kEN;
    else if (t[i] == C::kCS && t[i - 1] == t[i + 1] && (t[i - 1] == C::kEN || t[i - 1] == C::kAN))
      t[i] = t[i - 1];
  }
  // W5: terminators beside European numbers are numbers; W6: the other
  // separators and terminators are ON.
  for (std::size_t i = 0; i < n;) {
    if (t[i] != C::kET) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < n && t[j] == C::kET) ++j;
    const bool number = (i > 0 && t[i - 1] == C::kEN) || (j < n && t[j] == C::kEN);
    std::fill(t.begin() + i, t.begin() + j, number ? C::kEN : C::kON);
    i = j;
  }
  for (C& c : t)
    if (c == C::kES || c == C::kCS) c = C::kON;
  // W7: European numbers after L letters are L.
  strong = sos;
  for (C& c : t) {
    if (c == C::kEN && strong == C::kL) c = C::kL;
    if (IsStrongClass(c)) strong = c;
  }
  // N1, N2: neutrals between two of one direction take it, others the
  // paragraph's.
  for (std::size_t i = 0; i < n;) {
    if (!bod::IsNeutral(t[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < n && bod::IsNeutral(t[j])) ++j;
    const C before = i > 0 ? bod::NeutralDirection(t[i - 1]) : sos;
    const C after = j < n ? bod::NeutralDirection(t[j]) : sos;
    std::fill(t.begin() + i, t.begin() + j, before == after ? before : sos);
    i = j;
  }
  // I1, I2.
  std::vector<int> level(n, base);
  for (std::size_t i = 0; i < n; ++i) {
    if (base == 0)
      level[i] = t[i] == C::kR ? 1 : (t[i] == C::kAN || t[i] == C::kEN) ? 2 : 0;
    else
      level[i] = t[i] == C::kR ? 1 : 2;
  }
  // L1: white space ending the line is at the paragraph's level.
  for (std::size_t i = n; i > 0 && bod::IsTrailingSpace(classes[i - 1]); --i) level[i - 1] = base;
  // L2: from the highest level to the lowest odd one, every run at or
  // above it reversed.
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  const int highest = n ? *std::max_element(level.begin(), level.end()) : 0;
  int lowestOdd = highest + 1;
  for (int l : level)
    if (l % 2) lowestOdd = std::min(lowestOdd, l);
  for (int l = highest; l >= lowestOdd; --l) {
    for (std::size_t i = 0; i < n;) {
      if (level[order[i]] < l) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < n && level[order[j]] >= l) ++j;
      std::reverse(order.begin() + i, order.begin() + j);
      i = j;
    }
  }
  return order;
}

bool DrawnInVisualOrder(const BidiClass* classes, const double* along, std::size_t count) {
  std::size_t forward = 0, backward = 0;
  for (std::size_t i = 1; i < count; ++i) {
    if (!IsRightToLeftClass(classes[i]) || !IsRightToLeftClass(classes[i - 1])) continue;
    if (along[i] > along[i - 1])
      ++forward;
    else if (along[i] < along[i - 1])
      ++backward;
  }
  return forward >= backward;
}

std::vector<std::size_t> LogicalOrderOfDrawnLine(const BidiClass* classes, const double* along,
                                                 std::size_t count) {
  if (std::none_of(classes, classes + count, IsRightToLeftClass) ||
      !DrawnInVisualOrder(classes, along, count))
    return {};
  // A right-to-left line left to right, as the pieces of one drawn out of
  // order (a run put before the one left of it) stand on the page. A
  // left-to-right line with a word of right-to-left letters keeps its
  // drawing order: its marks and kerned letters may stand before the
  // glyph drawn before them.
  std::vector<std::size_t> visual(count);
  std::iota(visual.begin(), visual.end(), std::size_t{0});
  const std::size_t rtl = std::count_if(classes, classes + count, IsRightToLeftClass);
  const std::size_t ltr = std::count(classes, classes + count, BidiClass::kL);
  if (rtl >= ltr)
    std::stable_sort(visual.begin(), visual.end(),
                     [along](std::size_t a, std::size_t b) { return along[a] < along[b]; });
  std::vector<BidiClass> sorted(count);
  for (std::size_t i = 0; i < count; ++i) sorted[i] = classes[visual[i]];
  std::vector<std::size_t> order = LogicalOrderOfVisualLine(sorted.data(), count);
  for (std::size_t& i : order) i = visual[i];
  return order;
}

BidiClass UnitBidiClass(const std::uint32_t* characters, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const BidiClass c = GetBidiClass(characters[i]);
    if (IsStrongClass(c)) return c;
  }
  return count ? GetBidiClass(characters[0]) : BidiClass::kON;
}

}  // namespace morvane::pdf::textextract
