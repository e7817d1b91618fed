/*
 * Answers whether a 16-bit code belongs to one of two fixed sets. The first set is written as
 * ranges and expanded into a flat array at compile time; the second is listed directly. Both are
 * checked for order during compilation, because the lookup bisects them and would miss members of
 * an unsorted array.
 */
#include "engine/foundation/base/vertical_rotation_sets.h"

#include <array>
#include <cstddef>

#include "engine/foundation/base/record_sort.h"

namespace mvk::sfnt {
namespace {

// Both ends belong to the range, so a single code has first equal to last.
struct code_range {
  std::uint16_t first;
  std::uint16_t last;
};

// Set 1, as ranges in ascending order.
constexpr code_range kSet1Ranges[] = {
    {0x00B4, 0x00B4}, {0x2010, 0x2010}, {0x2015, 0x2016}, {0x2018, 0x201A}, {0x201C, 0x201E},
    {0x2025, 0x2026}, {0x203E, 0x203E}, {0x2194, 0x2194}, {0x21C4, 0x21C6}, {0x21E6, 0x21E9},
    {0x2504, 0x250B}, {0x250D, 0x250E}, {0x2511, 0x2512}, {0x2515, 0x2516}, {0x2519, 0x251A},
    {0x251E, 0x251F}, {0x2521, 0x2522}, {0x2526, 0x2527}, {0x2529, 0x252A}, {0x252D, 0x252E},
    {0x2531, 0x2532}, {0x2535, 0x2536}, {0x2539, 0x253A}, {0x253D, 0x253E}, {0x2540, 0x2541},
    {0x2543, 0x254A}, {0x261C, 0x261F}, {0x2702, 0x2702}, {0x27A1, 0x27A1}, {0x2B07, 0x2B07},
    {0x3008, 0x3011}, {0x3013, 0x3015}, {0x3018, 0x3019}, {0x301C, 0x301C}, {0x3095, 0x3096},
    {0x30FC, 0x30FC}, {0x3300, 0x3302}, {0x3304, 0x330C}, {0x330E, 0x3313}, {0x3315, 0x3317},
    {0x3319, 0x3321}, {0x3324, 0x3325}, {0x3328, 0x332A}, {0x332D, 0x3335}, {0x3337, 0x333A},
    {0x333C, 0x3348}, {0x334B, 0x334C}, {0x334E, 0x3350}, {0x3352, 0x3356}, {0x337F, 0x337F},
    {0x624C, 0x624C}, {0xFE30, 0xFE33}, {0xFE35, 0xFE44}, {0xFE47, 0xFE48}, {0xFF08, 0xFF09},
    {0xFF0E, 0xFF0E}, {0xFF1A, 0xFF1A}, {0xFF1D, 0xFF1D}, {0xFF3B, 0xFF3B}, {0xFF3D, 0xFF3D},
    {0xFF3F, 0xFF40}, {0xFF5B, 0xFF60}, {0xFFCF, 0xFFCF}, {0xFFE3, 0xFFE3},
};

// The total of all range lengths; a change to the ranges has to change this number with it.
constexpr std::size_t kSet1Size = 203;

constexpr std::array<std::uint16_t, kSet1Size> expand_set1() {
  std::array<std::uint16_t, kSet1Size> set{};
  std::size_t n = 0;
  for (const code_range& r : kSet1Ranges) {
    // The counter is wider than the codes, so the loop would still end for a range whose last code
    // is 0xFFFF. The first three ranges fill set[0] to set[3] with 0x00B4, 0x2010, 0x2015 and
    // 0x2016.
    for (std::uint32_t c = r.first; c <= r.last; ++c) set[n++] = static_cast<std::uint16_t>(c);
  }
  // A range list that does not fill the set exactly fails to compile.
  if (n != kSet1Size) throw "rotation set 1 has the wrong size";
  return set;
}

constexpr std::array<std::uint16_t, kSet1Size> kSet1 = expand_set1();

// The sets are searched by bisection.
template <std::size_t N>
constexpr bool strictly_ascending(const std::array<std::uint16_t, N>& set) {
  for (std::size_t i = 1; i < N; ++i) {
    // Equal neighbours fail too, so overlapping ranges or a code listed twice stop the build.
    if (set[i - 1] >= set[i]) return false;
  }
  return true;
}
static_assert(strictly_ascending(kSet1));

constexpr std::array<std::uint16_t, 9> kSet2 = {0x3013, 0x3016, 0x3017, 0xFF0E, 0xFF1D,
                                                0xFF3B, 0xFF3D, 0xFF5E, 0xFFE3};
static_assert(strictly_ascending(kSet2));

// Negative when the key sorts before the element. Subtracting as int keeps the sign right: 0x3013
// against 0xFFE3 gives 12307 - 65507 = -53200, which 16 bits could not hold.
int compare_u16(const void* key, const void* element) {
  return int{*static_cast<const std::uint16_t*>(key)} -
         int{*static_cast<const std::uint16_t*>(element)};
}

template <std::size_t N>
bool contains(const std::array<std::uint16_t, N>& set, std::uint16_t code) {
  return binary_search(&code, set.data(), set.size(), sizeof code, compare_u16) != nullptr;
}

}  // namespace

// The sets overlap without one containing the other: 0x3013 is in both, 0x3016 only in set 2. Set
// numbers other than 1 and 2 match nothing.
bool rotates_in_vertical_text(int set_number, std::uint32_t code_point) {
  const auto code = static_cast<std::uint16_t>(code_point);
  if (set_number == 1) return contains(kSet1, code);
  if (set_number == 2) return contains(kSet2, code);
  return false;
}

}  // namespace mvk::sfnt
