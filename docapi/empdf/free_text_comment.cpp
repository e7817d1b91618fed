// Free-text comments: font, size and colour kept in /DA and read back from
// /DA or the appearance; the vector appearance (the viewer's lines, run by
// run, each run in its own font), the printed appearance of text no font
// resource carries (the desktop's faces, subsets embedded, as the paragraph
// editor prints its text) and the bitmap appearance a caller's generator
// makes of such text.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "docapi/empdf/document_metadata.h"
#include "docapi/empdf/document_services.h"
#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_comment.h"
#include "docapi/empdf/text_appearance.h"
#include "docapi/nq/appearance_generator.h"
#include "docapi/uft/struct_types.h"
#include "docapi/uft/vector.h"
#include "engine/authoring/printed_page.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/store.h"
#include "platform/text/plain_text_pdf.h"

namespace empdf {

namespace store = morvane::pdf::store;

namespace {

// Parameter dictionaries are keyed by integer property codes, which have to be wrapped as values
// before a lookup.
uft::Value textKey(std::int32_t code) { return uft::Value::fromInt(code); }

// A null dictionary, a missing key and a key with a null value all count as absent, so callers can
// read the value right after a true answer.
bool hasTextParameter(const uft::Dict& params, std::int32_t code) {
  return !params.isNull() && !params.get(textKey(code)).isNull();
}

// The one gate for numbers from the caller: a missing, infinite or NaN value becomes the fallback
// and does not reach the content stream.
double finiteOr(std::optional<double> v, double fallback) {
  return v && std::isfinite(*v) ? *v : fallback;
}

// Numbers for the content stream, at most six significant digits: 12 gives "12" and 1/3 gives
// "0.333333". What a float cannot hold is written as 0, since "inf" or "nan" is no PDF number.
std::string formatG(double v) {
  if (!std::isfinite(v) || std::abs(v) > FLT_MAX) v = 0;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

// The three components of a colour sub-dictionary (35, 36, 37), 0 when
// absent.
void colorOf(const uft::Dict& params, std::int32_t code, double rgb[3]) {
  // Zeroed first, so each early return below leaves black.
  rgb[0] = rgb[1] = rgb[2] = 0;
  if (!hasTextParameter(params, code)) return;
  const uft::Dict color = uft::Dict::fromValue(params.get(textKey(code)));
  if (color.isNull()) return;
  const std::int32_t keys[3] = {nqdoc::prop::kRed, nqdoc::prop::kGreen, nqdoc::prop::kBlue};
  // The components fall back one by one: a bad green does not cost the red.
  for (int i = 0; i < 3; ++i) rgb[i] = finiteOr(numberParameter(color, keys[i]), 0);
}

// Stores the colour under the same keys that colorOf reads, so a dictionary filled by the parser
// can be handed back to setDA.
void putColor(uft::Dict& out, double r, double g, double b) {
  uft::Dict color = uft::Dict::create(3);
  color.set(textKey(nqdoc::prop::kRed), uft::Value::fromFloat(static_cast<float>(r)));
  color.set(textKey(nqdoc::prop::kGreen), uft::Value::fromFloat(static_cast<float>(g)));
  color.set(textKey(nqdoc::prop::kBlue), uft::Value::fromFloat(static_cast<float>(b)));
  out.set(textKey(nqdoc::prop::kTextColor), color);
}

// The longest decimal number at the start of the token (0 without one);
// a value outside the float range stops the parse.
double leadingNumber(std::string_view token) {
  // Takes the longest prefix that is a number: "12abc" gives 12, "-.5" gives -0.5, and "." gives 0
  // because no digit was seen.
  std::size_t i = 0;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i, ++digits;
  if (i < token.size() && token[i] == '.') {
    ++i;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0;
  // The exponent is taken only when at least one digit follows it, so "3e" and "3e+" both read as
  // 3.
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < token.size() && (token[j] == '+' || token[j] == '-')) ++j;
    const std::size_t start = j;
    while (j < token.size() && token[j] >= '0' && token[j] <= '9') ++j;
    if (j > start) i = j;
  }
  // The token is a view into a longer text without a terminating NUL, which strtod needs; the copy
  // also ends the number exactly where the scan did.
  const std::string number(token.substr(0, i));
  const double v = std::strtod(number.c_str(), nullptr);
  if (!std::isfinite(v) || std::abs(v) > FLT_MAX) throw mvk::corrupt_data();
  return v;
}

// A component outside 0 to 1 becomes 0, not the nearer bound: 1.5 gives 0, not 1.
double clampedComponent(double v) { return v < 0 || v > 1 ? 0 : v; }

// A name token's bytes: the slash dropped and #xx read back, so that the
// key is the one the writer escaped.
std::string nameOfToken(std::string_view token) {
  // "/My#20Font" becomes "My Font". The first byte is dropped without a look, so the token has to
  // begin with its slash. A "#" without two hex digits after it is kept as it stands.
  std::string out;
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = token.empty() ? 0 : 1; i < token.size(); ++i) {
    if (token[i] == '#' && i + 2 < token.size() && hex(token[i + 1]) >= 0 &&
        hex(token[i + 2]) >= 0) {
      out += static_cast<char>(hex(token[i + 1]) << 4 | hex(token[i + 2]));
      i += 2;
    } else {
      out += token[i];
    }
  }
  return out;
}

// Null vectors (absent parameters) are empty.
std::size_t lengthOf(const uft::Vector& v) { return v.isNull() ? 0 : v.length(); }

template <class T>
uft::Value makeGeneratorValue(std::shared_ptr<T> object) {
  // A null pointer becomes an empty value, which hasTextParameter then treats as absent. Otherwise
  // the holder keeps the shared_ptr itself, so the value shares ownership of the generator.
  if (!object) return {};
  return uft::makeAny(std::make_unique<uft::AnyHolder<std::shared_ptr<T>>>(std::move(object)));
}

}  // namespace

