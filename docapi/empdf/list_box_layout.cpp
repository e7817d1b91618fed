// The list-box layout: the visible options and the selection redrawn over
// the item geometry of the widget's old appearance.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/field_layout.h"
#include "docapi/empdf/pdf_field.h"
#include "engine/foundation/base/exceptions.h"

namespace empdf {

namespace {

// Items lower than this give no geometry.
constexpr double kMinimumItemHeight = 1.0 / 64;
// The item height of a list laid out anew, in font sizes: within the
// range a highlight is recognised in, so that the next layout keeps it.
constexpr double kItemHeightPerFontSize = 1.1;

std::vector<std::string_view> listBoxTokens(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (i < s.size()) {
    while (i < s.size() && blank(s[i])) ++i;
    const std::size_t start = i;
    while (i < s.size() && !blank(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// The token as a finite number, or none.
std::optional<double> listBoxNumber(std::string_view token) {
  const std::string text(token);
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The byte offset of the first (last) operator token op, or npos.
std::size_t findListOperator(std::string_view content, std::string_view op, bool last) {
  std::size_t found = std::string_view::npos;
  for (const FieldToken& t : fieldContentTokens(content)) {
    if (!isOperatorToken(content, t, op)) continue;
    found = t.begin;
    if (!last) break;
  }
  return found;
}

std::size_t findListTag(std::string_view content) {
  for (const FieldToken& t : fieldContentTokens(content))
    if (t.kind == FieldTokenKind::kName && tokenText(content, t) == "/Tx") return t.begin;
  return std::string_view::npos;
}

// atoi: leading blanks, a sign, digits up to the first other byte; 0 when
// the piece does not start with a number. Saturates instead of
// overflowing.
std::int64_t listBoxIndex(std::string_view piece) {
  std::size_t i = 0;
  while (i < piece.size() && (piece[i] == ' ' || (piece[i] >= '\t' && piece[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) negative = piece[i++] == '-';
  std::int64_t value = 0;
  for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i)
    value = value > (INT64_MAX - 9) / 10 ? INT64_MAX : value * 10 + (piece[i] - '0');
  return negative ? -value : value;
}

}  // namespace

Color listBoxHighlightColor() {
  return Color::rgb(static_cast<double>(0.600006f), static_cast<double>(0.756866f),
                    static_cast<double>(0.854904f));
}

PDFListBoxLayout::PDFListBoxLayout(std::shared_ptr<PDFField> field, std::string_view selection)
    : PDFTextBasedFieldLayout(std::move(field), std::string(), nullptr),
      highlight_(listBoxHighlightColor()) {
  try {
    optionCount_ = field_->getArrayLength("Opt", true);
    std::size_t start = 0;
    while (start <= selection.size()) {
      std::size_t comma = selection.find(',', start);
      if (comma == std::string_view::npos) comma = selection.size();
      const std::string_view piece = selection.substr(start, comma - start);
      if (!piece.empty()) {
        const std::int64_t index = listBoxIndex(piece);
        if (index >= 0 && static_cast<std::uint64_t>(index) < optionCount_)
          selection_.push_back(index);
      }
      start = comma + 1;
    }
  } catch (...) {
    reportCurrentException(document(), nullptr, "PDFFieldLayout::PDFFieldLayout", kSeverityFatal);
  }
}

std::int32_t PDFListBoxLayout::generateAppearance() {
  try {
    loadExistingAppearance();
    prepareFont();
    if (computeItemGeometry()) {
      writeListText();
      commitAppearanceStream();
    }
    return 1;
  } catch (...) {
    reportCurrentException(document(), nullptr, "PDFListBoxLayout::generateAppearance",
                           kSeverityError);
    return 0;
  }
}

void PDFListBoxLayout::loadExistingAppearance() {
  oldContent_ = readStream("AP /N");
  layOutAnew_ = oldContent_.empty() || findListTag(oldContent_) != std::string::npos;
  if (!oldContent_.empty()) reuseExistingContent(oldContent_);
}

void PDFListBoxLayout::reuseExistingContent(std::string& content) {
  const std::size_t p = findListTag(content);
  if (hasMK_) {
    drawBackgroundAndBorder(false);
  } else if (p != std::string::npos && p > 0) {
    writer_->appendTrimmedLine(std::string_view(content).substr(0, p));
  }
  if (p == std::string::npos) content.clear();
  else content.erase(0, p);
}

void PDFListBoxLayout::writeAppearanceDictionary(const std::string& path) {
  PDFFieldLayout::writeAppearanceDictionary(path);
  writeResources(path + " /Resources");
  writeTopIndex();
}

void PDFListBoxLayout::writeResources(const std::string& path) { writeFontResources(path); }

double PDFListBoxLayout::getAutoFontSize() {
  const double existing = getExistingFontSize();
  return existing > 0 ? existing : 12;
}

double PDFListBoxLayout::getExistingFontSize() const {
  const std::size_t bt = findListOperator(oldContent_, "BT", false);
  const std::size_t et = findListOperator(oldContent_, "ET", true);
  if (bt == std::string::npos || et == std::string::npos || et < bt) return 0;
  const std::vector<std::string_view> tokens =
      listBoxTokens(std::string_view(oldContent_).substr(bt, et - bt));
  for (std::size_t i = 2; i < tokens.size(); ++i) {
    if (tokens[i] != "Tf") continue;
    const std::optional<double> size = listBoxNumber(tokens[i - 1]);
    return size ? *size : 0;
  }
  return 0;
}

bool PDFListBoxLayout::computeItemGeometry() {
  const std::size_t b = findListOperator(oldContent_, "BT", false);
  if (b == std::string::npos) {
    // No old item text to take the geometry from (an empty or a new
    // appearance): items a little more than the font size apart, as the
    // peers lay such a list out, under an empty old text block.
    if (!layOutAnew_ || !(fontSize_ > 0) || !std::isfinite(fontSize_)) return false;
    const double h = fontSize_ * kItemHeightPerFontSize;
    itemRect_ = {textRect_.x, textRect_.top() - h, textRect_.width, h};
    // Shown from the first option, as the peers show such a list, unless
    // that hides the first selected one.
    const double visible = std::floor(textRect_.height / h);
    topIndex_ = 0;
    if (!selection_.empty() && !(static_cast<double>(selection_.front()) < visible))
      computeTopIndex();
    writeListBackground();
    oldContent_ = "BT\nET\nQ\nEMC";
    return true;
  }
  const std::string_view content(oldContent_);
  if (!findHighlightRect(content.substr(0, b)) && !findLineSpacing(content.substr(b)))
    return false;
  computeTopIndex();
  writeListBackground();
  oldContent_.erase(0, b);
  return true;
}

bool PDFListBoxLayout::findHighlightRect(std::string_view text) {
  const std::vector<std::string_view> t = listBoxTokens(text);
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == "rg" && i >= 3) {
      const auto r = listBoxNumber(t[i - 3]), g = listBoxNumber(t[i - 2]), b = listBoxNumber(t[i - 1]);
      if (r && g && b) highlight_ = Color::rgb(*r, *g, *b);
    } else if (t[i] == "g" && i >= 1) {
      if (const auto g = listBoxNumber(t[i - 1])) highlight_ = Color::gray(*g);
    } else if ((t[i] == "f" || t[i] == "F" || t[i] == "f*") && i >= 5 && t[i - 1] == "re") {
      const auto x = listBoxNumber(t[i - 5]), w = listBoxNumber(t[i - 3]), h = listBoxNumber(t[i - 2]);
      if (!x || !w || !h || *h < kMinimumItemHeight) continue;
      if (fontSize_ < *h && *h < 2 * fontSize_) {
        itemRect_ = {*x, textRect_.top() - *h, *w, *h};
        return true;
      }
    }
  }
  return false;
}

bool PDFListBoxLayout::findLineSpacing(std::string_view text) {
  const auto twice = [&](std::string_view op) {
    const std::size_t first = text.find(op);
    return first != std::string_view::npos && text.find(op, first + 2) != std::string_view::npos;
  };
  if (!twice("Tj") && !twice("TJ")) return false;
  const std::vector<std::string_view> t = listBoxTokens(text);
  APMatrix m;
  const auto identity = [&] {
    return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == 0 && m.f == 0;
  };
  double p = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    std::optional<double> y;
    if (t[i] == "Tm" && i > 5) {
      double v[6];
      bool ok = true;
      for (int k = 0; k < 6; ++k) {
        const auto n = listBoxNumber(t[i - 6 + k]);
        ok = ok && n;
        v[k] = n ? *n : 0;
      }
      if (ok) m = {v[0], v[1], v[2], v[3], v[4], v[5]};
      continue;
    }
    if (t[i] == "Td" && i > 1) {
      const auto tx = listBoxNumber(t[i - 2]), ty = listBoxNumber(t[i - 1]);
      if (!tx || !ty) continue;
      if (identity()) {
        y = *ty;
      } else {
        m = {m.a, m.b, m.c, m.d, *tx * m.a + *ty * m.c + m.e, *tx * m.b + *ty * m.d + m.f};
        y = m.f;
      }
    } else if (t[i] == "TD" && i > 1) {
      y = listBoxNumber(t[i - 1]);
    }
    if (!y || !std::isfinite(*y)) continue;
    if (p == 0) {
      p = *y;
      continue;
    }
    const double s = std::abs(p - *y);
    if (fontSize_ < s && s < 2 * fontSize_ && s >= kMinimumItemHeight) {
      itemRect_ = {textRect_.x, textRect_.top() - s, textRect_.width, s};
      highlight_ = listBoxHighlightColor();
      return true;
    }
  }
  return false;
}

std::uint64_t PDFListBoxLayout::shownCount() const {
  const double shown = std::ceil(textRect_.height / itemRect_.height);
  if (!(shown > 0)) return 0;
  return shown >= static_cast<double>(optionCount_) ? optionCount_
                                                    : static_cast<std::uint64_t>(shown);
}

void PDFListBoxLayout::computeTopIndex() {
  topIndex_ = 0;
  const double visible = std::max(0.0, std::floor(textRect_.height / itemRect_.height));
  if (!(visible < static_cast<double>(optionCount_)) || selection_.empty()) return;
  const auto first = static_cast<std::uint64_t>(selection_.front());
  topIndex_ = std::min(first, optionCount_ - static_cast<std::uint64_t>(visible));
}

void PDFListBoxLayout::writeListBackground() {
  writer_->markedContent("Tx");
  writer_->saveState();
  writer_->rectangle(textRect_.x, textRect_.y, textRect_.width, textRect_.height);
  writer_->clip();
  writer_->endPath();
  if (!selection_.empty()) {
    writer_->setFillColor(highlight_);
    const std::uint64_t shown = shownCount();
    for (const std::int64_t selected : selection_) {
      const auto s = static_cast<std::uint64_t>(selected);
      if (s < topIndex_ || s - topIndex_ >= shown) continue;
      const double h = itemRect_.height;
      writer_->rectangle(itemRect_.x, itemRect_.y - h * static_cast<double>(s - topIndex_),
                         itemRect_.width, h);
      writer_->fill();
    }
  }
  writer_->appendTrimmedLine("0 g 0 G");
}

void PDFListBoxLayout::writeListText() {
  if (oldContent_.empty() || findListOperator(oldContent_, "ET", true) == std::string::npos) return;
  writer_->saveContent();
  if (writeItems()) {
    if (hasMK_) {
      writer_->restoreState();
      writer_->markedContent(nullptr);
      drawBackgroundAndBorder(true);
    } else {
      const std::size_t et = findListOperator(oldContent_, "ET", true);
      writer_->appendTrimmedLine(std::string_view(oldContent_).substr(et + 2));
    }
  } else {
    writer_->restoreContent();
    writer_->appendTrimmedLine(oldContent_);
  }
}

bool PDFListBoxLayout::writeItems() {
  const double h = itemRect_.height;
  FieldRect line{itemRect_.x, textRect_.top() - h, itemRect_.width, h};
  const std::uint64_t shown = shownCount();
  for (std::uint64_t i = topIndex_, n = 0; i < optionCount_ && n < shown; ++i, ++n) {
    writer_->beginText();
    if (n == 0) writer_->appendTrimmedLine(defaultAppearance_);
    const std::string key = "Opt /" + std::to_string(i);
    std::string display;
    if (field_->getPropertyType(key.c_str(), true) == nqdoc::kPropertyArray)
      display = std::string(field_->getStringProperty((key + " /1").c_str(), true).view());
    else
      display = std::string(field_->getStringProperty(key.c_str(), true).view());
    if (!display.empty()) {
      std::string codes;
      if (!encodeStringInFontEncoding(display, codes)) return false;
      writeSingleLineText(codes, line);
    }
    line.y -= h;
    writer_->endText();
  }
  return true;
}

void PDFListBoxLayout::writeTopIndex() {
  const char* key = hasInheritedFieldType() ? "Parent /TI" : "TI";
  if (topIndex_ != 0 && topIndex_ <= static_cast<std::uint64_t>(INT32_MAX))
    field_->setIntegerProperty(key, static_cast<int>(topIndex_));
  else
    field_->deleteProperty(key);
}

std::string listBoxSelection(PDFField& field) {
  std::string selection;
  const auto add = [&](std::size_t index) {
    selection += (selection.empty() ? "" : ",") + std::to_string(index);
  };
  if (field.getPropertyType("I", true) == nqdoc::kPropertyArray) {
    const std::size_t count = std::min<std::size_t>(field.getArrayLength("I", true), 1000);
    for (std::size_t i = 0; i < count; ++i) {
      const int index = field.getIntegerProperty(("I /" + std::to_string(i)).c_str(), -1, true);
      if (index >= 0) add(static_cast<std::size_t>(index));
    }
    return selection;
  }
  std::set<std::string> values;
  if (field.getPropertyType("V", true) == nqdoc::kPropertyArray) {
    const std::size_t count = std::min<std::size_t>(field.getArrayLength("V", true), 1000);
    for (std::size_t i = 0; i < count; ++i)
      values.emplace(field.getStringProperty(("V /" + std::to_string(i)).c_str(), true).view());
  } else if (field.getPropertyType("V", true) == nqdoc::kPropertyString) {
    values.emplace(field.getStringProperty("V", true).view());
  }
  // Options past the bound are left unselected: a hostile list costs no
  // more than that.
  const std::size_t options = std::min<std::size_t>(field.getArrayLength("Opt", true), 1 << 16);
  for (std::size_t i = 0; i < options; ++i) {
    std::string key = "Opt /" + std::to_string(i);
    if (field.getPropertyType(key.c_str(), true) == nqdoc::kPropertyArray) key += " /0";
    if (values.count(std::string(field.getStringProperty(key.c_str(), true).view()))) add(i);
  }
  return selection;
}

}  // namespace empdf
