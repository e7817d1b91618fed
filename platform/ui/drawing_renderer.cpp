/*
 * Turns a recorded Drawing into pixels by way of a one-page PDF built in memory. DrawingToDocument
 * wraps the content stream with its resources, RenderRgb has the engine open that document and
 * paint the page over white, and RenderDrawing adds the alpha byte. For a transparent result the
 * drawing is rendered twice, over white and over black, and coverage is worked out from the
 * difference. Failures to open, size or paint the page are thrown as std::runtime_error.
 */
#include "platform/ui/drawing_renderer.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "docapi/host/host.h"

namespace platform::ui {
namespace {

// Writes the objects of a document and its cross-reference table.
class DocumentWriter {
 public:
  // Hands out numbers from 1, since entry 0 of the table is the head of the free list. Reserving
  // first lets objects refer to one another before they are written. Each reserved number must be
  // written before Finish, which looks up an offset for every one.
  int Reserve() { return ++count_; }
  void Object(int number, const std::string& body) {
    Place(number);
    out_ += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  }
  void Stream(int number, const std::string& dictionary, const std::string& data) {
    Place(number);
    // The length counts the data alone, not the newline put before endstream.
    out_ += std::to_string(number) + " 0 obj\n<<" + dictionary + " /Length " +
            std::to_string(data.size()) + ">>\nstream\n";
    out_ += data;
    out_ += "\nendstream\nendobj\n";
  }
  std::string Finish(int root) {
    // Taken before the table is appended, because startxref must give the position where "xref"
    // begins.
    const std::size_t xref = out_.size();
    out_ += "xref\n0 " + std::to_string(count_ + 1) + "\n0000000000 65535 f \n";
    char line[24];
    for (int i = 1; i <= count_; ++i) {
      // Readers find entries by position, so each must be exactly 20 bytes: ten digits, a space,
      // five digits, a space, "n", a space and a newline. An object at byte 15 gets "0000000015
      // 00000 n ".
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets_[i]);
      out_ += line;
    }
    out_ += "trailer\n<< /Size " + std::to_string(count_ + 1) + " /Root " + std::to_string(root) +
            " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    // Moves the text out, so Finish is the writer's last call.
    return std::move(out_);
  }

 private:
  // Must run before the object's text is appended, while the length of out_ is still the object's
  // offset. Growing the list on demand lets objects be written in any order.
  void Place(int number) {
    if (offsets_.size() <= static_cast<std::size_t>(number)) offsets_.resize(number + 1);
    offsets_[number] = out_.size();
  }
  // Offsets count from the start of this header. It is 15 bytes long, so the first object written
  // stands at 15.
  std::string out_ = "%PDF-1.6\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets_;
  int count_ = 0;
};

std::string Number(double value) {
  char text[32];
  // Fixed notation, because PDF numbers have no exponent form. One third becomes 0.3333, and NaN
  // or infinity becomes 0.0000, which keeps the syntax valid.
  std::snprintf(text, sizeof text, "%.4f", std::isfinite(value) ? value : 0.0);
  return text;
}

}  // namespace

