// Small shared functions of the viewer: property keys, file URLs, link
// schemes, tolerant comparisons of strings and zoom levels, file-size
// classes for analytics, pixel and point rectangles, and the bridges
// between the document API's strings and std::string (the platform string
// of this port). Stateless and usable on any thread, but for the screen
// scale, read once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "docapi/nq/data.h"
#include "docapi/nq/geometry.h"
#include "docapi/nq/string.h"
#include "docapi/uft/string.h"
#include "docapi/uft/value.h"
#include "docapi/uft/vector.h"
#include "platform/ui/geometry.h"

namespace nq {
// The main screen's scale, read on first use and cached.
double getScreenScale();
}  // namespace nq

namespace folivo::utils {

// The longest path fileURL accepts: Linux's PATH_MAX.
inline constexpr std::size_t kMaxFileURLPathBytes = 4096;

// The non-null keys joined by " /" (a key followed only by null keys still
// gets its separator); count keys, all null, is a fatal assertion.
nq::String combineKeys(int count, ...);
// The path's file URL (platform::files::FileURLForPath: absolute, percent-
// encoded); the null string for a null path
// or one longer than kMaxFileURLPathBytes.
nq::String fileURL(const nq::String& path);
// Whether the text begins with "http://", "https://", "mailto:" or "tel:",
// letters compared without regard to case.
bool hasKnownURLScheme(const nq::String& text);
bool isEqualNQString(const nq::String& a, const nq::String& b);
bool isEqualNQData(const nq::Data& a, const nq::Data& b);
// CR LF counts as one line end, and any line end (CR or LF) matches any.
bool isEqualIgnoringLineEnds(const nq::String& a, const nq::String& b);
// Tokens between runs of delimiter characters, appended to out.
void split(const nq::String& text, uft::Vector& out, const char* delimiters);
std::size_t boundedLength(const char* text, std::size_t limit);
// Zoom levels compared at four decimal places (each value times 10,000,
// truncated toward zero).
bool isEqualAtPrecision(double a, double b);
bool isLessAtPrecision(double a, double b);
// The analytics class of a file size ("0KB - 100KB" ... "Greater than 500MB").
nq::String fileSizeBucket(std::int64_t bytes);

// Pixels of the main screen to points and back (s the screen scale;
// points to pixels truncate each product).
platform::ui::Rect pixelRectToPointRect(const nq::IntegralRect& pixels);
nq::IntegralRect pointRectToPixelRect(const platform::ui::Rect& points);

// MD5 of a file's bytes as 32 lower-case hexadecimal digits; none when the
// file cannot be opened or read.
std::optional<std::string> md5StringForFileWithPath(const std::string& path);

// String bridges. The null uft value throws std::invalid_argument; a null
// nq::String gives the empty string.
std::string stringWithNQString(const nq::String& text);
std::string stringWithUFTString(const uft::String& text);
std::string stringWithUFTValue(const uft::Value& value);
nq::String nqString(const std::string& text);
uft::String uftString(const std::string& text);

// The text colour of the selected row of a form's choice list.
platform::ui::Color selectedChoiceTextColor();

}  // namespace folivo::utils
