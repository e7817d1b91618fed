// The layout of text fields and combo boxes: the default appearance and its
// font, the value as one line, wrapped lines or comb cells, the cutting of
// old text and images out of the kept appearance, and the image path (text
// the font cannot show rendered by the viewer, and supplied pictures).
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "docapi/empdf/comment_fonts.h"
#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/field_layout.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_field.h"
#include "docapi/nq/appearance_generator.h"
#include "docapi/uft/utf.h"
#include "engine/document/document.h"
#include "engine/fonts/char_code_map.h"
#include "engine/fonts/pdf_font.h"
#include "engine/fonts/pdf_font_cache.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/object_copier.h"
#include "engine/store/store.h"

namespace empdf {

namespace store = morvane::pdf::store;
namespace text = morvane::pdf::text;

namespace {

// The six white-space bytes of PDF content, the null byte included. std::isspace would not do
// here: it leaves the null byte out and takes in the vertical tab.
bool isFieldContentSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}
bool isFieldContentDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

}  // namespace

// Tokens carry byte offsets into s rather than text, so that callers can cut the string at token
// borders. Once a caller changes the string, the offsets are stale and it has to scan again. White
// space and comments give no token, and broken input still yields tokens instead of an error.
std::vector<FieldToken> fieldContentTokens(std::string_view s) {
  std::vector<FieldToken> tokens;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const char c = s[i];
    if (isFieldContentSpace(c)) {
      ++i;
    } else if (c == '%') {
      while (i < n && s[i] != '\r' && s[i] != '\n') ++i;
    } else if (c == '(') {
      const std::size_t start = i++;
      int depth = 1;
      while (i < n && depth > 0) {
        // A backslash takes the byte after it along, so an escaped parenthesis does not change the
        // depth: (a\)b) is one token of six bytes.
        if (s[i] == '\\') i += 2;
        else if (s[i] == '(') ++depth, ++i;
        else if (s[i] == ')') --depth, ++i;
        else ++i;
      }
      i = std::min(i, n);
      tokens.push_back({FieldTokenKind::kString, start, i});
    } else if (c == '<' && i + 1 < n && s[i + 1] == '<') {
      // Tested before the single < below, which would take the opening of a dictionary for a hex
      // string and swallow everything up to the next >.
      tokens.push_back({FieldTokenKind::kOther, i, i + 2});
      i += 2;
    } else if (c == '>' && i + 1 < n && s[i + 1] == '>') {
      tokens.push_back({FieldTokenKind::kOther, i, i + 2});
      i += 2;
    } else if (c == '<') {
      const std::size_t start = i;
      while (i < n && s[i] != '>') ++i;
      i = std::min(i + 1, n);
      tokens.push_back({FieldTokenKind::kString, start, i});
    } else if (c == '/') {
      // The slash belongs to the token, so callers compare with "/Tx" and not "Tx". A second slash
      // ends the name: /A/B gives two tokens.
      const std::size_t start = i++;
      while (i < n && !isFieldContentSpace(s[i]) && !isFieldContentDelimiter(s[i])) ++i;
      tokens.push_back({FieldTokenKind::kName, start, i});
    } else if (isFieldContentDelimiter(c)) {
      tokens.push_back({FieldTokenKind::kOther, i, i + 1});
      ++i;
    } else {
      const std::size_t start = i;
      while (i < n && !isFieldContentSpace(s[i]) && !isFieldContentDelimiter(s[i])) ++i;
      const std::string_view word = s.substr(start, i - start);
      // Judged by its characters alone, so 1-2 or a lone minus counts as a number too. Words such
      // as true or null come out as operators.
      const bool number = word.find_first_not_of("0123456789.+-") == std::string_view::npos;
      tokens.push_back({number ? FieldTokenKind::kNumber : FieldTokenKind::kOperator, start, i});
      if (word == "ID") {
        // Inline image data: up to an EI between white space.
        std::size_t j = i + 1;
        // Image data may hold any byte, and a parenthesis or a q in it would otherwise be read as
        // content. The scan stops on the E of EI, so that EI itself becomes the next token. White
        // space is asked for on both sides because the two letters can also occur inside the data.
        while (j + 1 < n && !(s[j] == 'E' && s[j + 1] == 'I' && isFieldContentSpace(s[j - 1]) &&
                              (j + 2 == n || isFieldContentSpace(s[j + 2]))))
          ++j;
        i = std::min(j, n);
      }
    }
  }
  return tokens;
}