// ---- Default appearance

std::string buildDAString(std::string_view fontName, double size, double red, double green,
                          double blue) {
  // The writer's own name text: "My Font" is one key in /DA, Tf and
  // /Resources alike.
  APContentStreamWriter name;
  name.appendName(getFontResourceName(fontName));
  std::string text = name.content();
  // Nothing is put between the name and the size, so the separator has to come from appendName.
  // parseAppearanceText finds operands by their distance from the operator: the size one token
  // before Tf, the name two before, red three before rg. The order here must keep to that.
  text += formatG(size) + " Tf " + formatG(red) + ' ' + formatG(green) + ' ' + formatG(blue) +
          " rg";
  return text;
}

// Rewrites /DA as a whole. A parameter that is absent is not taken from the old /DA but written as
// its default: an empty font name, size 0 or black.
void PDFFreeTextComment::setDA(uft::Dict& params) {
  using namespace nqdoc::prop;
  const std::string font =
      hasTextParameter(params, kFontName) ? std::string(params.get(textKey(kFontName)).toString().view())
                                          : std::string();
  const double size = finiteOr(numberParameter(params, kFontSize), 0);
  double rgb[3];
  colorOf(params, kTextColor, rgb);
  setString("DA", uft::String(buildDAString(font, size, rgb[0], rgb[1], rgb[2])));
}

