/*
 * Turns a caller's bitmap or vector drawing into an ink annotation's normal appearance, and reads
 * a bitmap back out of one. The pictures travel inside property dictionaries as shared pointers
 * wrapped in a value. Vector text is split into tokens, checked against a list of path and colour
 * operators, prefixed with the comment's colour and wrapped in a form; a later colour change edits
 * that stream in place. A bitmap becomes an image named RMIm0 in the form's resources, and loading
 * looks for the same name. Both generators store the page rotation before laying out, and report
 * failures as warnings, while loading lets exceptions reach its caller.
 */
#include "docapi/empdf/ink_pictures.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_comment.h"
#include "docapi/empdf/text_appearance.h"
#include "docapi/uft/struct_types.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/store.h"

namespace empdf {

namespace store = morvane::pdf::store;

namespace {

// The value shares ownership of the picture, so it outlives the caller's own pointer. A null
// picture gives an empty value, not a holder of null.
template <class T>
uft::Value makePictureParameter(std::shared_ptr<T> picture) {
  if (!picture) return {};
  return uft::makeAny(std::make_unique<uft::AnyHolder<std::shared_ptr<T>>>(std::move(picture)));
}

template <class T>
std::shared_ptr<T> pictureParameter(const uft::Value& value) {
  uft::AnyObject* object = uft::anyObject(value);
  // The type must match exactly, which is what makes the static_cast below valid. A bitmap stored
  // under the vector key therefore reads as null.
  if (!object || object->type() != typeid(std::shared_ptr<T>)) return nullptr;
  return static_cast<uft::AnyHolder<std::shared_ptr<T>>*>(object)->value();
}

// One token of content-stream text: an operator, or an operand of a kind.
struct DrawingToken {
  // kString covers both (literal) and <hex> strings. kOther is what remains of the delimiters: the
  // pair <<, a single >, braces and a stray closing parenthesis.
  enum Kind { kNumber, kName, kOperator, kArrayOpen, kArrayClose, kString, kOther } kind;
  // Byte offsets into the text, end exclusive. Tokens hold no text of their own, so the text must
  // outlive their use.
  std::size_t start, end;
};

// The view leaves out the literal's terminator, so a NUL byte is no delimiter; drawingSpace counts
// it as white space.
bool drawingDelimiter(char c) {
  return std::string_view("()<>[]{}/%").find(c) != std::string_view::npos;
}
bool drawingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0';
}

// The tokens of the text; strings and comments are passed over whole, so
// that nothing inside them counts as an operator.
std::vector<DrawingToken> drawingTokens(std::string_view t) {
  std::vector<DrawingToken> out;
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (drawingSpace(c)) {
      ++i;
    } else if (c == '%') {
      while (i < t.size() && t[i] != '\n' && t[i] != '\r') ++i;
    } else if (c == '(') {
      // Balanced parentheses nest inside a string, so (a(b)c) is one token and ends at the outer
      // parenthesis.
      const std::size_t start = i++;
      int depth = 1;
      while (i < t.size() && depth > 0) {
        // Steps over the backslash, and the increment below over the character it escapes, so \)
        // does not close the string.
        if (t[i] == '\\') ++i;
        else if (t[i] == '(') ++depth;
        else if (t[i] == ')') --depth;
        ++i;
      }
      // A backslash as the last character carries i one past the end, hence the min. An
      // unterminated string runs to the end of the text.
      out.push_back({DrawingToken::kString, start, std::min(i, t.size())});
    } else if (c == '<') {
      const std::size_t start = i;
      if (i + 1 < t.size() && t[i + 1] == '<') {
        i += 2;
        out.push_back({DrawingToken::kOther, start, i});
        continue;
      }
      while (i < t.size() && t[i] != '>') ++i;
      // Moves past the closing >, or stops at the end of the text when there is none.
      i = std::min(i + 1, t.size());
      out.push_back({DrawingToken::kString, start, i});
    } else if (c == '[' || c == ']') {
      out.push_back({c == '[' ? DrawingToken::kArrayOpen : DrawingToken::kArrayClose, i, i + 1});
      ++i;
    } else if (c == '/') {
      // The slash belongs to the token, and a slash with nothing after it is still a name.
      const std::size_t start = i++;
      while (i < t.size() && !drawingSpace(t[i]) && !drawingDelimiter(t[i])) ++i;
      out.push_back({DrawingToken::kName, start, i});
    } else if (drawingDelimiter(c)) {
      out.push_back({DrawingToken::kOther, i, i + 1});
      ++i;
    } else {
      const std::size_t start = i;
      while (i < t.size() && !drawingSpace(t[i]) && !drawingDelimiter(t[i])) ++i;
      const std::string_view word = t.substr(start, i - start);
      // A number needs at least one digit and may have a sign only in front: -.5 is one, while
      // 1e5, 1-2 and a lone minus count as operators, which the operator list then refuses.
      bool number = !word.empty();
      bool digit = false;
      for (std::size_t k = 0; k < word.size(); ++k) {
        const char w = word[k];
        if (std::isdigit(static_cast<unsigned char>(w))) digit = true;
        else if (!(w == '.' || ((w == '-' || w == '+') && k == 0))) number = false;
      }
      out.push_back({number && digit ? DrawingToken::kNumber : DrawingToken::kOperator, start, i});
    }
  }
  return out;
}

