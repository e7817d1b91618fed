// The text appearances of comments: the sticky note's icon, the default
// appearance string (/DA) and each text run's font line, lines of mixed
// Latin and CJK text written run by run with their fonts, and the bitmap
// path for text no font resource can carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "docapi/empdf/ap_content_stream_writer.h"
#include "docapi/empdf/comment_fonts.h"
#include "docapi/uft/dict.h"
#include "docapi/uft/vector.h"

namespace nqdoc {
class BitmapAppearanceGenerator;
}

namespace empdf {

class PDFDocument;
class PDFComment;
struct CommentRect;

// The 928 bytes of the note icon's content (an 18 x 18 form).
std::string noteIconContent();

// "/Res size Tf r g b rg": the font's resource name, #xx-escaped like every
// name the writer writes, and numbers in the %g form. A size or component
// that is not finite is written as 0.
std::string buildDAString(std::string_view fontName, double size, double red, double green,
                          double blue);

// The bytes of a run: PDFDocEncoding bytes, or two bytes a UTF-16 code
// unit (a surrogate pair above U+FFFF) for CMap and CID runs; empty when
// a PDFDocEncoding run has a character without a code.
std::optional<std::string> encodeRunText(const FontRun& run);

// Writes the lines into an open text object, each run with its font line,
// its move and its hexadecimal string; the fonts used go into the set.
// False when a run cannot be encoded. box: {x, bottom y, width, height}.
bool drawTextLines(APContentStreamWriter& writer, const CommentRect& box, const uft::Vector& lines,
                   const uft::Vector& advances, std::set<std::string>& fonts, double lineHeight,
                   double fontSize, double firstLineOffset, double red, double green, double blue);
// One text object with the lines of the parameters (codes 41, 43, 44, 45,
// 8, 48).
bool drawFreeTextBlock(APContentStreamWriter& writer, const CommentRect& box, uft::Dict& params,
                       std::set<std::string>& fonts);

// The bitmap of an image appearance: pixel sides and resolution.
struct ImageSize {
  bool ok = false;
  std::int64_t width = 0, height = 0;
  float resolution = 0;
};
// Bitmaps above 3 MiB of RGBA at 300 pixels per inch are made at 144,
// from 5 MiB at 72; a side below one pixel fails, and a side past 32 bits
// or more than 64 MiB at 72 fails and is reported (severity 1).
ImageSize checkImageSizeForOverflow(double width, double height, PDFDocument* document);
inline constexpr std::uint64_t kMaxImageAppearanceBytes = std::uint64_t{64} << 20;

void configureBitmapGenerator(PDFComment& comment, nqdoc::BitmapAppearanceGenerator& generator,
                              uft::Dict& params);
uft::Value makeBitmapGeneratorParameter(
    std::shared_ptr<nqdoc::BitmapAppearanceGenerator> generator);
std::shared_ptr<nqdoc::BitmapAppearanceGenerator> bitmapGeneratorParameter(
    const uft::Value& value);

// The image XObject appearance of RGB bytes (and an alpha mask when its
// size is width x height) fitted to the rectangle and turned by the
// rotation; /AP /R, /AP /D, /DS and /RC go. Nothing when the RGB size is
// not 3 x width x height.
void generateAppearanceWithImage(PDFDocument* document,
                                 const morvane::pdf::store::Dictionary& annotation,
                                 const std::uint8_t* rgb, std::size_t rgbSize,
                                 const std::uint8_t* alpha, std::size_t alphaSize,
                                 std::int64_t width, std::int64_t height, const CommentRect& rect,
                                 std::int32_t rotation);

}  // namespace empdf
