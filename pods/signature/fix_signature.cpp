// Ink extraction: reading the source, background removal, ink colour
// estimate and weighting, the greyscale and bilevel finishes, the box
// search, and the image bridge around them. Sums are 64-bit throughout.
#include "pods/signature/fix_signature.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace pods {

namespace {

using Table = std::array<std::uint8_t, 256>;

Table PowerTable(double exponent) {
  Table t{};
  for (int d = 0; d < 256; ++d) t[d] = static_cast<std::uint8_t>(std::floor(255 * std::pow(d / 255.0, exponent)));
  return t;
}

const Table& FourthPowerWeights() {
  static const Table table = PowerTable(4);
  return table;
}

const Table& QuarterPowerLift() {
  static const Table table = PowerTable(0.25);
  return table;
}

const Table& BitCounts() {
  static const Table table = [] {
    Table t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(__builtin_popcount(i));
    return t;
  }();
  return table;
}

std::uint8_t Density(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // 0.3 r + 0.59 g + 0.11 b, rounded down, in whole numbers: exact, so
  // white is exactly white.
  const int y = (30 * r + 59 * g + 11 * b) / 100;
  return static_cast<std::uint8_t>(255 - std::min(255, y));
}

std::uint8_t OverWhite(std::uint8_t v, std::uint8_t a) {
  return static_cast<std::uint8_t>((v * a + 128) / 255 + (255 - a));
}

bool Ink(const std::vector<std::uint8_t>& bits, std::int64_t row_bytes, std::int64_t x, std::int64_t y) {
  return !(bits[y * row_bytes + x / 8] & (0x80 >> (x % 8)));
}

void SetPixel(std::vector<std::uint8_t>& bits, std::int64_t row_bytes, std::int64_t x, std::int64_t y, bool ink) {
  std::uint8_t& byte = bits[y * row_bytes + x / 8];
  const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
  byte = ink ? (byte & ~mask) : (byte | mask);
}

// Rows and columns inked at `floor` or more over three quarters of their
// length: the rules of ruled paper, a margin.
struct Rules {
  std::vector<std::uint8_t> rows, columns;
};
Rules FindRules(const std::vector<std::uint8_t>& density, std::int64_t w, std::int64_t h, std::uint8_t floor) {
  Rules rules{std::vector<std::uint8_t>(static_cast<std::size_t>(h)), std::vector<std::uint8_t>(static_cast<std::size_t>(w))};
  std::vector<std::int64_t> column_count(static_cast<std::size_t>(w));
  for (std::int64_t y = 0; y < h; ++y) {
    std::int64_t count = 0;
    for (std::int64_t x = 0; x < w; ++x)
      if (density[y * w + x] >= floor) ++count, ++column_count[x];
    rules.rows[y] = 4 * count >= 3 * w;
  }
  for (std::int64_t x = 0; x < w; ++x) rules.columns[x] = 4 * column_count[x] >= 3 * h;
  return rules;
}

// A stroke crossing a rule lost the part under it: the rule's rows
// (columns) take the weaker of the plane either side, so strokes are joined
// again and the paper beside them stays paper.
void BridgeRules(std::vector<std::uint8_t>& plane, const Rules& rules, std::int64_t w, std::int64_t h) {
  auto bridge = [&](const std::vector<std::uint8_t>& ruled, std::int64_t length, std::int64_t across,
                    std::int64_t step, std::int64_t stride) {
    for (std::int64_t a = 0; a < length;) {
      if (!ruled[a]) {
        ++a;
        continue;
      }
      std::int64_t b = a;
      while (b + 1 < length && ruled[b + 1]) ++b;
      for (std::int64_t t = 0; t < across; ++t) {
        const std::uint8_t joined = a > 0 && b + 1 < length
                                        ? std::min(plane[(a - 1) * stride + t * step], plane[(b + 1) * stride + t * step])
                                        : 0;
        for (std::int64_t i = a; i <= b; ++i) plane[i * stride + t * step] = joined;
      }
      a = b + 1;
    }
  };
  bridge(rules.rows, h, w, 1, w);
  bridge(rules.columns, w, h, w, 1);
}

// The rules of ruled paper among the rows and columns FindRules gives:
// thin ones (a run of at most five rows, a drawn three and the row either
// side the finish spread it into, or a hundredth of the row's length), on
// a plane at least kMinRuledLength long, so that a thick stroke
// drawn straight across a tight crop stays ink; each widened by up to two
// rows (columns) either side inked along three quarters of their length
// however faintly, the edge the finish spread the rule into.
constexpr std::int64_t kMinRuledLength = 32;
Rules ThinRulesWithTheirEdges(const std::vector<std::uint8_t>& density, std::int64_t w, std::int64_t h,
                              std::uint8_t floor) {
  Rules rules = FindRules(density, w, h, floor);
  const Rules faint = FindRules(density, w, h, 1);
  auto keep_thin = [](std::vector<std::uint8_t>& ruled, std::int64_t line_length) {
    const auto count = static_cast<std::int64_t>(ruled.size());
    const std::int64_t thickest = std::max<std::int64_t>(5, line_length / 100);
    for (std::int64_t a = 0; a < count;) {
      if (!ruled[a]) {
        ++a;
        continue;
      }
      std::int64_t b = a;
      while (b + 1 < count && ruled[b + 1]) ++b;
      if (line_length < kMinRuledLength || b - a + 1 > thickest) std::fill(&ruled[a], &ruled[b] + 1, 0);
      a = b + 1;
    }
  };
  keep_thin(rules.rows, w);
  keep_thin(rules.columns, h);
  auto widen = [](std::vector<std::uint8_t>& ruled, const std::vector<std::uint8_t>& inked) {
    const std::vector<std::uint8_t> core = ruled;
    const auto count = static_cast<std::int64_t>(core.size());
    for (std::int64_t i = 0; i < count; ++i) {
      if (!core[i]) continue;
      for (int dir : {-1, 1})
        for (std::int64_t k = 1, j = i + dir; k <= 2 && j >= 0 && j < count && inked[j] && !core[j]; ++k, j += dir)
          ruled[j] = 1;
    }
  };
  widen(rules.rows, faint.rows);
  widen(rules.columns, faint.columns);
  return rules;
}

// Rules as a photo shows them: tilted a little, bowed, blurred into rows
// either side, so that no single row is inked along three quarters of its
// length. Ink in vertical runs no taller than a blurred rule (the rule
// alone, not a stroke crossing it) is "thin"; a straight band a few rows
// high, at a slope of up to kMaxRuleSlope, holding thin ink in a quarter of
// the columns is a rule, and the thin ink near it goes. A stroke crossing a
// rule makes a taller run there and stays whole. A band whose thin ink is
// as dark as the ink (darkness: the marks before the finish lifted them)
// is a pen's stroke along it, an underline flourish, not a printed rule,
// which is lighter than pen ink: it stays, and the search goes on past it.
constexpr double kMaxRuleSlope = 0.06;
constexpr int kMaxPhotographedRules = 32;
void RemovePhotographedRules(std::vector<std::uint8_t>& plane, std::int64_t w, std::int64_t h, std::uint8_t floor,
                             const std::vector<std::uint8_t>& darkness) {
  if (w < 4 * kMinRuledLength || h < 8) return;
  // The ink's darkness: the 95th percentile of the marks'.
  int ink = 255;
  {
    std::array<std::uint64_t, 256> histogram{};
    for (const std::uint8_t d : darkness) ++histogram[d];
    const std::uint64_t marked = darkness.size() - histogram[0];
    for (std::uint64_t above = histogram[255]; ink > 1 && 20 * above < marked; above += histogram[--ink]) {
    }
  }
  const std::int64_t tallest = std::max<std::int64_t>(11, h / 40), reach = 5, band = tallest / 2 + 6;
  // thin[y * w + x]: in a run of ink (any) no taller than a rule; strong:
  // such a run reaching floor somewhere.
  // Row by row, each column's run so far (its first row, -1 for none).
  std::vector<std::uint8_t> thin(plane.size()), strong(plane.size());
  std::vector<std::int64_t> run(static_cast<std::size_t>(w), -1);
  std::vector<std::uint8_t> dark(static_cast<std::size_t>(w));
  for (std::int64_t y = 0; y <= h; ++y)
    for (std::int64_t x = 0; x < w; ++x) {
      const std::uint8_t v = y < h ? plane[y * w + x] : 0;
      if (v != 0) {
        if (run[x] < 0) run[x] = y, dark[x] = 0;
        dark[x] |= v >= floor;
      } else if (run[x] >= 0) {
        if (y - run[x] <= tallest)
          for (std::int64_t i = run[x]; i < y; ++i) thin[i * w + x] = 1, strong[i * w + x] = dark[x];
        run[x] = -1;
      }
    }
  // The search is bounded whatever the photo: about 50 slopes, 200
  // columns, and kMaxPhotographedRules rules. Per column searched, the
  // strong thin ink above each row, to ask in O(1) whether a band of rows
  // holds any.
  const auto rise = static_cast<std::int64_t>(std::ceil(kMaxRuleSlope * w));
  const std::int64_t rise_step = std::max<std::int64_t>(2, rise / 24), column_step = std::max<std::int64_t>(2, w / 200);
  const std::int64_t columns = (w + column_step - 1) / column_step;
  std::vector<std::int32_t> prefix(static_cast<std::size_t>((h + 1) * columns));
  const auto count_strong = [&] {
    for (std::int64_t j = 0; j < columns; ++j)
      for (std::int64_t y = 0; y < h; ++y)
        prefix[j * (h + 1) + y + 1] = prefix[j * (h + 1) + y] + strong[y * w + j * column_step];
  };
  count_strong();
  const auto any = [&](std::int64_t j, std::int64_t y0, std::int64_t y1) {
    y0 = std::max<std::int64_t>(0, y0), y1 = std::min(h - 1, y1);
    return y0 <= y1 && prefix[j * (h + 1) + y1 + 1] - prefix[j * (h + 1) + y0] > 0;
  };
  for (int found = 0; found < kMaxPhotographedRules; ++found) {
    std::int64_t best = 0, best_start = 0, best_rise = 0;
    for (std::int64_t r = -rise; r <= rise; r += rise_step)
      for (std::int64_t start = -std::abs(r); start < h + std::abs(r); start += 2) {
        std::int64_t count = 0;
        for (std::int64_t j = 0; j < columns; ++j) {
          const std::int64_t at = start + r * j * column_step / w;
          count += any(j, at - reach, at + reach);
        }
        if (count > best) best = count, best_start = start, best_rise = r;
      }
    if (4 * column_step * best < w) break;
    // How dark the band's thin ink is, column by column: a stroke's is the
    // ink's, its thin ink is left alone and the band is searched no more.
    std::vector<std::uint8_t> peaks;
    for (std::int64_t x = 0; x < w; x += column_step) {
      const std::int64_t at = best_start + best_rise * x / w;
      std::uint8_t peak = 0;
      for (std::int64_t y = std::max<std::int64_t>(0, at - band); y <= std::min(h - 1, at + band); ++y)
        if (thin[y * w + x]) peak = std::max(peak, darkness[y * w + x]);
      if (peak > 0) peaks.push_back(peak);
    }
    std::nth_element(peaks.begin(), peaks.begin() + static_cast<std::ptrdiff_t>(peaks.size() / 2), peaks.end());
    if (!peaks.empty() && 3 * peaks[peaks.size() / 2] >= 2 * ink) {
      for (std::int64_t x = 0; x < w; ++x) {
        const std::int64_t at = best_start + best_rise * x / w;
        for (std::int64_t y = std::max<std::int64_t>(0, at - band); y <= std::min(h - 1, at + band); ++y)
          if (thin[y * w + x]) strong[y * w + x] = 0;
      }
      count_strong();
      continue;
    }
    // The thin ink near the line goes; where it went, the rule's own
    // middle row and height, column by column.
    std::vector<double> middle(static_cast<std::size_t>(w), -1);
    std::vector<std::int64_t> heights;
    for (std::int64_t x = 0; x < w; ++x) {
      const std::int64_t at = best_start + best_rise * x / w;
      std::int64_t sum = 0, count = 0;
      for (std::int64_t y = std::max<std::int64_t>(0, at - band); y <= std::min(h - 1, at + band); ++y)
        if (thin[y * w + x]) plane[y * w + x] = 0, strong[y * w + x] = 0, sum += y, ++count;
      if (count > 0) middle[x] = static_cast<double>(sum) / count, heights.push_back(count);
    }
    if (heights.empty()) break;
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    const std::int64_t half = heights[heights.size() / 2] / 2 + 1;
    // Where a stroke met the rule no thin ink was: its middle there lies
    // between those either side. A stroke crossing the rule, ink above and
    // below it, is kept whole; ink that ends in the rule (a stroke only
    // touching it, the rule's blurred end beside a stroke) loses the rule's
    // rows.
    std::int64_t known = -1;
    for (std::int64_t x = 0; x <= w; ++x) {
      if (x < w && middle[x] < 0) continue;
      for (std::int64_t gap = known + 1; gap < x; ++gap) {
        if (known < 0)
          middle[gap] = middle[x];  // before the first column known
        else if (x == w)
          middle[gap] = middle[known];  // after the last
        else
          middle[gap] = middle[known] + (middle[x] - middle[known]) * static_cast<double>(gap - known) / (x - known);
      }
      known = x;
    }
    // Pass 0 finds the columns a stroke crosses the rule in; pass 1 cuts
    // ink ending in the rule, except beside those (a slanted stroke's edge).
    std::vector<std::uint8_t> crossed(static_cast<std::size_t>(w));
    for (int pass = 0; pass < 2; ++pass)
      for (std::int64_t x = 0; x < w; ++x) {
        const auto c = static_cast<std::int64_t>(std::lround(middle[x]));
        const std::int64_t top = std::max<std::int64_t>(0, c - half), bottom = std::min(h - 1, c + half);
        bool beside = false;
        if (pass == 1)
          for (std::int64_t k = std::max<std::int64_t>(0, x - half); k <= std::min(w - 1, x + half); ++k)
            beside |= crossed[k] != 0;
        for (std::int64_t y = top; y <= bottom; ++y) {
          if (plane[y * w + x] == 0) continue;
          std::int64_t s0 = y, e0 = y;
          while (s0 > 0 && plane[(s0 - 1) * w + x] != 0) --s0;
          while (e0 + 1 < h && plane[(e0 + 1) * w + x] != 0) ++e0;
          if (s0 < top && e0 > bottom)
            crossed[x] = 1;
          else if (pass == 1 && !beside)
            for (std::int64_t i = std::max(s0, top); i <= std::min(e0, bottom); ++i)
              plane[i * w + x] = 0, strong[i * w + x] = 0;
          y = e0;
        }
      }
    count_strong();
  }
}

}  // namespace

