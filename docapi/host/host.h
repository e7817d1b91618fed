// A host of the document API, as the viewer is one: it opens a file
// through the provider registry, answers the document's and the renderer's
// callbacks, and lends the renderer an in-memory surface. The command line
// and tests use it.
//
// HostClient records the texts the document reports (its error list and
// direct reports), lets every paint go on, gives the password it was given
// before the open (an owner password lifts the restrictions of a file that
// needs none) and answers the first password request with it; a second
// request (the password was wrong) is left unanswered, which ends the open.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docapi/nq/document.h"
#include "docapi/nq/renderer.h"

namespace nqhost {

class HostClient : public nqdoc::DocumentClient, public nqdoc::RendererClient {
 public:
  explicit HostClient(std::optional<std::string> password = std::nullopt)
      : password_(std::move(password)) {}

  // Receives the bytes of the embedded files the document streams.
  std::function<void(const std::uint8_t*, std::size_t)> portfolioData;

  // The document whose password requests this client answers.
  void setDocument(nqdoc::Document* document) { document_ = document; }
  // Serves every URL from these bytes instead of a file (fuzzing, tests).
  void setBytes(std::string bytes) { bytes_ = std::move(bytes); }

  // ---- nqdoc::DocumentClient
  nqio::Stream* getResourceStream(const nq::String& url, std::int32_t flags) override;
  bool shouldContinueOperation(std::int32_t) override { return !(cancel_ && cancel_->load()); }
  // Long operations (searches) stop once the flag is set (Ctrl-C).
  void setCancelFlag(const std::atomic<bool>* flag) { cancel_ = flag; }
  void reportLoadingState(std::int32_t state) override { loadingState_ = state; }
  void reportDocumentError(const nq::String& text) override;
  void errorListChanged() override;
  void undoRedoStateChanged(std::uint64_t, std::uint64_t, const nq::String&,
                            const nq::String&) override {}
  void requestDocumentPassword() override;
  std::optional<std::string> givenPassword() override { return password_; }
  void portfolioFileDataBegin(const nq::String&) override {}
  void portfolioFileDataReceived(const std::uint8_t* bytes, std::size_t length) override {
    if (portfolioData) portfolioData(bytes, length);
  }
  void portfolioFileDataEnd() override {}
  void requestReRender(const nqdoc::PageID&, const nq::DocRect&) override {}
  bool shouldPreemptRendering(nqdoc::Surface*) override { return true; }

  // ---- nqdoc::RendererClient
  void paintCancelled() override { ++paintsCancelled_; }
  void reportCPUFallback(const nqdoc::PageID&, std::exception_ptr,
                         const std::string& text) override {
    texts_.push_back(text);
  }

  // The texts reported so far (direct reports and new entries of the
  // document's error list), oldest first; takeTexts empties the list.
  const std::vector<std::string>& texts() const { return texts_; }
  std::vector<std::string> takeTexts();
  std::int32_t loadingState() const { return loadingState_; }
  int passwordRequests() const { return passwordRequests_; }
  int paintsCancelled() const { return paintsCancelled_; }

 private:
  std::optional<std::string> password_;
  std::optional<std::string> bytes_;
  nqdoc::Document* document_ = nullptr;
  std::vector<std::string> texts_;
  std::size_t errorListSeen_ = 0;
  std::int32_t loadingState_ = 0;
  int passwordRequests_ = 0;
  const std::atomic<bool>* cancel_ = nullptr;
  int paintsCancelled_ = 0;
};

// A memory bitmap of the renderer: surface kind 0, a pixel layout (RGBA by
// default), rows packed. Its size is bounded (kMaxSide a side, kMaxPixels
// in all): make answers null past that rather than trying to allocate.
class MemorySurface final : public nqdoc::Surface {
 public:
  static constexpr std::uint32_t kMaxSide = 1u << 20;
  static constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 30;
  // Surfaces from this size on are mapped as huge pages of this size (a
  // page at 72 dpi, 1.9 MiB, too: it costs at most twice its bytes, and
  // saves some 470 page faults of about 25 us each).
  static constexpr std::size_t kHugeSurfaceBytes = std::size_t{1} << 20;
  static constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

