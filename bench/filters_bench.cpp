// Decoding throughput of the Flate and DCT filters against plain zlib and
// libjpeg-turbo calls on the same data: the difference is what the filter
// chain costs (block allocation, the held-back byte, the source adaptor).
// The compressed data come in 4096-byte blocks, as a file store hands them.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/data_io/filter_chain.h"
#include "engine/foundation/data_io/jpg_stream.h"
#include "engine/foundation/data_io/predictor_data_block_stream.h"
#include "engine/foundation/data_io/zlib_data_block_stream.h"

namespace {

// A sequential source over shared memory in blocks of a fixed size.
class MemoryBlocks : public mvk::data_block_stream {
 public:
  // Only a reference to the bytes is kept, so the string must outlive the stream. One owner serves
  // all blocks, which avoids an allocation per block.
  MemoryBlocks(const std::string& bytes, std::size_t block)
      : bytes_(bytes), block_(block), owner_(std::make_shared<mvk::data_block_owner>()) {}
  mvk::data_block next_block() override {
    // The last block may be short, and after it n is 0: 10,000 bytes in blocks of 4096 come as
    // 4096, 4096, 1808 and then an empty block, which is the end mark Drain looks for.
    const std::size_t n = std::min(block_, bytes_.size() - at_);
    // The block points straight into the string; nothing is copied.
    const mvk::data_block b{reinterpret_cast<const std::uint8_t*>(bytes_.data()) + at_, n, owner_};
    at_ += n;
    return b;
  }
  void rewind() override { at_ = 0; }
  bool at_end() override { return at_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  std::size_t block_;
  std::size_t at_ = 0;
  std::shared_ptr<mvk::data_block_owner> owner_;
};

std::uint64_t Drain(mvk::data_block_stream& stream) {
  std::uint64_t total = 0;
  // Pulls blocks until an empty one arrives. The sum is the decoded size, which the callers report
  // as throughput.
  for (mvk::data_block b = stream.next_block(); !b.empty(); b = stream.next_block()) {
    benchmark::DoNotOptimize(b.data);
    total += b.length;
  }
  return total;
}

// Content-stream-like text, 4 MB, and its zlib compression.
const std::string& PlainText() {
  static const std::string text = [] {
    std::mt19937 random(3);
    std::string t;
    // Stops at the first size of 4,194,304 bytes or more, so the text can run over by part of its
    // last piece.
    while (t.size() < (4u << 20))
      t += std::to_string(random() % 600) + " " + std::to_string(random() % 800) +
           (random() % 3 ? " l\n" : " m\n") + (random() % 9 ? "" : "BT /F1 9 Tf (text) Tj ET\n");
    return t;
  }();
  return text;
}

const std::string& Compressed() {
  static const std::string data = [] {
    const std::string& text = PlainText();
    // compressBound gives the worst case for the buffer. compress2 takes size as the capacity and
    // sets it to the real length, to which the string is then cut.
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(text.data()), text.size(), 6);
    out.resize(size);
    return out;
  }();
  return data;
}

void BM_FlateFilter(benchmark::State& state) {
  const std::string& data = Compressed();
  std::uint64_t total = 0;
  for (auto _ : state) {
    // A stream is used up by one pass, so each iteration builds a new chain and its setup is
    // included in the time.
    auto stream = morvane::data_io::MakeZlibDataBlockStream(
        mvk::make_engine_unique<MemoryBlocks>(data, 4096), false);
    total += Drain(*stream);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
}
BENCHMARK(BM_FlateFilter)->Unit(benchmark::kMillisecond);

// The PNG predictors undone over 512 rows of 4,096 RGB pixels, every row of
// filter type range(0) (the bytes after each type byte are random: what a
// filter does with them costs the same).
void BM_PngPredictor(benchmark::State& state) {
  constexpr int kColumns = 4096, kRows = 512;
  static const std::string rows = [] {
    std::mt19937 random(5);
    // A row is one type byte and 3 * 4096 colour bytes, 12,289 in all; 512 rows make 6,291,968
    // bytes.
    std::string r(static_cast<std::size_t>(kRows) * (1 + 3 * kColumns), '\0');
    for (char& c : r) c = static_cast<char>(random());
    return r;
  }();
  // The random rows are shared by the five runs, so each run puts its type bytes into its own
  // copy.
  std::string data = rows;
  // Steps from one type byte to the next: offsets 0, 12289, 24578 and so on.
  for (std::size_t i = 0; i < data.size(); i += 1 + 3 * kColumns)
    data[i] = static_cast<char>(state.range(0));
  std::uint64_t total = 0;
  for (auto _ : state) {
    // In PDF, predictor 15 means that each row names its own filter in its first byte, so the
    // bytes set above decide the work.
    auto stream = morvane::data_io::MakePredictorDataBlockStream(
        mvk::make_engine_unique<MemoryBlocks>(data, 4096), 15, kColumns, 8, 3);
    total += Drain(*stream);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
}
// The five PNG filter types in order: None, Sub, Up, Average and Paeth.
BENCHMARK(BM_PngPredictor)->ArgName("type")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_FlatePlainZlib(benchmark::State& state) {
  const std::string& data = Compressed();
  std::vector<unsigned char> out(4096);
  std::uint64_t total = 0;
  for (auto _ : state) {
    // Zeroing selects zlib's default allocators and leaves avail_in at 0, so the first pass of the
    // loop loads input.
    z_stream z{};
    inflateInit(&z);
    std::size_t at = 0;
    int result = Z_OK;
    // inflate returns Z_STREAM_END once the data is complete, which ends the loop.
    while (result == Z_OK) {
      // New input is handed over only when the last piece is used up, in the same 4096-byte pieces
      // that MemoryBlocks gives the filter.
      if (z.avail_in == 0 && at < data.size()) {
        const std::size_t n = std::min<std::size_t>(4096, data.size() - at);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + at));
        z.avail_in = static_cast<uInt>(n);
        at += n;
      }
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      result = inflate(&z, Z_SYNC_FLUSH);
      benchmark::DoNotOptimize(out.data());
      // avail_out is the space left over, so the difference is what this call produced.
      total += out.size() - z.avail_out;
    }
    inflateEnd(&z);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
}
BENCHMARK(BM_FlatePlainZlib)->Unit(benchmark::kMillisecond);

// A 1600 x 1200 photograph-like RGB image, JPEG-compressed by the library.
const std::string& Jpeg() {
  static const std::string data = [] {
    const int width = 1600, height = 1200;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
    std::mt19937 random(5);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c)
          pixels[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
              static_cast<unsigned char>((x * (c + 1) / 7 + y / 5 + random() % 16) & 0xFF);
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error handler must be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality follows because the
    // defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      // jpeg_write_scanlines advances next_scanline, which serves as both the row index and the
      // loop's end test.
      JSAMPROW row = &pixels[static_cast<std::size_t>(info.next_scanline) * width * 3];
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The library allocated buffer with malloc, and its final size is known only after
    // jpeg_finish_compress. The bytes are copied before the buffer is freed.
    std::string out(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return out;
  }();
  return data;
}

void BM_DctFilter(benchmark::State& state) {
  const std::string& data = Jpeg();
  const int scale = static_cast<int>(state.range(0));
  std::uint64_t total = 0;
  for (auto _ : state) {
    morvane::pdf::render::JPGStream stream(mvk::make_engine_unique<MemoryBlocks>(data, 4096));
    // Decoding is started with the wanted scale before the first block is drawn.
    stream.image().StartDecode(scale, nullptr, nullptr);
    total += Drain(stream);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
}
BENCHMARK(BM_DctFilter)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_DctPlainLibjpeg(benchmark::State& state) {
  const std::string& data = Jpeg();
  const int scale = static_cast<int>(state.range(0));
  std::uint64_t total = 0;
  for (auto _ : state) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    jpeg_read_header(&info, TRUE);
    // The scale goes between reading the header, which resets it, and starting the decoder, which
    // works out the output size from it. A denominator of 4 turns 1600 x 1200 into 400 x 300.
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned>(scale);
    jpeg_start_decompress(&info);
    // output_width is valid only after the start call. A row takes 4,800 bytes at full size and
    // 1,200 at a quarter.
    std::vector<unsigned char> row(static_cast<std::size_t>(info.output_width) *
                                   info.output_components);
    JSAMPROW pointer = row.data();
    while (info.output_scanline < info.output_height) {
      jpeg_read_scanlines(&info, &pointer, 1);
      benchmark::DoNotOptimize(row.data());
      total += row.size();
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
  }
  // The rate counts decoded bytes, 5,760,000 per image at full size but 360,000 at a quarter, so
  // compare it with the filter at the same scale.
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
}
BENCHMARK(BM_DctPlainLibjpeg)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