FixSignature::FixSignature(int format, std::int64_t width, std::int64_t height, int bits_per_component,
                           std::int64_t bytes_per_row, const std::uint8_t* pixels) {
  if (bits_per_component != 8 || width <= 0 || height <= 0 || !pixels || format < 0 || format > 8) return;
  if (width > (std::int64_t{1} << 20) || height > (std::int64_t{1} << 20) || width * height > (std::int64_t{1} << 28))
    return;
  four_bytes_per_pixel_ = bytes_per_row / width == 4;
  const std::int64_t pixel_bytes = format == 7 ? 1 : four_bytes_per_pixel_ ? 4 : 3;
  if (format == 8) four_bytes_per_pixel_ = false;
  if ((format == 2 || format == 4 || format == 6) && !four_bytes_per_pixel_) return;
  if (bytes_per_row < width * pixel_bytes) return;
  width_ = width;
  height_ = height;
  format_ = format;
  const std::size_t n = static_cast<std::size_t>(width * height);
  color_.resize(3 * n);
  density_.resize(n);
  for (std::int64_t y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels + y * bytes_per_row;
    for (std::int64_t x = 0; x < width; ++x) {
      const std::uint8_t* p = row + x * pixel_bytes;
      std::uint8_t r, g, b;
      const std::size_t i = static_cast<std::size_t>(y * width + x);
      if (format == 7) {
        color_[3 * i] = color_[3 * i + 1] = color_[3 * i + 2] = p[0];
        density_[i] = static_cast<std::uint8_t>(255 - p[0]);
        continue;
      }
      std::uint8_t a = 255;
      if (format == 2 || format == 4 || format == 6) {
        a = p[0], r = p[1], g = p[2], b = p[3];
      } else {
        r = p[0], g = p[1], b = p[2];
        if (four_bytes_per_pixel_ && format != 8) a = p[3];
      }
      if ((format == 3 || format == 4) && four_bytes_per_pixel_) {
        r = OverWhite(r, a), g = OverWhite(g, a), b = OverWhite(b, a);
      }
      color_[3 * i] = r, color_[3 * i + 1] = g, color_[3 * i + 2] = b;
      density_[i] = Density(r, g, b);
    }
  }
}