// Expects a rotation already brought into 0 to 359; zero needs no matrix.
void setUpRotation(APContentStreamWriter& writer, std::int32_t rotation, double width,
                   double height) {
  if (rotation <= 0) return;
  double tx = 0, ty = 0;
  // The shift depends on the unturned sides. With width 200, height 100 and a rotation of 90 it is
  // (100, 0), which goes with the 100 by 200 box buildAppearanceFromContent sets.
  switch (rotation) {
    case 90: tx = height; break;
    case 180: tx = width, ty = height; break;
    case 270: ty = width; break;
    default: break;
  }
  writer.concatMatrix({1, 0, 0, 1, tx, ty});
  APMatrix r = rotateMatrix(APMatrix{}, rotation);
  // The cosine of a quarter turn can come out as a tiny fraction instead of zero; truncating drops
  // it from the matrix.
  for (double* v : {&r.a, &r.b, &r.c, &r.d, &r.e, &r.f}) *v = std::trunc(*v);
  writer.concatMatrix(r);
}

// The sides of a Rect as the page shows them: swapped on a page turned a
// quarter, whose Rect turns with it.
std::pair<double, double> uprightSides(const CommentRect& rect, std::int32_t rotation) {
  // The remainder keeps the sign in C++, so -90 stays -90 and becomes 270 in the next step. A Rect
  // 100 wide and 200 high on a page turned by 90 then gives 200 by 100.
  rotation %= 360;
  if (rotation < 0) rotation += 360;
  if (rotation == 90 || rotation == 270) return {rect.height, rect.width};
  return {rect.width, rect.height};
}

// DS and RC hold the annotation's default style and rich text, which do not describe a picture.
void replaceAppearanceOf(PDFInkComment& comment, store::ObjectReference form) {
  installNormalAppearance(comment.annotation(), form);
  comment.annotation().Remove("DS");
  comment.annotation().Remove("RC");
}

}  // namespace

// This function and the three after it fix the picture type, so that storing and reading agree on
// the holder type pictureParameter compares.
uft::Value makeBitmapParameter(std::shared_ptr<nqdoc::BitmapAppearanceContainer> bitmap) {
  return makePictureParameter(std::move(bitmap));
}
uft::Value makeVectorParameter(std::shared_ptr<nqdoc::VectorAppearanceContainer> drawing) {
  return makePictureParameter(std::move(drawing));
}
std::shared_ptr<nqdoc::BitmapAppearanceContainer> bitmapParameter(const uft::Value& value) {
  return pictureParameter<nqdoc::BitmapAppearanceContainer>(value);
}
std::shared_ptr<nqdoc::VectorAppearanceContainer> vectorParameter(const uft::Value& value) {
  return pictureParameter<nqdoc::VectorAppearanceContainer>(value);
}

// Sets stroke and fill to the same colour. The outer spaces keep it from running into the text on
// either side, and recolorVectorText relies on rg coming last.
std::string colorPrefixText(double r, double g, double b) {
  char text[160];
  std::snprintf(text, sizeof text, " %.5f %.5f %.5f RG %.5f %.5f %.5f rg ", r, g, b, r, g, b);
  return text;
}