// Reads font, size, colour and insets out of content stream text, for both the appearance and /DA.
// It splits the text into tokens and, at each operator it knows, looks back for the operands.
// Later operators overwrite earlier ones. The answer says only whether a BT was seen; out may have
// been filled even when it is false.
bool PDFFreeTextComment::parseAppearanceText(std::string_view text, uft::Dict& out) {
  using namespace nqdoc::prop;
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  // Runs one step past the end so that the last token is closed too. Runs of separators yield no
  // empty token, which the t[0] test below relies on.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ' ' || text[i] == '\n') {
      if (i > start) tokens.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  double scale = 1, x0 = 0, y0 = 0, fontSize = -1;
  bool shown = false, result = false;
  const auto operand = [&](std::size_t at, std::size_t k) { return tokens[at - k]; };
  // Operands are counted backwards from the operator. Each branch checks first that i is large
  // enough, because the unsigned at - k would wrap around otherwise.
  const auto number = [&](std::size_t at, std::size_t k) { return leadingNumber(tokens[at - k]); };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string_view t = tokens[i];
    // Operators are matched by their beginning, so "Tf" with a carriage return still attached is
    // recognised.
    const auto starts = [&](std::string_view op) { return t.substr(0, op.size()) == op; };
    if (starts("BT")) {
      result = true;
    } else if (starts("Tf")) {
      if (i < 2) continue;
      fontSize = number(i, 1);
      setBaseFontName(nameOfToken(operand(i, 2)), out);
    } else if (starts("rg")) {
      if (i < 3) continue;
      putColor(out, clampedComponent(number(i, 3)), clampedComponent(number(i, 2)),
               clampedComponent(number(i, 1)));
    } else if (t[0] == 'g') {
      // The first letter g decides, so a graphics state's gs lands here as well;
      // generatePrintedAppearance keeps such operators out of the outer stream.
      if (i < 1) continue;
      const double gray = clampedComponent(number(i, 1));
      putColor(out, gray, gray, gray);
    } else if (starts("re")) {
      if (i < 4) continue;
      // Remembers the left and upper edge of the last rectangle. For "10 20 100 50 re" x0 is 10
      // and y0 is 20 + 50 = 70; a y of 0 leaves y0 at 0.
      x0 = number(i, 4);
      const double y = number(i, 3);
      y0 = y != 0 ? y + number(i, 1) : 0;
    } else if (starts("Td")) {
      // Only moves before the first shown text give the insets, since later ones are relative to a
      // line already begun. With the edges 10 and 70, "12 58 Td" gives a left inset of 2 and a top
      // inset of 12.
      if (i < 2 || shown) continue;
      const double tx = number(i, 2), ty = number(i, 1);
      if (x0 >= 0 && tx >= 0) out.set(textKey(kLeftInset), uft::Value::fromFloat(static_cast<float>(std::abs(tx - x0))));
      if (y0 >= 0 && ty >= 0) out.set(textKey(kTopInset), uft::Value::fromFloat(static_cast<float>(std::abs(ty - y0))));
    } else if (starts("Tm")) {
      if (i < 6) continue;
      // Three tokens before Tm stands the fourth matrix entry, the vertical scale. The absolute
      // value drops the sign of a flipped matrix.
      scale = std::abs(number(i, 3));
    } else if (starts("Tj")) {
      shown = true;
    }
  }
  // Set after the loop, because a Tm may come after the Tf it scales: size 12 under a scale of 0.5
  // is reported as 6. Without a Tf, or with size 0, the caller's dictionary gets no size.
  if (fontSize > 0) {
    const double size = fontSize * scale;
    if (!(size <= FLT_MAX)) throw mvk::corrupt_data();
    out.set(textKey(kFontSize), uft::Value::fromFloat(static_cast<float>(size)));
  }
  return result;
}

// Turns a resource name into a font name by following AP, N, Resources, Font and the name itself
// to BaseFont. Text from /DA takes this path too, so /DA's font is found only when the appearance
// holds it. If a step is missing, out keeps what it had.
void PDFFreeTextComment::setBaseFontName(std::string_view resourceName, uft::Dict& out) {
  try {
    std::optional<store::Dictionary> d = annotation_.GetOptionalDictionary("AP");
    for (const char* key : {"N", "Resources", "Font"}) {
      if (!d) return;
      d = d->GetOptionalDictionary(key);
    }
    if (!d) return;
    const std::optional<store::Dictionary> font = d->GetOptionalDictionary(resourceName);
    if (!font) return;
    const std::optional<store::Object> base = font->GetOptionalName("BaseFont");
    if (!base) return;
    std::string name(base->GetBytes());
    // A font a reader may lack is read as Helvetica.
    if (getFontResourceName(name) == name) name = "Helvetica";
    out.set(textKey(nqdoc::prop::kFontName), uft::String(name));
  } catch (...) {
    // Caught here and not in the caller, so that a damaged font entry costs the name alone and the
    // parse goes on to size and colour.
    reportCurrentException(document_, nullptr, "PDFFreeTextComment::setBaseFontName",
                           kSeverityWarning);
  }
}

// Answers true only when the normal appearance contains a text object. On false, loadProperties
// turns to /DA.
bool PDFFreeTextComment::getAP(uft::Dict& out) {
  try {
    const std::optional<store::Dictionary> ap = annotation_.GetOptionalDictionary("AP");
    if (!ap) return false;
    const std::optional<store::Dictionary> normal = ap->GetOptionalDictionary("N");
    if (!normal) return false;
    std::string text;
    try {
      // A stream that cannot be decoded is a plain "no" without a report; other failures reach the
      // outer handler and are reported as warnings.
      text = readStreamAsString(*normal);
    } catch (const mvk::corrupt_data&) {
      return false;
    }
    if (text.empty()) return false;
    // Read as one NUL-terminated text.
    text.resize(std::strlen(text.c_str()));
    return parseAppearanceText(text, out);
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFFreeTextComment::getAP", kSeverityWarning);
    return false;
  }
}