void FixSignature::process(bool bilevel) {
  if (width_ == 0) return;
  levelLight();
  removeBackground();
  estimateInkColor();
  weightByColor();
  dropFaintMarks();
  unlifted_ = density_;
  if (bilevel)
    bilevelFinish();
  else
    greyscaleFinish();
  removeRules();
}

// The rules the box search leaves out are no part of the signature either:
// without this they stay in its picture as faint full-width rows.
void FixSignature::removeRules() {
  if (width_ == 0 || height_ == 0) return;
  BridgeRules(density_, ThinRulesWithTheirEdges(density_, width_, height_, kRuleInkFloor), width_, height_);
  RemovePhotographedRules(density_, width_, height_, kRuleInkFloor / 6, unlifted_.empty() ? density_ : unlifted_);
}

std::vector<std::uint8_t> FixSignature::processToRGBA(bool bilevel) {
  process(bilevel);
  std::vector<std::uint8_t> out(density_.size() * 4);
  for (std::size_t i = 0; i < density_.size(); ++i) {
    out[4 * i] = color_[3 * i];
    out[4 * i + 1] = color_[3 * i + 1];
    out[4 * i + 2] = color_[3 * i + 2];
    out[4 * i + 3] = density_[i];
  }
  return out;
}

void FixSignature::levelLight() {
  if (width_ < 2 || height_ < 2) return;
  const std::int64_t w = width_, h = height_;
  const std::int64_t side = std::max(kLightBlock, std::max(w, h) / 24);
  const std::int64_t columns = (w + side - 1) / side, rows = (h + side - 1) / side;
  const auto luminance = [&](std::size_t i) {
    return (30 * color_[3 * i] + 59 * color_[3 * i + 1] + 11 * color_[3 * i + 2]) / 100;
  };
  // Each block's paper: the mean colour of its brightest tenth.
  struct Paper {
    double rgb[3] = {255, 255, 255};
    double light = 255;
  };
  std::vector<Paper> blocks(static_cast<std::size_t>(columns * rows));
  for (std::int64_t by = 0; by < rows; ++by)
    for (std::int64_t bx = 0; bx < columns; ++bx) {
      const std::int64_t x0 = bx * side, y0 = by * side, x1 = std::min(w, x0 + side), y1 = std::min(h, y0 + side);
      std::array<std::uint32_t, 256> histogram{};
      for (std::int64_t y = y0; y < y1; ++y)
        for (std::int64_t x = x0; x < x1; ++x) ++histogram[luminance(static_cast<std::size_t>(y * w + x))];
      const std::uint64_t brightest = std::max<std::uint64_t>(1, static_cast<std::uint64_t>((x1 - x0) * (y1 - y0)) / 10);
      int floor = 255;
      for (std::uint64_t counted = histogram[255]; floor > 0 && counted < brightest; counted += histogram[--floor]) {
      }
      double sum[3] = {0, 0, 0};
      std::uint64_t count = 0;
      for (std::int64_t y = y0; y < y1; ++y)
        for (std::int64_t x = x0; x < x1; ++x) {
          const auto i = static_cast<std::size_t>(y * w + x);
          if (luminance(i) < floor) continue;
          for (int c = 0; c < 3; ++c) sum[c] += color_[3 * i + c];
          ++count;
        }
      Paper& paper = blocks[static_cast<std::size_t>(by * columns + bx)];
      for (int c = 0; c < 3; ++c) paper.rgb[c] = sum[c] / static_cast<double>(count);
      paper.light = 0.3 * paper.rgb[0] + 0.59 * paper.rgb[1] + 0.11 * paper.rgb[2];
    }
  // A block ink covers is far darker than the paper around it: it takes
  // the brightest neighbour's paper.
  std::vector<Paper> paper = blocks;
  for (std::int64_t by = 0; by < rows; ++by)
    for (std::int64_t bx = 0; bx < columns; ++bx) {
      const Paper* brightest = &blocks[static_cast<std::size_t>(by * columns + bx)];
      for (std::int64_t ny = std::max<std::int64_t>(0, by - 1); ny <= std::min(rows - 1, by + 1); ++ny)
        for (std::int64_t nx = std::max<std::int64_t>(0, bx - 1); nx <= std::min(columns - 1, bx + 1); ++nx)
          if (blocks[static_cast<std::size_t>(ny * columns + nx)].light > brightest->light)
            brightest = &blocks[static_cast<std::size_t>(ny * columns + nx)];
      if (blocks[static_cast<std::size_t>(by * columns + bx)].light < 0.85 * brightest->light)
        paper[static_cast<std::size_t>(by * columns + bx)] = *brightest;
    }
  // Each block's gain, in 256ths, paper too dark to be paper (a photo of
  // something else) lifted no more than fourfold; between the blocks'
  // middles the gains are interpolated, a row's across its blocks first.
  constexpr int kOne = 256, kMostGain = 4 * kOne;
  std::vector<std::array<int, 3>> gains(paper.size());
  for (std::size_t b = 0; b < paper.size(); ++b)
    for (int c = 0; c < 3; ++c)
      gains[b][c] = static_cast<int>(std::min<double>(kMostGain, std::lround(kOne * 255 / std::max(1.0, paper[b].rgb[c]))));
  struct Between {
    std::int64_t a = 0, b = 0;
    int t = 0;  // 256ths of the way from a to b
  };
  const auto between = [side](std::int64_t at, std::int64_t count) {
    const double f = std::clamp((at + 0.5) / static_cast<double>(side) - 0.5, 0.0, static_cast<double>(count - 1));
    const auto a = static_cast<std::int64_t>(f);
    return Between{a, std::min(count - 1, a + 1), static_cast<int>(std::lround((f - static_cast<double>(a)) * kOne))};
  };
  std::vector<Between> across(static_cast<std::size_t>(w));
  for (std::int64_t x = 0; x < w; ++x) across[static_cast<std::size_t>(x)] = between(x, columns);
  std::vector<std::array<int, 3>> row(static_cast<std::size_t>(columns));
  for (std::int64_t y = 0; y < h; ++y) {
    const Between down = between(y, rows);
    for (std::int64_t bx = 0; bx < columns; ++bx)
      for (int c = 0; c < 3; ++c)
        row[static_cast<std::size_t>(bx)][c] = ((kOne - down.t) * gains[static_cast<std::size_t>(down.a * columns + bx)][c] +
                                                down.t * gains[static_cast<std::size_t>(down.b * columns + bx)][c]) /
                                               kOne;
    std::uint8_t* rgb = &color_[static_cast<std::size_t>(3 * y * w)];
    std::uint8_t* density = &density_[static_cast<std::size_t>(y * w)];
    for (std::int64_t x = 0; x < w; ++x, rgb += 3) {
      const Between& along = across[static_cast<std::size_t>(x)];
      const std::array<int, 3>& a = row[static_cast<std::size_t>(along.a)];
      const std::array<int, 3>& b = row[static_cast<std::size_t>(along.b)];
      for (int c = 0; c < 3; ++c) {
        const int gain = ((kOne - along.t) * a[c] + along.t * b[c]) / kOne;
        rgb[c] = static_cast<std::uint8_t>(std::min(255, (rgb[c] * gain + kOne / 2) / kOne));
      }
      density[x] = Density(rgb[0], rgb[1], rgb[2]);
    }
  }
}