bool isPlainVectorDrawing(std::string_view text) {
  // A list of what is allowed: paths, painting, clipping, line style, state, matrix and device
  // colours. Text, XObjects, shadings, inline images and graphics state dictionaries are not in
  // it, so they are refused.
  static const std::set<std::string_view> kOperators = {
      "m", "l", "c", "v", "y", "h", "re", "S", "s", "f", "F", "f*", "B", "B*", "b", "b*", "n",
      "W", "W*", "w", "J", "j", "M", "d", "ri", "i", "q", "Q", "cm", "g", "G", "rg", "RG", "k", "K"};
  int depth = 0;
  int arrays = 0;
  for (const DrawingToken& token : drawingTokens(text)) {
    switch (token.kind) {
      case DrawingToken::kNumber:
      case DrawingToken::kName: break;
      case DrawingToken::kArrayOpen:
        // Arrays may not nest; the dash pattern of d is the one use the listed operators have for
        // them.
        if (++arrays > 1) return false;
        break;
      case DrawingToken::kArrayClose:
        if (--arrays < 0) return false;
        break;
      case DrawingToken::kOperator: {
        const std::string_view op = text.substr(token.start, token.end - token.start);
        // An operator inside an open array is refused, so [3 2] 0 d passes and [3 d] does not.
        if (arrays != 0 || !kOperators.count(op)) return false;
        if (op == "q") ++depth;
        // The count may not go below zero even if it evens out later: in "Q q" the Q would close
        // the form's own saved state and lose its matrix.
        if (op == "Q" && --depth < 0) return false;
        break;
      }
      default: return false;
    }
  }
  return depth == 0 && arrays == 0;
}

// Replaces the colour prefix of an existing appearance. Only the first rg counts, so colours the
// drawing sets for itself further on are kept.
std::string recolorVectorText(std::string_view text, double r, double g, double b) {
  const std::vector<DrawingToken> tokens = drawingTokens(text);
  std::size_t rg = tokens.size();
  for (std::size_t i = 0; i < tokens.size() && rg == tokens.size(); ++i)
    if (tokens[i].kind == DrawingToken::kOperator &&
        text.substr(tokens[i].start, tokens[i].end - tokens[i].start) == "rg")
      rg = i;
  // No fill colour was found. The empty result tells the caller to leave the stream alone.
  if (rg == tokens.size()) return {};
  std::size_t keep = tokens[rg].end;
  // Looks back for the nearest cm and drops what lies between it and the rg. In "2 0 0 2 0 0 cm 1
  // 0 0 RG 1 0 0 rg 0 0 m" the old RG and rg both go. Without a cm the old colour stays, and the
  // new one placed after it takes effect.
  for (std::size_t i = rg; i-- > 0;)
    if (tokens[i].kind == DrawingToken::kOperator &&
        text.substr(tokens[i].start, tokens[i].end - tokens[i].start) == "cm") {
      keep = tokens[i].end;
      break;
    }
  std::size_t after = tokens[rg].end;
  // The new prefix ends in a space of its own, so one is skipped here; otherwise each change of
  // colour would add another.
  if (after < text.size() && drawingSpace(text[after])) ++after;
  std::string out(text.substr(0, keep));
  out += colorPrefixText(r, g, b);
  out.append(text.substr(after));
  return out;
}

// A form drawing content laid out upright in width x height, turned back
// by the page's rotation so that the turned page shows it upright.
store::ObjectReference buildAppearanceFromContent(store::Store& s, std::int32_t rotation,
                                                  const APMatrix& matrix, std::string_view content,
                                                  double width, double height) {
  // The matrix written last applies to the content first: the content is scaled by matrix, then
  // turned, then shifted. The save and restore around them keep the form's state balanced.
  APContentStreamWriter writer;
  writer.saveState();
  rotation %= 360;
  if (rotation < 0) rotation += 360;
  setUpRotation(writer, rotation, width, height);
  writer.concatMatrix(matrix);
  const bool turned = rotation == 90 || rotation == 270;
  // On a quarter turn the box takes the swapped sides, undoing the swap of uprightSides, so it has
  // the proportions of the Rect again.
  const double w = turned ? height : width, h = turned ? width : height;
  writer.setBoundingBox({0, 0, w, h});
  writer.appendTrimmedLine(content);
  writer.restoreState();
  return writer.createFormXObject(s);
}