void PDFFreeTextComment::getDA(uft::Dict& out) {
  try {
    const std::optional<store::Object> da = annotation_.GetOptionalString("DA");
    if (!da) return;
    // The answer is ignored: it tells of a BT, which a /DA written by buildDAString does not have.
    parseAppearanceText(textStringToUTF8(*da), out);
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFFreeTextComment::getDA", kSeverityWarning);
  }
}

void PDFFreeTextComment::getProperty(uft::Dict& out, std::int32_t code) {
  PDFComment::getProperty(out, code);
  if (code == nqdoc::prop::kDefaultAppearance) getDA(out);
}

void PDFFreeTextComment::setProperty(uft::Dict& params, std::int32_t code, bool stamp) {
  // /DA is written first and the appearance made after it. Without stamp only the string changes,
  // and what is drawn stays as it was.
  if (code == nqdoc::prop::kDefaultAppearance) {
    setDA(params);
    // A new font, size or colour shows only in a new appearance.
    if (stamp) generateAppearance(params);
  }
  PDFComment::setProperty(params, code, stamp);
}

void PDFFreeTextComment::loadProperties(uft::Dict& out) {
  getRect(out);
  PDFComment::getProperty(out, nqdoc::prop::kContents);
  PDFComment::getProperty(out, nqdoc::prop::kFlags);
  // The appearance comes first because it is what the reader sees. One made of a bitmap or a
  // printed form has no text operators of its own, so for those /DA supplies font, size and
  // colour.
  if (!getAP(out)) getDA(out);
}

void PDFFreeTextComment::initializeNewComment(uft::Dict& params) {
  PDFComment::initializeNewComment(params);
  setContentsFromParameters(params);
  setDA(params);
  setStrokeWidth(params, true);
  // The intent travels in a dictionary of its own, so the caller's parameters are not changed.
  uft::Dict intent = uft::Dict::create(1);
  intent.set(textKey(nqdoc::prop::kIntent), uft::String("FreeTextTypewriter"));
  setIntentFromParameters(intent);
  // Comes last, since it falls back on the comment's stored Contents when the parameters bring
  // none.
  generateAppearance(params);
}

// ---- Appearance

void PDFFreeTextComment::generateAppearance(uft::Dict& params) {
  try {
    // Parameters without text or lines (a recolouring, a move) would draw
    // an empty box over the text and a /DA without font: what is drawn
    // stays.
    if (!hasTextParameter(params, nqdoc::prop::kTextLines) &&
        !hasTextParameter(params, nqdoc::prop::kContents)) {
      // The early return needs a normal appearance to keep. A comment without one goes on and gets
      // its first.
      const auto ap = annotation_.GetOptionalDictionary("AP");
      if (ap && ap->GetOptionalDictionary("N")) return;
    }
    setDA(params);
    setInt("Rotate", pageRotation());
    // The stored angle is brought into 0 to 359: the remainder keeps its sign in C++, so -90 stays
    // -90 and becomes 270 by the addition.
    std::int32_t rotation = static_cast<std::int16_t>(getInt("Rotate", 0)) % 360;
    if (rotation < 0) rotation += 360;
    const uft::String text =
        hasTextParameter(params, nqdoc::prop::kContents)
            ? params.get(textKey(nqdoc::prop::kContents)).toString()
            : uft::String(std::string(getString("Contents", nq::String("")).view()));
    // The vector path can still answer false, when a run has a character its encoding lacks. It
    // has installed nothing by then, so the bitmap or printed path starts from an untouched
    // comment.
    if (checkFontEncodings(text, false) == 1 && generateVectorAppearance(rotation, params)) return;
    // A caller that brings a bitmap generator has the bitmap it asks for.
    if (hasTextParameter(params, nqdoc::prop::kBitmapGenerator))
      generateImageAppearance(rotation, params);
    else
      generatePrintedAppearance(rotation, params, text);
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFFreeText::generateFreeTextAppearance",
                           kSeverityWarning);
  }
}

