/*
 * Maps the integer-keyed parameter dictionaries of the runtime to the entries of a PDF annotation
 * dictionary and back, and creates new annotations on a page. A write goes from setProperty
 * through setPropertyValue to a setter for one entry, then optionally to the modification date and
 * appearance, and ends by telling the comment manager that the annotation changed. The annotation
 * dictionary itself holds the values, so each read goes back to it. Many accessors catch
 * exceptions, report them as warnings and return a fallback; the helpers without a try block let
 * them reach the caller. The factory wraps existing annotations or builds new ones, where the
 * rectangle must be written before the popup is placed.
 */
#include "docapi/empdf/pdf_comment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_comment_manager.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/uft/date.h"
#include "docapi/uft/struct_types.h"
#include "docapi/uft/utf.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/pdf/pdf_date.h"
#include "engine/render/annotation_drawing.h"
#include "engine/store/array.h"
#include "engine/store/container_impl.h"
#include "engine/store/store.h"
#include "engine/store/text_string_to_utf8.h"

namespace empdf {

namespace store = morvane::pdf::store;
using morvane::pdf::document::PageID;

namespace {

// Bit values in the annotation's F entry. NoZoom keeps the size on screen fixed and NoRotate keeps
// the annotation upright; in both cases the upper left corner of Rect stays in place.
constexpr std::int32_t kFlagNoZoom = 8;
constexpr std::int32_t kFlagNoRotate = 16;

uft::Value commentKey(std::int32_t code) { return uft::Value::fromInt(code); }

// An absent key and a stored null count alike as "not given", so the setters that ask here leave
// the existing entry alone in both cases.
bool hasParameter(const uft::Dict& params, std::int32_t code) {
  return !params.isNull() && !params.get(commentKey(code)).isNull();
}

// Milliseconds on the runtime's date scale of a parsed PDF date, in UTC.
std::int64_t commentDateMilliseconds(const mvk::pdf::pdf_date& date) {
  const std::int64_t ms = uft::Date::toMilliseconds(date.year, date.month, date.day, date.hour,
                                                    date.minute, date.second, 0);
  // The offset is subtracted because local time runs ahead of UTC by it: 12:00 at +120 minutes
  // loses 7,200,000 ms and becomes 10:00 UTC. A date without an offset is taken as UTC.
  return ms - std::int64_t{date.utc_offset_minutes.value_or(0)} * 60000;
}

// The rotation matrix of a quarter turn, and its inverse mapping about a
// pivot: the rectangle's corners q go to p + M(q - p); the bounding box.
CommentRect mapRectAbout(const CommentRect& r, const APMatrix& m, double px, double py) {
  // All four corners are mapped, since a quarter turn changes which of them is the lowest or
  // leftmost; mapping two opposite corners and keeping their order could give negative sizes.
  double xs[4] = {r.x, r.x + r.width, r.x, r.x + r.width};
  double ys[4] = {r.y, r.y, r.y + r.height, r.y + r.height};
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int i = 0; i < 4; ++i) {
    const double dx = xs[i] - px, dy = ys[i] - py;
    const double x = px + m.a * dx + m.c * dy;
    const double y = py + m.b * dx + m.d * dy;
    // The first corner seeds all four bounds, so the zeros they start with never enter the result.
    if (i == 0 || x < minX) minX = x;
    if (i == 0 || x > maxX) maxX = x;
    if (i == 0 || y < minY) minY = y;
    if (i == 0 || y > maxY) maxY = y;
  }
  return {minX, minY, maxX - minX, maxY - minY};
}

// Throws when the matrix has no inverse. The rectangle setter and hitTest run this inside their
// try blocks, so there it ends as a reported warning.
APMatrix invertedOrThrow(const APMatrix& m) {
  APMatrix inverse;
  if (!invertMatrix(m, inverse)) throw mvk::corrupt_data();
  return inverse;
}

CommentRect normalisedRect(const store::Array& array) {
  const morvane::Rectangle r = store::RectangleFromArray(array);
  return {r.x, r.y, r.width, r.height};
}

// Lists the subtypes that can be created from parameters. Popup and 3D are known to
// commentSubtypeOfName but give nullptr here, which makes the factory refuse them.
const char* subtypeNameOfCode(std::int32_t code) {
  switch (code) {
    case nqdoc::kCommentText: return "Text";
    case nqdoc::kCommentHighlight: return "Highlight";
    case nqdoc::kCommentStrikeOut: return "StrikeOut";
    case nqdoc::kCommentUnderline: return "Underline";
    case nqdoc::kCommentFreeText: return "FreeText";
    case nqdoc::kCommentInk: return "Ink";
    default: return nullptr;
  }
}

template <class T>
std::shared_ptr<nqdoc::Comment> makeCommentOf(PDFDocument* document,
                                              const store::Dictionary& annotation,
                                              const PageID& page) {
  return std::make_shared<T>(document, annotation, page);
}

}  // namespace

// ---- Free functions

void formatPDFDate(std::int64_t seconds, char* buffer, int size) {
  // A null buffer or a size without room for the terminator leaves everything untouched.
  if (!buffer || size <= 0) return;
  // The fields are taken in UTC, which is why the text can end in a fixed Z00'00.
  const uft::Date::Fields f = uft::Date::fields(uft::Date::unixEpoch() + seconds * 1000);
  char text[64];
  std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02dZ00'00", f.year, f.month, f.day,
                f.hour, f.minute, f.second);
  // The full text is 22 characters for a four-digit year. A smaller buffer gets a cut but still
  // terminated string, because size - 1 leaves one byte for the NUL.
  const std::size_t n = std::min(std::strlen(text), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
}