namespace {

// The result is a view into the caller's buffer, valid only while that buffer is unchanged.
std::string_view trimFieldText(std::string_view s) {
  while (!s.empty() && isFieldContentSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isFieldContentSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Removes the first /Tx BMC ... EMC block (nesting counted); false when
// there is none or it does not end.
bool cutTextBlock(std::string& content) {
  const std::vector<FieldToken> tokens = fieldContentTokens(content);
  // The name and BMC must be neighbouring tokens. A block opened with a property list and BDC is
  // not matched here, though it counts as nesting below.
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (tokens[i].kind != FieldTokenKind::kName || tokenText(content, tokens[i]) != "/Tx" ||
        !isOperatorToken(content, tokens[i + 1], "BMC"))
      continue;
    // Marked content nests: in /Tx BMC /Span BMC EMC EMC the first EMC brings the depth from 2 to
    // 1 and the second to 0, which ends the block. Stopping at the first EMC would leave the
    // second one without an opening.
    int depth = 1;
    for (std::size_t j = i + 2; j < tokens.size(); ++j) {
      if (isOperatorToken(content, tokens[j], "BMC") || isOperatorToken(content, tokens[j], "BDC"))
        ++depth;
      else if (isOperatorToken(content, tokens[j], "EMC") && --depth == 0) {
        // The erase makes every offset in tokens stale, hence the return right after it.
        // stripTextAndImages calls again for further blocks.
        content.erase(tokens[i].begin, tokens[j].end - tokens[i].begin);
        // The trimmed view points into content itself, so a separate string is built from it
        // before content is assigned.
        content = std::string(trimFieldText(content));
        return true;
      }
    }
    // The first block has no end. Content stays as it was, and later blocks are not looked at.
    return false;
  }
  return false;
}

// Keeps the top-level pieces of content that draw no XObject: each q ... Q
// block (nesting counted) as a whole, and the text between blocks.
bool cutImageBlocks(std::string& content) {
  const std::vector<FieldToken> tokens = fieldContentTokens(content);
  bool hasDo = false;
  for (const FieldToken& t : tokens) hasDo = hasDo || isOperatorToken(content, t, "Do");
  // Without a Do the content is left byte for byte as it is. Past this point it is rebuilt from
  // trimmed pieces joined by line feeds, even where one piece alone is dropped.
  if (!hasDo) return false;
  std::string result;
  // Trims a piece and puts it on a line of its own. The line feed also keeps the last token of one
  // piece from running into the first of the next.
  const auto keep = [&](std::size_t begin, std::size_t end) {
    const std::string_view piece = trimFieldText(std::string_view(content).substr(begin, end - begin));
    if (piece.empty()) return;
    if (!result.empty()) result += '\n';
    result.append(piece);
  };
  std::size_t pieceBegin = 0;  // byte where the current piece starts
  std::size_t depth = 0;
  bool pieceHasDo = false;
  // For "0 g q /Im Do Q 1 w" the q closes the piece "0 g", which is kept; the block up to Q has a
  // Do and is dropped; "1 w" is kept at the end. The result is "0 g" and "1 w" on two lines. A Do
  // outside any block drops the text around it, up to the neighbouring blocks.
  for (const FieldToken& t : tokens) {
    if (isOperatorToken(content, t, "q")) {
      if (depth == 0) {
        if (!pieceHasDo) keep(pieceBegin, t.begin);
        pieceBegin = t.begin;
        pieceHasDo = false;
      }
      ++depth;
    } else if (isOperatorToken(content, t, "Q") && depth > 0) {
      if (--depth == 0) {
        if (!pieceHasDo) keep(pieceBegin, t.end);
        pieceBegin = t.end;
        pieceHasDo = false;
      }
    } else if (isOperatorToken(content, t, "Do")) {
      pieceHasDo = true;
    }
  }
  // The last piece runs to the end of the content. It includes a q that was never closed, with all
  // that follows it.
  if (!pieceHasDo) keep(pieceBegin, content.size());
  content = std::move(result);
  return true;
}

// Drops each Q that closes no q and closes each q left open: a cut text
// block may have held the q of a Q after it (or the Q of a q before it),
// and a Q the appearance never saved for makes readers stop drawing the
// rest of the stream. False when the content was balanced.
bool balanceSaveRestore(std::string& content) {
  const std::vector<FieldToken> tokens = fieldContentTokens(content);
  std::string kept;
  std::size_t from = 0;  // first byte not yet copied to kept
  std::size_t open = 0;
  bool dropped = false;
  for (const FieldToken& t : tokens) {
    if (isOperatorToken(content, t, "q")) {
      ++open;
    } else if (isOperatorToken(content, t, "Q")) {
      // A q still open takes this Q as its partner and both stay. Otherwise the text before the Q
      // is copied and the copy resumes behind it. "Q q 1 w" loses its first Q and then gets one at
      // the end for the open q.
      if (open > 0) {
        --open;
        continue;
      }
      kept.append(content, from, t.begin - from);
      from = t.end;
      dropped = true;
    }
  }
  if (!dropped && open == 0) return false;
  kept.append(content, from, std::string::npos);
  content = std::string(trimFieldText(kept));
  for (; open > 0; --open) content += "\nQ";
  return true;
}

// UTF-16 units of UTF-8 text (ill-formed bytes as U+FFFD).
std::u16string fieldUTF16(std::string_view utf8) {
  // The first call writes nothing and returns the number of units, which sizes the string the
  // second call fills.
  std::u16string units(uft::utf::utf8ToUTF16(utf8.data(), utf8.size(), nullptr), u'\0');
  uft::utf::utf8ToUTF16(utf8.data(), utf8.size(), units.data());
  return units;
}

// The token is copied because strtod needs a terminating null, which a view does not have. Text
// after a leading number is ignored; ok is false when no number starts the token or the value is
// not finite, and the result is then 0.
double parseFieldNumber(std::string_view token, bool& ok) {
  const std::string text(token);
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  ok = end != text.c_str() && std::isfinite(value);
  return ok ? value : 0;
}

// Splitting at blanks alone is enough for the string defaultAppearanceStateOperators builds, where
// single spaces part the tokens. The views point into s, which has to outlive them.
std::vector<std::string_view> splitFieldTokens(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
    const std::size_t start = i;
    while (i < s.size() && !(s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// The DA as content a reader reads, for it is written into the appearance
// stream as it stands: its text- and graphics-state operators, each with
// exactly its operands (a font name and a size for Tf, finite numbers for
// the others). Whatever else the field's string holds (a malformed token, an
// operator that would draw) is left out with the operands it would have
// taken.
std::string defaultAppearanceStateOperators(std::string_view da) {
  struct Operator {
    std::string_view name;
    int operands;
  };
  // An operator not listed here is dropped together with its operands. That includes Td and Tm,
  // which would shift the text away from the position the layout computes, and the operators that
  // show text.
  static constexpr Operator kOperators[] = {
      {"Tf", 2}, {"g", 1},  {"G", 1},  {"rg", 3}, {"RG", 3}, {"k", 4},  {"K", 4},
      {"Tc", 1}, {"Tw", 1}, {"Tz", 1}, {"TL", 1}, {"Ts", 1}, {"Tr", 1}, {"w", 1}};
  // A number as content writes it; one only C reads (1e5, inf, nan, hex)
  // or past every double counts as absent: 0.
  const auto asNumber = [](std::string_view t) -> std::optional<std::string_view> {
    std::size_t i = t.size() > 1 && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    bool digits = false, point = false, plain = true;
    for (; i < t.size() && plain; ++i) {
      if (t[i] >= '0' && t[i] <= '9') {
        digits = true;
      } else if (t[i] == '.' && !point) {
        point = true;
      } else {
        plain = false;
      }
    }
    const std::string text(t);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (plain && digits && std::isfinite(value)) return t;
    // strtod reads the whole token though content may not spell a number so: 1e5 becomes 0, and so
    // does a run of digits too long for a double. The operand keeps its place and the operator its
    // count. A token such as 12abc is no number and goes on to the operator lookup, where it
    // clears the operands. The literal outlives the returned view.
    if (end == text.c_str() + text.size() && !text.empty()) return std::string_view("0");
    return std::nullopt;
  };
  std::string out;
  std::vector<std::string_view> operands;
  std::size_t i = 0;
  while (i < da.size()) {
    if (isFieldContentSpace(da[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i++;
    // Brackets, parentheses and the percent sign void the operands gathered so far. In "(Helv) 12
    // Tf" just the 12 is left when Tf comes, so Tf lacks an operand and is dropped.
    if (da[start] != '/' && isFieldContentDelimiter(da[start])) {
      operands.clear();
      continue;
    }
    while (i < da.size() && !isFieldContentSpace(da[i]) && !isFieldContentDelimiter(da[i])) ++i;
    const std::string_view token = da.substr(start, i - start);
    if (token.size() > 1 && token[0] == '/') {
      operands.push_back(token);
      continue;
    }
    if (const std::optional<std::string_view> number = asNumber(token)) {
      operands.push_back(*number);
      continue;
    }
    const auto op = std::find_if(std::begin(kOperators), std::end(kOperators),
                                 [&](const Operator& o) { return o.name == token; });
    // The count has to match exactly: in "0 0 1 g" three operands meet an operator that takes one,
    // and the whole group goes instead of the last number being used.
    bool fits = op != std::end(kOperators) && operands.size() == static_cast<std::size_t>(op->operands);
    // A name is accepted as the first operand of Tf and nowhere else, and a number is refused
    // there. "12 /Helv Tf" is therefore dropped.
    for (std::size_t k = 0; fits && k < operands.size(); ++k)
      fits = (operands[k][0] == '/') == (op->name == "Tf" && k == 0);
    if (fits) {
      for (const std::string_view operand : operands) {
        out += operand;
        out += ' ';
      }
      out += token;
      out += ' ';
    }
    // Cleared whether or not the operator was written, so that operands of a dropped one never
    // reach the next.
    operands.clear();
  }
  if (!out.empty()) out.pop_back();
  return out;
}

// %g writes 12 as "12" without trailing zeros and rounds to six significant digits, so a size of
// 13.9999998 appears as 14.
std::string formatFieldSize(double size) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", size);
  return buffer;
}

store::Dictionary catalogOf(PDFDocument& document) {
  return document.store()->GetTrailer().AsDictionary().GetDictionary("Root");
}

// /Catalog /AcroForm /DR /Font, when every level is there.
std::optional<store::Dictionary> drFonts(PDFDocument& document) {
  std::optional<store::Dictionary> d = catalogOf(document).GetOptionalDictionary("AcroForm");
  for (const char* key : {"DR", "Font"}) {
    if (!d) return std::nullopt;
    d = d->GetOptionalDictionary(key);
  }
  return d;
}

// /Catalog /AcroForm /DR /Font /<name>, when every level is there.
std::optional<store::Dictionary> drFontDictionary(PDFDocument& document, std::string_view name) {
  const std::optional<store::Dictionary> fonts = drFonts(document);
  if (!fonts || fonts->Get(name).GetKind() != store::ObjectKind::kDictionary) return std::nullopt;
  return fonts->GetDictionary(name);
}

// The entry when it is a name.
std::optional<store::Object> fieldFontName(const store::Dictionary& font, const char* key) {
  const store::Object value = font.Get(key);
  if (value.GetKind() != store::ObjectKind::kName) return std::nullopt;
  return value;
}

// True for composite fonts whose encoding name says that codes are UTF-16 or UCS-2 units, such as
// UniGB-UCS2-H. encodeStringInFontEncoding can then write the units directly, without a map.
// Identity-H is not among them, nor is an encoding given as a stream, since the entry must be a
// name.
bool isTwoByteFont(const store::Dictionary& font) {
  const std::optional<store::Object> subtype = fieldFontName(font, "Subtype");
  const std::optional<store::Object> encoding = fieldFontName(font, "Encoding");
  if (!subtype || subtype->GetBytes() != "Type0" || !encoding) return false;
  const std::string_view e = encoding->GetBytes();
  return e.find("UTF16-H") != std::string_view::npos || e.find("UCS2-H") != std::string_view::npos;
}

// Throws when the document has no engine document. In prepareFont nothing catches it, so
// generateAppearance ends with 0.
text::PDFFontCache& fontCacheOf(PDFDocument& document) {
  std::shared_ptr<mvk::pdf::document>* engine = document.getEngineDocument();
  if (!engine || !*engine) throw mvk::unknown();
  return text::GetPDFFontCache((*engine)->caches());
}

// a x b for sizes, false when it does not fit.
bool multiplyFieldSizes(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
  // Divides instead of multiplying, since the product itself would wrap around unnoticed. The test
  // for zero comes first to avoid a division by zero.
  if (a != 0 && b > UINT64_MAX / a) return false;
  out = a * b;
  return true;
}

// Maps every reference below the value to itself, so that a copy refers
// to the objects the value refers to instead of copies of them.
void keepFieldReferences(store::ObjectCopier& copier, const store::Object& value, int depth) {
  // Counts the nesting of direct dictionaries and arrays; references are mapped and not followed,
  // so cycles through them do no harm. The limit bounds the recursion for a value nested very
  // deeply.
  if (depth > 32) throw mvk::corrupt_data();
  if (value.GetKind() == store::ObjectKind::kReference) {
    copier.MapReference(value.GetReference(), value.GetReference());
  } else if (value.GetKind() == store::ObjectKind::kDictionary) {
    const store::Dictionary d = value.AsDictionary();
    for (const auto& entry : d) keepFieldReferences(copier, d.GetUnresolved(entry.first), depth + 1);
  } else if (value.GetKind() == store::ObjectKind::kArray) {
    const store::Array a = value.AsArray();
    for (std::size_t i = 0; i < a.size(); ++i) keepFieldReferences(copier, a.GetUnresolved(i), depth + 1);
  }
}

// The reference of the font under the name in the form's fonts: a direct
// one becomes an object of its own there (once), which streams then share.
store::ObjectReference indirectFormFont(store::Store& s, const store::Dictionary& fonts,
                                        const std::string& name) {
  const store::Object entry = fonts.GetUnresolved(name);
  if (entry.GetKind() == store::ObjectKind::kReference) return entry.GetReference();
  store::ObjectCopier copier(s, s);
  keepFieldReferences(copier, entry, 0);
  const store::ObjectReference copy = copier.CopyValue(entry);
  // With the reference stored in the form's fonts, the next call for this name returns at the
  // first test instead of making another copy.
  fonts.SetReference(name, copy);
  return copy;
}

}  // namespace

PDFTextBasedFieldLayout::PDFTextBasedFieldLayout(std::shared_ptr<PDFField> field,
                                                 std::string value,
                                                 nqdoc::BitmapAppearanceGenerator* generator)
    : PDFFieldLayout(std::move(field)), value_(std::move(value)), generator_(generator) {
  try {
    const int q = field_->getIntegerProperty("Q", 0, true);
    // 1 centres the text and 2 sets it to the right. Any other number is read as 0, the left edge.
    quadding_ = q == 1 || q == 2 ? q : 0;
  } catch (...) {
    reportCurrentException(document(), nullptr, "PDFFieldLayout::PDFFieldLayout", kSeverityFatal);
  }
}

PDFTextBasedFieldLayout::~PDFTextBasedFieldLayout() = default;

// Old content or background goes to the writer first, so that the new text or image lies on top of
// it; the commit comes last. Returns 1 when the value was written as text, 2 when the image path
// was taken, even if no image could be made, and 0 after an exception.
std::int32_t PDFTextBasedFieldLayout::generateAppearance() {
  try {
    loadExistingAppearance();
    std::int32_t result = 2;
    // prepareFont runs even for an empty value, whose result then does not matter:
    // writeContentStreamForText writes nothing for it and succeeds, and no image is rendered.
    if (prepareFont() || value_.empty()) {
      if (writeContentStreamForText()) {
        result = 1;
      } else {
        // writeResources chooses by this flag. Left true, the stream would get font resources
        // while its content names /RMIm0.
        encodable_ = false;
        writeImageDrawing();
      }
    } else {
      writeImageDrawing();
    }
    commitAppearanceStream();
    return result;
  } catch (...) {
    reportCurrentException(document(), nullptr, "PDFTextBasedFieldLayout::generateAppearance",
                           kSeverityError);
    return 0;
  }
}

void PDFTextBasedFieldLayout::loadExistingAppearance() {
  std::string content = readStream("AP /N");
  if (!content.empty()) reuseExistingContent(content);
}

// A comb field, or one without hasMK_, keeps its old drawing less text and images. For the others
// background and border are drawn anew and the old content is given up. The string is emptied
// either way.
void PDFTextBasedFieldLayout::reuseExistingContent(std::string& content) {
  if (!hasMK_ || (flags_ & kCombFlag)) {
    stripTextAndImages(content);
    if (!trimFieldText(content).empty()) {
      writer_->appendTrimmedLine(content);
      // The kept operators go on naming fonts and other resources of the old stream, so its
      // reference has to be remembered along with them.
      keepResources();
      for (const FieldToken& t : fieldContentTokens(content))
        keptNamesFont_ = keptNamesFont_ || isOperatorToken(content, t, "Tf");
    }
  } else {
    drawBackgroundAndBorder(false);
  }
  content.clear();
}

bool PDFTextBasedFieldLayout::stripTextAndImages(std::string& content) {
  if (content.empty()) return false;
  // cutTextBlock takes out one block per call and is repeated until it finds none. The balancing
  // has to come last, because it repairs what the cuts leave behind.
  bool changed = false;
  while (cutTextBlock(content)) changed = true;
  if (cutImageBlocks(content)) changed = true;
  if (balanceSaveRestore(content)) changed = true;
  return changed;
}

// The property is fetched unresolved to get at the reference itself. A direct object has none;
// keptStream_ then stays unset and no resources are carried over.
void PDFTextBasedFieldLayout::keepResources() {
  const std::optional<store::Object> old = field_->resolveProperty("AP /N", false);
  if (old && old->GetKind() == store::ObjectKind::kReference) keptStream_ = old->GetReference();
}

void PDFTextBasedFieldLayout::copyKeptResources(const store::Dictionary& stream) {
  store::Store& s = *document()->store();
  const store::Object old = s.GetObject(*keptStream_);
  if (old.GetKind() != store::ObjectKind::kDictionary) return;
  const store::Object oldResources = old.AsDictionary().Get("Resources");
  if (oldResources.GetKind() != store::ObjectKind::kDictionary) return;
  // A copy sharing the objects the old one refers to; the font and XObject
  // dictionaries, which the new text or image is added to, are copies of
  // their own, so that other streams sharing them stay as they are.
  const auto copyOf = [&s](const store::Object& value) {
    store::ObjectCopier copier(s, s);
    keepFieldReferences(copier, value, 0);
    return copier.CopyValue(value);
  };
  const store::ObjectReference copy = copyOf(oldResources);
  const store::Dictionary resources = s.GetObject(copy).AsDictionary();
  for (const char* key : {"Font", "XObject"}) {
    // A direct dictionary was already copied as part of the resources. One behind a reference is
    // still shared with the old stream and needs its own copy before anything is added to it.
    if (resources.GetUnresolved(key).GetKind() != store::ObjectKind::kReference) continue;
    // A reference that leads to no dictionary is removed, which leaves the key free for a new
    // dictionary.
    if (resources.Get(key).GetKind() == store::ObjectKind::kDictionary)
      resources.SetReference(key, copyOf(resources.Get(key)));
    else
      resources.Remove(key);
  }
  stream.SetReference("Resources", copy);
}

// The order matters: the base class writes the dictionary, the kept resources are then put into a
// new stream, and the font or image is added to them last. Copied after writeResources, they would
// replace the entry just made.
void PDFTextBasedFieldLayout::writeAppearanceDictionary(const std::string& path) {
  PDFFieldLayout::writeAppearanceDictionary(path);
  if (newStream_ && keptStream_) {
    const std::optional<store::Object> stream = field_->resolveProperty(path, true);
    if (stream && stream->GetKind() == store::ObjectKind::kDictionary) copyKeptResources(stream->AsDictionary());
  }
  writeResources(path + " /Resources");
}

// Used when neither the caller nor the default appearance gives a size. A line in a rectangle 20
// high gets about 14; multiline text gets 12 whatever the height.
double PDFTextBasedFieldLayout::getAutoFontSize() {
  if (flags_ & kMultilineFlag) return 12;
  return textRect_.height * static_cast<double>(0.7f);
}

// ---- Default appearance and font

bool PDFTextBasedFieldLayout::parseDefaultAppearance() {
  std::string da(field_->getStringProperty("DA", true).view());
  const std::size_t helvetica = da.find("Helvetica");
  // The name has to be followed by white space: "/Helvetica 12 Tf" counts, "/Helvetica-Bold 12 Tf"
  // does not. The 9 is the length of the word.
  const bool namesHelvetica = helvetica != std::string::npos && helvetica + 9 < da.size() &&
                              isFieldContentSpace(da[helvetica + 9]) && da[helvetica + 9] != '\0';
  if (trimFieldText(da).empty() || namesHelvetica) {
    if (!generateDefaultAppearanceAndResources(da)) return false;
  } else {
    defaultAppearance_ = da;
  }
  defaultAppearance_ = defaultAppearanceStateOperators(defaultAppearance_);
  // The tokens are views, and defaultAppearance_ is rewritten inside the loop below. They
  // therefore point into this copy.
  const std::string parsed = defaultAppearance_;
  const std::vector<std::string_view> tokens = splitFieldTokens(parsed);
  bool result = false;
  bool sawTf = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string_view t = tokens[i];
    bool ok = false;
    if (t == "Tf" && i >= 2) {
      sawTf = true;
      std::string_view name = tokens[i - 2];
      if (name.size() > 1 && name.front() == '/') name.remove_prefix(1);
      fontResourceName_ = std::string(name);
      // A size that is already set wins over the one in the string. A size of 0 in the string asks
      // for an automatic one.
      if (fontSize_ == 0) {
        const double size = parseFieldNumber(tokens[i - 1], ok);
        fontSize_ = size > 0 ? size : 0;
        if (fontSize_ == 0) {
          const double automatic = getAutoFontSize();
          fontSize_ = std::isfinite(automatic) && automatic > 0 ? automatic : 0;
        } else {
          // The string already holds this size, so the rewriting below is skipped.
          result = !fontResourceName_.empty();
          continue;
        }
      }
      // A preset or automatic size goes into the line the text is drawn with.
      const std::size_t from = defaultAppearance_.find(fontResourceName_);
      // With an automatic size of 14, "/Helv 0 Tf 0 g" is cut from the H up to Tf and "Helv 14 "
      // goes in, which gives "/Helv 14 Tf 0 g". Without this the text would be drawn at size 0.
      const std::size_t tf = from == std::string::npos ? from : defaultAppearance_.find("Tf", from);
      if (tf != std::string::npos)
        defaultAppearance_.replace(from, tf - from,
                                   fontResourceName_ + " " + formatFieldSize(fontSize_) + " ");
      result = !fontResourceName_.empty() && fontSize_ > 0;
    } else if (t == "rg" && i >= 3) {
      bool r = false, g = false, b = false;
      const Color c = Color::rgb(parseFieldNumber(tokens[i - 3], r), parseFieldNumber(tokens[i - 2], g),
                                 parseFieldNumber(tokens[i - 1], b));
      // textColor_ serves renderValueImage. Text written as text takes its colour from
      // defaultAppearance_, which holds the operator itself.
      if (r && g && b) textColor_ = c;
    } else if (t == "g" && i >= 1) {
      const double gray = parseFieldNumber(tokens[i - 1], ok);
      if (ok) textColor_ = Color::gray(gray);
    }
  }
  // Without a usable font name and size prepareFont fails, and a value that is not empty goes to
  // the image path.
  return sawTf && result;
}

bool PDFTextBasedFieldLayout::generateDefaultAppearanceAndResources(const std::string& current) {
  try {
    PDFDocument& doc = *document();
    const std::optional<store::Dictionary> font =
        getOrCreateDocumentFont(*doc.store(), "Helvetica", kPDFDocEncodingName);
    if (!font) return false;
    const std::string name(getFontResourceName("Helvetica"));
    // An empty string gets a default that is stored in the form, where other fields can inherit
    // it. A string naming Helvetica has that word replaced by the resource name and is stored in
    // this field alone.
    if (trimFieldText(current).empty()) {
      defaultAppearance_ = "/" + name + " 0 Tf 0 g";
      const store::Dictionary form = getOrCreateSubDictionary(catalogOf(doc), "AcroForm");
      form.SetString("DA", defaultAppearance_.data(), defaultAppearance_.size());
    } else {
      defaultAppearance_ = current;
      // The search cannot fail here: the caller passes a string that is not blank only after
      // finding this word in it.
      defaultAppearance_.replace(defaultAppearance_.find("Helvetica"), 9, name);
      field_->getFieldDictionary().SetString("DA", defaultAppearance_.data(),
                                             defaultAppearance_.size());
    }
    return true;
  } catch (...) {
    reportCurrentException(document(), nullptr,
                           "PDFTextBasedFieldLayout::generateDefaultAppearanceAndResources",
                           kSeverityError);
    return false;
  }
}

bool PDFTextBasedFieldLayout::prepareFont() {
  if (!parseDefaultAppearance()) return false;
  PDFDocument& doc = *document();
  std::optional<store::Dictionary> dictionary = drFontDictionary(doc, fontResourceName_);
  appearanceFont_.reset();
  if (!dictionary) {
    // A form without the font in DR: the one the widget's appearance was
    // drawn with under that name (an object of its own, so that the new
    // stream can share it), before the built-in Helvetica.
    const std::optional<store::Object> own = field_->resolveProperty("AP /N /Resources /Font", true);
    if (own && own->GetKind() == store::ObjectKind::kDictionary) {
      const store::Dictionary fontsOfOwn = own->AsDictionary();
      const store::Object entry = fontsOfOwn.GetUnresolved(fontResourceName_);
      if (entry.GetKind() == store::ObjectKind::kReference &&
          fontsOfOwn.Get(fontResourceName_).GetKind() == store::ObjectKind::kDictionary) {
        const store::Dictionary font = fontsOfOwn.GetDictionary(fontResourceName_);
        // Both names are checked before the font is adopted, since a dictionary lacking either
        // makes the code below throw. Such a font is passed over in favour of the built-in one.
        if (fieldFontName(font, "Subtype") && fieldFontName(font, "BaseFont")) {
          appearanceFont_ = entry.GetReference();
          dictionary = font;
        }
      }
    }
  }
  text::PDFFontCache& fonts = fontCacheOf(doc);
  if (dictionary) {
    twoByte_ = isTwoByteFont(*dictionary);
    const std::optional<store::Object> subtype = fieldFontName(*dictionary, "Subtype");
    const std::optional<store::Object> base = fieldFontName(*dictionary, "BaseFont");
    if (!subtype || !base) throw mvk::corrupt_data();
    baseFontName_ = std::string(base->GetBytes());
    font_ = fonts.GetFont(*dictionary);
  } else {
    twoByte_ = false;
    baseFontName_ = "Helvetica";
  }
  if (!font_) font_ = fonts.GetDefaultFont();
  if (!font_) throw mvk::corrupt_data();
  // A font without a usable box or descent takes the built-in Helvetica's.
  double boxHeight = 1156, descent = -207;
  try {
    // The box may be missing or malformed. Damaged data leaves the values set above in place, and
    // any other exception ends the whole layout.
    const morvane::Rectangle box = font_->GetFontBBox();
    if (std::isfinite(box.height) && box.height > 0) boxHeight = box.height;
  } catch (const mvk::corrupt_data&) {
  }
  try {
    double ascent = 0, fontDescent = 0;
    font_->GetAscentDescent(ascent, fontDescent);
    if (std::isfinite(fontDescent)) descent = fontDescent;
  } catch (const mvk::corrupt_data&) {
  }
  // Font measures are in thousandths of the size. The built-in values at size 12 give a line
  // height of 13.872 and a descent of -2.484; the descent is negative, so subtracting it moves a
  // baseline up.
  lineHeight_ = boxHeight / 1000 * fontSize_;
  descent_ = descent / 1000 * fontSize_;
  codeMap_ = font_->GetToUnicodeMap(fonts.to_unicode_maps(), fonts);
  if (!value_.empty()) encodable_ = encodeStringInFontEncoding(value_, encodedValue_);
  return encodable_;
}

// The cast to unsigned char matters for codes from 0x80 on, which would be negative as plain char
// on many platforms and match nothing. A code that stands for several characters does not count.
// codeMap_ must be set, which the caller has checked.
bool PDFTextBasedFieldLayout::mapsToItself(char code) const {
  const auto* cursor = reinterpret_cast<const std::uint8_t*>(&code);
  const text::CharCodeMapResult result = codeMap_->Map(cursor, cursor + 1, nullptr);
  return !result.is_list() && result.value == static_cast<unsigned char>(code);
}

// False means that the font cannot show some character. out may then hold the codes before it and
// must not be used.
bool PDFTextBasedFieldLayout::encodeStringInFontEncoding(std::string_view value, std::string& out) {
  out.clear();
  try {
    const std::u16string units = fieldUTF16(value);
    if (twoByte_) {
      for (const char16_t u : units) {
        // High byte first: U+3042 becomes 0x30 0x42. A character beyond U+FFFF stays a surrogate
        // pair and takes four bytes.
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
      }
      return true;
    }
    if (!codeMap_ || codeMap_->GetMapFlag() == 0) return false;
    for (const char16_t u : units) {
      // Control characters are not looked up in the font, which usually has no codes for them and
      // would turn the whole value into an image. A carriage return becomes a line feed and the
      // rest below 32 become spaces.
      if (u == 0 || u == 10) {
        out += static_cast<char>(u);
      } else if (u == 13) {
        out += '\n';
      } else if (u < 32) {
        out += ' ';
      } else if (const char own = static_cast<char>(u); u < 0x100 && mapsToItself(own)) {
        // The code a character has in the font itself (a space at 0x20),
        // before another code of the same character (0xA0 maps to a space
        // too in WinAnsi), so that copied text gives the character back.
        out += own;
      } else {
        const text::CharCodeReverseLookup codes = codeMap_->ReverseLookup(u);
        if (codes.empty()) return false;
        out.append(reinterpret_cast<const char*>(codes.begin), codes.end - codes.begin);
      }
    }
    return true;
  } catch (...) {
    reportCurrentException(document(), nullptr,
                           "PDFTextBasedFieldLayout::encodeStringInFontEncoding", kSeverityError);
    out.clear();
    return false;
  }
}

double PDFTextBasedFieldLayout::getTextWidth(std::string_view codes) const {
  // Glyph widths are fractions of the size: 0.5 at size 12 counts as 6. NextGlyph moves the cursor
  // past one code of whatever length. Without glyph data the width is 0, and writeMultilineText
  // skips such lines.
  if (!font_ || !font_->glyph_info()) return 0;
  double width = 0;
  const auto* cursor = reinterpret_cast<const std::uint8_t*>(codes.data());
  const auto* end = cursor + codes.size();
  while (cursor < end) width += font_->glyph_info()->NextGlyph(cursor, end).width;
  return width * fontSize_;
}

// ---- Vector text

bool PDFTextBasedFieldLayout::writeContentStreamForText() {
  // Marks the place to return to if a later step throws. Half a text block would otherwise stay in
  // the stream in front of the image drawn instead.
  writer_->saveContent();
  if (value_.empty()) return true;
  try {
    // This mark is what cutTextBlock looks for when the appearance is generated again. Text
    // written outside it would survive next to the new value.
    writer_->markedContent("Tx");
    writer_->saveState();
    // Keeps overlong text inside the field. The clip takes effect with endPath and lasts until
    // restoreState.
    writer_->rectangle(textRect_.x, textRect_.y, textRect_.width, textRect_.height);
    writer_->clip();
    writer_->endPath();
    // Kept content in front may have changed colours, dash or line width. The state is reset
    // before the default appearance follows; in the opposite order the black set here would
    // override the field's colour.
    writer_->appendTrimmedLine("0 g 0 G 0 J []0 d 1 w");
    writer_->beginText();
    writer_->appendTrimmedLine(defaultAppearance_);
    writeTextLines();
    writer_->endText();
    writer_->restoreState();
    writer_->markedContent(nullptr);
    return true;
  } catch (...) {
    reportCurrentException(document(), nullptr,
                           "PDFTextBasedFieldLayout::writeContentStreamForText", kSeverityError);
    writer_->restoreContent();
    return false;
  }
}

void PDFTextBasedFieldLayout::writeTextLines() {
  // Comb takes precedence over multiline and is laid out in the whole appearance box. The
  // multiline branch encodes line by line from value_, whereas the others use encodedValue_.
  if (flags_ & kCombFlag) writeCombText(getAppearanceBox());
  else if (flags_ & kMultilineFlag) writeMultilineText(getTextRect());
  else writeSingleLineText(encodedValue_, getTextRect());
}

void PDFTextBasedFieldLayout::writeSingleLineText(std::string_view codes, const FieldRect& r) {
  const double b = borderWidth_;
  const double bottom = r.y - b, top = r.y + r.height + b;
  // The border width cancels out of the middle. With y 2, height 16, line height 13.872 and
  // descent -2.484 the middle is 10 and the baseline 10 - 6.936 + 2.484 = 5.548. If the result
  // falls below the rectangle, the baseline is set so that descenders rest on its lower edge.
  const double centred = (bottom + top) / 2 - lineHeight_ / 2 - descent_;
  const double baseline = centred < r.y ? r.y - descent_ : centred;
  const double w = getTextWidth(codes);
  // Text wider than the rectangle starts left of it when centred or set right, and the clip cuts
  // off what sticks out.
  const double x = quadding_ == 1   ? r.x + (r.width - w) / 2
                   : quadding_ == 2 ? r.x + r.width - w - b
                                    : r.x + b;
  writer_->moveTextPosition(x, baseline);
  writer_->showText(codes, twoByte_);
}

void PDFTextBasedFieldLayout::writeCombText(const FieldRect& r) {
  if (!font_ || !font_->glyph_info()) return;
  const int maxLength = field_->getIntegerProperty("MaxLen", 1, true);
  // A missing, zero or negative length gives one cell, which also keeps the division below from
  // dividing by zero.
  const std::uint64_t cells = maxLength < 2 ? 1 : static_cast<std::uint64_t>(maxLength);
  const std::uint64_t characters = twoByte_ ? encodedValue_.size() / 2 : encodedValue_.size();
  const std::uint64_t count = std::min(characters, cells);
  // With 5 cells and 2 characters the text starts after 1 empty cell when centred (3 / 2 rounds
  // down) and after 3 when set right. Characters beyond the last cell are not drawn, so the
  // difference cannot go below zero.
  const std::uint64_t offset = quadding_ == 1 ? (cells - count) / 2 : quadding_ == 2 ? cells - count : 0;
  const double c = r.width / static_cast<double>(cells);
  const double centred = r.y + r.height / 2 - lineHeight_ / 2 - descent_;
  const double baseline = centred < r.y + borderWidth_ ? r.y + borderWidth_ - descent_ : centred;
  writer_->moveTextPosition(r.x + static_cast<double>(offset) * c, baseline);
  const auto* cursor = reinterpret_cast<const std::uint8_t*>(encodedValue_.data());
  const auto* end = cursor + encodedValue_.size();
  double previousGap = 0;
  for (std::uint64_t k = 0; k < count && cursor < end; ++k) {
    const std::uint8_t* start = cursor;
    const double advance = font_->glyph_info()->NextGlyph(cursor, end).width;
    const double gap = (c - advance * fontSize_) / 2;
    // A move counts from the start of the previous character, not from its end. With cells of 20
    // and size 12, advances of 0.5 and 0.25 give gaps of 7 and 8.5, so the second move is 20 - 7 +
    // 8.5 = 21.5 and lands at 28.5, which is 8.5 into the second cell.
    writer_->moveTextPosition(k == 0 ? gap : c - previousGap + gap, 0);
    writer_->showText(std::string_view(reinterpret_cast<const char*>(start), cursor - start),
                      twoByte_);
    previousGap = gap;
  }
}

std::vector<std::string> PDFTextBasedFieldLayout::splitLines(const std::string& value,
                                                             double width) {
  std::vector<std::string> lines;
  const float size = static_cast<float>(fontSize_ > 0 ? fontSize_ : 12);
  if (std::unique_ptr<nqdoc::LineSplitter> splitter = nqdoc::createLineSplitter()) {
    for (nqdoc::LaidOutLine& line :
         splitter->splitLines(value, baseFontName_, size, static_cast<float>(width)))
      lines.push_back(std::move(line.text));
  } else {
    // No layout lent: lines end only at line ends.
    std::size_t start = 0;
    for (;;) {
      const std::size_t at = value.find_first_of("\r\n", start);
      lines.push_back(value.substr(start, at == std::string::npos ? at : at - start));
      if (at == std::string::npos) break;
      // A carriage return with a line feed is one line end. "a\r\nb\n" gives the lines a and b:
      // after the last end start equals the size, and no empty line is added. An empty line in the
      // middle is kept.
      start = at + (value[at] == '\r' && at + 1 < value.size() && value[at + 1] == '\n' ? 2 : 1);
      if (start == value.size()) break;
    }
  }
  // Lines keep their leading white space and lose their trailing one.
  for (std::string& line : lines) {
    // Trailing blanks would count in the width and shift centred or right-set lines. A line of
    // nothing but blanks becomes empty.
    const std::size_t last = line.find_last_not_of(" \t\r\n\f");
    line.erase(last == std::string::npos ? 0 : last + 1);
  }
  return lines;
}

void PDFTextBasedFieldLayout::writeMultilineText(const FieldRect& r) {
  const double b = borderWidth_;
  const std::vector<std::string> lines = splitLines(value_, r.width - 2 * b);
  bool first = true;
  double previousWidth = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::string line = lines[k];
    if (line.empty()) {
      // An empty line in the middle is written as a space, so that the move down by one line
      // height still happens. An empty last line has nothing below it and is left out, unless it
      // is the sole line.
      if (k + 1 == lines.size() && k > 0) continue;
      line = " ";
    }
    std::string codes;
    // The exception reaches writeContentStreamForText, which discards the text begun so far and
    // reports failure, and the value is then drawn as an image.
    if (!encodeStringInFontEncoding(line, codes)) throw mvk::corrupt_data();
    const double w = getTextWidth(codes);
    if (!(w > 0)) continue;
    if (first) {
      const double x = quadding_ == 1   ? r.x + (r.width - w) / 2
                       : quadding_ == 2 ? r.x + r.width - w - b
                                        : r.x + b;
      writer_->moveTextPosition(x, r.y + r.height - b - lineHeight_);
      first = false;
    } else {
      const double dx = quadding_ == 1 ? (previousWidth - w) / 2 : quadding_ == 2 ? previousWidth - w : 0;
      writer_->moveTextPosition(dx, -lineHeight_);
    }
    writer_->showText(codes, twoByte_);
    previousWidth = w;
  }
}

// ---- Resources

void PDFTextBasedFieldLayout::writeResources(const std::string& resources) {
  // The resources have to match what was drawn: a supplied image, nothing, text, or a rendered
  // image. encodable_ tells the last two apart and has been cleared if writing the text failed.
  if (imageMode_) writeImageResources(resources);
  else if (value_.empty()) {
    // Fonts the kept content names stay.
    if (!keptNamesFont_) removeFontResources(resources);
    removeImageResource(resources);
  } else if (encodable_) {
    writeFontResources(resources);
  } else {
    writeImageResources(resources);
  }
}

void PDFTextBasedFieldLayout::removeFontResources(const std::string& resources) {
  if (field_->getPropertyType((resources + " /Font").c_str(), false) == nqdoc::kPropertyNone) return;
  field_->deleteProperty((resources + " /Font").c_str());
  field_->deleteProperty((resources + " /ProcSet").c_str());
}

// The whole XObject dictionary goes, but only if it holds this image. Kept content needs none of
// it, because stripTextAndImages has cut every piece with a Do.
void PDFTextBasedFieldLayout::removeImageResource(const std::string& resources) {
  if (field_->getPropertyType((resources + " /XObject /RMIm0").c_str(), false) ==
      nqdoc::kPropertyNone)
    return;
  field_->deleteProperty((resources + " /XObject").c_str());
}

void PDFTextBasedFieldLayout::writeFontResources(const std::string& resources) {
  if (!newStream_) removeImageResource(resources);
  if (fontResourceName_.empty()) return;
  if (!field_->ensureDictionaryProperty(resources.c_str(), false, false) ||
      !field_->ensureDictionaryProperty((resources + " /Font").c_str(), false, false))
    return;
  const std::optional<store::Object> fonts = field_->resolveProperty(resources + " /Font", true);
  if (!fonts || fonts->GetKind() != store::ObjectKind::kDictionary) return;
  const store::Dictionary fontResources = fonts->AsDictionary();
  // A font already there under this name is left alone. Otherwise the choice follows the order of
  // prepareFont (form, old appearance, built-in), so that the text is shown in the font it was
  // measured with.
  if (fontResources.Get(fontResourceName_).GetKind() != store::ObjectKind::kDictionary) {
    fontResources.Remove(fontResourceName_);
    PDFDocument& doc = *document();
    store::Store& s = *doc.store();
    if (drFontDictionary(doc, fontResourceName_)) {
      fontResources.SetReference(fontResourceName_, indirectFormFont(s, *drFonts(doc), fontResourceName_));
    } else if (appearanceFont_) {
      fontResources.SetReference(fontResourceName_, *appearanceFont_);
    } else {
      // The form's resources lack the font the text was laid out in (the
      // built-in Helvetica): the stream gets that font, so that it names
      // nothing a reader cannot find.
      const store::Dictionary font = s.GetObject(s.AddNewDictionaryObject()).AsDictionary();
      font.SetName("Type", "Font");
      font.SetName("Subtype", "Type1");
      font.SetName("BaseFont", "Helvetica");
      fontResources.SetReference(fontResourceName_, *store::GetObjectReference(font));
    }
  }
  const store::Dictionary resourceDictionary =
      field_->resolveProperty(resources, true)->AsDictionary();
  // An entry of another kind is removed first so that an array can be created in its place. An
  // existing array is emptied and filled again, which takes out entries left from an image.
  if (resourceDictionary.Get("ProcSet").GetKind() != store::ObjectKind::kArray)
    resourceDictionary.Remove("ProcSet");
  const store::Array procSet = resourceDictionary.GetOrCreateArray("ProcSet");
  while (procSet.size() > 0) procSet.Remove(procSet.size() - 1);
  procSet.SetName(0, "PDF", false);
  procSet.SetName(1, "Text", false);
}

// ---- Images

bool PDFTextBasedFieldLayout::checkImageSizeForOverflow(std::int64_t& width,
                                                        std::int64_t& height, double& dpi) {
  // Both sides stay 0 on failure. A field of 72 by 18 points at 300 dpi gives 300 by 75 pixels.
  width = height = 0;
  dpi = 300;
  const float w = static_cast<float>(textRect_.width), h = static_cast<float>(textRect_.height);
  if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0)) return false;
  constexpr double kMaxSide = 4096;
  const double largest = std::max(static_cast<double>(w), static_cast<double>(h)) / 72 * 300;
  // A side of 1200 points would take 5000 pixels, so dpi drops to 300 * 4096 / 5000 = 245.76 and
  // the side becomes 4096. Both sides share one dpi, which keeps the proportions.
  if (largest > kMaxSide) dpi = 300 * kMaxSide / largest;
  double pw = std::ceil(w / 72.0 * dpi), ph = std::ceil(h / 72.0 * dpi);
  // Rounding up can still give 4097, and then dpi is lowered by a thousandth per step until both
  // sides fit.
  for (int step = 0; step < 64 && (pw > kMaxSide || ph > kMaxSide); ++step) {
    dpi *= 0.999;
    pw = std::ceil(w / 72.0 * dpi);
    ph = std::ceil(h / 72.0 * dpi);
  }
  // The tests are written as negations so that a NaN fails them too. Past this point the pixel
  // count is at most 4096 * 4096 and the casts are in range.
  if (!(pw >= 1) || !(ph >= 1) || pw > kMaxSide || ph > kMaxSide) return false;
  width = static_cast<std::int64_t>(pw);
  height = static_cast<std::int64_t>(ph);
  return true;
}

double PDFTextBasedFieldLayout::getImageTopMargin() const {
  if (flags_ & kMultilineFlag) return borderWidth_;
  const double line = lineHeight_ != 0 ? lineHeight_ : fontSize_ > 0 ? fontSize_ : 12;
  // Centres one line: a height of 20 and a line of 13.872 leave 3.064 above it. The margin is
  // negative when the line is taller than the field. The line height can still be 0 if prepareFont
  // stopped early, hence the substitutes above.
  return (textRect_.height - line) / 2;
}

bool PDFTextBasedFieldLayout::renderValueImage() {
  // Cleared first, so that a failure leaves no pixels of an earlier value; writeImageResources
  // takes the empty buffer as a sign to remove the image.
  rendered_.clear();
  renderedWidth_ = renderedHeight_ = 0;
  std::int64_t width = 0, height = 0;
  double dpi = 300;
  if (!generator_ || !checkImageSizeForOverflow(width, height, dpi)) return false;
  generator_->setFont(nq::String(baseFontName_.c_str()),
                      static_cast<float>(fontSize_ > 0 ? fontSize_ : 12));
  generator_->setText(nq::String(value_.data(), value_.size()));
  generator_->setAlignment(quadding_);
  if (flags_ & kCombFlag) {
    const int maxLength = field_->getIntegerProperty("MaxLen", 1, true);
    generator_->setCombCount(maxLength < 2 ? 1 : static_cast<std::uint64_t>(maxLength));
    generator_->setMargins(0, 0, 0, 0);
  } else {
    const auto b = static_cast<float>(borderWidth_);
    generator_->setMargins(b, static_cast<float>(getImageTopMargin()), b, 0);
  }
  if (textColor_.isKind(Color::kRGB))
    generator_->setTextColor(static_cast<float>(textColor_.c[0]), static_cast<float>(textColor_.c[1]),
                             static_cast<float>(textColor_.c[2]));
  else if (textColor_.isKind(Color::kGray))
    generator_->setTextColor(static_cast<float>(textColor_.c[0]), static_cast<float>(textColor_.c[0]),
                             static_cast<float>(textColor_.c[0]));
  generator_->generateBitmap(width, height, static_cast<float>(dpi), false,
                             !(flags_ & kMultilineFlag));
  const std::uint8_t* data = generator_->getImageData();
  const std::size_t size = generator_->getImageDataSize();
  // Pixels of another size than the image says would be a broken image.
  if (!data || size != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
    return false;
  // The pixels are copied because writeImageResources reads them later, when the generator may
  // have been used again.
  rendered_.assign(data, data + size);
  renderedWidth_ = width;
  renderedHeight_ = height;
  return true;
}

void PDFTextBasedFieldLayout::writeImageDrawing() {
  double w = 0, h = 0, t = 0;
  if (imageMode_) {
    w = imageRect_.width;
    h = imageRect_.height;
    t = getBorderWidth(false);
  } else {
    // The drawing is written only where its image will be.
    if (!renderValueImage()) return;
    w = textRect_.width;
    h = textRect_.height;
    t = borderWidth_;
  }
  writer_->saveState();
  // An image fills the unit square, which the matrix stretches to w by h and moves to (t, t): 100
  // by 20 with t 1 covers x from 1 to 101 and y from 1 to 21. The save and restore around it let
  // cutImageBlocks take out the drawing as one block later on.
  writer_->concatMatrix({w, 0, 0, h, t, t});
  writer_->appendTrimmedLine("/RMIm0 Do");
  writer_->restoreState();
}

void PDFTextBasedFieldLayout::writeImageResources(const std::string& resources) {
  if (!newStream_) removeFontResources(resources);
  std::int64_t width = renderedWidth_, height = renderedHeight_;
  const std::uint8_t* data = rendered_.data();
  std::size_t size = rendered_.size();
  if (imageMode_) {
    width = static_cast<std::int64_t>(imageWidth_);
    height = static_cast<std::int64_t>(imageHeight_);
    data = imageData_;
    size = imageDataSize_;
  }
  if (!data || size == 0 || width <= 0 || height <= 0) {
    // Nothing is drawn: an image of an earlier value goes too.
    removeImageResource(resources);
    return;
  }
  // Checked before the casts to 32 bits in writeImageKeys, which would otherwise write a wrong
  // size.
  if (width > INT32_MAX || height > INT32_MAX) throw std::overflow_error("image appearance size");
  const std::string image = resources + " /XObject /RMIm0";
  if (!field_->ensureDictionaryProperty(resources.c_str(), false, false) ||
      !field_->ensureDictionaryProperty((resources + " /XObject").c_str(), false, false) ||
      !field_->ensureStreamDictionaryProperty(image.c_str(), false, false))
    return;
  const std::optional<store::Object> object = field_->resolveProperty(image, true);
  if (!object || object->GetKind() != store::ObjectKind::kDictionary) return;
  const store::Dictionary xobject = object->AsDictionary();
  const auto writeImageKeys = [&](const store::Dictionary& d, const char* space) {
    d.SetName("Type", "XObject");
    d.SetName("Subtype", "Image");
    d.SetInteger("Width", static_cast<std::int32_t>(width));
    d.SetInteger("Height", static_cast<std::int32_t>(height));
    d.SetInteger("BitsPerComponent", 8);
    d.SetName("ColorSpace", space);
    d.SetName("Filter", "FlateDecode");
  };
  // The keys are written every time: a reused image of another size would
  // read its new pixels in the old rows.
  writeImageKeys(xobject, "DeviceRGB");
  const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  // Alpha is used only with exactly one byte per pixel, and otherwise ignored. The two branches
  // remove each other's entry, so that a reused image never carries both kinds of mask.
  if (imageMode_ && alphaData_ && alphaData_->size() == pixels) {
    xobject.Remove("Mask");
    const std::string mask = image + " /SMask";
    if (field_->ensureStreamDictionaryProperty(mask.c_str(), false, false)) {
      const store::Dictionary smask = field_->resolveProperty(mask, true)->AsDictionary();
      writeImageKeys(smask, "DeviceGray");
      smask.SetStreamData(alphaData_->data(), alphaData_->size());
    }
  } else {
    xobject.Remove("SMask");
    if (xobject.Get("Mask").GetKind() != store::ObjectKind::kArray) xobject.Remove("Mask");
    const store::Array mask = xobject.GetOrCreateArray("Mask");
    while (mask.size() > 0) mask.Remove(mask.size() - 1);
    // A colour key mask holds a lowest and a highest value for each of the three components. With
    // 255 throughout, pure white pixels are not painted and the field's background shows through.
    for (std::size_t i = 0; i < 6; ++i) mask.SetInteger(i, 255, false);
  }
  field_->setStreamProperty(image.c_str(), data, size);
}

// Only the pointer to the pixels is stored, so the caller's bytes have to stay alive until the
// last commit here. The alpha data is shared and needs no such care.
void PDFTextBasedFieldLayout::generateImageAppearance(
    const std::uint8_t* data, std::shared_ptr<std::vector<unsigned char>> alpha, std::size_t size,
    std::size_t width, std::size_t height) {
  if (!data || !size || !width || !height) return;
  // RGB bytes of another count than the sides say make no image.
  std::uint64_t pixels = 0, expected = 0;
  // For 10 by 5 pixels size must be 150. The checked products keep huge sides from wrapping around
  // to a count that happens to match.
  if (!multiplyFieldSizes(width, height, pixels) || !multiplyFieldSizes(pixels, 3, expected) ||
      size != expected || width > INT32_MAX || height > INT32_MAX)
    return;
  loadExistingAppearance();
  // The value is empty: this commit takes font, text and old image out.
  commitAppearanceStream();
  startNewContent();
  // Set only after the first commit: with it on, writeResources would add the image there instead
  // of clearing the old entries. The content is then loaded a second time, as the first commit
  // left it.
  imageMode_ = true;
  imageData_ = data;
  alphaData_ = std::move(alpha);
  imageDataSize_ = size;
  imageWidth_ = width;
  imageHeight_ = height;
  loadExistingAppearance();
  writeImageDrawing();
  commitAppearanceStream();
}

// Nothing is drawn between loading and committing, so the old image vanishes with its Do block.
// This relies on value_ being empty and imageMode_ off, which leads writeResources to the branch
// that removes the image.
void PDFTextBasedFieldLayout::removeImageAppearance() {
  loadExistingAppearance();
  commitAppearanceStream();
}

}  // namespace empdf