namespace {

// The box the text is laid out in, upright, and the turn that carries it
// onto the rectangle of a page turned by rotation degrees.
CommentRect uprightTextBox(const CommentRect& rect, std::int32_t rotation, APMatrix& turn) {
  turn = APMatrix{};
  if (rotation == 0) return rect;
  turn = rotateMatrix(APMatrix{}, rotation);
  // Cuts off rounding remainders such as 6e-17 where a quarter turn should have 0. This holds for
  // multiples of 90 degrees only, where the entries are 0, 1 or -1.
  for (double* v : {&turn.a, &turn.b, &turn.c, &turn.d, &turn.e, &turn.f}) *v = std::trunc(*v);
  APMatrix inverse;
  invertMatrix(turn, inverse);
  // APBox counts from the upper edge with a negative height: y 20 and height 50 become top 70 and
  // height -50, and the return line undoes it, 70 - 50 = 20. A quarter turn swaps the sides, so a
  // 100 by 50 rectangle is laid out as 50 by 100.
  const APBox turned =
      transformRect(inverse, APBox{rect.x, rect.y + rect.height, rect.width, -rect.height});
  return {turned.left, turned.top + turned.height, turned.width, -turned.height};
}

}  // namespace

// Draws the text as PDF operators: clip to the rectangle, turn the space if the page is turned,
// write the lines, then wrap the stream as a form. The store is not touched until the drawing has
// succeeded.
bool PDFFreeTextComment::generateVectorAppearance(std::int32_t rotation, uft::Dict& params) {
  APContentStreamWriter writer;
  writer.saveState();
  const CommentRect rect = getRect();
  // Besides clipping, this rectangle is what parseAppearanceText measures the insets from. On a
  // turned page the second rectangle replaces it there, in the same turned space as the text
  // moves.
  writer.rectangle(rect.x, rect.y, rect.width, rect.height);
  APMatrix m;
  const CommentRect box = uprightTextBox(rect, rotation, m);
  if (rotation != 0) {
    writer.concatMatrix(m);
    writer.rectangle(box.x, box.y, box.width, box.height);
  }
  writer.clip();
  // The clip takes effect only with the operator that ends the path, so this has to follow it.
  writer.endPath();
  std::set<std::string> fonts;
  // On failure the half-written stream is simply dropped with the writer.
  if (!drawFreeTextBlock(writer, box, params, fonts)) return false;
  writer.restoreState();
  // The form's box is the rectangle itself, so that a reader maps it onto
  // /Rect unscaled.
  writer.setBoundingBox({rect.x, rect.y + rect.height, rect.width, -rect.height});
  store::Store& s = store();
  const store::ObjectReference form = writer.createFormXObject(s);
  installNormalAppearance(annotation_, form);
  // The default style and the rich text would still describe the former text, and a reader could
  // rebuild the appearance from them.
  annotation_.Remove("DS");
  annotation_.Remove("RC");
  // The text names its fonts by resource name, so each font that was used must be in the form's
  // Resources; setBaseFontName looks them up there later.
  addFontResources(s.GetObject(form).AsDictionary(), s, fonts);
  return true;
}