// Text made of 7-bit characters is returned unchanged; anything else becomes big-endian UTF-16
// after the byte order mark FE FF. For example, U+00E9 gives FE FF 00 E9. Null counts as empty
// text, and the input ends at its first NUL.
std::string encodeTextString(const char* utf8) {
  const std::string_view text = utf8 ? utf8 : "";
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(text);
  std::string out = "\xFE\xFF";
  const auto unit = [&out](std::uint32_t u) {
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u & 0xFF);
  };
  std::size_t at = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  while (at < text.size()) {
    const std::size_t before = at;
    char32_t code = uft::utf::decodeUTF8(bytes, text.size(), &at);
    // Guarantees progress: if the decoder consumed nothing, one byte is skipped, as the loop would
    // otherwise never end.
    if (at == before) ++at;
    // A value beyond the Unicode range becomes the replacement character, so the surrogate
    // arithmetic below stays within its 20 bits.
    if (code > 0x10FFFF) code = 0xFFFD;
    // Characters above U+FFFF need a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper ten
    // bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      unit(0xD800 | (code >> 10));
      unit(0xDC00 | (code & 0x3FF));
    } else {
      unit(code);
    }
  }
  return out;
}

// GetPageRotation counts quarter turns, so 1 becomes 90 degrees. setPopupRect uses the quarter
// turns directly; pageRotation works with these degrees.
std::int32_t getPageRotation(store::Store& s, const PageID& page) {
  return morvane::pdf::document::GetPageRotation(morvane::pdf::document::GetPageDictionary(s, page)) * 90;
}

// The nested dictionary holds edges, not sizes: x 10 with width 30 is stored as left 10 and right
// 40. readRectParameter does the reverse, so the two must agree on the four keys.
void putRectIntoDict(uft::Dict& out, std::int32_t key, double x, double y, double width,
                     double height) {
  uft::Dict rect = uft::Dict::create(4);
  rect.set(commentKey(nqdoc::prop::kRectLeft), uft::Value::fromFloat(static_cast<float>(x)));
  rect.set(commentKey(nqdoc::prop::kRectBottom), uft::Value::fromFloat(static_cast<float>(y)));
  rect.set(commentKey(nqdoc::prop::kRectRight), uft::Value::fromFloat(static_cast<float>(x + width)));
  rect.set(commentKey(nqdoc::prop::kRectTop), uft::Value::fromFloat(static_cast<float>(y + height)));
  out.set(commentKey(key), rect);
}

// The runtime has four number forms: plain int, plain float, and boxed double and 64-bit integer.
// Anything else, numeric text included, is no number. A 64-bit integer beyond 2^53 may be rounded.
std::optional<double> numberOfValue(const uft::Value& v) {
  if (v.isInt()) return v.asInt();
  if (v.isFloat()) return v.asFloat();
  if (v.isStruct(uft::types::kDouble)) return uft::doubleOf(v);
  if (v.isStruct(uft::types::kInt64)) return static_cast<double>(uft::int64Of(v));
  return std::nullopt;
}

// A null dictionary, a missing key and a value that is no number all give nullopt, so callers need
// a single test.
std::optional<double> numberParameter(const uft::Dict& params, std::int32_t code) {
  if (params.isNull()) return std::nullopt;
  return numberOfValue(params.get(commentKey(code)));
}

CommentRect readRectParameter(const uft::Dict& params, std::int32_t code) {
  if (params.isNull()) return {};
  const uft::Dict rect = uft::Dict::fromValue(params.get(commentKey(code)));
  if (rect.isNull()) return {};
  const auto l = numberParameter(rect, nqdoc::prop::kRectLeft);
  const auto b = numberParameter(rect, nqdoc::prop::kRectBottom);
  const auto r = numberParameter(rect, nqdoc::prop::kRectRight);
  const auto t = numberParameter(rect, nqdoc::prop::kRectTop);
  // One missing edge makes the whole rectangle empty, which setRect takes as "no rectangle given".
  // Edges in reverse order are kept as a negative size: left 40 and right 10 give x 40, width -30.
  if (!l || !b || !r || !t) return {};
  return {*l, *b, *r - *l, *t - *b};
}

// Opacity that is missing or no number counts as fully opaque.
double getOpacityParameter(const uft::Dict& params) {
  return numberParameter(params, nqdoc::prop::kOpacity).value_or(1);
}

bool isAnnotationDrawnInRect(const store::Dictionary& annotation, const morvane::Rectangle& rect) {
  const std::optional<store::Array> array = annotation.GetOptionalArray("Rect");
  if (!array) return false;
  const morvane::Rectangle r = store::RectangleFromArray(*array);
  // A rectangle without area on either side never matches, even when it lies inside the other one.
  if (r.width <= 0 || r.height <= 0 || rect.width <= 0 || rect.height <= 0) return false;
  // The comparisons are strict, so rectangles that share just an edge do not overlap: one ending
  // at x 10 and one starting at x 10 give false. The drawable test runs only after an overlap.
  const bool overlap = r.x < rect.x + rect.width && rect.x < r.x + r.width &&
                       r.y < rect.y + rect.height && rect.y < r.y + r.height;
  return overlap && morvane::pdf::render::IsAnnotationDrawable(annotation);
}

// Each byte of separators is a separator by itself, and runs of them produce no empty parts:
// "a,,b;" split at ",;" gives "a" and "b". The vector passed in is replaced, not appended to.
void splitString(const uft::String& text, uft::Vector& out, const uft::String& separators) {
  out = uft::Vector::create();
  const std::string_view t = text.view();
  const std::string_view seps = separators.view();
  std::size_t at = 0;
  while (at < t.size()) {
    while (at < t.size() && seps.find(t[at]) != std::string_view::npos) ++at;
    const std::size_t start = at;
    while (at < t.size() && seps.find(t[at]) == std::string_view::npos) ++at;
    // The part is empty only when the text ended in separators; this test keeps that last empty
    // piece out.
    if (at > start) out.append(uft::String(t.data() + start, at - start));
  }
}

// ---- PDFComment

PDFComment::PDFComment(PDFDocument* document, const store::Dictionary& annotation,
                       const PageID& page)
    : annotation_(annotation), document_(document), page_(page) {}