void FixSignature::removeBackground() {
  if (density_.empty()) return;
  const std::uint64_t n = density_.size();
  std::uint64_t sum = 0;
  for (std::uint8_t d : density_) sum += d;
  const std::uint64_t mean = (sum + n / 2) / n;
  const int cut = static_cast<int>(std::floor(255 * std::pow(mean / 255.0, 0.75)));
  for (std::uint8_t& d : density_) {
    if (d == 255) continue;
    d = d <= cut ? 0 : static_cast<std::uint8_t>((d - cut) * 255 / (255 - cut));
  }
}

void FixSignature::estimateInkColor() {
  const Table& w = FourthPowerWeights();
  std::uint64_t total = 0, channel[3] = {0, 0, 0};
  for (std::size_t i = 0; i < density_.size(); ++i) {
    const std::uint64_t weight = w[density_[i]];
    total += weight;
    for (int c = 0; c < 3; ++c) channel[c] += weight * static_cast<std::uint64_t>(255 - color_[3 * i + c]);
  }
  for (int c = 0; c < 3; ++c) ink_[c] = total == 0 ? 0 : static_cast<std::uint8_t>(255 - channel[c] / total);
}

void FixSignature::weightByColor() {
  if (format_ == 7) return;
  const double u[3] = {(255 - ink_[0]) / 255.0, (255 - ink_[1]) / 255.0, (255 - ink_[2]) / 255.0};
  const double u_length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  for (std::size_t i = 0; i < density_.size(); ++i) {
    const double v[3] = {(255 - color_[3 * i]) / 255.0, (255 - color_[3 * i + 1]) / 255.0,
                         (255 - color_[3 * i + 2]) / 255.0};
    const double v_length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (u_length == 0 || v_length == 0) {
      density_[i] = 0;
      continue;
    }
    const double cosine = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / (u_length * v_length);
    density_[i] = static_cast<std::uint8_t>(std::clamp(std::floor(density_[i] * cosine + 0.5), 0.0, 255.0));
  }
}

