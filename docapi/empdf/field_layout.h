// The generated appearances of form fields. A short-lived layout object
// rebuilds a widget's normal appearance stream (AP /N): the factory picks
// the layout of the field's type (text fields and combo boxes, list
// boxes), the field calls one operation on it and destroys it again.
//
// The base class owns the geometry (border width, rotation, the box and its
// insets), the widget's MK colours and border style, and the making and
// committing of the stream. The text layout shows the value in the font
// its default appearance (DA) names, on one line, on wrapped lines or in
// comb cells, and falls back to an image the viewer's bitmap generator
// renders when the font cannot show it; it also puts supplied pictures into
// fields. The list-box layout redraws the visible options and the
// selection over the old appearance's own item geometry.
//
// Every number read from the file that is not finite counts as absent, and
// every conversion of such a number to an integer is range-checked first:
// a hostile widget cannot make a huge bitmap or a long loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docapi/empdf/ap_content_stream_writer.h"
#include "engine/store/object_reference.h"

namespace nqdoc {
class BitmapAppearanceGenerator;
}

namespace morvane::pdf::store {
class Dictionary;
}

namespace morvane::pdf::text {
class PDFFont;
class CharCodeMap;
}  // namespace morvane::pdf::text

namespace empdf {

class PDFDocument;
class PDFField;

// {x, y, width, height}: x and y the lower-left corner, in the form space
// of the appearance before rotation.
struct FieldRect {
  double x = 0, y = 0, width = 0, height = 0;
  double top() const { return y + height; }
  bool operator==(const FieldRect&) const = default;
};

// Whole tokens of content as a content stream reads them: strings (nested
// parentheses, escapes), hexadecimal strings, names, comments skipped, the
// data of inline images stepped over; a token the data end inside ends at
// the end.
enum class FieldTokenKind { kOperator, kName, kString, kNumber, kOther };
struct FieldToken {
  FieldTokenKind kind;
  std::size_t begin, end;
};
std::vector<FieldToken> fieldContentTokens(std::string_view content);
inline std::string_view tokenText(std::string_view content, const FieldToken& t) {
  return content.substr(t.begin, t.end - t.begin);
}
inline bool isOperatorToken(std::string_view content, const FieldToken& t, std::string_view op) {
  return t.kind == FieldTokenKind::kOperator && tokenText(content, t) == op;
}

class PDFFieldLayout {
 public:
  explicit PDFFieldLayout(std::shared_ptr<PDFField> field);
  virtual ~PDFFieldLayout();
  PDFFieldLayout(const PDFFieldLayout&) = delete;
  PDFFieldLayout& operator=(const PDFFieldLayout&) = delete;

  // Builds and stores the appearance; each layout defines its result.
  virtual std::int32_t generateAppearance() = 0;
  // Reads the current AP /N content and keeps what survives of it.
  virtual void loadExistingAppearance() = 0;
  // The form XObject's keys under the stream's path (only for a new
  // stream); the derived layouts add their resources.
  virtual void writeAppearanceDictionary(const std::string& path);
  virtual void reuseExistingContent(std::string& content) = 0;

  double getBorderWidth(bool force);
  std::int32_t getRotation();
  FieldRect getBorderInsetRect();
  FieldRect getColoredBorderInsetRect();
  FieldRect getAppearanceBox();
  FieldRect getBorderPathRect(std::string_view style);
  std::string getBorderStyle();
  bool getDashArray(std::vector<double>& out);
  bool getMKColor(const char* key, Color& out, double defaultComponent);
  // The widget is a kid of its field: FT is not its own but inherited.
  bool hasInheritedFieldType();
  void drawBackgroundAndBorder(bool borderOnly);
  // AP made a dictionary and AP /N a stream (a fresh one the first time
  // the widget's appearance is made while the document is open); the
  // stream's path, or none.
  std::optional<std::string> prepareNormalAppearanceStream();
  bool needsNewAppearanceStream();
  void commitAppearanceStream();

