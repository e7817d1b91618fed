/*
 * Turns instants into pattern-shaped text and back through ICU functions looked up in a library
 * opened at run time. The constructor converts the pattern and zone to UTF-16 and opens an ICU
 * format, which the object owns until its destructor closes it. All formatters share one function
 * table, so a non-null formatter_ also means the table was loaded when it was made. Formatting and
 * parsing check formatter_ first and give an empty result without it.
 */
#include "viewer/forms/kn_date_formatter.h"

#include <unicode/udat.h>
#include <unicode/ustring.h>
#include <unicode/uversion.h>

#include <cmath>
#include <vector>

#include "platform/shared_library.h"

namespace {

// clang-format off
#define FOLIVO_ICU_DATE_FUNCTIONS(F) \
  F(udat_open) F(udat_close) F(udat_format) F(udat_parse) F(udat_setLenient) F(u_strFromUTF8) F(u_strToUTF8)
// clang-format on

struct IcuDateLibrary {
#define FOLIVO_ICU_DATE_MEMBER(name) decltype(&::name) name = nullptr;
  FOLIVO_ICU_DATE_FUNCTIONS(FOLIVO_ICU_DATE_MEMBER)
#undef FOLIVO_ICU_DATE_MEMBER
};

// Two steps, so that a macro argument is expanded before it is quoted: a major version of 74 gives
// "libicui18n.so.74", and function names that ICU's headers rename with a version suffix are
// quoted with that suffix.
#define FOLIVO_ICU_DATE_STRING_OF(x) #x
#define FOLIVO_ICU_DATE_STRING(x) FOLIVO_ICU_DATE_STRING_OF(x)
constexpr const char* kIcuI18nSoname = "libicui18n.so." FOLIVO_ICU_DATE_STRING(U_ICU_VERSION_MAJOR_NUM);

bool bindIcuDates(const platform::SharedLibrary& library, IcuDateLibrary& table, std::string& error) {
  bool complete = true;
// The bind call stands left of && so that it still runs for the remaining functions after one has
// failed.
#define FOLIVO_ICU_DATE_BIND(name) \
  complete = library.bind(table.name, FOLIVO_ICU_DATE_STRING(name), error) && complete;
  FOLIVO_ICU_DATE_FUNCTIONS(FOLIVO_ICU_DATE_BIND)
#undef FOLIVO_ICU_DATE_BIND
  return complete;
}

const IcuDateLibrary* dateLibrary() {
  // For the process: a field may be formatted in an exit handler.
  static auto* table = new platform::LibraryTable<IcuDateLibrary>(kIcuI18nSoname, &bindIcuDates);
  return table->get();
}

// The first call only measures, the second writes. An empty result means either empty text or a
// failed conversion, so callers that care must compare with the input.
std::vector<UChar> toUtf16(const IcuDateLibrary& lib, const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  lib.u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  std::vector<UChar> out(static_cast<std::size_t>(length) + 1);
  // The measuring call leaves a buffer overflow error behind, and ICU functions do nothing when
  // entered with a failing status.
  status = U_ZERO_ERROR;
  lib.u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                    static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::string toUtf8(const IcuDateLibrary& lib, const std::vector<UChar>& text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  lib.u_strToUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  std::string out(static_cast<std::size_t>(length) + 1, '\0');
  status = U_ZERO_ERROR;
  lib.u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                  static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace

#ifdef FOLIVO_LINKED_AT_START
// Makes the library needed at start (see folivo_runtime_library).
extern const void* const kIcuDatesLinkedAtStart;
[[gnu::used]] const void* const kIcuDatesLinkedAtStart = reinterpret_cast<const void*>(&::udat_open);
#endif

KNDateFormatter::KNDateFormatter(const std::string& pattern, const std::string& timeZone) {
  const IcuDateLibrary* lib = dateLibrary();
  if (!lib) return;
  // Text would not survive the conversion: no formatter.
  const std::vector<UChar> p = toUtf16(*lib, pattern);
  if (p.empty() && !pattern.empty()) return;
  const std::vector<UChar> zone = toUtf16(*lib, timeZone);
  UErrorCode status = U_ZERO_ERROR;
  // A null zone selects ICU's default time zone.
  UDateFormat* f = lib->udat_open(UDAT_PATTERN, UDAT_PATTERN, "en_US_POSIX", zone.empty() ? nullptr : zone.data(),
                                  static_cast<int32_t>(zone.size()), p.data(), static_cast<int32_t>(p.size()), &status);
  if (U_FAILURE(status)) {
    if (f) lib->udat_close(f);
    return;
  }
  // Strict, so 02/30/2001 is refused rather than rolled over into March.
  lib->udat_setLenient(f, false);
  formatter_ = f;
}

KNDateFormatter::~KNDateFormatter() {
  if (formatter_) dateLibrary()->udat_close(static_cast<UDateFormat*>(formatter_));
}

std::string KNDateFormatter::format(double seconds) const {
  if (!formatter_ || !std::isfinite(seconds)) return {};
  const IcuDateLibrary& lib = *dateLibrary();
  auto* f = static_cast<UDateFormat*>(formatter_);
  UErrorCode status = U_ZERO_ERROR;
  // ICU counts in milliseconds. This call measures, so overflow is the expected outcome: for
  // MM/dd/yyyy it gives 10, the buffer gets 11 with the terminator, and the result is cut back to
  // 10.
  const int32_t length = lib.udat_format(f, seconds * 1000.0, nullptr, 0, nullptr, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return {};
  std::vector<UChar> out(static_cast<std::size_t>(length) + 1);
  status = U_ZERO_ERROR;
  lib.udat_format(f, seconds * 1000.0, out.data(), static_cast<int32_t>(out.size()), nullptr, &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<std::size_t>(length));
  return toUtf8(lib, out);
}

std::optional<double> KNDateFormatter::parse(const std::string& text) const {
  if (!formatter_ || text.empty()) return std::nullopt;
  const IcuDateLibrary& lib = *dateLibrary();
  const std::vector<UChar> t = toUtf16(lib, text);
  if (t.empty()) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  int32_t position = 0;
  const UDate date = lib.udat_parse(static_cast<UDateFormat*>(formatter_), t.data(), static_cast<int32_t>(t.size()),
                                    &position, &status);
  // ICU accepts a matching prefix: "02/29/2000 and more" stops at position 10 of 19 and is refused
  // here.
  if (U_FAILURE(status) || position != static_cast<int32_t>(t.size())) return std::nullopt;
  return date / 1000.0;
}
