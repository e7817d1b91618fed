/*
 * Draws the first page of a document into a PNG on one worker thread and saves it as the
 * document's thumbnail. A request goes to the front of a bounded queue and starts the thread if
 * needed; the worker takes the front path, draws within a limit of CPU time and reports on the
 * main loop. One mutex guards the queue, the path in work, the failures and the stop flag, and it
 * is free while a page is drawn. After a stop, requests are dropped.
 */
#include "app/files/file_thumbnail_maker.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/files/file_open_utils.h"
#include "app/files/file_open_utils_constants.h"
#include "app/files/kn_password_protected_files_manager.h"
#include "docapi/host/host.h"
#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"
#include "platform/image/image_encoders.h"
#include "pods/building-blocks/keyed_archive.h"

namespace app {

namespace {

// Counts the calling thread's own CPU time, so waiting costs nothing. Two readings compare only if
// taken on the same thread.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A host that gives the drawing up when told to: the renderer asks it
// between its steps whether to go on.
class StoppingClient final : public nqhost::HostClient {
 public:
  // Keeps a reference, so the function must outlive the client.
  explicit StoppingClient(const std::function<bool()>& stop) : HostClient(std::string()), stop_(stop) {}
  // True means go on. An empty stop function never ends the drawing.
  bool shouldPreemptRendering(nqdoc::Surface*) override { return !(stop_ && stop_()); }
  bool shouldContinueOperation(std::int32_t) override { return !(stop_ && stop_()); }

 private:
  const std::function<bool()>& stop_;
};

}  // namespace

// Each early return gives a result without a picture, though the password flag may be set.
FileThumbnailMaker::Drawn FileThumbnailMaker::drawFirstPage(const std::string& path, int max_side,
                                                            const std::function<bool()>& stop) {
  Drawn drawn;
  if (max_side < 1) return drawn;
  // An empty password: a file that asks for one is not opened, only noted.
  StoppingClient client(stop);
  nqhost::DocumentPointer document = nqhost::openDocument(client, path);
  const bool loaded = document && client.loadingState() == nqdoc::kLoadingStateLoaded;
  // As the viewer keeps no picture of an encrypted document, none is made:
  // its row shows it as protected instead.
  drawn.password = client.passwordRequests() > 0 || (loaded && document->getSecurityHandlerType() != 0);
  if (!loaded || drawn.password || document->getPageCount() < 1) return drawn;
  nqhost::RendererPointer renderer(document->createRenderer(&client));
  double width = 0, height = 0;
  nqdoc::PageInfo info;
  // The negated comparisons also refuse NaN.
  if (!renderer || !nqhost::pageFrame(*renderer, 0, 72, width, height, info) || !(width >= 1) || !(height >= 1))
    return drawn;
  // The tighter side decides: 612 by 792 with max_side 396 gives 0.5, hence 306 by 396.
  const double scale = std::min(max_side / width, max_side / height);
  if (!nqhost::pageFrame(*renderer, 0, 72 * scale, width, height, info)) return drawn;
  // A very thin page would round to nothing: 10 by 5000 at 256 is 0.5 wide and becomes 1.
  width = std::clamp(width, 1.0, static_cast<double>(max_side));
  height = std::clamp(height, 1.0, static_cast<double>(max_side));
  auto surface = nqhost::MemorySurface::make(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                             nqdoc::kPixelLayoutRGBA);
  if (!surface) return drawn;
  renderer->setMatrix(nqdoc::Matrix{scale, 0, 0, scale, 0, 0});
  renderer->paintWithMatrix(surface.get(), nqdoc::makeDevicePoint(0, 0),
                            nqdoc::makeDevicePoint(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)),
                            document->getPageIDForIndex(0), info, nqdoc::Matrix{},
                            nqdoc::kPaintPageContent | nqdoc::kPaintOverlay);
  // A drawing cut short is incomplete, so it is thrown away.
  if (client.paintsCancelled() > 0 || (stop && stop())) return drawn;
  const std::vector<std::uint8_t> rgb = surface->rgb();
  std::vector<std::uint8_t> rgba(rgb.size() / 3 * 4);
  for (std::size_t i = 0, j = 0; i + 2 < rgb.size(); i += 3, j += 4) {
    rgba[j] = rgb[i];
    rgba[j + 1] = rgb[i + 1];
    rgba[j + 2] = rgb[i + 2];
    rgba[j + 3] = 255;
  }
  const std::vector<std::uint8_t> png =
      platform::EncodePng(surface->width(), surface->height(), platform::PixelLayout::kRgba, rgba.data());
  if (!png.empty()) drawn.png = std::string(png.begin(), png.end());
  return drawn;
}

