// Cameras over GStreamer: a video source (a V4L2 device, or a folder of
// stills for tests and for trying the scanner without a camera) played
// through "videoconvert ! video/x-raw,format=RGBA ! appsink", each frame
// handed over as an image, the newest kept for stills (a frame of a folder's
// still is that still itself, the same image each time, so that those who
// show it can scale it once). A still is that
// newest frame as a JPEG. Zoom, focus and flash use the device's V4L2
// controls where it has them; otherwise zoom crops the frames about their
// centre (up to 5×) and focus and flash are reported missing.
//
// What happens to the source is told as notices: started, stopped, no
// camera, not authorised, in use, runtime error, stills none of which
// could be read.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/image/image.h"

namespace platform::camera {

enum class CameraNotice { kStarted, kStopped, kNoCamera, kNotAuthorized, kInUse, kRuntimeError, kUnreadableStills };

// 0 off, 1 on, 2 automatic.
enum class FlashMode : int { kOff = 0, kOn = 1, kAuto = 2 };

struct CameraCapabilities {
  // A point of interest can be focused (a tap focuses there).
  bool focus_point = false;
  bool flash = false;
  // The largest zoom factor (at least 1).
  double max_zoom = 5;
  bool operator==(const CameraCapabilities&) const = default;
};

// A camera the system reports ("Video/Source"), its device node.
struct CameraDevice {
  std::string name;
  std::string path;
};
// In the order the device monitor lists them; the first stands for the
// back camera. Empty when GStreamer cannot list them.
std::vector<CameraDevice> VideoSources();

// The JPEG and PNG files of a folder, in name order.
std::vector<std::filesystem::path> StillsInFolder(const std::filesystem::path& folder);

class Camera {
 public:
  // Called on GStreamer's threads: handlers post what they do elsewhere.
  using FrameHandler = std::function<void(const std::shared_ptr<const platform::Image>& frame)>;
  using NoticeHandler = std::function<void(CameraNotice notice, const std::string& detail)>;

  // A V4L2 device node ("/dev/video0").
  static std::shared_ptr<Camera> ForDevice(std::string device);
  // The stills in order, each repeated as the frames of the source, at
  // frames_per_second (clamped to 1 … 60), until Advance; a still that
  // cannot be read is skipped. Given none, Start tells no camera; given
  // only unreadable ones, unreadable stills.
  static constexpr int kStillsFramesPerSecond = 15;
  static std::shared_ptr<Camera> ForStills(std::vector<std::filesystem::path> stills,
                                           int frames_per_second = kStillsFramesPerSecond);

  // Virtual, as set_frame_handler: a view showing a camera reaches it
  // through its table, so that a program linking the view but opening no
  // camera needs no GStreamer.
  virtual ~Camera();
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  // Set before Start.
  virtual void set_frame_handler(FrameHandler handler);
  void set_notice_handler(NoticeHandler handler);

  // Plays the source; what fails is told as a notice. Start twice plays once.
  // Start and Stop may be called from any thread.
  void Start();
  // Stops and waits until the source has stopped; then tells "stopped" when
  // it was playing.
  void Stop();
  bool running() const { return running_.load(); }

  // The newest frame as zoomed (null before the first and once stopped).
  std::shared_ptr<const platform::Image> LatestFrame() const;
  std::uint64_t frame_count() const { return frames_.load(); }
  // The newest frame as a JPEG at quality (0 to 1); empty before the first.
  std::vector<std::uint8_t> CaptureStill(double quality) const;

  // The next still (the stills' source only): false at the last one.
  bool Advance();
  // The still asked for last (Advance moves it before its frames come).
  std::size_t still_index() const { return still_.load(); }
  std::size_t still_count() const;
  // The still the newest frame came from (the stills' source; none from a
  // device or before the first frame). Read in the frame handler, it is
  // the one of the frame handed over.
  std::optional<std::size_t> LatestStill() const;

  CameraCapabilities capabilities() const;
  // What the stills' source reports (tests); a device's are its own.
  void set_capabilities(const CameraCapabilities& capabilities);

  // Clamped to 1 … max_zoom.
  void SetZoom(double factor);
  double zoom() const;
  // A point in fractions of the frame.
  void SetFocusPoint(double x, double y);
  // Applied at the next still; does nothing without a flash.
  void SetFlashMode(FlashMode mode);

  struct Pipeline;

 protected:
  // A camera of no source (a stand-in's base, in tests).
  Camera();

 private:
  void OnSample(void* sample);
  void OnMessage(void* message);
  void Notify(CameraNotice notice, const std::string& detail);
  void FeedStills();

  std::string device_;
  std::vector<std::shared_ptr<const platform::Image>> stills_;
  std::size_t unreadable_stills_ = 0;
  int stills_rate_ = kStillsFramesPerSecond;
  std::unique_ptr<Pipeline> pipeline_;
  mutable std::mutex mutex_;
  // Start and Stop, one at a time whatever thread calls them.
  std::mutex lifecycle_;
  FrameHandler frame_handler_;
  NoticeHandler notice_handler_;
  std::shared_ptr<const platform::Image> latest_;
  std::optional<std::size_t> latest_still_;
  // The last frame zoomed by cropping, at what zoom, and the crop: a still
  // repeated as frames is cut once.
  std::shared_ptr<const platform::Image> zoom_source_, zoomed_;
  double zoomed_at_ = 0;
  CameraCapabilities capabilities_;
  double zoom_ = 1;
  bool hardware_zoom_ = false;
  std::atomic<bool> running_{false};
  std::atomic<bool> playing_{false};
  std::atomic<bool> feeding_{false};
  std::atomic<std::uint64_t> frames_{0};
  std::atomic<std::size_t> still_{0};
  std::thread feeder_;
};

}  // namespace platform::camera