std::string DrawingToDocument(const Drawing& drawing) {
  DocumentWriter writer;
  const int catalog = writer.Reserve(), pages = writer.Reserve(), page = writer.Reserve(),
            content = writer.Reserve();
  // The number in a resource name is the index in the drawing's list, so the order of alphas,
  // images and glyphs must stay as recorded: the content refers to them by these names.
  std::string resources = "<< /ExtGState <<";
  for (std::size_t i = 0; i < drawing.alphas.size(); ++i)
    resources += " /GS" + std::to_string(i) + " << /ca " + Number(drawing.alphas[i]) + " /CA " +
                 Number(drawing.alphas[i]) + " >>";
  resources += " >> /XObject <<";
  std::vector<int> image_objects;
  for (std::size_t i = 0; i < drawing.images.size(); ++i) {
    // Only the number is fixed here. The page object needs it now, while the stream itself is
    // written further down.
    const int number = writer.Reserve();
    image_objects.push_back(number);
    resources += " /Im" + std::to_string(i) + " " + std::to_string(number) + " 0 R";
  }
  std::vector<int> glyph_objects;
  for (std::size_t i = 0; i < drawing.glyphs.size(); ++i) {
    const int number = writer.Reserve();
    glyph_objects.push_back(number);
    resources += " /G" + std::to_string(i) + " " + std::to_string(number) + " 0 R";
  }
  resources += " >> >>";

  writer.Object(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  writer.Object(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  writer.Object(page, "<< /Type /Page /Parent " + std::to_string(pages) + " 0 R /MediaBox [0 0 " +
                          Number(drawing.size.width) + " " + Number(drawing.size.height) +
                          "] /Resources " + resources + " /Contents " + std::to_string(content) +
                          " 0 R >>");
  // Points with y down: the page's base transform turns the y axis over.
  writer.Stream(content, "",
                "1 0 0 -1 0 " + Number(drawing.size.height) + " cm\n" + drawing.content);
  for (std::size_t i = 0; i < drawing.images.size(); ++i) {
    const Drawing::ImageData& image = drawing.images[i];
    const std::string size =
        " /Width " + std::to_string(image.width) + " /Height " + std::to_string(image.height);
    std::string dictionary =
        " /Type /XObject /Subtype /Image" + size + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Interpolate true";
    // The mask's number is reserved only when there is an alpha plane. Its stream must be written
    // in full before the image's, as the two share one output buffer.
    if (!image.alpha.empty()) {
      const int mask = writer.Reserve();
      dictionary += " /SMask " + std::to_string(mask) + " 0 R";
      writer.Stream(mask,
                    " /Type /XObject /Subtype /Image" + size +
                        " /ColorSpace /DeviceGray /BitsPerComponent 8 /Interpolate true",
                    std::string(image.alpha.begin(), image.alpha.end()));
    }
    writer.Stream(image_objects[i], dictionary, std::string(image.rgb.begin(), image.rgb.end()));
  }
  for (std::size_t i = 0; i < drawing.glyphs.size(); ++i) {
    // A form is clipped to its BBox, so the outline's box is widened by 1 on each side to keep
    // smoothed edges: 0 to 10 becomes -1 to 11.
    const Rect& box = drawing.glyphs[i]->box;
    writer.Stream(glyph_objects[i],
                  " /Type /XObject /Subtype /Form /BBox [" + Number(box.MinX() - 1) + " " + Number(box.MinY() - 1) +
                      " " + Number(box.MaxX() + 1) + " " + Number(box.MaxY() + 1) + "]",
                  drawing.glyphs[i]->content);
  }
  return writer.Finish(catalog);
}

namespace {

// The drawing's pixels over white, 3 bytes a pixel.
std::vector<std::uint8_t> RenderRgb(const Drawing& drawing, double scale, std::uint32_t& width_out,
                                    std::uint32_t& height_out) {
  // Written as a negated comparison so that a NaN scale is refused too.
  if (!(scale > 0) || drawing.size.width <= 0 || drawing.size.height <= 0)
    throw std::runtime_error("nothing to draw: an empty drawing or scale");
  // Declared before the document and the renderer, so it is destroyed after both of them.
  nqhost::HostClient client;
  client.setBytes(DrawingToDocument(drawing));
  nqhost::DocumentPointer document = nqhost::openDocument(client, "drawing.pdf");
  if (!document || client.loadingState() != nqdoc::kLoadingStateLoaded)
    throw std::runtime_error("the engine cannot open the drawing");
  nqhost::RendererPointer renderer(document->createRenderer(&client));
  double width = 0, height = 0;
  nqdoc::PageInfo info;
  // A point is 1/72 inch, so 72 * scale dots an inch gives scale pixels a point: 240 x 180 points
  // at 2 make 480 x 360. The size is checked before it is cast to integers and memory is taken for
  // it.
  if (!renderer || !nqhost::pageFrame(*renderer, 0, 72 * scale, width, height, info) ||
      !nqhost::MemorySurface::sizeAllowed(width, height))
    throw std::runtime_error("the engine cannot draw the drawing");
  auto surface = nqhost::MemorySurface::make(static_cast<std::uint32_t>(width),
                                             static_cast<std::uint32_t>(height),
                                             nqdoc::kPixelLayoutRGBA);
  if (!surface) throw std::runtime_error("no memory for the drawing's pixels");
  renderer->paintWithMatrix(
      surface.get(), nqdoc::makeDevicePoint(0, 0),
      nqdoc::makeDevicePoint(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)),
      document->getPageIDForIndex(0), info, nqdoc::Matrix{scale, 0, 0, scale, 0, 0},
      nqdoc::kPaintPageContent);
  // The size comes from the surface itself, so it matches the bytes returned.
  width_out = surface->width();
  height_out = surface->height();
  return surface->rgb();
}

}  // namespace

platform::Image RenderDrawing(const Drawing& drawing, double scale, bool opaque) {
  std::uint32_t width = 0, height = 0;
  const std::vector<std::uint8_t> rgb = RenderRgb(drawing, scale, width, height);
  std::vector<std::uint8_t> rgba(rgb.size() / 3 * 4);
  // Over white every pixel is already final, so one rendering is enough and alpha is 255
  // throughout.
  if (opaque) {
    for (std::size_t i = 0, j = 0; i < rgb.size(); i += 3, j += 4) {
      rgba[j] = rgb[i];
      rgba[j + 1] = rgb[i + 1];
      rgba[j + 2] = rgb[i + 2];
      rgba[j + 3] = 255;
    }
    return platform::Image(width, height, std::move(rgba));
  }
  // Drawn again over black: a pixel p of coverage a shows p + (1 - a)
  // white over white and p over black (p premultiplied), so the two give
  // both.
  Drawing over_black = drawing;
  // The black rectangle goes in front of the content so that everything else is painted over it.
  // The q and Q around it keep the black fill colour from carrying over into the drawing.
  over_black.content = "q 0 g 0 0 " + std::to_string(drawing.size.width) + " " +
                       std::to_string(drawing.size.height) + " re f Q\n" + drawing.content;
  std::uint32_t w2 = 0, h2 = 0;
  const std::vector<std::uint8_t> dark = RenderRgb(over_black, scale, w2, h2);
  // The loop below reads both renderings at the same index, so they must match byte for byte in
  // layout.
  if (w2 != width || h2 != height || dark.size() != rgb.size())
    throw std::runtime_error("the engine drew the drawing at two sizes");
  for (std::size_t i = 0, j = 0; i < rgb.size(); i += 3, j += 4) {
    int alpha = 0;
    // Half-covered blue shows about (127, 127, 255) over white and (0, 0, 128) over black, so each
    // channel gives 255 - 127 = 128. Where nothing is drawn the difference is 255 and alpha is 0.
    // Rounding can set the channels slightly apart, and the largest is taken.
    for (int c = 0; c < 3; ++c) alpha = std::max(alpha, 255 - (rgb[i + c] - dark[i + c]));
    alpha = std::clamp(alpha, 0, 255);
    // A premultiplied colour may not exceed its alpha, so a channel that rounding pushed above it
    // is cut back.
    for (int c = 0; c < 3; ++c) rgba[j + c] = static_cast<std::uint8_t>(std::min<int>(dark[i + c], alpha));
    rgba[j + 3] = static_cast<std::uint8_t>(alpha);
  }
  return platform::Image(width, height, std::move(rgba));
}

}  // namespace platform::ui