void generateVectorInkAppearance(PDFInkComment& comment, uft::Dict& params) {
  try {
    double rgb[3] = {0, 0, 0};
    // Only a colour of three components is taken as RGB; with any other count, or no C at all, the
    // drawing is black.
    if (const auto c = comment.annotation().GetOptionalArray("C"); c && c->size() == 3)
      for (std::size_t i = 0; i < 3; ++i) rgb[i] = c->GetNumber(i);
    const std::shared_ptr<nqdoc::VectorAppearanceContainer> drawing =
        params.isNull() ? nullptr
                        : vectorParameter(params.get(uft::Value::fromInt(nqdoc::prop::kVector)));
    // Without a drawing in params this is a change of colour: the existing appearance stream is
    // rewritten in place, and its form and matrix stay.
    if (!drawing) {
      const store::Dictionary stream =
          comment.annotation().GetDictionary("AP").GetDictionary("N");
      const std::string text =
          recolorVectorText(readStreamAsString(stream), rgb[0], rgb[1], rgb[2]);
      if (!text.empty()) stream.SetStreamData(text.data(), text.size());
      return;
    }
    // A drawing of no size, or one that does more than draw paths in
    // colours, makes no appearance.
    if (drawing->getWidth() <= 0 || drawing->getHeight() <= 0 ||
        !isPlainVectorDrawing(drawing->getContent()))
      return;
    // Must come before Rotate is read, so that the layout uses the page's present rotation.
    comment.setRotateFromPage();
    const std::int32_t rotation = comment.getInt("Rotate", 0);
    const auto [width, height] = uprightSides(comment.getRect(), rotation);
    // The colour comes first, as a default that the drawing's own colour operators can override.
    // It follows the form's matrix, where recolorVectorText looks for it.
    std::string text = colorPrefixText(rgb[0], rgb[1], rgb[2]) + drawing->getContent();
    // Each axis is scaled on its own to fill the Rect: a 50 by 20 drawing in 200 by 100 is scaled
    // by 4 and by 5.
    const APMatrix scale{width / static_cast<double>(drawing->getWidth()), 0, 0,
                         height / static_cast<double>(drawing->getHeight()), 0, 0};
    replaceAppearanceOf(comment, buildAppearanceFromContent(comment.store(), rotation, scale, text,
                                                            width, height));
  } catch (...) {
    reportCurrentException(comment.document(), nullptr, "empdf::generateAppearanceWithVector",
                           kSeverityWarning);
  }
}

// Expects rgb as three bytes a pixel and alpha as one. The product of the sides is held to 2^40 by
// a division, so 3 * w * h cannot overflow when it is compared with rgbSize. Data of the wrong
// size leaves the annotation as it was.
void generateAppearanceWithImage(PDFDocument* document, const store::Dictionary& annotation,
                                 const std::uint8_t* rgb, std::size_t rgbSize,
                                 const std::uint8_t* alpha, std::size_t alphaSize, std::int64_t w,
                                 std::int64_t h, const CommentRect& rect, std::int32_t rotation) {
  try {
    // The image must hold exactly its pixels: anything else would be read
    // past its end or drawn sheared.
    if (!rgb || w <= 0 || h <= 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF ||
        static_cast<std::uint64_t>(w) > (std::uint64_t{1} << 40) / static_cast<std::uint64_t>(h) ||
        rgbSize != static_cast<std::size_t>(3 * w * h))
      return;
    store::Store& s = *annotation.store();
    const auto [width, height] = uprightSides(rect, rotation);
    // PDF paints an image into the unit square, so the matrix stretches that square to the upright
    // sides.
    const store::ObjectReference form =
        buildAppearanceFromContent(s, rotation, {width, 0, 0, height, 0, 0}, "/RMIm0 Do", width, height);
    const store::Dictionary formDictionary = s.GetObject(form).AsDictionary();
    const store::Dictionary xobjects =
        formDictionary.GetDictionary("Resources").GetOrCreateDictionary("XObject");
    // Shared by the image and its mask, which therefore have the same sides and depth and differ
    // only in colour space.
    const auto imageDictionary = [&](const store::Dictionary& d, const char* space) {
      d.SetName("Subtype", "Image");
      // Plain integers, as a file read back holds them: the renderer reads
      // the sides as such, and would leave an appearance made in this
      // session undrawn until the file was saved and opened again.
      d.SetInteger("Width", static_cast<std::int32_t>(w));
      d.SetInteger("Height", static_cast<std::int32_t>(h));
      d.SetInteger("BitsPerComponent", 8);
      d.SetName("ColorSpace", space);
      d.SetName("Filter", "FlateDecode");
    };
    const store::ObjectReference image{s.NewStreamObject(), 0};
    const store::Dictionary imageStream = s.GetObject(image).AsDictionary();
    imageDictionary(imageStream, "DeviceRGB");
    // A mask exists only with its bytes: an empty mask would hide the image.
    if (alpha && alphaSize == static_cast<std::size_t>(w * h)) {
      // The mask is a gray image of its own, linked through SMask. Alpha of any other size is
      // ignored and the image is drawn without a mask.
      const store::ObjectReference mask{s.NewStreamObject(), 0};
      const store::Dictionary maskStream = s.GetObject(mask).AsDictionary();
      imageDictionary(maskStream, "DeviceGray");
      maskStream.SetStreamData(alpha, alphaSize);
      imageStream.SetReference("SMask", mask);
    }
    imageStream.SetStreamData(rgb, rgbSize);
    // The name must match the one in the content above and the one loadBitmapInkAppearance looks
    // up.
    xobjects.SetReference("RMIm0", image);
    // Installed last, so an exception while the image is being built leaves the previous
    // appearance in place.
    installNormalAppearance(annotation, form);
    annotation.Remove("DS");
    annotation.Remove("RC");
  } catch (...) {
    reportCurrentException(document, nullptr, "empdf::generateAppearanceWithImage",
                           kSeverityWarning);
  }
}

