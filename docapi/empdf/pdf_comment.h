// empdf::PDFComment and its classes: the comments of a PDF page over their
// annotation dictionaries in the object store. A comment keeps no copy of
// its properties: reads go to the dictionary, writes into the store's
// objects (recorded in the document's current version). The factory wraps
// annotations already in the file and creates new ones, with their popups,
// from the viewer's parameter dictionaries.
//
// Every accessor catches what fails, reports it to the document under
// "PDFComment::<operation>" and answers a neutral result.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docapi/empdf/ap_content_stream_writer.h"
#include "docapi/nq/comment.h"
#include "docapi/uft/string.h"
#include "docapi/uft/vector.h"
#include "engine/document/page_id.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::store {
class Store;
}

namespace empdf {

class PDFDocument;

// {x, y, width, height}.
struct CommentRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const CommentRect&) const = default;
};

// Border style of an annotation: /BS, else /Border.
struct BorderStyle {
  std::string style = "Solid";
  double width = 1;
  double dashes[APContentStreamWriter::kMaxDashes] = {};
  std::size_t dashCount = 0;
  double dashPhase = 0;
};

class PDFComment : public nqdoc::Comment {
 public:
  PDFComment(PDFDocument* document, const morvane::pdf::store::Dictionary& annotation,
             const morvane::pdf::document::PageID& page);
  ~PDFComment() override = default;

  // ---- nqdoc::Comment
  std::int32_t getSubtye() override;
  void getProperty(uft::Dict& out, std::int32_t code) override;
  void setProperty(uft::Dict& params, std::int32_t code, bool stamp) override;
  nq::String exportDataToTempFile(const nq::String& key, const nq::String& prefix,
                                  std::int32_t index) override;
  nqdoc::Document* getDocument() override;
  nqdoc::CommentID getCommentID() override;
  bool hitTest(double x, double y, double zoom) override;
  bool moveBy(double dx, double dy) override;

  // ---- The class-specific operations
  virtual void generateAppearance(uft::Dict& params) = 0;
  virtual void loadProperties(uft::Dict& out) = 0;
  // The rectangle of code 1, unturned for NoRotate, written when it is not
  // all zeros.
  virtual void setRect(uft::Dict& params, bool create);
  virtual void initializeNewComment(uft::Dict& params);

  // ---- Shared accessors
  const morvane::pdf::store::Dictionary& annotation() const { return annotation_; }
  PDFDocument* document() const { return document_; }
  const morvane::pdf::document::PageID& page() const { return page_; }
  morvane::pdf::store::Store& store() const;

  void getRect(uft::Dict& out);
  CommentRect getRect();
  void setRect(const CommentRect& rect, bool create);
  CommentRect unrotateRect(const CommentRect& rect);
  CommentRect getScreenRect(const CommentRect& rect, double zoom);
  void getColor(uft::Dict& out);
  void setColor(uft::Dict& params, bool create);
  void getStrokeWidth(uft::Dict& out);
  void setStrokeWidth(uft::Dict& params, bool create);
  void setOpacity(uft::Dict& params);
  nq::String getString(const char* key, const nq::String& fallback);
  void setString(const char* key, const uft::String& text);
  uft::String getName(const char* key);
  void setName(const char* key, const uft::String& name);
  std::int32_t getInt(const char* key, std::int32_t fallback);
  void setInt(const char* key, std::int32_t value);
  // The date of the entry as seconds since 1970 (UTC).
  bool getDate(const char* key, std::int64_t& seconds);
  void setModificationDateFromParameters(uft::Dict& params);
  void setCreationDateFromParameters(uft::Dict& params);
  void setContentsFromParameters(uft::Dict& params);
  void setFlagsFromParameters(uft::Dict& params);
  // Code 23, as text, becomes the name /IT.
  void setIntentFromParameters(uft::Dict& params);
  bool isCommentSimpleReply();
  PDFComment* getInReplyTo();
  bool hasState();
  // /C as a writer colour (1, 3 or 4 numbers), else none.
  Color getColorRecord();
  // /CA when a number, else 1.
  double getOpacity();
  BorderStyle getBorderStyle();
  std::optional<std::vector<float>> readQuadPoints();
  std::int32_t pageRotation();

