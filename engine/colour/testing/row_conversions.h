// Test support: a byte converter's row loops (ConvertRect and its buffer
// converter's spans) against the colour-by-colour path they replace, on
// seeded random rows of several layouts: packed, padded, reversed (the
// compositor's blue-green-red pixels), a source read every other byte or
// constant along the row;
// widths from 1 to 300, rectangles starting off the origin, data starting
// off any alignment. Every byte of the destination, written or not, must
// match.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/colour/color_converter_base.h"

namespace morvane::color::colour_testing {

// A layout of n components: first offset, channel step, x step.
struct RowLayout {
  std::int64_t first, channel, x;
};

inline std::vector<RowLayout> RowLayouts(std::int64_t n) {
  std::vector<RowLayout> layouts = {{0, 1, n}, {0, 1, n + 1}, {n - 1, -1, n}};
  if (n == 3) layouts.push_back({2, -1, 4});
  if (n == 1) layouts.push_back({1, 0, 2});
  return layouts;
}

// Rows of a plane of the given layout, origin (3, 5), its data from
// `skew` bytes into its storage.
struct RowPlane {
  RowPlane(const RowPlane&) = delete;
  RowPlane& operator=(const RowPlane&) = delete;
  RowPlane(std::int64_t n, RowLayout l, std::int32_t width, std::int32_t rows, std::size_t skew,
           std::mt19937& random)
      : descriptor{n, l.first, l.channel, l.x, 0, 1} {
    descriptor.yStep = l.x * width + n + 5;
    storage.resize(skew + static_cast<std::size_t>(descriptor.yStep * rows) + 8);
    for (auto& b : storage) b = static_cast<std::uint8_t>(random());
    origin = {3, 5, 3 + width, 5 + rows};
    view = {&origin, &descriptor, storage.data() + skew, 0};
  }
  imaging_model::PlaneDescriptor descriptor;
  mvk::int_rectangle origin;
  std::vector<std::uint8_t> storage;
  imaging_model::PlaneView view;
  imaging_model::PlaneCursor Cursor(std::int32_t y) const {
    imaging_model::PlaneCursor c{nullptr, &origin, &descriptor, view.data, 0};
    c.SetRow(y);
    return c;
  }
};

// `make` answers a fresh converter each call (the row loops may keep
// state, as a table made on first use).
template <class MakeConverter>
void ExpectRowLoopsMatchPerPixel(MakeConverter make, std::int64_t in, std::int64_t out,
                                 std::uint32_t seed) {
  std::mt19937 random(seed);
  const std::int32_t widths[] = {1, 2, 3, 4, 5, 7, 16, 17, 31, 64, 67, 300};
  std::vector<RowLayout> sources = RowLayouts(in);
  sources.push_back({0, 1, 0});  // one colour all along the row
  for (const RowLayout& from : sources) {
    for (const RowLayout& to : RowLayouts(out)) {
      for (std::int32_t width : widths) {
        const std::size_t skew = random() % 4;
        const RowPlane source(in, from, width + 2, 3, skew, random);
        RowPlane fast(out, to, width + 2, 3, (skew + 1) % 4, random);
        RowPlane slow(out, to, width + 2, 3, (skew + 1) % 4, random);
        slow.storage = fast.storage;
        SCOPED_TRACE(testing::Message() << "from " << from.first << "," << from.channel << ","
                                        << from.x << " to " << to.first << "," << to.channel
                                        << "," << to.x << " width " << width);
        // The rectangle leaves a pixel out on the left and the right, and
        // the top row.
        const mvk::int_rectangle rectangle{4, 6, 4 + width, 8};
        ByteColorConverter* converter = make();
        converter->ConvertRect(fast.view, source.view, rectangle);
        auto* per_colour = dynamic_cast<ColorConverterImpl<imaging_model::ByteSignal>*>(make());
        ASSERT_NE(per_colour, nullptr);
        per_colour->ColorConverterImpl<imaging_model::ByteSignal>::ConvertRect(
            slow.view, source.view, rectangle);
        EXPECT_EQ(fast.storage, slow.storage);

        // Spans over walkers, from x 4 on the last row.
        for (auto& b : fast.storage) b = static_cast<std::uint8_t>(random());
        slow.storage = fast.storage;
        const imaging_model::PlaneCursor source_cursor = source.Cursor(7);
        imaging_model::PlaneCursor fast_cursor = fast.Cursor(7), slow_cursor = slow.Cursor(7);
        make()->MakeBufferConverter(&source_cursor, &fast_cursor)->ConvertSpan(4, 4 + width);
        SlowColorBufferConverter<imaging_model::ByteSignal> per_pixel(&source_cursor, &slow_cursor,
                                                                      make());
        per_pixel.ConvertSpan(4, 4 + width);
        EXPECT_EQ(fast.storage, slow.storage);
      }
    }
  }
}

}  // namespace morvane::color::colour_testing