void FixSignature::dropFaintMarks() {
  std::array<std::uint64_t, 256> histogram{};
  for (const std::uint8_t d : density_) ++histogram[d];
  const std::uint64_t marked = density_.size() - histogram[0];
  if (marked == 0) return;
  // The 95th percentile of the marked pixels' density.
  int ink = 255;
  for (std::uint64_t above = histogram[255]; ink > 1 && 20 * above < marked; above += histogram[--ink]) {
  }
  const int floor = ink / 3;
  for (std::uint8_t& d : density_)
    if (d < floor) d = 0;
}

void FixSignature::greyscaleFinish() {
  const Table& lift = QuarterPowerLift();
  for (std::uint8_t& d : density_) d = lift[d];
  if (width_ < 3 || height_ < 3) return;
  const std::vector<std::uint8_t> snapshot = density_;
  const std::int64_t w = width_;
  for (std::int64_t y = 1; y + 1 < height_; ++y)
    for (std::int64_t x = 1; x + 1 < w; ++x) {
      const std::uint8_t* up = &snapshot[(y - 1) * w + x];
      const std::uint8_t* mid = &snapshot[y * w + x];
      const std::uint8_t* down = &snapshot[(y + 1) * w + x];
      const int s = up[-1] / 8 + up[0] / 4 + up[1] / 8 + mid[-1] / 4 + mid[1] / 4 + down[-1] / 8 + down[0] / 4 +
                    down[1] / 8;
      std::uint8_t& d = density_[y * w + x];
      if (s >= 256)
        d = 255;
      else if (s > mid[0])
        d = static_cast<std::uint8_t>(s);
    }
}