// An annotation that belongs to no store raises corrupt_data. Callers without their own try block,
// such as getCommentID, pass that on.
store::Store& PDFComment::store() const {
  store::Store* s = annotation_.store();
  if (!s) throw mvk::corrupt_data();
  return *s;
}

// May be null; the methods here that use the document's comment manager test the pointer first.
nqdoc::Document* PDFComment::getDocument() { return document_; }

// The comparison is exact, including upper and lower case. An unknown name gives nullopt, so each
// caller picks its own fallback.
std::optional<std::int32_t> commentSubtypeOfName(std::string_view name) {
  static constexpr std::pair<std::string_view, std::int32_t> kCodes[] = {
      {"Text", nqdoc::kCommentText},          {"Highlight", nqdoc::kCommentHighlight},
      {"StrikeOut", nqdoc::kCommentStrikeOut}, {"Underline", nqdoc::kCommentUnderline},
      {"Ink", nqdoc::kCommentInk},            {"FreeText", nqdoc::kCommentFreeText},
      {"Popup", nqdoc::kCommentPopup},        {"3D", nqdoc::kComment3D}};
  for (const auto& [text, code] : kCodes)
    if (name == text) return code;
  return std::nullopt;
}

// An unknown subtype and a failed read both end as kCommentOther, but only the failure is
// reported.
std::int32_t PDFComment::getSubtye() {
  try {
    return commentSubtypeOfName(annotation_.GetName("Subtype").GetBytes()).value_or(nqdoc::kCommentOther);
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFComment::getSubtye", kSeverityWarning);
    return nqdoc::kCommentOther;
  }
}

// Writes the value under its own code, or under several keys for the colour. An unknown code
// leaves the dictionary as it was.
void PDFComment::getProperty(uft::Dict& out, std::int32_t code) {
  using namespace nqdoc::prop;
  switch (code) {
    case kContents:
      out.set(commentKey(code), getString("Contents", nq::String("")).toUFTString());
      break;
    case kRect: getRect(out); break;
    case kFlags: out.set(commentKey(code), uft::Value::fromInt(getInt("F", 0))); break;
    case kAuthor: out.set(commentKey(code), getString("T", nq::String("")).toUFTString()); break;
    case kColor: getColor(out); break;
    case kOpacity:
      out.set(commentKey(code), uft::Value::fromFloat(static_cast<float>(getOpacity())));
      break;
    case kStrokeWidth: getStrokeWidth(out); break;
    case kModDate:
    case kCreationDate:
    // Three codes share one read. The two text forms always set their key, with an empty string
    // when the date can't be read; kModDateValue sets a date value, and sets nothing when the read
    // fails.
    case kModDateValue: {
      std::int64_t seconds = 0;
      const char* key = code == kCreationDate ? "CreationDate" : "M";
      const bool read = getDate(key, seconds);
      const std::int64_t ms = uft::Date::unixEpoch() + seconds * 1000;
      if (code == kModDateValue) {
        if (read) out.set(commentKey(code), uft::Date::fromMilliseconds(ms));
      } else {
        out.set(commentKey(code), read ? uft::Date::toShortString(ms) : uft::String(""));
      }
      break;
    }
    default: break;
  }
}

// The notification comes after the value, the date stamp and the appearance, so the manager sees
// the finished annotation. It is also sent for a code that changed nothing.
void PDFComment::setProperty(uft::Dict& params, std::int32_t code, bool stamp) {
  using namespace nqdoc::prop;
  setPropertyValue(params, code, stamp);
  // Its rectangle may have moved: the page's indexes take it.
  annotationChanged();
}

// Does nothing for a comment without a document or a document without a manager.
void PDFComment::annotationChanged() {
  if (document_ && document_->commentManager()) document_->commentManager()->annotationChanged(page_, annotation_);
}

void PDFComment::setPropertyValue(uft::Dict& params, std::int32_t code, bool stamp) {
  using namespace nqdoc::prop;
  switch (code) {
    case kContents: setContentsFromParameters(params); break;
    case kRect: setRect(params, true); break;
    case kFlags: setFlagsFromParameters(params); break;
    case kAuthor:
      if (hasParameter(params, kAuthor))
        setString("T", params.get(commentKey(kAuthor)).toString());
      break;
    case kColor: setColor(params, true); break;
    case kOpacity: setOpacity(params); break;
    case kStrokeWidth: setStrokeWidth(params, true); break;
    case kModDate: setModificationDateFromParameters(params); break;
    case kCreationDate: setCreationDateFromParameters(params); break;
    // Returns instead of breaking, so an unknown code neither stamps the modification date nor
    // rebuilds the appearance.
    default: return;
  }
  // The stamp follows the property and replaces M even when the property was kModDate itself; a
  // caller who wants its own date kept passes stamp as false. The appearance comes last, once the
  // new entries are in place.
  if (stamp) {
    uft::Dict now = uft::Dict::create(1);
    now.set(commentKey(kModDate), uft::Date::nowISOString());
    setModificationDateFromParameters(now);
    generateAppearance(params);
  }
}

// Ignores its arguments and writes no file; the empty string is the answer at this level.
nq::String PDFComment::exportDataToTempFile(const nq::String&, const nq::String&, std::int32_t) {
  return nq::String("");
}

