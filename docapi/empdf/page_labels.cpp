#include "docapi/empdf/page_labels.h"

#include <unordered_set>
#include <vector>

#include "docapi/uft/string.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/stack_guard.h"
#include "engine/store/array.h"
#include "engine/store/text_string_to_utf8.h"

namespace empdf {
namespace {

using morvane::pdf::store::Array;
using morvane::pdf::store::Dictionary;
using morvane::pdf::store::Object;
using morvane::pdf::store::ObjectKind;

constexpr std::int64_t kLargestRoman = 3888;
constexpr std::int64_t kLargestLetters = 390;
// Upper-case Roman numerals and letters longer than this are no label.
constexpr std::size_t kLongestUpperCaseNumber = 16;

// Every node of one walk is entered once: Kids leading back to a node
// already entered are damage, and depth is bounded by the stack guard.
class LabelTreeWalk {
 public:
  void enter(const Dictionary& node) {
    mvk::check_stack_depth();
    if (!visited_.insert(node.node()).second) throw mvk::corrupt_data();
    // Keeps the node alive, so that no other node can take its address.
    held_.push_back(node);
  }

 private:
  std::unordered_set<const void*> visited_;
  std::vector<Dictionary> held_;
};

// The Limits of a kid, when it has two integers there.
std::optional<std::pair<std::int32_t, std::int32_t>> labelKidLimits(const Dictionary& kid) {
  const std::optional<Array> limits = kid.GetOptionalArray("Limits");
  if (!limits || limits->size() < 2) return std::nullopt;
  return std::make_pair(limits->GetInteger(0), limits->GetInteger(1));
}

std::optional<PageLabelRange> findRangeIn(LabelTreeWalk& walk, const Dictionary& node,
                                          std::int32_t page) {
  walk.enter(node);
  if (const std::optional<Array> nums = node.GetOptionalArray("Nums")) {
    const std::size_t pairs = nums->size() / 2;
    if (pairs == 0 || page < nums->GetInteger(0)) return std::nullopt;
    for (std::size_t p = 0; p < pairs; ++p) {
      const std::int32_t key = nums->GetInteger(2 * p);
      if (key == page) return PageLabelRange{key, nums->Get(2 * p + 1)};
      if (key > page) return PageLabelRange{nums->GetInteger(2 * p - 2), nums->Get(2 * p - 1)};
    }
    return PageLabelRange{nums->GetInteger(2 * pairs - 2), nums->Get(2 * pairs - 1)};
  }
  if (const std::optional<Array> kids = node.GetOptionalArray("Kids")) {
    // A page between two kids' Limits (or after the last) continues the
    // range that ends the kid before it, as in a single Nums array.
    std::optional<Dictionary> before;
    for (std::size_t i = 0; i < kids->size(); ++i) {
      const Dictionary kid = kids->GetDictionary(i);
      const auto limits = labelKidLimits(kid);
      if (!limits || limits->first > page) continue;
      if (page <= limits->second) return findRangeIn(walk, kid, page);
      before = kid;
    }
    if (before) return findRangeIn(walk, *before, page);
  }
  return std::nullopt;
}

// The value of a Roman numeral in lower case: each letter adds its value,
// and a letter greater than the one before takes that one back twice
// (so "iiii" is 4 as well).
std::optional<std::int64_t> romanValue(std::string_view text) {
  static constexpr std::string_view kLetters = "mdclxvi";
  static constexpr std::int64_t kValues[] = {1000, 500, 100, 50, 10, 5, 1};
  std::int64_t sum = 0, previous = 0;
  for (const char c : text) {
    const std::size_t at = kLetters.find(c);
    if (at == std::string_view::npos) return std::nullopt;
    const std::int64_t value = kValues[at];
    sum += value;
    if (value > previous) sum -= 2 * previous;
    previous = value;
  }
  return sum;
}

// One lower-case letter repeated c times: (c - 1) * 26 + its place.
std::optional<std::int64_t> lettersValue(std::string_view text) {
  if (text.empty() || text[0] < 'a' || text[0] > 'z') return std::nullopt;
  for (const char c : text)
    if (c != text[0]) return std::nullopt;
  return static_cast<std::int64_t>(text.size() - 1) * 26 + (text[0] - 'a' + 1);
}

// Upper case to lower case, when every character is between first and
// last and the text is short enough.
std::optional<std::string> lowerUpperCase(std::string_view text, char first, char last) {
  if (text.size() > kLongestUpperCaseNumber) return std::nullopt;
  std::string lower(text);
  for (char& c : lower) {
    if (c < first || c > last) return std::nullopt;
    c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The style byte of a label dictionary: '\0' without S, '?' for an empty
// name (no style this system knows).
char labelStyle(const Dictionary& label) {
  const std::optional<Object> s = label.GetOptionalName("S");
  if (!s) return '\0';
  const std::string_view name = s->GetBytes();
  return name.empty() ? '?' : name[0];
}

std::string labelPrefix(const Dictionary& label) {
  const std::optional<Object> prefix = label.GetOptionalString("P");
  return prefix ? mvk::pdf::text_string_to_utf8(*prefix) : std::string();
}

// The page of the label in one range starting at start, or -1.
std::int64_t matchLabelRange(std::int64_t start, const Object& value,
                             std::optional<std::int64_t> next, std::string_view label,
                             std::int64_t pageCount) {
  if (value.GetKind() != ObjectKind::kDictionary) return -1;
  const Dictionary dictionary = value.AsDictionary();
  const std::string prefix = labelPrefix(dictionary);
  if (label.substr(0, prefix.size()) != prefix) return -1;
  const char style = labelStyle(dictionary);
  if (style == '\0') return -1;
  const std::optional<std::int64_t> number =
      pageLabelNumberValue(style, label.substr(prefix.size()));
  if (!number) return -1;
  const std::int64_t offset = *number - dictionary.GetInteger("St", 1);
  if (offset < 0) return -1;
  const std::int64_t page = start + offset;
  if (next && page >= *next) return -1;
  // A number past the last page names no page of this document.
  if (page >= pageCount) return -1;
  return page;
}

std::int64_t findLabelIn(LabelTreeWalk& walk, const Dictionary& node, std::string_view label,
                         std::int64_t pageCount) {
  walk.enter(node);
  if (const std::optional<Array> nums = node.GetOptionalArray("Nums")) {
    const std::size_t pairs = nums->size() / 2;
    for (std::size_t p = 0; p < pairs; ++p) {
      std::optional<std::int64_t> next;
      if (p + 1 < pairs) next = nums->GetInteger(2 * p + 2);
      const std::int64_t page =
          matchLabelRange(nums->GetInteger(2 * p), nums->Get(2 * p + 1), next, label, pageCount);
      if (page >= 0) return page;
    }
    return -1;
  }
  if (const std::optional<Array> kids = node.GetOptionalArray("Kids")) {
    // A kid's ranges cover its Limits and the pages after them up to the
    // next kid's, as the other direction reads them.
    std::vector<std::pair<Dictionary, std::int32_t>> limited;
    for (std::size_t i = 0; i < kids->size(); ++i) {
      const Dictionary kid = kids->GetDictionary(i);
      if (const auto limits = labelKidLimits(kid)) limited.emplace_back(kid, limits->first);
    }
    for (std::size_t i = 0; i < limited.size(); ++i) {
      const std::int64_t page = findLabelIn(walk, limited[i].first, label, pageCount);
      if (page < 0 || page < limited[i].second) continue;
      if (i + 1 < limited.size() && page >= limited[i + 1].second) continue;
      return page;
    }
  }
  return -1;
}

}  // namespace

std::string pageLabelNumberText(char style, std::int64_t k) {
  switch (style) {
    case '\0':
      return {};
    case 'D':
      return std::to_string(k);
    case 'R':
    case 'r': {
      if (k > kLargestRoman) return "?";
      static constexpr struct {
        std::int64_t value;
        const char* letters;
      } kNumerals[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                       {90, "xc"},  {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                       {5, "v"},    {4, "iv"},   {1, "i"}};
      std::string text;
      for (const auto& numeral : kNumerals) {
        for (; k >= numeral.value; k -= numeral.value) text += numeral.letters;
      }
      if (style == 'R')
        for (char& c : text) c = static_cast<char>(c - 'a' + 'A');
      return text;
    }
    case 'A':
    case 'a': {
      if (k > kLargestLetters) return "?";
      if (k < 1) return {};
      const char letter = static_cast<char>((style == 'A' ? 'A' : 'a') + (k - 1) % 26);
      return std::string(static_cast<std::size_t>((k - 1) / 26 + 1), letter);
    }
    default:
      return "?";
  }
}

std::optional<std::int64_t> pageLabelNumberValue(char style, std::string_view text) {
  switch (style) {
    case 'D': {
      std::int32_t value = 0;
      const char* end = text.data() + text.size();
      if (text.empty() || uft::parseInt(text.data(), end, &value) != end) return std::nullopt;
      return value;
    }
    case 'r':
      return romanValue(text);
    case 'R': {
      const std::optional<std::string> lower = lowerUpperCase(text, 'C', 'X');
      return lower ? romanValue(*lower) : std::nullopt;
    }
    case 'a':
      return lettersValue(text);
    case 'A': {
      const std::optional<std::string> lower = lowerUpperCase(text, 'A', 'Z');
      return lower ? lettersValue(*lower) : std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

std::optional<PageLabelRange> findPageLabelRange(const Dictionary& tree, std::int32_t page) {
  LabelTreeWalk walk;
  return findRangeIn(walk, tree, page);
}

std::string pageLabel(const std::optional<Dictionary>& tree, std::int32_t page) {
  if (tree) {
    const std::optional<PageLabelRange> range = findPageLabelRange(*tree, page);
    if (range && range->value.GetKind() == ObjectKind::kDictionary) {
      const Dictionary label = range->value.AsDictionary();
      const std::int64_t k = std::int64_t{page} - range->start + label.GetInteger("St", 1);
      return labelPrefix(label) + pageLabelNumberText(labelStyle(label), k);
    }
  }
  return std::to_string(std::int64_t{page} + 1);
}

std::int64_t pageIndexForLabel(const Dictionary& tree, std::string_view label,
                               std::int64_t pageCount) {
  LabelTreeWalk walk;
  return findLabelIn(walk, tree, label, pageCount);
}

}  // namespace empdf
