#include "engine/foundation/data_io/jpeg_error_manager.h"

#include <gtest/gtest.h>
#include <jerror.h>

#include <cstdint>
#include <new>

#include "engine/foundation/base/exceptions.h"

namespace morvane::data_io {
namespace {

// A decompression object with the engine's error manager, created and
// destroyed under its guard.
class Decompressor {
 public:
  Decompressor() {
    info_.err = InitJpegErrorManager(errors_);
    EXPECT_TRUE(Run([](jpeg_decompress_struct& info) {
      jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof(info));
    }));
  }
  ~Decompressor() {
    errors_.suppress = true;
    Run([](jpeg_decompress_struct& info) { jpeg_destroy_decompress(&info); });
  }

  bool Run(void (*call)(jpeg_decompress_struct&)) {
    struct Bound {
      void (*call)(jpeg_decompress_struct&);
      jpeg_decompress_struct* info;
    } bound{call, &info_};
    return RunJpegGuarded(
        errors_, [](void* p) { static_cast<Bound*>(p)->call(*static_cast<Bound*>(p)->info); },
        &bound);
  }

  JpegErrorManager& errors() { return errors_; }

 private:
  JpegErrorManager errors_;
  jpeg_decompress_struct info_{};
};

// The library refuses a small-pool request above its chunk size as out of
// memory, without asking the system for it.
void AskForTooMuch(jpeg_decompress_struct& info) {
  (*info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                           static_cast<std::size_t>(1) << 40);
}

// Starting before the header has been read: a state error of the library.
void StartTooEarly(jpeg_decompress_struct& info) { jpeg_start_decompress(&info); }

TEST(JpegErrorManager, OutOfMemoryIsBadAllocAndOtherErrorsCorruptData) {
  {
    Decompressor d;
    EXPECT_FALSE(d.Run(AskForTooMuch));
    EXPECT_THROW(RethrowJpegFailure(d.errors()), std::bad_alloc);
  }
  {
    Decompressor d;
    EXPECT_FALSE(d.Run(StartTooEarly));
    EXPECT_THROW(RethrowJpegFailure(d.errors()), mvk::corrupt_data);
  }
}

TEST(JpegErrorManager, TheFirstFailureWinsAndFailuresDuringDestructionAreIgnored) {
  Decompressor d;
  EXPECT_FALSE(d.Run(AskForTooMuch));
  EXPECT_FALSE(d.Run(StartTooEarly));
  EXPECT_THROW(RethrowJpegFailure(d.errors()), std::bad_alloc);

  Decompressor quiet;
  quiet.errors().suppress = true;
  EXPECT_FALSE(quiet.Run(StartTooEarly));  // back to the guard, nothing kept
  EXPECT_FALSE(quiet.errors().pending);
  EXPECT_NO_THROW(RethrowJpegFailure(quiet.errors()));
}

}  // namespace
}  // namespace morvane::data_io