nqdoc::CommentID PDFComment::getCommentID() {
  // The identity is looked up for the store's current version. Its position is unsigned and the
  // comment ID signed, so a position above the signed maximum throws instead of turning negative.
  const store::IdentityRecord identity =
      annotation_.payload().IdentityForVersion(store().GetCurrentVersion());
  if (identity.position > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    throw std::overflow_error("comment identity");
  return {static_cast<std::int64_t>(identity.position), identity.tag};
}

void PDFComment::getRect(uft::Dict& out) {
  try {
    const std::optional<store::Array> array = annotation_.GetOptionalArray("Rect");
    // Without a Rect the key stays unset, so the caller can tell "no rectangle" from a rectangle
    // at the origin.
    if (!array) return;
    const CommentRect r = normalisedRect(*array);
    putRectIntoDict(out, nqdoc::prop::kRect, r.x, r.y, r.width, r.height);
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFComment::getRect", kSeverityWarning);
  }
}

// Unlike the overload that fills a dictionary, this one has to return something, so a failure
// gives an empty rectangle after the warning.
CommentRect PDFComment::getRect() {
  try {
    return normalisedRect(annotation_.GetArray("Rect"));
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFComment::getRect", kSeverityWarning);
    return {};
  }
}

void PDFComment::setRect(const CommentRect& rect, bool create) {
  try {
    std::optional<store::Array> array = annotation_.GetOptionalArray("Rect");
    // With create false, an existing Rect is replaced but a missing one is not added.
    if (!array && !create) return;
    // The old array is removed first because the numbers below are appended at the end; otherwise
    // they would follow the old four.
    annotation_.Remove("Rect");
    const store::Array fresh = annotation_.GetOrCreateArray("Rect");
    // Puts the corners in order for negative sizes: x 40 with width -30 is written as 10 and 40.
    const double x0 = std::min(rect.x, rect.x + rect.width), x1 = std::max(rect.x, rect.x + rect.width);
    const double y0 = std::min(rect.y, rect.y + rect.height), y1 = std::max(rect.y, rect.y + rect.height);
    for (const double v : {x0, y0, x1, y1}) fresh.SetReal(fresh.size(), v);
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFComment::setRect", kSeverityWarning);
  }
}

void PDFComment::setRect(uft::Dict& params, bool create) {
  try {
    const CommentRect r = readRectParameter(params, nqdoc::prop::kRect);
    // Four zero edges are what readRectParameter returns for missing or incomplete input, so they
    // mean "leave Rect as it is".
    if (r.x == 0 && r.x + r.width == 0 && r.y == 0 && r.y + r.height == 0) return;
    // Infinities and NaN are stopped here, before they can reach the file through the matrix or
    // the corner ordering.
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) ||
        !std::isfinite(r.height))
      return;
    // The parameters give the rectangle as the reader sees it, while Rect holds the unrotated
    // form; getScreenRect makes the opposite conversion.
    setRect(unrotateRect(r), create);
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFComment::setRect", kSeverityWarning);
  }
}

std::int32_t PDFComment::pageRotation() {
  std::int32_t r = getPageRotation(store(), page_) % 360;
  // The remainder of a negative number is negative in C++, so -90 is moved to 270 to match the
  // cases of the switches.
  if (r < 0) r += 360;
  return r;
}

// Without the NoRotate flag, Rect turns with the page and needs no change. With it, the result is
// the rectangle that getScreenRect turns back into the one given. At 90 degrees (x 100, y 200, 30
// by 10) becomes (100, 170, 10 by 30).
CommentRect PDFComment::unrotateRect(const CommentRect& rect) {
  if (!(annotation_.GetInteger("F", 0) & kFlagNoRotate)) return rect;
  APMatrix m;
  // The pivot becomes the upper left corner of the stored rectangle, the same point getScreenRect
  // turns about. In the 90 degree example it is (100, 200), and the stored top is 170 + 30 = 200.
  // Changing a pivot or matrix here needs the matching change there.
  double px = rect.x, py = rect.y + rect.height;
  switch (pageRotation()) {
    case 90: m = {0, 1, -1, 0, 0, 0}, px = rect.x, py = rect.y; break;
    case 180: m = {-1, 0, 0, -1, 0, 0}, px = rect.x + rect.width, py = rect.y; break;
    case 270: m = {0, -1, 1, 0, 0, 0}, px = rect.x + rect.width, py = rect.y + rect.height; break;
    default: break;
  }
  return mapRectAbout(rect, invertedOrThrow(m), px, py);
}

CommentRect PDFComment::getScreenRect(const CommentRect& rect, double zoom) {
  const std::int32_t flags = annotation_.GetInteger("F", 0);
  CommentRect r = rect;
  // Only magnification shrinks the rectangle; at zoom 1 or less it keeps its size. The top is
  // held: y 100 with height 20 at zoom 2 becomes height 10 at y 110, so the top stays at 120.
  if ((flags & kFlagNoZoom) && zoom > 1) {
    const double top = r.y + r.height;
    r.width /= zoom;
    r.height /= zoom;
    r.y = top - r.height;
  }
  if (flags & kFlagNoRotate) {
    APMatrix m;
    switch (pageRotation()) {
      case 90: m = {0, -1, 1, 0, 0, 0}; break;
      case 180: m = {-1, 0, 0, -1, 0, 0}; break;
      case 270: m = {0, 1, -1, 0, 0, 0}; break;
      default: break;
    }
    // Scaling comes before turning and keeps the upper left corner, so both steps use the same
    // fixed point.
    r = mapRectAbout(r, invertedOrThrow(m), r.x, r.y + r.height);
  }
  return r;
}

bool PDFComment::hitTest(double x, double y, double zoom) {
  try {
    // Simple replies can't be hit on the page. Writing the zoom test as !(zoom > 0) also refuses
    // NaN, and keeps zero out of the divisions that follow.
    if (isCommentSimpleReply() || !(zoom > 0)) return false;
    const CommentRect r = getScreenRect(normalisedRect(annotation_.GetArray("Rect")), zoom);
    // The margin is 5 units on screen at every zoom: at zoom 2 it is 2.5 page units on each side.
    const double t = 5 / zoom;
    return r.x - t < x && x < r.x + r.width + t && r.y - t < y && y < r.y + r.height + t;
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFComment::hitTest", kSeverityWarning);
    return false;
  }
}

