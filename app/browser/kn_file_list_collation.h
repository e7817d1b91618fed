// The order, the alphabetical sections and the search of the file lists,
// by ICU in the user's locale: a collator orders names as the locale
// reads them (with numbers and case as it ranks them), an alphabetical
// index gives the section titles (the locale's letters, with ICU's
// catch-all buckets before and after them) and the section of a name, and
// a search at the collator's primary strength finds a text inside another
// whatever their case and accents ("ecole" and "ol" in "École").
//
// One collation is made for the process at first use (the platform's
// "current collation", taken once by each list); its questions are
// read-only and may come from any thread.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

class KNFileListCollation {
 public:
  // The user's locale, made once.
  static const KNFileListCollation& current();
  // A locale by its ICU name ("en_US", "de_DE"); an unknown one gives
  // ICU's root order. The C locale's (en_US_POSIX, code-point order) is
  // read as its language's (en_US).
  explicit KNFileListCollation(const std::string& locale);
  ~KNFileListCollation();
  KNFileListCollation(const KNFileListCollation&) = delete;
  KNFileListCollation& operator=(const KNFileListCollation&) = delete;

  // The locale in use (en_US for en_US_POSIX).
  const std::string& locale() const { return locale_; }

  // ---- Order
  // Negative, zero or positive as a sorts before, with or after b.
  int compare(std::string_view a, std::string_view b) const;
  // The bytes whose plain comparison is compare's (for sorting many names).
  std::string sortKey(std::string_view text) const;
  // Items ordered by the collation of key(item); equal keys keep their order.
  template <class T, class Key>
  std::vector<T> sorted(const std::vector<T>& items, Key key) const;

  // ---- Sections
  const std::vector<std::string>& sectionTitles() const { return titles_; }
  // The index beside the list shows every section title.
  const std::vector<std::string>& sectionIndexTitles() const { return titles_; }
  // The section of a name (its first letter's bucket).
  int sectionForName(std::string_view name) const;
  // The section an index entry leads to.
  int sectionForSectionIndexTitleAtIndex(int index) const;

 private:
  struct Icu;
  std::string locale_;
  std::unique_ptr<Icu> icu_;
  std::vector<std::string> titles_;
};

// A search text, matched inside other texts case- and accent-insensitively
// (the collator's primary strength, in the collation's locale). An empty
// pattern matches every text. One thread at a time.
class KNFileListSearch {
 public:
  KNFileListSearch(const KNFileListCollation& collation, std::string_view pattern);
  ~KNFileListSearch();
  KNFileListSearch(const KNFileListSearch&) = delete;
  KNFileListSearch& operator=(const KNFileListSearch&) = delete;
  bool matches(std::string_view text) const;

 private:
  struct Icu;
  std::unique_ptr<Icu> icu_;
  bool empty_ = true;
};

template <class T, class Key>
std::vector<T> KNFileListCollation::sorted(const std::vector<T>& items, Key key) const {
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) keys.emplace_back(sortKey(key(items[i])), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<T> out;
  out.reserve(items.size());
  for (const auto& entry : keys) out.push_back(items[entry.second]);
  return out;
}

}  // namespace app
