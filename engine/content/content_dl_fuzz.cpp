// libFuzzer harness of content streams: the input is a page's content,
// parsed into a display list and played through every consumer operation
// (then once more through the graphics-state consumer, which asks for the
// colour at each path), twice (the second play replays back-references and re-reads paths left in
// the content), with resources that hold an image, a form, ExtGStates and
// property lists. The first byte chooses how the content is cut into blocks
// and how many path points the list may hold. Malformed content must end in
// the engine's exceptions (kept by the list and thrown after the play),
// never in a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/content/content_dl.h"
#include "engine/content/gstate_consumer.h"
#include "engine/content/null_consumer.h"
#include "engine/content/testing/recording_consumer.h"
#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/chunked_data.h"

namespace {

using namespace morvane::pdf;

// Content cut into blocks of a chosen size.
class ChunkedContentRecord : public content::testing::MemoryContentRecord {
 public:
  ChunkedContentRecord(std::string bytes, std::size_t block, store::Dictionary resources)
      : MemoryContentRecord("", resources), bytes_(std::move(bytes)), block_(block) {}
  mvk::owned_data_block_stream OpenContentStream() const override {
    return mvk::make_data_store_stream(std::make_shared<folivo::testing::ChunkedStore>(
        bytes_, std::vector<std::size_t>{block_}));
  }

 private:
  std::string bytes_;
  std::size_t block_;
};

// Wants every path, so that paths left in the content are read again.
class WantingConsumer : public content::NullConsumer {
 public:
  explicit WantingConsumer(mvk::transient_heap& heap) : sink_(heap) {}
  bool WantsPath(const morvane::Rectangle&, bool) override { return true; }
  content::PathSink* GetPlaybackContext() override { return &sink_; }

 private:
  content::PathSink sink_;
};

store::testing::SyntaxStore& Resources() {
  static store::testing::SyntaxStore store({
      {1, "<< /XObject << /Im 2 0 R /Fm 3 0 R /PS 4 0 R >> "
          "/ExtGState << /G0 << /ca 0.5 >> /G1 << /BM /Multiply >> /G2 5 >> "
          "/Properties << /P0 << /MCID 1 >> /OC0 << /Type /OCG >> >> "
          "/ColorSpace << /CS0 [/ICCBased << /N 3 >>] /CS1 [/DeviceN [/a /b] /DeviceRGB 0] >> >>"},
      {2, "<< /Subtype /Image >>"},
      {3, "<< /Subtype /Form /BBox [0 0 10 10] /Matrix [1 0 0 1 5 5] >>"},
      {4, "<< /Subtype /PS >>"},
  });
  return store;
}

// Follows the graphics state, forms included, and asks for the colour in
// effect at every path, as a painting consumer does.
class ColourAskingConsumer : public render::GStateConsumer {
 public:
  using GStateConsumer::GStateConsumer;
  bool WantsPath(const morvane::Rectangle&, bool) override { return true; }
  void DoPath(content::PlaybackCursor&, bool, morvane::PathIterator, morvane::PathIterator,
              bool, int, int) override {
    for (bool stroke : {false, true}) {
      try {
        state().GetColor(stroke);
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception&) {
      }
    }
  }
};

void PlayQuietly(content::ContentDL& list, content::DLConsumer& consumer) {
  try {
    list.Play(consumer);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t block = data[0] < 128 ? 1 + data[0] % 32 : size;
  const std::uint64_t budget = data[0] % 4 == 0 ? 4 : content::ContentDL::kDefaultPathPointBudget;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  content::ContentDL list(
      mvk::make_engine_unique<ChunkedContentRecord>(std::move(text), block, Resources().Dict(1)));
  list.set_path_point_budget(budget);
  mvk::transient_heap heap(16384, 4096);
  WantingConsumer wanting(heap);
  PlayQuietly(list, wanting);
  PlayQuietly(list, wanting);
  content::NullConsumer plain;
  PlayQuietly(list, plain);
  render::GStateConsumerContextImpl<render::GState> context(nullptr);
  ColourAskingConsumer colours(nullptr, context, &list.content_record());
  PlayQuietly(list, colours);
  return 0;
}