namespace {

// Each x, y pair of the array moved by dx, dy (a trailing odd number is
// left as it is).
void movePairs(const store::Array& numbers, double dx, double dy) {
  // Testing i + 1 keeps the second access inside the array. Five numbers move as two pairs, and
  // the fifth stays.
  for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
    numbers.SetReal(i, numbers.GetNumber(i) + dx);
    numbers.SetReal(i + 1, numbers.GetNumber(i + 1) + dy);
  }
}

}  // namespace

bool PDFComment::moveBy(double dx, double dy) {
  constexpr double kLimit = 1e6;
  // Refuses non-finite distances and those beyond a million units before anything is written.
  if (!std::isfinite(dx) || !std::isfinite(dy) || std::abs(dx) > kLimit || std::abs(dy) > kLimit) return false;
  // A move by nothing returns false, so the modification date is not touched.
  if (dx == 0 && dy == 0) return false;
  try {
    const std::optional<store::Array> rect = annotation_.GetOptionalArray("Rect");
    if (!rect || rect->size() != 4) return false;
    // The old rectangle is copied out before setRect removes the array it was read from.
    const CommentRect old = normalisedRect(*rect);
    setRect({old.x + dx, old.y + dy, old.width, old.height}, true);
    // The annotation's own points, wherever its subtype keeps them.
    for (const char* key : {"QuadPoints", "Vertices", "L", "CL"})
      if (const std::optional<store::Array> points = annotation_.GetOptionalArray(key)) movePairs(*points, dx, dy);
    if (const std::optional<store::Array> ink = annotation_.GetOptionalArray("InkList"))
      for (std::size_t i = 0; i < ink->size(); ++i)
        if (ink->Get(i).GetKind() == store::ObjectKind::kArray) movePairs(ink->GetArray(i), dx, dy);
    // Its popup opens beside it where it now stands.
    if (const std::optional<store::Dictionary> popup = annotation_.GetOptionalDictionary("Popup"))
      if (const std::optional<store::Array> box = popup->GetOptionalArray("Rect"); box && box->size() == 4) {
        movePairs(*box, dx, dy);
        // The popup is an annotation of its own, so the manager is told about it separately from
        // its parent.
        if (document_ && document_->commentManager()) document_->commentManager()->annotationChanged(page_, *popup);
      }
    uft::Dict now = uft::Dict::create(1);
    now.set(uft::Value::fromInt(nqdoc::prop::kModDate), uft::Date::nowISOString());
    setModificationDateFromParameters(now);
    annotationChanged();
    return true;
  } catch (...) {
    // The failure may have come after some entries had already moved, so the manager is told here
    // too.
    annotationChanged();
    reportCurrentException(document_, nullptr, "PDFComment::moveBy", kSeverityWarning);
    return false;
  }
}

// The three keys are set even without a C entry, which then reads as black. getColorRecord instead
// tells "no colour" apart.
void PDFComment::getColor(uft::Dict& out) {
  try {
    double rgb[3] = {0, 0, 0};
    if (const std::optional<store::Array> c = annotation_.GetOptionalArray("C"))
      for (std::size_t i = 0; i < 3 && i < c->size(); ++i) rgb[i] = c->GetNumber(i);
    out.set(commentKey(nqdoc::prop::kRed), uft::Value::fromFloat(static_cast<float>(rgb[0])));
    out.set(commentKey(nqdoc::prop::kGreen), uft::Value::fromFloat(static_cast<float>(rgb[1])));
    out.set(commentKey(nqdoc::prop::kBlue), uft::Value::fromFloat(static_cast<float>(rgb[2])));
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFComment::getColor", kSeverityWarning);
  }
}

void PDFComment::setColor(uft::Dict& params, bool create) {
  try {
    const auto r = numberParameter(params, nqdoc::prop::kRed);
    const auto g = numberParameter(params, nqdoc::prop::kGreen);
    const auto b = numberParameter(params, nqdoc::prop::kBlue);
    // A colour with a component missing changes nothing; partial colours are not merged with the
    // old one.
    if (!r || !g || !b) return;
    if (!annotation_.GetOptionalArray("C") && !create) return;
    // Always three components: a one- or four-component /C beside an RGB
    // colour would be read as something else.
    annotation_.Remove("C");
    const store::Array c = annotation_.GetOrCreateArray("C");
    for (const double v : {*r, *g, *b}) c.SetReal(c.size(), std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0);
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFComment::setColor", kSeverityWarning);
  }
}

// BS takes precedence and Border is read only without it. Exceptions are left to the caller;
// getStrokeWidth catches them.
BorderStyle PDFComment::getBorderStyle() {
  BorderStyle style;
  if (const std::optional<store::Dictionary> bs = annotation_.GetOptionalDictionary("BS")) {
    if (const auto s = bs->GetOptionalName("S")) style.style = std::string(s->GetBytes());
    style.width = bs->GetNumber("W", style.width);
    if (style.style == "D" || style.style == "Dashed") {
      if (const auto d = bs->GetOptionalArray("D")) {
        // The writer's limit caps the count, so the fixed dash array can't overflow. Elements that
        // are no numbers are skipped without using up a place.
        for (std::size_t i = 0; i < d->size() && style.dashCount < APContentStreamWriter::kMaxDashes; ++i) {
          const store::Object e = d->Get(i);
          if (e.GetKind() == store::ObjectKind::kInteger || e.GetKind() == store::ObjectKind::kReal)
            style.dashes[style.dashCount++] = e.GetNumber();
        }
      }
      // A dashed style without a usable dash length is drawn solid.
      if (style.dashCount == 0) style.style = "Solid";
    }
  } else if (const std::optional<store::Array> border = annotation_.GetOptionalArray("Border")) {
    if (border->size() > 3) {
      style.style = "Dashed";
      style.dashes[0] = 3;
      style.dashCount = 1;
    }
    style.width = border->GetNumber(2);
  }
  // A negative or non-finite width falls back to 1, but 0 is kept.
  if (!std::isfinite(style.width) || style.width < 0) style.width = 1;
  return style;
}