  std::int32_t fieldFlags() const { return flags_; }
  const FieldRect& textRect() const { return textRect_; }
  const FieldRect& imageRect() const { return imageRect_; }
  double storedBorderWidth() const { return borderWidth_; }
  const APContentStreamWriter& writer() const { return *writer_; }

 protected:
  static constexpr std::int32_t kMultilineFlag = 0x1000;
  static constexpr std::int32_t kComboFlag = 0x20000;
  static constexpr std::int32_t kCombFlag = 0x1000000;

  // A number of the widget (no inheritance), the default when missing,
  // not a number or not finite.
  double ownNumber(std::string_view key, double defaultValue) const;
  PDFDocument* document() const;
  // The content of the stream at the path (empty when there is none).
  std::string readStream(std::string_view path) const;

  std::shared_ptr<PDFField> field_;
  std::unique_ptr<APContentStreamWriter> writer_;
  double borderWidth_ = 0;
  std::int32_t rotation_ = 0;
  FieldRect textRect_;
  FieldRect imageRect_;
  std::int32_t flags_ = 0;
  bool newStream_ = true;
  bool hasMK_ = false;
};

class PDFTextBasedFieldLayout : public PDFFieldLayout {
 public:
  PDFTextBasedFieldLayout(std::shared_ptr<PDFField> field, std::string value,
                          nqdoc::BitmapAppearanceGenerator* generator);
  ~PDFTextBasedFieldLayout() override;

  // A preset size wins over the default appearance's.
  void setFontSize(double size) { fontSize_ = size; }
  // 1 vector text (also for an empty value), 2 an image, 0 a failure.
  std::int32_t generateAppearance() override;
  void loadExistingAppearance() override;
  void writeAppearanceDictionary(const std::string& path) override;
  void reuseExistingContent(std::string& content) override;
  // Notes the old appearance stream for the content kept from it; a new
  // stream gets a copy of its resources.
  void keepResources();
  void copyKeptResources(const morvane::pdf::store::Dictionary& stream);
  virtual void writeResources(const std::string& path);
  virtual FieldRect getTextRect() { return textRect_; }
  virtual double getAutoFontSize();

  // Cuts the field's text block (/Tx BMC to its own EMC) and every q ... Q
  // block that draws an XObject out of appearance content, token by token;
  // true when something was cut.
  static bool stripTextAndImages(std::string& content);

  // A supplied picture (RGB rows from the top, alpha optional) in place of
  // the value; nothing when a size is 0.
  void generateImageAppearance(const std::uint8_t* data,
                               std::shared_ptr<std::vector<unsigned char>> alpha,
                               std::size_t size, std::size_t width, std::size_t height);
  void removeImageAppearance();
  // Pixels of the value rendered at 300 per inch over the text rectangle;
  // above 4096 x 4096 the resolution drops until the bitmap fits.
  bool checkImageSizeForOverflow(std::int64_t& width, std::int64_t& height, double& dpi);

  double getTextWidth(std::string_view codes) const;
  void writeSingleLineText(std::string_view codes, const FieldRect& r);
  bool encodeStringInFontEncoding(std::string_view text, std::string& out);
  // Whether the single-byte code maps back to the character of its own
  // value in the font's code map.
  bool mapsToItself(char code) const;

  // For tests: what the default appearance gave.
  double fontSize() const { return fontSize_; }
  double lineHeight() const { return lineHeight_; }
  double descent() const { return descent_; }
  const std::string& defaultAppearance() const { return defaultAppearance_; }
  const std::string& fontResourceName() const { return fontResourceName_; }

 protected:
  bool prepareFont();
  bool parseDefaultAppearance();
  bool generateDefaultAppearanceAndResources(const std::string& current);
  bool writeContentStreamForText();
  void writeTextLines();
  void writeCombText(const FieldRect& r);
  void writeMultilineText(const FieldRect& r);
  std::vector<std::string> splitLines(const std::string& text, double width);
  // The value rendered by the generator into rendered_; false when there
  // is no generator, no usable size or no pixels of that size.
  bool renderValueImage();
  void writeImageDrawing();
  void writeImageResources(const std::string& resources);
  void writeFontResources(const std::string& resources);
  void removeFontResources(const std::string& resources);
  void removeImageResource(const std::string& resources);
  double getImageTopMargin() const;
  void startNewContent() { writer_ = std::make_unique<APContentStreamWriter>(); }