bool PDFFreeTextComment::generatePrintedAppearance(std::int32_t rotation, uft::Dict& params,
                                                   const uft::String& contents) {
  using namespace nqdoc::prop;
  const CommentRect rect = getRect();
  APMatrix m;
  const CommentRect box = uprightTextBox(rect, rotation, m);
  // Written as a negation so that NaN fails as well. The present appearance then stays.
  if (!(box.width > 0) || !(box.height > 0)) return false;
  // The caller's lines as it broke them; Pango breaks them again only
  // where its face runs wider than the caller's.
  std::string text;
  uft::Vector lines;
  if (hasTextParameter(params, kTextLines)) uft::Vector::fromValue(params.get(textKey(kTextLines)), lines);
  // A null line keeps its line break and prints as an empty line, whereas drawTextLines skips it
  // without moving down.
  for (std::size_t i = 0; i < lengthOf(lines); ++i) {
    if (i > 0) text += '\n';
    if (!lines[i].isNull()) text += std::string(lines[i].toString().view());
  }
  if (lengthOf(lines) == 0) text = std::string(contents.view());
  platform::text::PlainTextStyle style;
  if (hasTextParameter(params, kFontName)) style.family = std::string(params.get(textKey(kFontName)).toString().view());
  style.size = finiteOr(numberParameter(params, kFontSize), 12);
  // A size of 0 or below is replaced too: finiteOr catches only missing and non-finite values.
  if (!(style.size > 0)) style.size = 12;
  double rgb[3];
  colorOf(params, kTextColor, rgb);
  // Clamped before scaling, so the result fits a byte: 0.5 gives 127.5, rounded to 128.
  const auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  style.red = byte(rgb[0]);
  style.green = byte(rgb[1]);
  style.blue = byte(rgb[2]);
  // Printed upright on a page the box's size, then turned and moved onto
  // the box as the vector text is.
  const std::string printed =
      platform::text::PrintPlainTextPdf(text, style, 0, 0, box.width, box.height, box.width, box.height);
  morvane::pdf::authoring::PrintedPagePlacement placement;
  // The print has its origin at 0, 0, so the box's corner is applied first and the turn after it.
  // Without a turn, a box at 10, 20 gives 1 0 0 1 10 20.
  const double matrix[6] = {m.a, m.b, m.c, m.d, m.a * box.x + m.c * box.y + m.e, m.b * box.x + m.d * box.y + m.f};
  // + 0.0: no "-0" in the content.
  for (int i = 0; i < 6; ++i) placement.matrix[i] = matrix[i] + 0.0;
  const APBox bounds{rect.x, rect.y + rect.height, rect.width, -rect.height};
  store::Store& s = store();
  // This writer draws nothing. It only makes a form object with the right box, whose stream and
  // resources are filled from the print below.
  APContentStreamWriter print;
  print.setBoundingBox(bounds);
  const store::ObjectReference printForm = print.createFormXObject(s);
  const store::Dictionary printDictionary = s.GetObject(printForm).AsDictionary();
  // Drawn in the appearance's own space, not moved to its box's corner.
  printDictionary.Remove("Matrix");
  const morvane::pdf::authoring::PrintedContent content =
      morvane::pdf::authoring::CopyPrintedResourcesIntoStore(
          printed.data(), printed.size(), s, printDictionary.GetOrCreateDictionary("Resources"),
          std::nullopt, placement);
  printDictionary.SetStreamData(content.content.data(), content.content.size());
  printDictionary.SetName("Filter", "FlateDecode");
  // The print is a form the appearance draws: its own operators (a
  // graphics state's gs reads as a grey) are no default appearance, so
  // the box's font, size and colour are read back from /DA, whose font
  // the appearance holds as the vector one does.
  APContentStreamWriter writer;
  writer.addResource("XObject", "Print", "", printForm);
  writer.drawXObject(s, "Print", false);
  writer.setBoundingBox(bounds);
  const store::ObjectReference form = writer.createFormXObject(s);
  installNormalAppearance(annotation_, form);
  addFontResources(s.GetObject(form).AsDictionary(), s, {style.family.empty() ? "Helvetica" : style.family});
  annotation_.Remove("DS");
  annotation_.Remove("RC");
  return true;
}

void PDFFreeTextComment::generateImageAppearance(std::int32_t rotation, uft::Dict& params) {
  const std::shared_ptr<nqdoc::BitmapAppearanceGenerator> generator =
      hasTextParameter(params, nqdoc::prop::kBitmapGenerator)
          ? bitmapGeneratorParameter(params.get(textKey(nqdoc::prop::kBitmapGenerator)))
          : nullptr;
  if (!generator) return;
  const CommentRect rect = getRect();
  // The bitmap holds upright text, so on a quarter turn its width is the rectangle's height.
  const bool turned = rotation == 90 || rotation == 270;
  const ImageSize size = turned ? checkImageSizeForOverflow(rect.height, rect.width, document_)
                                : checkImageSizeForOverflow(rect.width, rect.height, document_);
  if (!size.ok) return;
  configureBitmapGenerator(*this, *generator, params);
  generator->generateBitmap(size.width, size.height, size.resolution, true, false);
  // The image and alpha buffers are read from the generator, which the local shared_ptr keeps
  // alive through this call.
  generateAppearanceWithImage(document_, annotation_, generator->getImageData(),
                              generator->getImageDataSize(), generator->getAlphaData(),
                              generator->getAlphaDataSize(), size.width, size.height, rect,
                              rotation);
}

