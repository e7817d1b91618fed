// empdf::APContentStreamWriter: builds the content-stream text of generated
// appearances (text-markup and ink comments, and the form layout of fields)
// operator by operator. It keeps a small model of the graphics state so
// that operators that would change nothing are not written, and a running
// bounding box of what was drawn. createFormXObject packages the text with
// the resources and graphics-state dictionaries it names as a new form
// XObject of the document's store; readStreamAsString reads a stream back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/store/dictionary.h"
#include "engine/store/object_reference.h"

namespace morvane::pdf::store {
class Store;
}

namespace empdf {

// An affine matrix with the PDF meaning: x' = a x + c y + e, y' = b x + d y + f.
struct APMatrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// The writer's box form: left, top, width (>= 0 once touched) and height
// (<= 0: the bottom is top + height).
struct APBox {
  double left = 0, top = 0, width = 0, height = 0;
};

struct APPoint {
  double x = 0, y = 0;
};

void transformPoint(const APMatrix& m, double& x, double& y);
// m followed by a rotation of a whole number of degrees (exact for
// quarter turns).
APMatrix rotateMatrix(const APMatrix& m, int degrees);
// The inverse; false (and out untouched) for a singular matrix.
bool invertMatrix(const APMatrix& m, APMatrix& out);
APBox transformRect(const APMatrix& m, const APBox& box);
// first followed by second: points are mapped by first, then second.
APMatrix concat(const APMatrix& first, const APMatrix& second);

struct Color {
  enum Kind : std::int32_t { kGray = 0, kRGB = 1, kCMYK = 2, kNone = 4 };
  std::int32_t kind = kGray;
  double c[4] = {0, 0, 0, 0};

  bool isKind(std::int32_t k) const { return kind == k; }
  bool operator==(const Color& other) const;
  static Color gray(double g) { return {kGray, {g, 0, 0, 0}}; }
  static Color rgb(double r, double g, double b) { return {kRGB, {r, g, b, 0}}; }
  static Color none() { return {kNone, {0, 0, 0, 0}}; }
};

// The blend-mode name of an index ("Normal" past the table).
const char* blendModeName(std::int32_t index);

class APContentStreamWriter {
 public:
  struct Resource {
    std::string category;
    std::string name;
    std::string alias;  // empty: none
    morvane::pdf::store::ObjectReference reference;
  };
  struct ExtGStateEntry {
    double fillAlpha = -1;    // negative: not set
    double strokeAlpha = -1;  // negative: not set
    std::int32_t blend = 0;
  };
  static constexpr std::size_t kMaxDashes = 10;

  APContentStreamWriter();

  void saveState();
  void restoreState();
  void concatMatrix(const APMatrix& m);
  void setLineWidth(double w);
  void setDash(const double* lengths, std::size_t count, double phase);
  void setLineCap(std::int32_t cap);
  void setFillColor(const Color& color);
  void setStrokeColor(const Color& color);
  void setExtGState(std::int32_t blend, bool keepBlend, double fillAlpha, double strokeAlpha);
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void bulgeTo(double x, double y, double k, double angle);
  void addBulgeBounds(double ax, double ay, double bx, double by, double k, double angle);
  void rectangle(double x, double y, double width, double height);
  void rectangleFromCorner(double x, double y, double width, double height) {
    rectangle(x, y + height, width, -height);
  }
  void fill();
  void stroke();
  void closeAndStroke();
  void clip();
  void endPath();
  void beginText();
  void endText();
  void moveTextPosition(double tx, double ty);
  void showText(std::string_view bytes, bool hex);
  // A tag writes "/Tag BMC \n"; null writes "EMC\n".
  void markedContent(const char* tag);
  void appendTrimmedLine(std::string_view text);
  void appendNumber(double value);
  void appendName(std::string_view name);
  void appendString(std::string_view bytes, bool hex);
  void saveContent() { snapshot_ = content_; }
  void restoreContent() {
    content_ = snapshot_;
    snapshot_.clear();
  }
  APBox getBoundingBox() const;
  void extendBounds(bool pad, double x, double y);
  // Makes the box exactly this one, untouched (no stroke growth).
  void setBoundingBox(const APBox& box) {
    box_ = box;
    boxTouched_ = false;
  }
  bool boxTouched() const { return boxTouched_; }

  // Resources and forms.
  void addResource(const std::string& category, const std::string& name,
                   const std::string& alias, morvane::pdf::store::ObjectReference reference);
  void drawXObject(morvane::pdf::store::Store& store, const std::string& name, bool extend);
  morvane::pdf::store::ObjectReference createFormXObject(morvane::pdf::store::Store& store);
  void writeFormDictionary(const morvane::pdf::store::Dictionary& dictionary,
                           morvane::pdf::store::Store& store);
  void setGroup(bool group, bool isolated, bool knockout) {
    group_ = group;
    isolated_ = isolated;
    knockout_ = knockout;
  }

  const std::string& content() const { return content_; }
  const std::vector<ExtGStateEntry>& extGStates() const { return extGStates_; }

 private:
  struct GState {
    double lineWidth = 1;
    double dashes[kMaxDashes] = {};
    std::size_t dashCount = 0;
    double dashPhase = 0;
    APMatrix ctm;
    double currentX = 0, currentY = 0;
    double startX = 0, startY = 0;
    std::int32_t lineCap = 0;
    Color fill;
    Color stroke;
    double fillAlpha = 1;
    double strokeAlpha = 1;
    std::int32_t blend = 0;
  };

  GState& state();
  void appendColor(const Color& color, bool stroking);
  void bulgeControls(double ax, double ay, double bx, double by, double k, double angle,
                     APPoint& c1, APPoint& c2) const;

  std::string content_;
  std::string snapshot_;
  std::vector<GState> states_;
  APBox box_;
  double maxStrokeWidth_ = 0;
  std::vector<Resource> resources_;
  std::vector<ExtGStateEntry> extGStates_;
  bool group_ = false;
  bool isolated_ = false;
  bool knockout_ = false;
  bool boxTouched_ = false;
  bool inText_ = false;
  double lineStartX_ = 0, lineStartY_ = 0;
};

// Reading streams back. Appearance text and images a comment reads back
// stop at this many decoded bytes: a stream that decodes to more is
// mvk::corrupt_data, so a hostile appearance cannot exhaust memory.
inline constexpr std::size_t kMaxReadBackBytes = std::size_t{16} << 20;
// The stream's decoded bytes (in-memory replacement data when the current
// version has some); mvk::corrupt_data when there are none or past the
// bound.
std::string readStreamAsString(const morvane::pdf::store::Dictionary& stream,
                               std::size_t limit = kMaxReadBackBytes);

// Installs the form as the annotation's normal appearance: /AP made when
// absent, /AP /N the reference, /AP /R and /AP /D removed.
void installNormalAppearance(const morvane::pdf::store::Dictionary& annotation,
                             morvane::pdf::store::ObjectReference form);

// A form drawn through an outer form with a blend mode and an opacity
// (the form unchanged for Normal at full or no opacity).
morvane::pdf::store::ObjectReference wrapWithOpacityGroup(
    morvane::pdf::store::Store& store, morvane::pdf::store::ObjectReference form,
    std::int32_t blend, double opacity);

}  // namespace empdf