void PDFComment::getStrokeWidth(uft::Dict& out) {
  try {
    out.set(commentKey(nqdoc::prop::kStrokeWidth),
            uft::Value::fromFloat(static_cast<float>(getBorderStyle().width)));
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFComment::getStrokeWidth", kSeverityWarning);
  }
}

void PDFComment::setStrokeWidth(uft::Dict& params, bool create) {
  try {
    const auto width = numberParameter(params, nqdoc::prop::kStrokeWidth);
    if (!width || !std::isfinite(*width)) return;
    const store::Object bs = annotation_.Get("BS");
    // A missing BS is created as an indirect object when create allows it. getBorderStyle then
    // takes the width from there, whatever a Border entry says.
    if (bs.IsNull()) {
      if (!create) return;
      const store::ObjectReference reference = store().AddNewDictionaryObject();
      store().GetObject(reference).AsDictionary().SetReal("W", *width);
      annotation_.SetReference("BS", reference);
    } else if (bs.GetKind() == store::ObjectKind::kDictionary) {
      bs.AsDictionary().SetReal("W", *width);
    } else if (const auto border = annotation_.GetOptionalArray("Border");
               border && border->size() >= 3) {
      // Element 2 is the width in the common three-element form too.
      border->SetReal(2, *width);
    }
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFComment::setStrokeWidth", kSeverityWarning);
  }
}

void PDFComment::setOpacity(uft::Dict& params) {
  try {
    const auto a = numberParameter(params, nqdoc::prop::kOpacity);
    if (!a) return;
    // Stored opacity stays within 0 to 1: 1.5 is written as 1, and so is a value that is not
    // finite.
    annotation_.SetReal("CA", std::isfinite(*a) ? std::clamp(*a, 0.0, 1.0) : 1);
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFComment::setOpacity", kSeverityWarning);
  }
}

// A missing entry, one that is no number and a non-finite value all read as opaque. A finite value
// is returned as the file has it, without the clamp that setOpacity applies.
double PDFComment::getOpacity() {
  const store::Object ca = annotation_.Get("CA");
  if (ca.GetKind() == store::ObjectKind::kInteger || ca.GetKind() == store::ObjectKind::kReal) {
    const double a = ca.GetNumber();
    return std::isfinite(a) ? a : 1;
  }
  return 1;
}

Color PDFComment::getColorRecord() {
  const std::optional<store::Array> c = annotation_.GetOptionalArray("C");
  if (!c) return Color::none();
  double v[4] = {0, 0, 0, 0};
  const std::size_t n = c->size();
  // The number of components chooses the colour space: 1 gray, 3 RGB, 4 CMYK. An empty array, or
  // any other length, means no colour.
  if (n != 1 && n != 3 && n != 4) return Color::none();
  for (std::size_t i = 0; i < n; ++i) {
    v[i] = c->GetNumber(i);
    // One component that is not finite discards the whole colour, so a damaged entry isn't drawn
    // in a half-read one.
    if (!std::isfinite(v[i])) return Color::none();
  }
  Color color;
  color.kind = n == 1 ? Color::kGray : n == 3 ? Color::kRGB : Color::kCMYK;
  std::copy(v, v + 4, color.c);
  return color;
}

// The fallback is returned both for a missing entry, silently, and for one that can't be read or
// decoded, with a warning.
nq::String PDFComment::getString(const char* key, const nq::String& fallback) {
  try {
    const std::optional<store::Object> s = annotation_.GetOptionalString(key);
    if (!s) return fallback;
    const std::string text = mvk::pdf::text_string_to_utf8(*s);
    return nq::String(text.data(), text.size());
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFComment::getString", kSeverityWarning);
    return fallback;
  }
}

void PDFComment::setString(const char* key, const uft::String& text) {
  try {
    const std::string bytes = encodeTextString(text.c_str());
    // The length is passed explicitly because UTF-16 text contains zero bytes: U+00E9 is stored as
    // 00 E9, and a NUL-terminated string would stop there.
    annotation_.SetString(key, bytes.data(), bytes.size());
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFComment::setString", kSeverityWarning);
  }
}

// An empty result stands for an absent name as well as a failed read.
uft::String PDFComment::getName(const char* key) {
  try {
    if (const auto name = annotation_.GetOptionalName(key)) {
      const std::string_view bytes = name->GetBytes();
      return uft::String(bytes.data(), bytes.size());
    }
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFComment::getName", kSeverityWarning);
  }
  return uft::String("");
}

void PDFComment::setName(const char* key, const uft::String& name) {
  try {
    annotation_.SetName(key, name.c_str());
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFComment::setName", kSeverityWarning);
  }
}

std::int32_t PDFComment::getInt(const char* key, std::int32_t fallback) {
  try {
    return annotation_.GetInteger(key, fallback);
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFComment::getInt", kSeverityWarning);
    return fallback;
  }
}

void PDFComment::setInt(const char* key, std::int32_t value) {
  try {
    annotation_.SetInteger(key, value);
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFComment::setInt", kSeverityWarning);
  }
}

// On false, seconds keeps the value it had, so callers set it beforehand. A missing entry reads as
// empty text and goes through the same parser.
bool PDFComment::getDate(const char* key, std::int64_t& seconds) {
  const std::string text = getString(key, nq::String("")).toUFTString().c_str();
  const std::optional<mvk::pdf::pdf_date> date = mvk::pdf::parse_pdf_date(text);
  if (!date) return false;
  seconds = (commentDateMilliseconds(*date) - uft::Date::unixEpoch()) / 1000;
  return true;
}

namespace {
void setDateEntryFromParameter(PDFComment& comment, uft::Dict& params, std::int32_t code,
                               const char* key) {
  if (!hasParameter(params, code)) return;
  const uft::String text = params.get(commentKey(code)).toString();
  const std::int64_t ms = uft::Date::parseISO(text);
  // Holds the 22 characters of formatPDFDate and the terminator. The division above it drops
  // fractions of a second, which the format has no place for.
  char buffer[32];
  formatPDFDate((ms - uft::Date::unixEpoch()) / 1000, buffer, sizeof buffer);
  comment.setString(key, uft::String(buffer));
}
}  // namespace

