// The layout factory and the base of the field layouts: geometry, MK
// colours and border, and the stream dictionary of the appearance.
#include "docapi/empdf/field_layout.h"

#include <cmath>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_field.h"
#include "docapi/empdf/pdf_field_manager.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/object_reference.h"

namespace empdf {

namespace store = morvane::pdf::store;

PDFFieldLayout* PDFFieldLayoutFactory::create(PDFDocument* document,
                                              std::shared_ptr<PDFField> field, std::string value,
                                              nqdoc::BitmapAppearanceGenerator* generator) {
  if (!document || !field) return nullptr;
  try {
    const nq::String type = field->getNameProperty("FT", true);
    if (type.view() == "Tx")
      return new PDFTextBasedFieldLayout(std::move(field), std::move(value), generator);
    if (type.view() == "Ch") {
      if (field->getIntegerProperty("Ff", 0, true) & 0x20000)
        return new PDFTextBasedFieldLayout(std::move(field), std::move(value), generator);
      return new PDFListBoxLayout(std::move(field), value);
    }
  } catch (...) {
    reportCurrentException(document, nullptr, "PDFFieldLayoutFactory::create", kSeverityFatal);
  }
  return nullptr;
}

PDFFieldLayout::PDFFieldLayout(std::shared_ptr<PDFField> field) : field_(std::move(field)) {
  try {
    writer_ = std::make_unique<APContentStreamWriter>();
    borderWidth_ = getBorderWidth(true);
    rotation_ = getRotation();
    textRect_ = getBorderInsetRect();
    imageRect_ = getColoredBorderInsetRect();
    flags_ = field_->getIntegerProperty("Ff", 0, true);
    hasMK_ = field_->getPropertyType("MK", false) == nqdoc::kPropertyDictionary;
  } catch (...) {
    reportCurrentException(document(), nullptr, "PDFFieldLayout::PDFFieldLayout", kSeverityFatal);
  }
  if (!writer_) writer_ = std::make_unique<APContentStreamWriter>();
}

PDFFieldLayout::~PDFFieldLayout() = default;

PDFDocument* PDFFieldLayout::document() const { return field_ ? field_->document() : nullptr; }

double PDFFieldLayout::ownNumber(std::string_view key, double defaultValue) const {
  const std::optional<store::Object> value = field_->resolveProperty(key, true);
  if (!value) return defaultValue;
  const store::ObjectKind kind = value->GetKind();
  if (kind != store::ObjectKind::kInteger && kind != store::ObjectKind::kReal) return defaultValue;
  const double number = value->GetNumber();
  return std::isfinite(number) ? number : defaultValue;
}

std::string PDFFieldLayout::readStream(std::string_view path) const {
  const std::optional<store::Object> stream = field_->resolveProperty(path, true);
  if (!stream || stream->GetKind() != store::ObjectKind::kDictionary ||
      !isStreamDictionary(stream->AsDictionary()))
    return {};
  return readStreamAsString(stream->AsDictionary());
}

double PDFFieldLayout::getBorderWidth(bool force) {
  Color border;
  if (!force && !getMKColor("BC", border, 0)) return 0;
  const int kind = field_->getPropertyType("BS /W", false);
  const double width = kind == nqdoc::kPropertyInteger || kind == nqdoc::kPropertyReal
                           ? ownNumber("BS /W", 1)
                           : ownNumber("Border /2", 1);
  // A negative width strokes nothing a reader agrees on.
  return width < 0 ? 0 : width;
}

std::int32_t PDFFieldLayout::getRotation() {
  std::int64_t r = field_->getIntegerProperty("MK /R", 0, false);
  r %= 360;
  if (r < 0) r += 360;
  r = r / 90 * 90;
  return r == 90 || r == 180 || r == 270 ? static_cast<std::int32_t>(r) : 0;
}

FieldRect PDFFieldLayout::getAppearanceBox() {
  const morvane::Rectangle rect = field_->getRect();
  double w = rect.width, h = rect.height;
  if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(rect.x) || !std::isfinite(rect.y))
    throw mvk::corrupt_data();
  if (rotation_ == 90 || rotation_ == 270) std::swap(w, h);
  return {0, 0, w, h};
}

FieldRect PDFFieldLayout::getBorderInsetRect() {
  const FieldRect box = getAppearanceBox();
  const double b = borderWidth_;
  return {b, b, box.width - 2 * b, box.height - 2 * b};
}

FieldRect PDFFieldLayout::getColoredBorderInsetRect() {
  const FieldRect box = getAppearanceBox();
  const double b = getBorderWidth(false);
  return {b, b, box.width - 2 * b, box.height - 2 * b};
}

bool PDFFieldLayout::getMKColor(const char* key, Color& out, double defaultComponent) {
  out = Color::none();
  const std::string path = std::string("MK /") + key;
  if (field_->getPropertyType(nq::String(path.c_str()), false) != nqdoc::kPropertyArray)
    return false;
  const std::size_t length = field_->getArrayLength(nq::String(path.c_str()), false);
  if (length == 1) out.kind = Color::kGray;
  else if (length == 3) out.kind = Color::kRGB;
  else if (length == 4) out.kind = Color::kCMYK;
  else return false;
  for (std::size_t i = 0; i < length; ++i)
    out.c[i] = ownNumber(path + " /" + std::to_string(i), defaultComponent);
  return true;
}

std::string PDFFieldLayout::getBorderStyle() {
  if (field_->getPropertyType("BS /S", false) != nqdoc::kPropertyName) return "S";
  return std::string(field_->getNameProperty("BS /S", false).view());
}