  std::string value_;
  std::string encodedValue_;
  nqdoc::BitmapAppearanceGenerator* generator_;
  std::int32_t quadding_ = 0;
  std::string defaultAppearance_;
  std::string baseFontName_;
  std::string fontResourceName_;
  // The DA's font as the old appearance's resources hold it (a form
  // without DR fonts): the new stream refers to the same object.
  std::optional<morvane::pdf::store::ObjectReference> appearanceFont_;
  // The old appearance stream, whose resources the content kept from it
  // (fonts and XObjects it names) needs when the stream is made anew.
  std::optional<morvane::pdf::store::ObjectReference> keptStream_;
  bool keptNamesFont_ = false;  // the kept content sets a font (Tf)
  double fontSize_ = 0;
  std::shared_ptr<const morvane::pdf::text::PDFFont> font_;
  std::shared_ptr<const morvane::pdf::text::CharCodeMap> codeMap_;
  double lineHeight_ = 0;
  double descent_ = 0;
  Color textColor_ = Color::gray(0);
  bool twoByte_ = false;
  bool encodable_ = false;
  bool imageMode_ = false;
  const std::uint8_t* imageData_ = nullptr;
  std::shared_ptr<std::vector<unsigned char>> alphaData_;
  std::size_t imageDataSize_ = 0;
  std::size_t imageWidth_ = 0, imageHeight_ = 0;
  std::vector<std::uint8_t> rendered_;
  std::int64_t renderedWidth_ = 0, renderedHeight_ = 0;
};

class PDFListBoxLayout final : public PDFTextBasedFieldLayout {
 public:
  // selection: option indices separated by commas ("0,3").
  PDFListBoxLayout(std::shared_ptr<PDFField> field, std::string_view selection);

  // 1 (also when the old appearance gives no geometry and nothing was
  // rewritten), 0 on a failure. A list without an old appearance, or whose
  // old one marks its list text but holds none, is laid out anew.
  std::int32_t generateAppearance() override;
  void loadExistingAppearance() override;
  void writeAppearanceDictionary(const std::string& path) override;
  void reuseExistingContent(std::string& content) override;
  void writeResources(const std::string& path) override;
  FieldRect getTextRect() override { return itemRect_; }
  double getAutoFontSize() override;

  const std::vector<std::int64_t>& selection() const { return selection_; }
  std::uint64_t topIndex() const { return topIndex_; }
  const FieldRect& itemRect() const { return itemRect_; }

 private:
  bool computeItemGeometry();
  bool findHighlightRect(std::string_view text);
  bool findLineSpacing(std::string_view text);
  void computeTopIndex();
  void writeListBackground();
  void writeListText();
  bool writeItems();
  double getExistingFontSize() const;
  void writeTopIndex();
  // How many items the text rectangle shows (rounded up), capped by the
  // option count.
  std::uint64_t shownCount() const;

  std::vector<std::int64_t> selection_;
  std::string oldContent_;
  // The old appearance leaves the list to be laid out anew.
  bool layOutAnew_ = false;
  std::uint64_t optionCount_ = 0;
  std::uint64_t topIndex_ = 0;
  FieldRect itemRect_;
  Color highlight_;
};

class PDFFieldLayoutFactory {
 public:
  // The layout of the field's type (none for buttons, signatures and a
  // missing FT). value: the text to show, for a list box the selected
  // option indices.
  static PDFFieldLayout* create(PDFDocument* document, std::shared_ptr<PDFField> field,
                                std::string value, nqdoc::BitmapAppearanceGenerator* generator);
  static void destroy(PDFFieldLayout* layout) { delete layout; }
};

// The option indices a list box shows selected, as its layout takes them
// (joined by commas): its I entry, else the options whose export value V
// names. I and V are read up to 1,000 entries, Opt up to 65,536.
std::string listBoxSelection(PDFField& field);

// The default highlight of list-box selections.
Color listBoxHighlightColor();

}  // namespace empdf