void PDFComment::setModificationDateFromParameters(uft::Dict& params) {
  setDateEntryFromParameter(*this, params, nqdoc::prop::kModDate, "M");
}

void PDFComment::setCreationDateFromParameters(uft::Dict& params) {
  setDateEntryFromParameter(*this, params, nqdoc::prop::kCreationDate, "CreationDate");
}

// Without the parameter the old text stays; an empty string that is given does replace it.
void PDFComment::setContentsFromParameters(uft::Dict& params) {
  if (hasParameter(params, nqdoc::prop::kContents))
    setString("Contents", params.get(commentKey(nqdoc::prop::kContents)).toString());
}

void PDFComment::setFlagsFromParameters(uft::Dict& params) {
  // Clamped first because converting a double outside the range of a 32-bit integer is undefined
  // in C++: 3e9 becomes 2147483647.
  if (const auto flags = numberParameter(params, nqdoc::prop::kFlags))
    setInt("F", static_cast<std::int32_t>(std::clamp(*flags, -2147483648.0, 2147483647.0)));
}

bool PDFComment::hasState() { return annotation_.GetOptionalString("State").has_value(); }

bool PDFComment::isCommentSimpleReply() {
  try {
    // A reply needs IRT as a reference to the parent. One that carries a State string records a
    // state rather than text, so it is not simple.
    if (!annotation_.GetOptionalReference("IRT")) return false;
    if (hasState()) return false;
    const std::optional<store::Object> rt = annotation_.GetOptionalName("RT");
    // R is the default reply type in PDF, so a missing or empty RT counts the same. Another type,
    // such as Group, is not a simple reply.
    return !rt || rt->GetBytes().empty() || rt->GetBytes() == "R";
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFComment::isCommentSimpleReply", kSeverityWarning);
    return false;
  }
}

PDFComment* PDFComment::getInReplyTo() {
  try {
    const store::Object irt = annotation_.Get("IRT");
    if (irt.GetKind() != store::ObjectKind::kDictionary || !document_ ||
        !document_->commentManager())
      return nullptr;
    // The parent is looked up with this comment's own page. The result is a plain pointer obtained
    // from the manager, so the caller must not delete it.
    return document_->commentManager()->getPDFComment(irt.AsDictionary(), page_);
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFComment::getInReplyTo", kSeverityWarning);
    return nullptr;
  }
}

// Tells a missing entry (nullopt) from an empty array (empty vector). The length is not checked
// for whole quads, and an exception goes to the caller.
std::optional<std::vector<float>> PDFComment::readQuadPoints() {
  const std::optional<store::Array> quads = annotation_.GetOptionalArray("QuadPoints");
  if (!quads) return std::nullopt;
  std::vector<float> out;
  out.reserve(quads->size());
  for (std::size_t i = 0; i < quads->size(); ++i)
    out.push_back(static_cast<float>(quads->GetNumber(i)));
  return out;
}

void PDFComment::loadCommonProperties(uft::Dict& out) {
  using namespace nqdoc::prop;
  getRect(out);
  getColor(out);
  getProperty(out, kContents);
  getProperty(out, kAuthor);
  getProperty(out, kModDate);
  getProperty(out, kModDateValue);
  // getProperty has no case for the intent, so it is read straight from IT; an absent IT gives an
  // empty string.
  out.set(commentKey(kIntent), getName("IT"));
  getProperty(out, kFlags);
}

void PDFComment::initializeNewComment(uft::Dict& params) {
  using namespace nqdoc::prop;
  uft::Dict now = uft::Dict::create(2);
  // One time string serves both entries, so a new comment's creation and modification dates are
  // equal.
  const uft::String date = uft::Date::nowISOString();
  now.set(commentKey(kCreationDate), date);
  now.set(commentKey(kModDate), date);
  setCreationDateFromParameters(now);
  setModificationDateFromParameters(now);
  uft::Dict flags = uft::Dict::create(1);
  // 4 is the Print flag. It is written before setRect, which reads F to decide about rotation; as
  // NoRotate is not in it, the rectangle is stored as given.
  flags.set(commentKey(kFlags), uft::Value::fromInt(4));
  setFlagsFromParameters(flags);
  setColor(params, true);
  setRect(params, true);
  setOpacity(params);
  if (hasParameter(params, kAuthor)) setString("T", params.get(commentKey(kAuthor)).toString());
}

// ---- The factory

std::shared_ptr<nqdoc::Comment> PDFCommentFactory::newComment(PDFDocument* document,
                                                              const store::Dictionary& annotation,
                                                              const PageID& page) {
  try {
    // A subtype without a class here, Popup among them, gives nullptr without a report; only an
    // exception is reported.
    const std::string_view name = annotation.GetName("Subtype").GetBytes();
    if (name == "Text") return makeCommentOf<PDFTextComment>(document, annotation, page);
    if (name == "Highlight" || name == "StrikeOut" || name == "Underline")
      return makeCommentOf<PDFHighlightComment>(document, annotation, page);
    if (name == "Ink") return makeCommentOf<PDFInkComment>(document, annotation, page);
    if (name == "FreeText") return makeCommentOf<PDFFreeTextComment>(document, annotation, page);
    if (name == "3D") return makeCommentOf<PDF3DComment>(document, annotation, page);
    return nullptr;
  } catch (...) {
    reportCurrentException(document, nullptr, "PDFCommentFactory::newComment", kSeverityFatal);
    return nullptr;
  }
}