void generateBitmapInkAppearance(PDFInkComment& comment, uft::Dict& params) {
  try {
    const std::shared_ptr<nqdoc::BitmapAppearanceContainer> bitmap =
        params.isNull() ? nullptr
                        : bitmapParameter(params.get(uft::Value::fromInt(nqdoc::prop::kBitmap)));
    // Unlike a vector, a bitmap is not recoloured: without one in params the appearance stays as
    // it is.
    if (!bitmap) return;
    comment.setRotateFromPage();
    generateAppearanceWithImage(comment.document(), comment.annotation(), bitmap->getImageData(),
                                bitmap->getImageDataSize(), bitmap->getAlphaData(),
                                bitmap->getAlphaDataSize(), bitmap->getWidth(),
                                bitmap->getHeight(), comment.getRect(),
                                comment.getInt("Rotate", 0));
  } catch (...) {
    reportCurrentException(comment.document(), nullptr, "empdf::generateAppearanceWithImage",
                           kSeverityWarning);
  }
}

// Has no handler of its own; PDFInkComment::loadProperties catches what is thrown here.
void loadBitmapInkAppearance(PDFInkComment& comment, uft::Dict& out) {
  const store::Dictionary image = comment.annotation()
                                      .GetDictionary("AP")
                                      .GetDictionary("N")
                                      .GetDictionary("Resources")
                                      .GetDictionary("XObject")
                                      .GetDictionary("RMIm0");
  const store::Dictionary mask = image.GetDictionary("SMask");
  const std::int64_t w = image.GetRequiredInteger64("Width");
  const std::int64_t h = image.GetRequiredInteger64("Height");
  // Negative sides are reported as damage, while an empty or oversized image is passed over
  // quietly below.
  if (w < 0 || h < 0) throw mvk::corrupt_data();
  // The sizes are checked before anything is read: the read-back is
  // bounded by what the image claims, and by the appearance bound.
  if (w == 0 || h == 0 || static_cast<std::uint64_t>(w) > kMaxReadBackBytes / 3 / static_cast<std::uint64_t>(h))
    return;
  const std::size_t pixels = static_cast<std::size_t>(w * h);
  // One byte more than expected is asked for, so a stream that is too long fails the size check
  // instead of passing as a cut-off match. For 10 by 10 pixels the limits are 301 and 101.
  const std::string rgb = readStreamAsString(image, 3 * pixels + 1);
  const std::string alpha = readStreamAsString(mask, pixels + 1);
  // Both sizes must match exactly, so colour without a full mask gives no bitmap entry.
  if (rgb.size() != 3 * pixels || alpha.size() != pixels) return;
  out.set(uft::Value::fromInt(nqdoc::prop::kBitmap),
          makeBitmapParameter(std::make_shared<nqdoc::BitmapAppearanceContainer>(
              w, h, std::vector<std::uint8_t>(rgb.begin(), rgb.end()),
              std::vector<std::uint8_t>(alpha.begin(), alpha.end()))));
}

}  // namespace empdf