FileThumbnailMaker& FileThumbnailMaker::shared() {
  // Kept for the whole run; the end of the process stops its thread.
  static FileThumbnailMaker* maker = [] {
    // Never deleted; the exit handler joins the thread instead.
    auto* made = new FileThumbnailMaker;
    std::atexit([] { shared().stop(); });
    return made;
  }();
  return *maker;
}

std::string FileThumbnailMaker::stampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  // Serves only to be compared for equality.
  return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

void FileThumbnailMaker::request(const std::string& path) {
  if (path.empty() || path[0] != '/') return;
  const std::string stamp = stampOf(path);
  std::lock_guard lock(mutex_);
  if (stopping_ || path == drawing_) return;
  if (const auto failed = failed_.find(path); failed != failed_.end()) {
    // A failed file is tried again only after its size or modification time changed.
    if (failed->second == stamp) return;
    failed_.erase(failed);
  }
  // Asked again: it goes to the front.
  std::erase(waiting_, path);
  // Newest first; beyond kMaxWaiting the oldest drop off the back.
  waiting_.push_front(path);
  while (waiting_.size() > kMaxWaiting) waiting_.pop_back();
  // Under the mutex, so two callers cannot both start a thread.
  if (!thread_.joinable()) thread_ = std::thread([this] { work(); });
  wake_.notify_one();
}

bool FileThumbnailMaker::idle() {
  std::lock_guard lock(mutex_);
  // May be true before the finished thumbnail's notice has run on the main loop.
  return waiting_.empty() && drawing_.empty();
}

void FileThumbnailMaker::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.clear();
  }
  wake_.notify_all();
  // Joined without the mutex, which the worker needs in order to finish.
  if (thread_.joinable()) thread_.join();
}

void FileThumbnailMaker::work() {
  for (;;) {
    std::string path;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      path = waiting_.front();
      waiting_.pop_front();
      // Set under the same lock as the removal, so the path is never missing from both places.
      drawing_ = path;
    }
    // Taken before drawing: a file changed meanwhile no longer matches and can be asked for again.
    const std::string stamp = stampOf(path);
    const double deadline = ThreadCpuSeconds() + kCpuSeconds;
    // Takes the mutex, so it must not be called while this thread holds it.
    const std::function<bool()> stop = [this, deadline] {
      if (ThreadCpuSeconds() > deadline) return true;
      std::lock_guard lock(mutex_);
      return stopping_;
    };
    Drawn drawn;
    bool stored = false;
    // A thumbnail came meanwhile (the viewer's): it stays.
    const bool had = FileOpenUtils::shared().pngThumnailForPath(path).has_value();
    if (!had) {
      // An exception leaving the thread would end the process.
      try {
        drawn = drawFirstPage(path, kMaxSide, stop);
      } catch (...) {
        drawn = {};
      }
      // The folder is asked for only when there is a picture to save.
      const std::string thumbnail = FileOpenUtils::shared().thumbnailPathForDocumentPath(path, drawn.png.has_value());
      stored = drawn.png && !thumbnail.empty() && thumbnail[0] == '/' &&
               pods::BBWriteFileAtomically(thumbnail, *drawn.png, 0600) == 0;
    }
    {
      std::lock_guard lock(mutex_);
      drawing_.clear();
      // Protected files land here too, so they are not reopened at each request.
      if (!stored && !had) failed_[path] = stamp;
    }
    if (stored || drawn.password)
      platform::dispatch::MainLoop::Main().Post(
          [path, password = drawn.password] {
            // Marked before the notice, so its observers already find the file protected.
            if (password) KNPasswordProtectedFilesManager::shared().setPasswordProtectedFile(true, path);
            // The notice the viewer's thumbnails send (posted on the main
            // loop, whichever thread asked).
            platform::dispatch::NotificationCenter::Default().Post(
                FileOpenUtilsConstants::notificationThumbnailForFileBrowserUpdated, nullptr,
                {{FileOpenUtilsConstants::thumbnailForFileBrowserUpdatedFilename, path}});
          },
          "file thumbnail made");
  }
}

}  // namespace app
