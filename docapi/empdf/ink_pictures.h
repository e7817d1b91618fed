// Ink appearances from the viewer's finished pictures: a bitmap (RGB bytes
// with an alpha mask) or a vector drawing (content-stream text in the
// drawing's own units), fitted to the comment's rectangle and turned with
// the page; recolouring a vector appearance; reading a bitmap back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "docapi/empdf/ap_content_stream_writer.h"
#include "docapi/nq/appearance_containers.h"
#include "docapi/uft/dict.h"

namespace empdf {

class PDFDocument;
class PDFInkComment;
struct CommentRect;

// The containers travel in parameter dictionaries as "Any" values.
uft::Value makeBitmapParameter(std::shared_ptr<nqdoc::BitmapAppearanceContainer> bitmap);
uft::Value makeVectorParameter(std::shared_ptr<nqdoc::VectorAppearanceContainer> drawing);
std::shared_ptr<nqdoc::BitmapAppearanceContainer> bitmapParameter(const uft::Value& value);
std::shared_ptr<nqdoc::VectorAppearanceContainer> vectorParameter(const uft::Value& value);

// " r g b RG r g b rg " with five decimals.
std::string colorPrefixText(double r, double g, double b);
// Whether the text is a drawing the viewer may hand over: numbers, arrays
// of numbers and names as operands of path, paint, colour and graphics
// state operators only, with q and Q balanced.
bool isPlainVectorDrawing(std::string_view text);
// The stream text with its colour replaced: what stands between the last
// "cm" operator before the first "rg" operator and that "rg" becomes the
// colour prefix. Empty when the text has no "rg" operator.
std::string recolorVectorText(std::string_view text, double r, double g, double b);

morvane::pdf::store::ObjectReference buildAppearanceFromContent(
    morvane::pdf::store::Store& store, std::int32_t rotation, const APMatrix& matrix,
    std::string_view content, double width, double height);

void generateVectorInkAppearance(PDFInkComment& comment, uft::Dict& params);
void generateBitmapInkAppearance(PDFInkComment& comment, uft::Dict& params);
// Property 53 from the image and mask of the appearance, when their sizes
// agree with Width and Height (checked before anything is read).
void loadBitmapInkAppearance(PDFInkComment& comment, uft::Dict& out);

}  // namespace empdf