void FixSignature::bilevelFinish() {
  if (width_ == 0) return;
  const std::int64_t row_bytes = (width_ + 7) / 8;
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(row_bytes * height_), 0xff);
  for (std::int64_t y = 0; y < height_; ++y)
    for (std::int64_t x = 0; x < width_; ++x)
      if (density_[y * width_ + x] > 23) SetPixel(bits, row_bytes, x, y, true);
  if (width_ >= 32 && height_ >= 32) {
    const Table& counts = BitCounts();
    std::uint64_t ink = 0;
    for (std::int64_t y = 0; y < height_; ++y) {
      std::uint64_t paper = 0;
      for (std::int64_t b = 0; b < row_bytes; ++b) paper += counts[bits[y * row_bytes + b]];
      ink += static_cast<std::uint64_t>(row_bytes * 8) - paper;  // spare bits are set: paper
    }
    if (ink > 0) {
      const std::uint64_t area = static_cast<std::uint64_t>(width_ * height_);
      const std::uint64_t percentage = (((area + 6) / 12) * 100 + ink / 2) / ink;
      NormaliseStrokeWidth(bits, row_bytes, static_cast<std::int64_t>(std::min<std::uint64_t>(percentage, 1000)));
    }
  }
  for (std::int64_t y = 0; y < height_; ++y)
    for (std::int64_t x = 0; x < width_; ++x) density_[y * width_ + x] = Ink(bits, row_bytes, x, y) ? 255 : 0;
}

void FixSignature::NormaliseStrokeWidth(std::vector<std::uint8_t>& bits, std::int64_t row_bytes,
                                        std::int64_t percentage) {
  const std::int64_t p = std::clamp<std::int64_t>(percentage, 50, 200);
  std::int64_t runs = 0, total = 0;
  for (std::int64_t y = 0; y < height_; ++y) {
    std::int64_t x = 0;
    while (x < width_) {
      while (x < width_ && !Ink(bits, row_bytes, x, y)) ++x;
      if (x >= width_) break;
      const std::int64_t s = x;
      while (x < width_ && Ink(bits, row_bytes, x, y)) ++x;
      ++runs;
      total += x - s;
    }
  }
  if (runs == 0) return;
  const std::int64_t change = std::llabs(total - total * p / 100);
  const std::int64_t k = (change + runs / 2) / runs;
  std::int64_t remainder = change - k * runs;
  if (k == 0) return;
  const std::int64_t shortest = std::max<std::int64_t>(1, (10 * height_ + 50) / 100);
  const bool thin = p < 100;

  auto pass = [&](int number, std::int64_t m) {
    const std::int64_t a = (m + number % 2) / 2, b = m - a;
    for (std::int64_t y = 0; y < height_; ++y) {
      std::int64_t x = 0;
      while (x < width_) {
        while (x < width_ && !Ink(bits, row_bytes, x, y)) ++x;
        if (x >= width_) break;
        const std::int64_t s = x;
        while (x < width_ && Ink(bits, row_bytes, x, y)) ++x;
        const std::int64_t e = x;
        std::int64_t left, right;
        if (thin) {
          const std::int64_t length = e - s;
          if (length <= shortest) {
            left = right = 0;
          } else if (length < shortest + m) {
            left = (length - shortest) / 2;
            right = (length - shortest) - left;
          } else {
            left = a, right = b;
          }
          remainder += m - left - right;
          for (std::int64_t i = 0; i < left; ++i) SetPixel(bits, row_bytes, s + i, y, false);
          for (std::int64_t i = 0; i < right; ++i) SetPixel(bits, row_bytes, e - 1 - i, y, false);
          x = e + 1;
        } else {
          left = std::min(a, s);
          right = std::min(b, width_ - e);
          remainder += m - left - right;
          for (std::int64_t i = 1; i <= left; ++i) {
            if (Ink(bits, row_bytes, s - i, y)) ++remainder;
            SetPixel(bits, row_bytes, s - i, y, true);
          }
          for (std::int64_t i = 0; i < right; ++i) {
            if (Ink(bits, row_bytes, e + i, y)) ++remainder;
            SetPixel(bits, row_bytes, e + i, y, true);
          }
          x = e + right + 1;
        }
      }
    }
  };
  pass(0, k);
  if (remainder > runs / 2) pass(1, 1);
}