  // The common loaders of loadProperties: rectangle, colour, Contents, T,
  // the modification date (13 and 63), IT, F.
  void loadCommonProperties(uft::Dict& out);

 protected:
  // Changed in place: its page's indexes take its new boxes.
  void annotationChanged();

  morvane::pdf::store::Dictionary annotation_;
  PDFDocument* document_;
  morvane::pdf::document::PageID page_;

 private:
  // setProperty's change of the value, before the indexes hear of it.
  void setPropertyValue(uft::Dict& params, std::int32_t code, bool stamp);
};

// A sticky note: a fixed 18 x 18 icon that keeps its size when moved
// (text_comment.cpp).
class PDFTextComment final : public PDFComment {
 public:
  using PDFComment::PDFComment;
  // Writes the icon when the note has no /AP.
  void generateAppearance(uft::Dict& params) override;
  void loadProperties(uft::Dict& out) override { loadCommonProperties(out); }
  // Moves the note's top-left corner; its size stays.
  void setRect(uft::Dict& params, bool create) override;
  void initializeNewComment(uft::Dict& params) override;
  using PDFComment::setRect;

 private:
  void writeNoteIcon();
};

// Free text: font, size and colour kept in /DA; a vector appearance when
// every character has a font resource, else a bitmap from the caller's
// generator, else the text printed with the desktop's faces, their subsets
// embedded (free_text_comment.cpp).
class PDFFreeTextComment final : public PDFComment {
 public:
  using PDFComment::PDFComment;
  void getProperty(uft::Dict& out, std::int32_t code) override;
  void setProperty(uft::Dict& params, std::int32_t code, bool stamp) override;
  void generateAppearance(uft::Dict& params) override;
  void loadProperties(uft::Dict& out) override;
  void initializeNewComment(uft::Dict& params) override;

  bool generateVectorAppearance(std::int32_t rotation, uft::Dict& params);
  void generateImageAppearance(std::int32_t rotation, uft::Dict& params);
  // Throws std::runtime_error when shaped text is not available.
  bool generatePrintedAppearance(std::int32_t rotation, uft::Dict& params, const uft::String& contents);
  void setDA(uft::Dict& params);
  void getDA(uft::Dict& out);
  bool getAP(uft::Dict& out);
  // Reads font, size, colour and insets from appearance or /DA text; true
  // when it holds a text object. A number out of the float range is
  // mvk::corrupt_data.
  bool parseAppearanceText(std::string_view text, uft::Dict& out);
  void setBaseFontName(std::string_view resourceName, uft::Dict& out);
};

class PDFHighlightComment final : public PDFComment {
 public:
  using PDFComment::PDFComment;
  void getProperty(uft::Dict& out, std::int32_t code) override;
  void setProperty(uft::Dict& params, std::int32_t code, bool stamp) override;
  bool hitTest(double x, double y, double zoom) override;
  void generateAppearance(uft::Dict& params) override { generateTextMarkupAppearance(params); }
  void loadProperties(uft::Dict& out) override { loadCommonProperties(out); }
  void initializeNewComment(uft::Dict& params) override;

  void getQuadPoints(uft::Dict& out);
  void setQuadPoints(uft::Dict& params, bool recreate);
  void generateTextMarkupAppearance(uft::Dict& params);
};

class PDFInkComment final : public PDFComment {
 public:
  enum Source : std::int32_t { kInkList = 0, kBitmap = 1, kVector = 2 };
  using PDFComment::PDFComment;
  void generateAppearance(uft::Dict& params) override;
  void loadProperties(uft::Dict& out) override;
  void setRect(uft::Dict& params, bool create) override;
  void initializeNewComment(uft::Dict& params) override;
  using PDFComment::setRect;

