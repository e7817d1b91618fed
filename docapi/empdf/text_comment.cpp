// Sticky notes: the note icon written as the appearance of a note that has
// none, moves that keep the icon's size, and a new note's flags and names.
#include <cmath>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_comment.h"
#include "docapi/uft/dict.h"
#include "engine/store/array.h"
#include "engine/store/store.h"

namespace empdf {

namespace store = morvane::pdf::store;

namespace {

constexpr double kNoteSize = 18;
constexpr std::int32_t kNoteNoZoomNoRotate = 8 | 16;

// A white rounded card at 60 % opacity, then a yellow speech bubble and
// the card's outline, filled and stroked at full opacity. The icon does
// not follow the note's colour.
constexpr const char* kNoteIconPieces[] = {
    "q 1 1 1 rg 0 i 1 w 4 M 1 j 0 J []0 d /GS0 gs 1 0 0 1 9 5.0908 cm 7.74 12.616 m -7.74 "
    "12.616 l -8.274 12.616 -8.707 12.184 -8.707 11.649 c -8.707 -3.831",
    "l -8.707 -4.365 -8.274 -4.798 -7.74 -4.798 c 7.74 -4.798 l 8.274 -4.798 8.707 -4.365 8.707 "
    "-3.831 c 8.707 11.649 l 8.707 12.184 8.274 12.616 7.74 12.616",
    "c h f Q 0 G 1 1 0 rg 0 i 0.60 w 4 M 1 j 0 J []0 d  1 1 0 rg 0 G 0 i 0.59 w 4 M 1 j 0 J []0 "
    "d  1 0 0 1 9 5.0908 cm 0 0 m -0.142 0 -0.28 0.008 -0.418 0.015",
    "c -2.199 -1.969 -5.555 -2.242 -4.642 -1.42 c -4.024 -0.862 -3.916 0.111 -3.954 0.916 c "
    "-5.658 1.795 -6.772 3.222 -6.772 4.839 c -6.772 7.509 -3.74 9.674",
    "0 9.674 c 3.74 9.674 6.772 7.509 6.772 4.839 c 6.772 2.167 3.74 0 0 0 c 7.74 12.616 m -7.74 "
    "12.616 l -8.274 12.616 -8.707 12.184 -8.707 11.649 c -8.707",
    "-3.831 l -8.707 -4.365 -8.274 -4.798 -7.74 -4.798 c 7.74 -4.798 l 8.274 -4.798 8.707 -4.365 "
    "8.707 -3.831 c 8.707 11.649 l 8.707 12.184 8.274 12.616 7.74 12.616 c b ",
};

uft::Value noteKey(std::int32_t code) { return uft::Value::fromInt(code); }

}  // namespace

std::string noteIconContent() {
  std::string text;
  for (const char* piece : kNoteIconPieces) {
    if (!text.empty()) text += ' ';
    text += piece;
  }
  return text;
}

void PDFComment::setIntentFromParameters(uft::Dict& params) {
  setName("IT", params.get(noteKey(nqdoc::prop::kIntent)).toString());
}

void PDFTextComment::generateAppearance(uft::Dict&) {
  try {
    writeNoteIcon();
  } catch (...) {
    // A hostile /AP of another kind ends here, not in the viewer.
    reportCurrentException(document_, nullptr, "PDFTextComment::generateAppearance",
                           kSeverityWarning);
  }
}

void PDFTextComment::writeNoteIcon() {
  // Whatever appearance the note has stays, even an empty one.
  if (annotation_.GetOptionalDictionary("AP")) return;
  store::Store& s = store();
  const store::ObjectReference icon{s.NewStreamObject(), 0};
  const store::Dictionary stream = s.GetObject(icon).AsDictionary();
  const std::string content = noteIconContent();
  // Kept plain in the store; the writer compresses it by its Filter.
  stream.SetStreamData(content.data(), content.size());
  const store::Array box = stream.GetOrCreateArray("BBox");
  for (const double v : {0.0, 0.0, kNoteSize, kNoteSize}) box.SetReal(box.size(), v);
  stream.SetName("Filter", "FlateDecode");
  const store::Dictionary gs0 =
      stream.GetOrCreateDictionary("Resources").GetOrCreateDictionary("ExtGState").GetOrCreateDictionary("GS0");
  gs0.SetBoolean("AIS", false);
  gs0.SetName("BM", "Normal");
  gs0.SetReal("CA", 0.6);
  gs0.SetName("Type", "ExtGState");
  gs0.SetReal("ca", 0.6);
  stream.SetName("Subtype", "Form");
  stream.SetName("Type", "XObject");
  annotation_.GetOrCreateDictionary("AP").SetReference("N", icon);
}

void PDFTextComment::setRect(uft::Dict& params, bool create) {
  try {
    uft::Dict current = uft::Dict::create(1);
    getRect(current);
    double width = kNoteSize, height = kNoteSize;
    if (!current.get(noteKey(nqdoc::prop::kRect)).isNull()) {
      const CommentRect r = getRect();
      width = r.width;
      height = r.height;
    }
    const CommentRect requested = readRectParameter(params, nqdoc::prop::kRect);
    if (!(requested.width > 0) || !(requested.height > 0) || !std::isfinite(requested.x) ||
        !std::isfinite(requested.y) || !std::isfinite(requested.width) ||
        !std::isfinite(requested.height))
      return;
    const CommentRect turned = unrotateRect(requested);
    const double left = static_cast<float>(turned.x);
    const double top = static_cast<float>(turned.y + turned.height);
    PDFComment::setRect(CommentRect{left, top - height, width, height}, create);
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFTextComment::setRect", kSeverityWarning);
  }
}

void PDFTextComment::initializeNewComment(uft::Dict& params) {
  PDFComment::initializeNewComment(params);
  setContentsFromParameters(params);
  uft::Dict flags = uft::Dict::create(1);
  flags.set(noteKey(nqdoc::prop::kFlags),
            uft::Value::fromInt(getInt("F", 0) | kNoteNoZoomNoRotate));
  setFlagsFromParameters(flags);
  uft::Dict intent = uft::Dict::create(1);
  intent.set(noteKey(nqdoc::prop::kIntent), uft::String("Text"));
  setIntentFromParameters(intent);
  setName("Name", "Comment");
  uft::Dict none = uft::Dict::create(1);
  generateAppearance(none);
}

}  // namespace empdf
