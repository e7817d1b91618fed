// Undoes the predictors of Flate and LZW decode parameters: TIFF predictor 2
// (horizontal differencing, 8 or 16 bits per component) and the PNG
// predictors 10 to 15 (a filter-type byte before every row). Only two rows
// are kept; they are allocated with the first data, after the parameters
// have been checked, so a stream with absurd parameters never allocates.
#pragma once

#include <cstdint>

#include "engine/foundation/data_io/filtered_data_block_stream.h"

namespace morvane::data_io {

class PredictorDataBlockStream : public mvk::filtered_data_block_stream {
 public:
  // The largest row the predictor accepts: no image row of a real document
  // comes near it, and beyond it the parameters are taken as corrupt.
  static constexpr std::uint64_t kMaxRowBytes = std::uint64_t{1} << 24;

  // Throws mvk::corrupt_data for a predictor other than 2 or 10 to 15, columns
  // below 1, colours outside 1 to 6 for the TIFF predictor (below 1 for PNG),
  // bits per component other than 1, 2, 4, 8 or 16, or a row longer than
  // kMaxRowBytes.
  PredictorDataBlockStream(mvk::owned_data_block_stream source, int predictor, int columns,
                           int bits_per_component, int colors);
  ~PredictorDataBlockStream() override;

  void rewind() override;

 protected:
  std::uint64_t filter(std::uint8_t* destination, std::uint64_t capacity) override;

 private:
  std::uint64_t FilterTiff(std::uint8_t* destination, std::uint64_t capacity);
  std::uint64_t FilterPng(std::uint8_t* destination, std::uint64_t capacity);
  void Restart();

  const bool png_;
  const int bits_per_component_;
  const int colors_;
  const std::uint32_t bytes_per_pixel_;
  const std::uint32_t row_bytes_;
  std::uint32_t row_position_ = 0;  // bytes of the current row decoded so far
  std::uint32_t pixel_position_ = 0;
  int png_type_ = 0;
  bool type_read_ = false;
  std::uint16_t tiff_sums_[6] = {};
  int pending_high_ = -1;
  std::uint8_t* rows_ = nullptr;  // previous row, then current row
  std::uint8_t* previous_ = nullptr;
  std::uint8_t* current_ = nullptr;
};

mvk::owned_data_block_stream MakePredictorDataBlockStream(mvk::owned_data_block_stream source,
                                                          int predictor, int columns,
                                                          int bits_per_component, int colors);

}  // namespace morvane::data_io