  void getInkList(uft::Dict& out);
  void setInkList(uft::Dict& params, bool create);
  bool marked() const { return marker_ != 0; }
  std::int32_t source() const { return source_; }
  void setSource(std::int32_t source) { source_ = source; }
  void setRotateFromPage();
  void loadBitmapAppearance(uft::Dict& out);

 private:
  void generateInkListAppearance();
  std::int32_t marker_ = 0;
  std::int32_t source_ = kInkList;
};

class PDF3DComment final : public PDFComment {
 public:
  using PDFComment::PDFComment;
  nq::String exportDataToTempFile(const nq::String& key, const nq::String& prefix,
                                  std::int32_t index) override;
  void generateAppearance(uft::Dict&) override {}
  void loadProperties(uft::Dict& out) override;
  void get3DSubtype(uft::Dict& out);
  nq::String export3DFileDataToTempFile(const nq::String& prefix, std::int32_t index);
};

// Chunks of 3D data handed to the client.
inline constexpr std::size_t k3DChunkBytes = 2048;

// The comment code of an annotation's /Subtype name (kCommentPopup for a
// popup); none for a name of no comment family.
std::optional<std::int32_t> commentSubtypeOfName(std::string_view name);

class PDFCommentFactory {
 public:
  // A comment for an annotation in the file; empty for other subtypes.
  static std::shared_ptr<nqdoc::Comment> newComment(
      PDFDocument* document, const morvane::pdf::store::Dictionary& annotation,
      const morvane::pdf::document::PageID& page);
  // A new annotation on the page of code 17 of the type of code 32, with
  // its popup (not for free text); empty, and nothing in the file, for
  // another type or an unknown page.
  static std::shared_ptr<nqdoc::Comment> newComment(PDFDocument* document, uft::Dict& params);
  static morvane::pdf::store::Dictionary createAnnotation(
      morvane::pdf::store::Store& store, const morvane::pdf::document::PageID& page,
      const char* subtype);
  static morvane::pdf::store::Dictionary createPopup(morvane::pdf::store::Store& store,
                                                     const morvane::pdf::store::Dictionary& parent);
  static void setPopupRect(const morvane::pdf::store::Dictionary& page,
                           const morvane::pdf::store::Dictionary& popup, double x, double y,
                           double width, double height);
};

// ---- Free functions

// "D:YYYYMMDDHHmmSSZ00'00" of a UTC time, cut to size - 1 characters.
void formatPDFDate(std::int64_t seconds, char* buffer, int size);
// ASCII text as it is; anything else UTF-16BE after FE FF.
std::string encodeTextString(const char* utf8);
std::int32_t getPageRotation(morvane::pdf::store::Store& store,
                             const morvane::pdf::document::PageID& page);
void putRectIntoDict(uft::Dict& out, std::int32_t key, double x, double y, double width,
                     double height);
// The rectangle under the code: {left, bottom, right - left, top - bottom};
// zeros when it or any key is absent.
CommentRect readRectParameter(const uft::Dict& params, std::int32_t code);
// A value as a number (integer, float, double, int64); empty otherwise.
std::optional<double> numberOfValue(const uft::Value& value);
// A parameter as a number; empty when absent or no number.
std::optional<double> numberParameter(const uft::Dict& params, std::int32_t code);
// The opacity of code 7: its number, 1 when absent or not a number.
double getOpacityParameter(const uft::Dict& params);
// Least-squares cubic Beziers through the points within error (squared
// distance); four points a Bezier.
std::vector<APPoint> fitInkCurve(const std::vector<APPoint>& points, double error);
// Whether the annotation is drawn in the rectangle {x0, y0, x1, y1}.
bool isAnnotationDrawnInRect(const morvane::pdf::store::Dictionary& annotation,
                             const morvane::Rectangle& rect);
// Splits at any of the separator bytes, leaving out empty pieces.
void splitString(const uft::String& text, uft::Vector& out,
                 const uft::String& separators);

}  // namespace empdf