  // Whether a surface of the size may be made.
  static bool sizeAllowed(double width, double height);
  // A surface of the size and layout, zeroed; null when the size is not
  // allowed or the layout is none of the renderer's formats.
  static std::unique_ptr<MemorySurface> make(std::uint32_t width, std::uint32_t height,
                                             std::int32_t layout = nqdoc::kPixelLayoutRGBA);

  std::int32_t getSurfaceKind() override { return nqdoc::kSurfaceMemory; }
  std::int32_t getPixelLayout() override { return layout_; }
  const std::uint8_t* getToneTable(std::int32_t) override { return toneTable_; }
  void* getGroupAttachment(std::int32_t) override { return nullptr; }
  std::int32_t getDitherMode(std::int32_t) override { return ditherMode_; }
  // Null for a region outside the surface; counts the calls.
  std::uint8_t* checkOut(std::int32_t xMin, std::int32_t yMin, std::int32_t xMax,
                         std::int32_t yMax, std::size_t* stride) override;
  void checkIn(std::uint8_t*) override { ++checkIns_; }
  gpu::gpuRenderContext* acquireGpuRenderContext() override { return nullptr; }
  void releaseGpuRenderContext(gpu::gpuRenderContext*) override {}
  // A zeroed surface of the same size and layout.
  nqdoc::Surface* createCompatibleSurface(std::int32_t kind, bool overlayOnly) override;

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::size_t pixelBytes() const { return pixelBytes_; }
  std::size_t stride() const { return static_cast<std::size_t>(width_) * pixelBytes_; }
  std::uint8_t* data() { return pixels_.get(); }
  const std::uint8_t* data() const { return pixels_.get(); }
  // The pixels as 8-bit RGB rows (gray repeated; alpha and padding
  // dropped; BGR reordered), into out (3 bytes a pixel; the rows from
  // firstRow, at most rows of them) or a new vector.
  void rgbInto(std::uint8_t* out, std::uint32_t firstRow = 0,
               std::uint32_t rows = UINT32_MAX) const;
  std::vector<std::uint8_t> rgb() const;
  void setToneTable(const std::uint8_t* table) { toneTable_ = table; }
  void setDitherMode(std::int32_t mode) { ditherMode_ = mode; }
  int checkOuts() const { return checkOuts_; }
  int checkIns() const { return checkIns_; }

 private:
  MemorySurface(std::uint32_t width, std::uint32_t height, std::int32_t layout,
                std::size_t pixelBytes);

  std::uint32_t width_;
  std::uint32_t height_;
  std::int32_t layout_;
  std::size_t pixelBytes_;
  struct Unmap {
    std::size_t bytes;  // of the whole mapping
    void operator()(std::uint8_t* p) const;
  };
  // Zero pages mapped from the system, never cleared byte by byte; a large
  // surface is aligned huge pages, so that painting it does not take a page
  // fault every 4 KiB.
  std::unique_ptr<std::uint8_t, Unmap> pixels_;
  const std::uint8_t* toneTable_ = nullptr;
  std::int32_t ditherMode_ = 0;
  int checkOuts_ = 0;
  int checkIns_ = 0;
};

// Releases a document or a renderer at the end of a scope.
struct Releaser {
  template <class T>
  void operator()(T* object) const {
    if (object) object->release();
  }
};
using DocumentPointer = std::unique_ptr<nqdoc::Document, Releaser>;
using RendererPointer = std::unique_ptr<nqdoc::Renderer, Releaser>;

// Registers the PDF provider (once) and opens the file at the path through
// the registry as "application/pdf" for the client. The document may have
// failed to load: the client's loading state says.
DocumentPointer openDocument(HostClient& client, const std::string& path);

// The size in pixels of page index at dpi (its visible box after its
// rotation, ⌈points · dpi / 72⌉) and the page info to paint it with; false
// when the renderer is no PDF renderer.
bool pageFrame(nqdoc::Renderer& renderer, std::int32_t index, double dpi, double& width,
               double& height, nqdoc::PageInfo& info);

}  // namespace nqhost
