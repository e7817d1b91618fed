// The line splitter of field and comment text: Pango's line breaks (at
// word boundaries, inside a word too wide for the width) over the text in
// the platform font that stands for a PDF font.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace folivo {

class KNLineSplitter {
 public:
  static std::unique_ptr<KNLineSplitter> create();
  ~KNLineSplitter();
  KNLineSplitter(const KNLineSplitter&) = delete;
  KNLineSplitter& operator=(const KNLineSplitter&) = delete;

  // UTF-8; invalid bytes read as U+FFFD.
  void setText(const std::string& text);
  // The platform font that stands for the PDF font name (no name:
  // Helvetica) at size points; until set, or for a size that is not a
  // positive number, 12-point Helvetica.
  void setFont(const std::optional<std::string>& pdfFontName, float size);
  const std::string& platformFontName() const { return fontName_; }
  float fontSize() const { return fontSize_; }

  // The text broken into lines no wider than width points (a width that is
  // not positive breaks after every character; an infinite one only at
  // line ends). Each line loses its trailing white space (with trim) or
  // its trailing line end (without), keeps its leading white space; a line
  // of nothing but those is empty.
  void splitTextIntoLines(float width, bool trim, std::vector<std::string>& lines);

  // The width of a line of the text, in points.
  double lineWidth(const std::string& line);

 private:
  KNLineSplitter();
  struct Pango;
  std::unique_ptr<Pango> pango_;
  std::string text_;
  std::string fontName_ = "Helvetica";
  float fontSize_ = 12;
};

}  // namespace folivo
