// Small operations on values that the whole app shares: copies of arrays
// with one edit, the one fixed UTC date format, the user-cancelled error,
// time stamps, the lowercasing of a first letter, the filling of tokens
// written between dollar signs in localized texts, and colours in the
// user-defaults store.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/net/net_error.h"
#include "platform/settings/user_defaults.h"
#include "platform/settings/value.h"

namespace pods {

using platform::settings::Date;

// Arrays: every operation returns a new array and leaves its argument as it was.

// out_of_range when index is beyond the count.
template <class T>
std::vector<T> ArrayByInsertingObject(const std::vector<T>& a, const T& object, std::size_t index) {
  if (index > a.size()) throw std::out_of_range("index beyond the array's count");
  std::vector<T> r = a;
  r.insert(r.begin() + static_cast<std::ptrdiff_t>(index), object);
  return r;
}

template <class T>
std::vector<T> ArrayByRemovingObject(const std::vector<T>& a, const T& object) {
  std::vector<T> r;
  for (const T& e : a)
    if (!(e == object)) r.push_back(e);
  return r;
}

// An unchanged copy when index is not below the count.
template <class T>
std::vector<T> ArrayByRemovingObjectAtIndex(const std::vector<T>& a, std::size_t index) {
  std::vector<T> r = a;
  if (index < r.size()) r.erase(r.begin() + static_cast<std::ptrdiff_t>(index));
  return r;
}

template <class T>
std::vector<T> ArrayByRemovingFirstObject(const std::vector<T>& a) {
  return ArrayByRemovingObjectAtIndex(a, 0);
}

template <class T>
std::vector<T> ArrayByRemovingLastObject(const std::vector<T>& a) {
  return a.empty() ? a : ArrayByRemovingObjectAtIndex(a, a.size() - 1);
}

// The elements at the indexes (ascending) replaced by objects, in order;
// out_of_range for an index not below the count, invalid_argument when
// the counts differ.
template <class T>
std::vector<T> ArrayByReplacingObjectsAtIndexes(const std::vector<T>& a, const std::set<std::size_t>& indexes,
                                                const std::vector<T>& objects) {
  if (indexes.size() != objects.size()) throw std::invalid_argument("indexes and objects differ in count");
  std::vector<T> r = a;
  std::size_t i = 0;
  for (std::size_t index : indexes) {
    if (index >= r.size()) throw std::out_of_range("index beyond the array's count");
    r[index] = objects[i++];
  }
  return r;
}

// Each element kept at its first occurrence (by equality).
template <class T>
std::vector<T> ArrayWithoutDuplicates(const std::vector<T>& a) {
  std::vector<T> r;
  for (const T& e : a)
    if (std::find(r.begin(), r.end(), e) == r.end()) r.push_back(e);
  return r;
}

template <class T>
std::vector<T> ArrayLimitedToCount(const std::vector<T>& a, std::size_t n) {
  return std::vector<T>(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(n, a.size())));
}

// test(element, index, stop): setting stop ends the walk.
template <class T>
std::vector<T> SubarrayOfObjectsPassingTest(const std::vector<T>& a,
                                            const std::function<bool(const T&, std::size_t, bool&)>& test) {
  std::vector<T> r;
  bool stop = false;
  for (std::size_t i = 0; i < a.size() && !stop; ++i)
    if (test(a[i], i, stop)) r.push_back(a[i]);
  return r;
}

template <class T>
std::vector<T> ArrayByReplacingOccurencesOfObject(const std::vector<T>& a, const T& object, const T& with) {
  std::vector<T> r = a;
  for (T& e : r)
    if (e == object) e = with;
  return r;
}

template <class T, class Fn>
auto ArrayByTransformingArrayUsingBlock(const std::vector<T>& a, Fn block) {
  std::vector<decltype(block(a[0], std::size_t{0}))> r;
  r.reserve(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) r.push_back(block(a[i], i));
  return r;
}

// Dates in the one fixed form yyyy-MM-ddTHH:mm:ss, in UTC, read and written
// with POSIX digits and the Gregorian calendar whatever the user's locale.
// invalid_argument "dateString not valid" for an empty text; nothing for
// a text of another form or an impossible date.
std::optional<Date> DateWithUTCDateString(std::string_view text);
// invalid_argument "date == nullptr" without a date.
std::string UtcDateStringWithDate(const Date* date);

// ISO 8601 with the local time-zone offset, to the second:
// "2024-03-07T21:15:00+05:30" (the offset of the local zone at that moment,
// "+00:00" in UTC). Reading takes any offset ("Z", "+05:30", "-0330") and
// an optional fraction of a second; nothing for anything else.
std::string ISO8601StringWithDate(Date date);
std::optional<Date> DateWithISO8601String(std::string_view text);

// The current date and time in the user's locale's own form.
std::string StringWithCurrentTimeStamp();
// Milliseconds since 1970-01-01 00:00 UTC, as decimal digits.
std::string StringWithCurrentIntegralTimeStamp();
std::string StringByAppendingCurrentIntegralTimeStamp(std::string_view text);

// The text with its first letter lowercased (letters A to Z; an empty
// text stays empty).
std::string StringByLowercasingFirstChar(std::string_view text);
// Each key's occurrences replaced by its value, key after key in the
// dictionary's order, each step working on the previous one's result
// (literal, case-sensitive; an empty key replaces nothing).
std::string StringByReplacingTokensFromDictionary(std::string_view text,
                                                  const std::map<std::string, std::string>& tokens);

// A user's cancel: the Cocoa domain's code 3072; a cancelled URL request
// (the URL domain's -999) counts as one too.
inline constexpr long kUserCancelledErrorCode = 3072;
inline constexpr const char* kURLErrorDomain = platform::net::kNetErrorDomain;
inline constexpr long kURLErrorCancelled = platform::net::kNetCancelled;
platform::Error ErrorForUserCancelled();
bool IsUserCancelled(const platform::Error& error);

// A colour of the RGB model, each component from 0 to 1.
struct Color {
  double red = 0, green = 0, blue = 0, alpha = 1;
  friend bool operator==(const Color&, const Color&) = default;
};
// Its record in the user-defaults store: 32 bytes, four little-endian
// IEEE 754 doubles, red, green, blue, alpha.
platform::settings::Bytes ColorRecord(const Color& color);
// Nothing unless the value is such a record.
std::optional<Color> ColorFromRecord(const platform::settings::Value& value);
void SetColor(platform::settings::UserDefaults& defaults, std::string_view key, const Color& color);
std::optional<Color> ColorForKey(const platform::settings::UserDefaults& defaults, std::string_view key);

}  // namespace pods