void configureBitmapGenerator(PDFComment& comment, nqdoc::BitmapAppearanceGenerator& generator,
                              uft::Dict& params) {
  using namespace nqdoc::prop;
  const uft::String font = hasTextParameter(params, kFontName)
                               ? params.get(textKey(kFontName)).toString()
                               : uft::String("Helvetica");
  generator.setFont(nq::String(font), static_cast<float>(finiteOr(numberParameter(params, kFontSize), 16)));
  // The text comes from the comment and not from the parameters, so Contents must be stored before
  // the bitmap is made.
  generator.setText(comment.getString("Contents", nq::String("")));
  generator.setAlignment(0);
  generator.setMargins(0, 0, 0, 0);
  double rgb[3];
  colorOf(params, kTextColor, rgb);
  generator.setTextColor(static_cast<float>(rgb[0]), static_cast<float>(rgb[1]),
                         static_cast<float>(rgb[2]));
}

uft::Value makeBitmapGeneratorParameter(
    std::shared_ptr<nqdoc::BitmapAppearanceGenerator> generator) {
  return makeGeneratorValue(std::move(generator));
}

std::shared_ptr<nqdoc::BitmapAppearanceGenerator> bitmapGeneratorParameter(
    const uft::Value& value) {
  using Held = std::shared_ptr<nqdoc::BitmapAppearanceGenerator>;
  uft::AnyObject* object = uft::anyObject(value);
  // The held type has to match exactly: a shared_ptr to a derived generator answers null.
  // makeBitmapGeneratorParameter stores the right type, and this check is what permits the
  // static_cast.
  if (!object || object->type() != typeid(Held)) return nullptr;
  return static_cast<uft::AnyHolder<Held>*>(object)->value();
}

// Finds the pixel size of the bitmap, starting at 300 dots per inch and going down to 144 or 72
// when four bytes per pixel come to too much. The default result, with ok false, means that no
// bitmap should be made.
ImageSize checkImageSizeForOverflow(double width, double height, PDFDocument* document) {
  try {
    if (!std::isfinite(width) || !std::isfinite(height)) throw mvk::corrupt_data();
    float resolution = 300;
    for (;;) {
      // Points are 1/72 inch: 200 by 100 points give 834 by 417 pixels at 300 dots per inch, or
      // 1,391,112 bytes, and stay at that resolution.
      const float w = std::ceil(static_cast<float>(width) / 72.0f * resolution);
      const float h = std::ceil(static_cast<float>(height) / 72.0f * resolution);
      // An empty rectangle gives no bitmap and is not reported as an error.
      if (!(w >= 1) || !(h >= 1)) return {};
      // A side past 32 bits is no bitmap any generator can make.
      if (w > static_cast<float>(std::numeric_limits<std::int32_t>::max()) ||
          h > static_cast<float>(std::numeric_limits<std::int32_t>::max()))
        throw mvk::corrupt_data();
      const std::uint64_t pw = static_cast<std::uint64_t>(w), ph = static_cast<std::uint64_t>(h);
      std::uint64_t bytes = 0;
      // Two sides near 2^31 multiply to about 2^62, and the four bytes per pixel can then pass 64
      // bits.
      if (__builtin_mul_overflow(pw, ph, &bytes) || __builtin_mul_overflow(bytes, 4, &bytes))
        throw mvk::corrupt_data();
      float next = resolution;
      if (bytes >= 5242880)
        next = 72;
      else if (bytes >= 3145729)
        next = 144;
      // The resolution can only fall, so the loop ends after three passes at the latest. The upper
      // limit below is tested only once no lower step applies.
      if (next < resolution) {
        resolution = next;
        continue;
      }
      if (bytes > kMaxImageAppearanceBytes) throw mvk::corrupt_data();
      return {true, static_cast<std::int64_t>(pw), static_cast<std::int64_t>(ph), resolution};
    }
  } catch (...) {
    reportCurrentException(document, nullptr, "embedCommentUtil::checkImageSizeForOverflow",
                           kSeverityError);
    return {};
  }
}

// ---- Text lines

std::optional<std::string> encodeRunText(const FontRun& run) {
  // A character without a PDFDocEncoding byte gives no result at all, rather than a text with a
  // gap. Other runs are written as UTF-16, high byte first, without a byte order mark.
  std::string out;
  if (run.encoding == kPDFDocEncodingName) {
    for (const std::uint32_t cp : run.codePoints) {
      const std::int32_t byte = pdfDocEncodingByte(static_cast<std::int32_t>(cp));
      if (byte < 0) return std::nullopt;
      out += static_cast<char>(byte);
    }
    return out;
  }
  const auto unit = [&](std::uint32_t u) {
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u & 0xFF);
  };
  for (std::uint32_t cp : run.codePoints) {
    if (cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x10000) {
      unit(cp);
    } else {
      // U+1F600 becomes 0xF600 here; its upper bits 0x3D give D83D and its lower ten bits 0x200
      // give DE00.
      cp -= 0x10000;
      unit(0xD800 | (cp >> 10));
      unit(0xDC00 | (cp & 0x3FF));
    }
  }
  return out;
}