bool PDFFieldLayout::getDashArray(std::vector<double>& out) {
  out.clear();
  if (field_->getPropertyType("BS /D", false) != nqdoc::kPropertyArray) return false;
  const std::size_t length = std::min<std::size_t>(field_->getArrayLength("BS /D", false),
                                                   APContentStreamWriter::kMaxDashes);
  for (std::size_t i = 0; i < length; ++i)
    out.push_back(ownNumber("BS /D /" + std::to_string(i), 0));
  return !out.empty();
}

FieldRect PDFFieldLayout::getBorderPathRect(std::string_view style) {
  const FieldRect box = getAppearanceBox();
  const double h = getBorderWidth(false) / 2;
  if (style == "U") return {0, h, box.width, 0};
  return {h, h, box.width - 2 * h, box.height - 2 * h};
}

bool PDFFieldLayout::hasInheritedFieldType() {
  return field_->getPropertyType("FT", false) == nqdoc::kPropertyNone &&
         field_->getPropertyType("FT", true) != nqdoc::kPropertyNone &&
         field_->getPropertyType("Parent", false) == nqdoc::kPropertyDictionary;
}

void PDFFieldLayout::drawBackgroundAndBorder(bool borderOnly) {
  if (!hasMK_) return;
  const FieldRect box = getAppearanceBox();
  Color color;
  if (!borderOnly && getMKColor("BG", color, 1)) {
    writer_->setFillColor(color);
    writer_->rectangle(0, 0, box.width, box.height);
    writer_->fill();
  }
  if (!getMKColor("BC", color, 0)) return;
  const std::string style = getBorderStyle();
  const FieldRect path = getBorderPathRect(style);
  if (!borderOnly) {
    writer_->setStrokeColor(color);
    writer_->setLineWidth(getBorderWidth(false));
  }
  if (style == "D") {
    std::vector<double> dash;
    if (getDashArray(dash)) writer_->setDash(dash.data(), dash.size(), 0);
  }
  if (style == "U") {
    writer_->moveTo(path.x, path.y);
    writer_->lineTo(path.x + path.width, path.y);
  } else {
    writer_->rectangle(path.x, path.y, path.width, path.height);
  }
  writer_->closeAndStroke();
}

void PDFFieldLayout::writeAppearanceDictionary(const std::string& path) {
  if (!newStream_) return;
  const std::optional<store::Object> object = field_->resolveProperty(path, true);
  if (!object || object->GetKind() != store::ObjectKind::kDictionary) return;
  const store::Dictionary stream = object->AsDictionary();
  stream.SetName("Type", "XObject");
  stream.SetName("Subtype", "Form");
  stream.SetInteger("FormType", 1);
  const FieldRect box = getAppearanceBox();
  const double w = box.width, h = box.height;
  const auto setArray = [&](const char* key, std::initializer_list<double> values) {
    if (stream.Get(key).GetKind() != store::ObjectKind::kNull &&
        stream.Get(key).GetKind() != store::ObjectKind::kArray)
      stream.Remove(key);
    const store::Array array = stream.GetOrCreateArray(key);
    while (array.size() > values.size()) array.Remove(array.size() - 1);
    std::size_t i = 0;
    for (const double v : values) array.SetReal(i++, v);
  };
  setArray("BBox", {0, 0, w, h});
  switch (rotation_) {
    case 90: setArray("Matrix", {0, 1, -1, 0, h, 0}); break;
    case 180: setArray("Matrix", {-1, 0, 0, -1, w, h}); break;
    case 270: setArray("Matrix", {0, -1, 1, 0, 0, w}); break;
    default: setArray("Matrix", {1, 0, 0, 1, 0, 0}); break;
  }
  stream.SetName("Filter", "FlateDecode");
}

bool PDFFieldLayout::needsNewAppearanceStream() {
  PDFFieldManager* manager = static_cast<PDFFieldManager*>(field_->getFieldManager());
  const std::optional<store::ObjectReference> reference =
      store::GetObjectReference(field_->getFieldDictionary());
  if (!manager || !reference) return true;
  if (!manager->isAppearanceGenerated(*reference)) {
    manager->setAppearanceGenerated(*reference);
    return true;
  }
  return field_->getPropertyType("AP /N", false) != nqdoc::kPropertyDictionary;
}

std::optional<std::string> PDFFieldLayout::prepareNormalAppearanceStream() {
  if (!field_->ensureDictionaryProperty("AP", false, false)) return std::nullopt;
  newStream_ = needsNewAppearanceStream();
  const std::string path = "AP /N";
  if (!field_->ensureStreamDictionaryProperty(path.c_str(), false, newStream_))
    return std::nullopt;
  // A plain dictionary in the way of the stream gives way to one.
  const std::optional<store::Object> stream = field_->resolveProperty(path, true);
  if (!stream || stream->GetKind() != store::ObjectKind::kDictionary) return std::nullopt;
  if (!isStreamDictionary(stream->AsDictionary())) {
    if (!field_->ensureStreamDictionaryProperty(path.c_str(), false, true)) return std::nullopt;
    newStream_ = true;
  }
  writeAppearanceDictionary(path);
  return path;
}

void PDFFieldLayout::commitAppearanceStream() {
  const std::optional<std::string> path = prepareNormalAppearanceStream();
  if (!path) return;
  const std::string& content = writer_->content();
  field_->setStreamProperty(path->c_str(), content.data(), content.size());
}

}  // namespace empdf
