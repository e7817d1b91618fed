// libFuzzer harness of the flow layout: the input is read as a column
// (width and page height, as doubles) and then records of 14 bytes, each
// an item: a glyph of a code point, an inferred space, an inline or a
// block figure, with a width (any double: NaN, infinite, huge) and flags.
// The line breaker must place every item and come back, never hang or
// grow without bound.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>

#include "engine/foundation/base/exceptions.h"
#include "engine/textextract/reflow/flow_layout_engine.h"
#include "engine/textextract/reflow/reflow_glyph.h"
#include "engine/textextract/reflow/reflow_region.h"

namespace flow_layout_fuzz {

namespace rd = morvane::pdf::reflow::reflow_detail;

constexpr std::size_t kRecord = 14;
constexpr std::size_t kMaxItems = 20000;

inline double ReadDouble(const std::uint8_t* at) {
  double value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Lays the items out; answers the depth reached.
inline double LayOut(const std::uint8_t* data, std::size_t size) {
  if (size < 16) return 0;
  morvane::pdf::reflow::ReflowLayoutKey key;
  key.width = ReadDouble(data);
  key.pageHeight = ReadDouble(data + 8);
  data += 16;
  size -= 16;
  morvane::pdf::reflow::ReflowLayout layout(key);
  rd::FlowTextCRRLBuilder& text = rd::CreateFlowTextRegion(layout, {});
  rd::FigureCRRLBuilder& figure = rd::CreateFigureRegion(layout, {});
  rd::FlowLayoutEngine engine(key.width, std::fabs(key.pageHeight));
  std::deque<rd::GlyphFromFont> glyphs;
  std::deque<rd::FigureAnchor> anchors;
  std::deque<rd::FigureBox> boxes;
  std::deque<rd::GlyphLikeFigure> figures;
  rd::GlyphFromFont* previous = nullptr;
  try {
    for (std::size_t n = 0; size >= kRecord && n < kMaxItems; ++n, data += kRecord, size -= kRecord) {
      const std::uint8_t kind = data[0] % 4, flags = data[1];
      std::uint32_t code;
      std::memcpy(&code, data + 2, 4);
      const double value = ReadDouble(data + 6);
      morvane::pdf::textextract::ContentPoint position;
      position.glyph = n + 1;
      switch (kind) {
        case 0: {
          const double x = static_cast<double>(n) * 5;
          rd::GlyphFromFont& g = glyphs.emplace_back(
              rd::GlyphAnchor{&text, position, x, 0, 0, 0}, x, 0, x + value, value / 2,
              value / 4, flags & 8 ? value : 0, 0, flags & 1, flags & 2);
          rd::ClassifyCharacter(g, code);
          if (flags & 16) rd::ClassifyCharacter(g, code >> 8);
          if (previous && (flags & 32)) rd::AdjustWidthToNext(*previous, x);
          if (flags & 4) g.Hide();
          engine.AddGlyph(g);
          previous = &g;
          break;
        }
        case 1:
          engine.AddGlyph(glyphs.empty() ? glyphs.emplace_back(rd::GlyphAnchor{}, 0, 0, 1, 1, 1, 0,
                                                               0, false, false)
                                         : glyphs.back());
          engine.InsertInferredSpace(flags & 1);
          break;
        default: {
          rd::FigureAnchor& anchor = anchors.emplace_back(rd::FigureAnchor{&figure, 0, 0, 0, 0});
          rd::FigureBox& box =
              boxes.emplace_back(rd::FigureBox{&anchor, 0, 0, value, std::fabs(value) / 3,
                                               (flags & 1) != 0});
          if (kind == 2)
            engine.AddGlyph(figures.emplace_back(box, flags & 8 ? value : 0, flags & 2));
          else
            engine.PlaceBlockFigure(box);
          break;
        }
      }
    }
    engine.Flush();
  } catch (const mvk::unknown&) {
    // An item that fits on no line.
  }
  for (auto it = layout.builders.rbegin(); it != layout.builders.rend(); ++it) (*it)->Finish();
  return engine.CursorY();
}

}  // namespace flow_layout_fuzz

#ifndef FOLIVO_FLOW_LAYOUT_FUZZ_SEEDS
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  flow_layout_fuzz::LayOut(data, size);
  return 0;
}
#endif