// Writes the lines run by run, each run with its own font. The moves are relative to the start of
// the current line, not to the end of the text shown, so the widths of the runs have to be added
// up here and taken back at the next line.
bool drawTextLines(APContentStreamWriter& writer, const CommentRect& box, const uft::Vector& lines,
                   const uft::Vector& advances, std::set<std::string>& fonts, double lineHeight,
                   double fontSize, double firstLineOffset, double red, double green,
                   double blue) {
  bool first = true;
  double moved = 0;  // within the line before, after its first move
  for (std::size_t i = 0; i < lengthOf(lines); ++i) {
    if (lines[i].isNull()) continue;
    double h, v;
    if (first) {
      h = box.x;
      // The first move counts from the origin: with y 20, height 50, line height 15 and offset 3
      // the baseline is at 3 + 20 + 50 - 15 = 58.
      v = std::abs(firstLineOffset) + box.y + box.height - lineHeight;
      first = false;
    } else {
      h = moved > 0 ? -moved : 0;
      v = -lineHeight;
    }
    std::vector<FontRun> runs;
    getFontRuns(lines[i].toString(), runs);
    if (runs.empty()) {
      // An empty line still moves down, and the text after it then starts from the line's left
      // edge.
      writer.moveTextPosition(h, v);
      moved = 0;
      continue;
    }
    uft::Vector widths;
    // Each entry of advances is a list with one width per code point. A line without one has width
    // 0, so its runs all start at the same place.
    if (i < lengthOf(advances)) uft::Vector::fromValue(advances[i], widths);
    // Counts on across the runs of the line, so the second run takes up the widths where the first
    // stopped.
    std::size_t next = 0;
    double advance = 0;
    moved = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      const FontRun& run = runs[r];
      writer.appendTrimmedLine(buildDAString(run.fontName, fontSize, red, green, blue));
      if (r == 0)
        writer.moveTextPosition(h, v);
      else
        writer.moveTextPosition(advance, 0);
      const std::optional<std::string> bytes = encodeRunText(run);
      if (!bytes) return false;
      writer.showText(*bytes, true);
      fonts.insert(run.fontName);
      // The width of the run just shown is the move before the next one.
      advance = 0;
      for (std::size_t k = 0; k < run.codePoints.size() && next < lengthOf(widths); ++k, ++next)
        advance += finiteOr(numberOfValue(widths[next]), 0);
      // The last run's width is left out, since no move follows it. Runs 30, 20 and 10 wide are
      // moved by 30 and 20, so the next line goes back by 50.
      if (r + 1 < runs.size()) moved += advance;
    }
  }
  return true;
}

bool drawFreeTextBlock(APContentStreamWriter& writer, const CommentRect& box, uft::Dict& params,
                       std::set<std::string>& fonts) {
  using namespace nqdoc::prop;
  // The text object opened here is closed only on success. After a false answer the writer holds
  // an open one and must be thrown away.
  writer.beginText();
  uft::Vector lines, advances;
  if (hasTextParameter(params, kTextLines)) uft::Vector::fromValue(params.get(textKey(kTextLines)), lines);
  if (hasTextParameter(params, kTextAdvances))
    uft::Vector::fromValue(params.get(textKey(kTextAdvances)), advances);
  double rgb[3];
  colorOf(params, kTextColor, rgb);
  // Absent measures fall back to a line height of 15, size 0 and no offset. Without lines an empty
  // text object is written, which getAP still accepts as a text appearance.
  if (!drawTextLines(writer, box, lines, advances, fonts,
                     finiteOr(numberParameter(params, kLineHeight), 15),
                     finiteOr(numberParameter(params, kFontSize), 0),
                     finiteOr(numberParameter(params, kBaselineOffset), 0), rgb[0], rgb[1],
                     rgb[2]))
    return false;
  writer.endText();
  return true;
}

}  // namespace empdf