std::shared_ptr<nqdoc::Comment> PDFCommentFactory::newComment(PDFDocument* document,
                                                              uft::Dict& params) {
  try {
    const auto code = numberParameter(params, nqdoc::prop::kType);
    const char* subtype = code ? subtypeNameOfCode(static_cast<std::int32_t>(*code)) : nullptr;
    const auto pageNumber = numberParameter(params, nqdoc::prop::kPage);
    // All inputs are checked before the store is changed, so a refused request leaves no object
    // behind in the file.
    if (!document || !subtype || !pageNumber || !document->store()) return nullptr;
    morvane::pdf::document::PageMap* map = document->getPageMap();
    if (!map) return nullptr;
    const PageID page{map, static_cast<std::int32_t>(*pageNumber)};
    // Nothing goes into the file for a page the map does not know.
    if (map->GetPageIndex(page) < 0) return nullptr;
    store::Store& s = *document->store();
    const store::Dictionary annotation = createAnnotation(s, page, subtype);
    std::shared_ptr<PDFComment> comment;
    switch (static_cast<std::int32_t>(*code)) {
      case nqdoc::kCommentText: comment = std::make_shared<PDFTextComment>(document, annotation, page); break;
      case nqdoc::kCommentFreeText:
        comment = std::make_shared<PDFFreeTextComment>(document, annotation, page);
        break;
      case nqdoc::kCommentInk: comment = std::make_shared<PDFInkComment>(document, annotation, page); break;
      // Highlight, StrikeOut and Underline share this class. No other code gets here, because
      // subtypeNameOfCode has already refused it.
      default: comment = std::make_shared<PDFHighlightComment>(document, annotation, page); break;
    }
    comment->initializeNewComment(params);
    // The popup takes its position from Rect, so it must follow initializeNewComment. Free text
    // shows its words on the page itself and gets none.
    if (*code != nqdoc::kCommentFreeText) createPopup(s, annotation);
    return comment;
  } catch (...) {
    reportCurrentException(document, nullptr, "PDFCommentFactory::newComment", kSeverityFatal);
    return nullptr;
  }
}

store::Dictionary PDFCommentFactory::createAnnotation(store::Store& s, const PageID& page,
                                                      const char* subtype) {
  const store::Dictionary pageDictionary = morvane::pdf::document::GetPageDictionary(s, page);
  const std::optional<store::ObjectReference> pageReference =
      store::GetObjectReference(pageDictionary);
  // The new annotation points back to its page through P, and that takes a page that is an
  // indirect object.
  if (!pageReference || !pageDictionary.IsIndirect()) throw mvk::corrupt_data();
  std::optional<store::Array> annots = pageDictionary.GetOptionalArray("Annots");
  if (!annots) {
    const store::ObjectReference reference{s.NewObjectNumber(), 0};
    s.CreateIndirectObject(reference, store::ObjectKind::kArray);
    pageDictionary.SetReference("Annots", reference);
    // Read back through the page, so that the appending below works on the array the page now
    // refers to.
    annots = pageDictionary.GetArray("Annots");
  }
  const store::ObjectReference reference = s.AddNewDictionaryObject();
  const store::Dictionary annotation = s.GetObject(reference).AsDictionary();
  annotation.SetName("Type", "Annot");
  annotation.SetName("Subtype", subtype);
  annotation.SetReference("P", *pageReference);
  // Writing at index size() appends: the new annotation comes after the existing ones and is drawn
  // above them.
  annots->SetReference(annots->size(), reference, false);
  return annotation;
}

// Relies on createAnnotation having set P and made sure that the page has an Annots array.
store::Dictionary PDFCommentFactory::createPopup(store::Store& s, const store::Dictionary& parent) {
  const store::Dictionary page = parent.GetDictionary("P");
  const store::Array annots = page.GetArray("Annots");
  const std::optional<store::ObjectReference> parentReference = store::GetObjectReference(parent);
  if (!parentReference || !parent.IsIndirect()) throw mvk::corrupt_data();
  const store::ObjectReference reference = s.AddNewDictionaryObject();
  const store::Dictionary popup = s.GetObject(reference).AsDictionary();
  popup.SetName("Type", "Annot");
  popup.SetName("Subtype", "Popup");
  popup.SetBoolean("Open", false);
  // 28 is 4 + 8 + 16: Print with the two flags defined above, so the note keeps its size and stays
  // upright.
  popup.SetInteger("F", 28);
  CommentRect r;
  if (const auto rect = parent.GetOptionalArray("Rect")) r = normalisedRect(*rect);
  setPopupRect(page, popup, r.x, r.y, r.width, r.height);
  popup.SetReference("Parent", *parentReference);
  // The link goes both ways: Parent leads from the popup to the comment, and Popup is the entry
  // moveBy follows to take the note along.
  parent.SetReference("Popup", reference);
  annots.SetReference(annots.size(), reference, false);
  return popup;
}

void PDFCommentFactory::setPopupRect(const store::Dictionary& page, const store::Dictionary& popup,
                                     double x, double y, double width, double height) {
  // The note opens beside the page's visible area: its right edge, or
  // the edge the rotation brings to the reader's right.
  const morvane::Rectangle crop = morvane::pdf::document::GetPageCropBox(page);
  // a and b are the upper left corner of the note. The comment's right and top edges are the
  // starting values, and the rotation replaces one of them with a page edge.
  double a = x + width, b = y + height;
  switch (morvane::pdf::document::GetPageRotation(page)) {
    case 0: a = crop.x + crop.width; break;
    case 1: b = crop.y + crop.height; break;
    case 2: a = crop.x; break;
    case 3: b = crop.y; break;
    default: break;
  }
  popup.Remove("Rect");
  const store::Array rect = popup.GetOrCreateArray("Rect");
  // The note is 180 wide and 120 high, hanging down from b. On an unrotated page with its right
  // edge at 612, a comment with its top at 500 gets 612, 380, 792, 500. On turned pages the
  // NoRotate flag swings the note about (a, b), out past the chosen edge.
  for (const double v : {a, b - 120, a + 180, b}) rect.SetReal(rect.size(), v);
}

}  // namespace empdf