namespace {

// Step by step search of rows, then columns, for runs of 18 whose density
// sums reach a threshold set by the plane's mean and spread.
bool SearchBoxByRuns(const std::vector<std::uint8_t>& plane, std::int64_t w, std::int64_t h, std::int64_t& top_out,
                     std::int64_t& bottom_out, std::int64_t& left_out, std::int64_t& right_out) {
  const std::uint64_t n = plane.size();
  std::uint64_t sum = 0, squares = 0;
  for (std::uint8_t d : plane) {
    sum += d;
    squares += std::uint64_t{d} * d;
  }
  if (sum == 0) return false;
  const double mean = static_cast<double>(sum) / n;
  const double variance = std::max(0.0, static_cast<double>(squares) / n - mean * mean);
  const std::uint64_t threshold = static_cast<std::uint64_t>(std::floor(2.5 * mean + 7.5 * std::sqrt(variance) + 0.5));
  constexpr int kRun = 18;

  auto row_sum = [&](std::int64_t y) {
    std::uint64_t s = 0;
    for (std::int64_t x = 0; x < w; ++x) s += plane[y * w + x];
    return s;
  };
  std::int64_t top = 0, bottom = h - 1, left = 0, right = w - 1;
  for (std::int64_t y = 1, count = 0; y <= h - 2; ++y) {
    count = row_sum(y) >= threshold ? count + 1 : 0;
    if (count == kRun) {
      top = std::max<std::int64_t>(0, y - kRun);
      break;
    }
  }
  for (std::int64_t y = h - 2, count = 0; y >= 1; --y) {
    count = row_sum(y) >= threshold ? count + 1 : 0;
    if (count == kRun) {
      bottom = std::min(h - 1, y + kRun);
      break;
    }
  }
  auto column_sum = [&](std::int64_t x) {
    std::uint64_t s = 0;
    for (std::int64_t y = top; y <= bottom; ++y) s += plane[y * w + x];
    return s;
  };
  for (std::int64_t x = 1, count = 0; x <= w - 2; ++x) {
    count = column_sum(x) >= threshold ? count + 1 : 0;
    if (count == kRun) {
      left = std::max<std::int64_t>(0, x - kRun);
      break;
    }
  }
  for (std::int64_t x = w - 2, count = 0; x >= 1; --x) {
    count = column_sum(x) >= threshold ? count + 1 : 0;
    if (count == kRun) {
      right = std::min(w - 1, x + kRun);
      break;
    }
  }
  if (right - left < 32 || bottom - top < 32) return false;
  if ((left == 0 && right == w - 1) || (top == 0 && bottom == h - 1)) return false;
  top_out = top, bottom_out = bottom, left_out = left, right_out = right;
  return true;
}

// The search above sums whole rows and columns, so whatever is left across
// the photo (ruled lines, the speckle of noisy paper under coloured ink)
// makes every row or column count and the box swells to the whole photo.
// The plane it searches keeps only the signature's ink: pixels of at least
// kBoxInkFloor, without rows or columns inked over three quarters of their
// length (rule lines, a margin), in 8-connected pieces of at least
// kBoxMinPiece pixels and at least 1/kBoxPieceShare of the largest piece.
constexpr std::uint8_t kBoxInkFloor = FixSignature::kRuleInkFloor;
constexpr std::uint64_t kBoxMinPiece = 8;
constexpr std::uint64_t kBoxPieceShare = 50;

std::vector<std::uint8_t> SignatureInkOnly(const std::vector<std::uint8_t>& density,
                                           const std::vector<std::uint8_t>& darkness, std::int64_t w,
                                           std::int64_t h) {
  // 0 paper, 1 ink not yet visited; pieces are then marked 2 (measured) and
  // 3 (decided).
  std::vector<std::uint8_t> unruled = density;
  RemovePhotographedRules(unruled, w, h, kBoxInkFloor, darkness);
  std::vector<std::uint8_t> state(density.size());
  for (std::size_t i = 0; i < density.size(); ++i) state[i] = unruled[i] >= kBoxInkFloor;
  const Rules rules = FindRules(density, w, h, kBoxInkFloor);
  for (std::int64_t y = 0; y < h; ++y)
    for (std::int64_t x = 0; x < w; ++x)
      if (rules.rows[y] || rules.columns[x]) state[y * w + x] = 0;

  std::vector<std::uint32_t> stack, piece;
  // Fills the piece at start, marking it `mark`; its pixels end in `piece`.
  auto fill = [&](std::size_t start, std::uint8_t from, std::uint8_t mark) {
    piece.clear();
    stack.assign(1, static_cast<std::uint32_t>(start));
    state[start] = mark;
    while (!stack.empty()) {
      const std::uint32_t i = stack.back();
      stack.pop_back();
      piece.push_back(i);
      const std::int64_t x = i % w, y = i / w;
      for (std::int64_t dy = -1; dy <= 1; ++dy)
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
          const std::int64_t nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          const std::size_t j = static_cast<std::size_t>(ny * w + nx);
          if (state[j] != from) continue;
          state[j] = mark;
          stack.push_back(static_cast<std::uint32_t>(j));
        }
    }
  };
  std::uint64_t largest = 0;
  for (std::size_t i = 0; i < state.size(); ++i)
    if (state[i] == 1) {
      fill(i, 1, 2);
      largest = std::max<std::uint64_t>(largest, piece.size());
    }
  const std::uint64_t smallest = std::max(kBoxMinPiece, largest / kBoxPieceShare);
  std::vector<std::uint8_t> kept(density.size(), 0);
  for (std::size_t i = 0; i < state.size(); ++i)
    if (state[i] == 2) {
      fill(i, 2, 3);
      if (piece.size() >= smallest)
        for (std::uint32_t j : piece) kept[j] = density[j];
    }
  // The strokes a rule cut into bands, each perhaps too short for the
  // search, are joined again.
  BridgeRules(kept, rules, w, h);
  return kept;
}

