// The row loops of converters that have loops of their own: a row function
// row(to, to x step, to channel step, from, from x step, from channel step,
// n) converts n pixels. ConvertRectByRows runs it over each row of a
// rectangle (views addressed as ViewPixel does), a RowBufferConverter over
// each span of two walkers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/colour/color_converter_base.h"

namespace morvane::color {

template <class RowFunction>
void ConvertRectByRows(const imaging_model::PlaneView& destination,
                       const imaging_model::PlaneView& source, const mvk::int_rectangle& rectangle,
                       RowFunction row) {
  if (rectangle.x1 <= rectangle.x0) return;
  const auto n = static_cast<std::size_t>(std::int64_t{rectangle.x1} - rectangle.x0);
  for (std::int32_t y = rectangle.y0; y < rectangle.y1; ++y)
    row(ViewPixel(destination, rectangle.x0, y), destination.descriptor->xStep,
        destination.descriptor->channelStep, ViewPixel(source, rectangle.x0, y),
        source.descriptor->xStep, source.descriptor->channelStep, n);
}

template <class ST, class RowFunction>
class RowBufferConverter final : public imaging_model::BufferConverter<ST> {
 public:
  RowBufferConverter(const imaging_model::PlaneCursor* source,
                     imaging_model::PlaneCursor* destination, RowFunction row)
      : source_(source), destination_(destination), row_(row) {}
  void ConvertSpan(std::int32_t x0, std::int32_t x1) override {
    if (x1 <= x0) return;
    row_(destination_->At(x0), destination_->descriptor->xStep,
         destination_->descriptor->channelStep, source_->At(x0), source_->descriptor->xStep,
         source_->descriptor->channelStep, static_cast<std::size_t>(std::int64_t{x1} - x0));
  }

 private:
  const imaging_model::PlaneCursor* source_;
  imaging_model::PlaneCursor* destination_;
  RowFunction row_;
};

// A RowBufferConverter on the current thread's transient heap.
template <class ST, class RowFunction>
imaging_model::BufferConverter<ST>* MakeRowBufferConverter(const imaging_model::PlaneCursor* source,
                                                           imaging_model::PlaneCursor* destination,
                                                           RowFunction row) {
  return CurrentHeap().create<RowBufferConverter<ST, RowFunction>>(source, destination, row);
}

}  // namespace morvane::color