// The runs search finds where the signature's ink is thick; a stroke's
// thin end or a flourish reaching out of that stays out of it. The box
// grows to hold every piece of the ink it meets, whole.
void GrowToWholePieces(const std::vector<std::uint8_t>& kept, std::int64_t w, std::int64_t h, std::int64_t& top,
                       std::int64_t& bottom, std::int64_t& left, std::int64_t& right) {
  std::vector<std::uint8_t> seen(kept.size());
  std::vector<std::uint32_t> stack;
  // Each round takes in, whole, the pieces with a pixel inside the box; a
  // piece taken in can bring others in reach, a bounded number of rounds.
  for (int round = 0; round < 8; ++round) {
    std::int64_t l = left, t = top, r = right, b = bottom;
    for (std::int64_t y = top; y <= bottom; ++y)
      for (std::int64_t x = left; x <= right; ++x) {
        const auto start = static_cast<std::size_t>(y * w + x);
        if (kept[start] == 0 || seen[start]) continue;
        seen[start] = 1;
        stack.assign(1, static_cast<std::uint32_t>(start));
        while (!stack.empty()) {
          const std::uint32_t i = stack.back();
          stack.pop_back();
          const std::int64_t px = i % w, py = i / w;
          l = std::min(l, px), t = std::min(t, py), r = std::max(r, px), b = std::max(b, py);
          for (std::int64_t dy = -1; dy <= 1; ++dy)
            for (std::int64_t dx = -1; dx <= 1; ++dx) {
              const std::int64_t nx = px + dx, ny = py + dy;
              if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
              const auto j = static_cast<std::size_t>(ny * w + nx);
              if (kept[j] == 0 || seen[j]) continue;
              seen[j] = 1;
              stack.push_back(static_cast<std::uint32_t>(j));
            }
        }
      }
    if (l == left && t == top && r == right && b == bottom) break;
    left = l, top = t, right = r, bottom = b;
  }
}

}  // namespace

bool FixSignature::findSignatureBox(std::int64_t& top, std::int64_t& bottom, std::int64_t& left,
                                    std::int64_t& right) const {
  if (density_.empty()) return false;
  const std::vector<std::uint8_t> kept =
      SignatureInkOnly(density_, unlifted_.empty() ? density_ : unlifted_, width_, height_);
  std::int64_t t = 0, b = 0, l = 0, r = 0;
  if (!SearchBoxByRuns(kept, width_, height_, t, b, l, r)) return false;
  GrowToWholePieces(kept, width_, height_, t, b, l, r);
  top = t, bottom = b, left = l, right = r;
  return true;
}

FixSignatureBridge::Reduced FixSignatureBridge::reduceSignature(const platform::Image& image, Box* box) {
  Reduced out;
  if (image.empty()) {
    if (box) *box = {};
    return out;
  }
  // The work is bounded here, whatever the caller did.
  platform::Image source = image;
  double scale = 1;
  if (image.width() > kMaxSide || image.height() > kMaxSide) {
    scale = std::min(double(kMaxSide) / image.width(), double(kMaxSide) / image.height());
    const auto w = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(image.width() * scale)));
    const auto h = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(image.height() * scale)));
    source = platform::ResizeImage(image, w, h);
  }
  const std::uint32_t w = source.width(), h = source.height();
  // Transparent paper is white paper: premultiplied pixels put over white.
  std::vector<std::uint8_t> pixels = source.rgba();
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    const std::uint8_t uncovered = static_cast<std::uint8_t>(255 - pixels[i + 3]);
    for (int c = 0; c < 3; ++c) pixels[i + c] = static_cast<std::uint8_t>(std::min(255, pixels[i + c] + uncovered));
    pixels[i + 3] = 255;
  }
  FixSignature fix(1, w, h, 8, std::int64_t{4} * w, pixels.data());
  out.rgba = fix.processToRGBA(false);
  out.width = w;
  out.height = h;
  if (box) {
    std::int64_t top = 0, bottom = h - 1, left = 0, right = w - 1;
    fix.findSignatureBox(top, bottom, left, right);
    *box = {left / scale, top / scale, (right - left + 1) / scale, (bottom - top + 1) / scale};
  }
  return out;
}

platform::Image FixSignatureBridge::detectSignatureOnImage(const platform::Image& image, Box* box) {
  Reduced reduced = reduceSignature(image, box);
  if (reduced.rgba.empty()) return platform::Image();
  for (std::size_t i = 0; i + 3 < reduced.rgba.size(); i += 4) {
    const unsigned a = reduced.rgba[i + 3];
    for (int c = 0; c < 3; ++c) reduced.rgba[i + c] = static_cast<std::uint8_t>((reduced.rgba[i + c] * a + 127) / 255);
  }
  return platform::Image(reduced.width, reduced.height, std::move(reduced.rgba));
}

}  // namespace pods
