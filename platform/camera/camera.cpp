/*
 * Turns a V4L2 device or a list of still pictures into a stream of RGBA frames through a GStreamer
 * pipeline that ends in an appsink. Start builds the pipeline, and for stills also a feeder thread
 * that pushes them into an appsrc. Samples come back on GStreamer's thread, where they are wrapped
 * or copied, cut for zoom, stored as the newest frame and handed to the frame handler. Bus
 * messages become notices. One mutex serialises Start and Stop, another guards frames, handlers,
 * zoom and capabilities, and the run flags are changed by atomic exchange.
 */
#include "platform/camera/camera.h"

#include <fcntl.h>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/image/image_transforms.h"

namespace platform::camera {
namespace {

void InitGStreamer() {
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// A V4L2 control's range, when the device has it.
struct Control {
  bool present = false;
  std::int32_t minimum = 0, maximum = 0;
};

// A negative descriptor, a failed query and a disabled control all give the default Control, so
// callers can pass the result of a failed open and read "not present" with a range of 0 to 0.
Control QueryControl(int fd, std::uint32_t id) {
  v4l2_queryctrl query{};
  query.id = id;
  if (fd < 0 || ioctl(fd, VIDIOC_QUERYCTRL, &query) != 0 || (query.flags & V4L2_CTRL_FLAG_DISABLED)) return {};
  return {true, query.minimum, query.maximum};
}

// Opens the node for just this one request, apart from the pipeline's own descriptor, since V4L2
// accepts controls from a second opener while the first streams. Failures are dropped: the caller
// is not told whether the value took effect.
void SetControl(const std::string& device, std::uint32_t id, std::int32_t value) {
  const int fd = ::open(device.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  v4l2_control control{id, value};
  (void)ioctl(fd, VIDIOC_S_CTRL, &control);
  ::close(fd);
}

// The centre 1/factor of the frame, or the frame itself at 1×.
std::shared_ptr<const platform::Image> Zoomed(std::shared_ptr<const platform::Image> frame, double factor) {
  // Written as a negated comparison so that NaN also returns the frame uncut. Returning the same
  // pointer costs no copy.
  if (!(factor > 1.0001) || !frame || frame->empty()) return frame;
  // Rounds down but keeps at least one pixel. For a 640 × 480 frame at factor 2, w is 320 and h is
  // 240, and the cut starts at x0 = 160, y0 = 120. The result is smaller than the source; it is
  // not scaled back up.
  const auto w = static_cast<std::uint32_t>(std::max(1.0, std::floor(frame->width() / factor)));
  const auto h = static_cast<std::uint32_t>(std::max(1.0, std::floor(frame->height() / factor)));
  const std::uint32_t x0 = (frame->width() - w) / 2, y0 = (frame->height() - h) / 2;
  std::vector<std::uint8_t> rgba(std::size_t{4} * w * h);
  for (std::uint32_t y = 0; y < h; ++y)
    std::memcpy(&rgba[std::size_t{4} * w * y], &frame->rgba()[(std::size_t{y0 + y} * frame->width() + x0) * 4],
                std::size_t{4} * w);
  return std::make_shared<const platform::Image>(w, h, std::move(rgba));
}

}  // namespace

struct Camera::Pipeline {
  GstElement* pipeline = nullptr;
  GstElement* source = nullptr;  // appsrc of the stills
  GstElement* sink = nullptr;
  // The source and sink references come from gst_bin_get_by_name and are this struct's own; the
  // pipeline holds others. The pipeline must reach the NULL state before its last reference goes,
  // and that change also ends the streaming threads, whose callbacks carry a raw Camera pointer.
  ~Pipeline() {
    if (source) gst_object_unref(source);
    if (sink) gst_object_unref(sink);
    if (pipeline) {
      gst_element_set_state(pipeline, GST_STATE_NULL);
      GstBus* bus = gst_element_get_bus(pipeline);
      gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
      gst_object_unref(bus);
      gst_object_unref(pipeline);
    }
  }
};

// Lists the video sources that have a device path. A monitor that fails to start gives an empty
// list.
std::vector<CameraDevice> VideoSources() {
  InitGStreamer();
  std::vector<CameraDevice> devices;
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
  if (gst_device_monitor_start(monitor)) {
    GList* list = gst_device_monitor_get_devices(monitor);
    for (GList* item = list; item; item = item->next) {
      auto* device = GST_DEVICE(item->data);
      CameraDevice entry;
      if (gchar* name = gst_device_get_display_name(device)) {
        entry.name = name;
        g_free(name);
      }
      if (GstStructure* properties = gst_device_get_properties(device)) {
        // The returned string belongs to the structure, so it has to be taken before
        // gst_structure_free. The second property is tried only when the first is absent.
        if (const gchar* path = gst_structure_get_string(properties, "device.path")) entry.path = path;
        else if (const gchar* api_path = gst_structure_get_string(properties, "api.v4l2.path")) entry.path = api_path;
        gst_structure_free(properties);
      }
      // A source without a path is left out, because ForDevice needs a node to open.
      if (!entry.path.empty()) devices.push_back(std::move(entry));
    }
    g_list_free_full(list, gst_object_unref);
    gst_device_monitor_stop(monitor);
  }
  gst_object_unref(monitor);
  return devices;
}

// Matches extensions without regard to case and sorts by path, so the order is textual: "10.jpg"
// comes before "2.jpg". A folder that cannot be opened gives an empty list, as the error_code
// overload then yields the end iterator.
std::vector<std::filesystem::path> StillsInFolder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> stills;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if (entry.is_regular_file(error) && (extension == ".jpg" || extension == ".jpeg" || extension == ".png"))
      stills.push_back(entry.path());
  }
  std::sort(stills.begin(), stills.end());
  return stills;
}

Camera::Camera() = default;

Camera::~Camera() { Stop(); }

// The node is opened only to ask which controls exist. When it cannot be opened the camera is
// still returned, without those abilities, and Start reports the trouble.
std::shared_ptr<Camera> Camera::ForDevice(std::string device) {
  std::shared_ptr<Camera> camera(new Camera());
  camera->device_ = std::move(device);
  camera->capabilities_ = {};
  const int fd = ::open(camera->device_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    camera->hardware_zoom_ = QueryControl(fd, V4L2_CID_ZOOM_ABSOLUTE).present;
    camera->capabilities_.flash = QueryControl(fd, V4L2_CID_FLASH_LED_MODE).present;
    camera->capabilities_.focus_point = QueryControl(fd, V4L2_CID_AUTO_FOCUS_START).present;
    ::close(fd);
  }
  return camera;
}

std::shared_ptr<Camera> Camera::ForStills(std::vector<std::filesystem::path> stills, int frames_per_second) {
  std::shared_ptr<Camera> camera(new Camera());
  // The lower bound matters: FeedStills divides by this rate.
  camera->stills_rate_ = std::clamp(frames_per_second, 1, 60);
  for (const auto& path : stills) {
    try {
      camera->stills_.push_back(std::make_shared<const platform::Image>(platform::Image::Read(path)));
    } catch (const platform::ImageError&) {
      // A still that cannot be read takes no place in the list, so still indices count the
      // readable ones only. With the second of three unreadable, index 1 is the third path.
      ++camera->unreadable_stills_;
    }
  }
  return camera;
}

// OnSample calls a copy of the handler, so the previous handler may still be running, or about to
// run, when this returns.
void Camera::set_frame_handler(FrameHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  frame_handler_ = std::move(handler);
}

void Camera::set_notice_handler(NoticeHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  notice_handler_ = std::move(handler);
}

// Copies the handler under mutex_ and calls it after release, so the handler may use methods that
// take mutex_. Callers must not hold mutex_ here. Start and Stop call this with lifecycle_ held,
// so a notice handler must not call either of them.
void Camera::Notify(CameraNotice notice, const std::string& detail) {
  NoticeHandler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    handler = notice_handler_;
  }
  if (handler) handler(notice, detail);
}

void Camera::Start() {
  std::lock_guard<std::mutex> lifecycle(lifecycle_);
  // A second Start while running does nothing. Each early return below sets running_ back to
  // false, so that a later Start can try again.
  if (running_.exchange(true)) return;
  InitGStreamer();
  const bool stills = device_.empty();
  if (stills && stills_.empty()) {
    running_ = false;
    if (unreadable_stills_ > 0)
      Notify(CameraNotice::kUnreadableStills, std::to_string(unreadable_stills_) + " unreadable stills");
    else
      Notify(CameraNotice::kNoCamera, "no stills");
    return;
  }
  if (!stills) {
    // What the node itself says is clearer than the pipeline's error.
    if (::access(device_.c_str(), F_OK) != 0) {
      running_ = false;
      Notify(CameraNotice::kNoCamera, device_);
      return;
    }
    if (::access(device_.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
      running_ = false;
      Notify(CameraNotice::kNotAuthorized, device_);
      return;
    }
  }
  auto pipeline = std::make_unique<Pipeline>();
  GError* error = nullptr;
  const std::string description =
      (stills ? std::string("appsrc name=source is-live=true format=time")
              : "v4l2src name=device") +
      " ! videoconvert ! video/x-raw,format=RGBA ! appsink name=sink max-buffers=1 drop=true sync=false";
  pipeline->pipeline = gst_parse_launch(description.c_str(), &error);
  // gst_parse_launch may return a pipeline and an error together, so either sign counts as
  // failure. A partly built pipeline is released by the Pipeline destructor on return.
  if (!pipeline->pipeline || error) {
    const std::string what = error ? error->message : "no pipeline";
    if (error) g_error_free(error);
    running_ = false;
    Notify(CameraNotice::kRuntimeError, what);
    return;
  }
  pipeline->sink = gst_bin_get_by_name(GST_BIN(pipeline->pipeline), "sink");
  if (stills) {
    pipeline->source = gst_bin_get_by_name(GST_BIN(pipeline->pipeline), "source");
  } else {
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline->pipeline), "device");
    // Set as a property, not written into the description, so that the path is never parsed as
    // launch syntax.
    g_object_set(source, "device", device_.c_str(), nullptr);
    gst_object_unref(source);
  }
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = [](GstAppSink* sink, gpointer self) {
    if (GstSample* sample = gst_app_sink_pull_sample(sink)) {
      static_cast<Camera*>(self)->OnSample(sample);
      gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
  };
  gst_app_sink_set_callbacks(GST_APP_SINK(pipeline->sink), &callbacks, this, nullptr);
  GstBus* bus = gst_element_get_bus(pipeline->pipeline);
  // A sync handler runs on whichever thread posts the message, so no main loop is needed. Dropping
  // keeps messages from piling up on a bus that nobody reads.
  gst_bus_set_sync_handler(
      bus,
      [](GstBus*, GstMessage* message, gpointer self) {
        static_cast<Camera*>(self)->OnMessage(message);
        return GST_BUS_DROP;
      },
      this, nullptr);
  gst_object_unref(bus);
  // Must come before the feeder starts and before the change to PLAYING: FeedStills reads
  // pipeline_->source, and OnMessage compares message sources with pipeline_->pipeline.
  pipeline_ = std::move(pipeline);
  if (stills) {
    // Set before the thread exists, or its loop could end at the first test.
    feeding_ = true;
    feeder_ = std::thread([this] { FeedStills(); });
  }
  if (gst_element_set_state(pipeline_->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE && !playing_) {
    // The error itself came on the bus.
  }
}

void Camera::Stop() {
  std::lock_guard<std::mutex> lifecycle(lifecycle_);
  if (!running_.exchange(false)) return;
  feeding_ = false;
  // The feeder uses pipeline_ without a lock, so it has to be joined before the pipeline is
  // destroyed.
  if (feeder_.joinable()) feeder_.join();
  pipeline_.reset();
  {
    // A stopped camera has no newest frame to take.
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared only after the pipeline is gone; earlier, a last sample could fill these again.
    latest_.reset();
    zoom_source_.reset();
    zoomed_.reset();
  }
  // Sent only when a started notice went out and no error followed, since an error already cleared
  // playing_.
  if (playing_.exchange(false)) Notify(CameraNotice::kStopped, "");
}

// Pushes the current still again and again at the fixed rate. still_ is read anew on each pass, so
// Advance takes effect with the next buffer. Relies on Start having refused an empty list, as the
// index is clamped to size - 1.
void Camera::FeedStills() {
  // No valid index equals this value, so the first pass always sets the caps.
  std::size_t shown = static_cast<std::size_t>(-1);
  std::uint64_t n = 0;
  const GstClockTime duration = GST_SECOND / static_cast<GstClockTime>(stills_rate_);
  auto next = std::chrono::steady_clock::now();
  while (feeding_) {
    const std::size_t index = std::min(still_.load(), stills_.size() - 1);
    const auto& still = stills_[index];
    auto* source = GST_APP_SRC(pipeline_->source);
    if (index != shown) {
      GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", "width", G_TYPE_INT,
                                          static_cast<int>(still->width()), "height", G_TYPE_INT,
                                          static_cast<int>(still->height()), "framerate", GST_TYPE_FRACTION,
                                          stills_rate_, 1, nullptr);
      gst_app_src_set_caps(source, caps);
      gst_caps_unref(caps);
      shown = index;
    }
    // The buffer wraps the still's pixels, which the still keeps alive.
    auto* keep = new std::shared_ptr<const platform::Image>(still);
    GstBuffer* buffer = gst_buffer_new_wrapped_full(
        GST_MEMORY_FLAG_READONLY, const_cast<std::uint8_t*>(still->rgba().data()), still->rgba().size(), 0,
        still->rgba().size(), keep, [](gpointer p) { delete static_cast<std::shared_ptr<const platform::Image>*>(p); });
    // The offset names the still, so that the frame it becomes is known
    // for the still it shows.
    GST_BUFFER_OFFSET(buffer) = index;
    // Stamps count from zero. At 30 frames a second the duration is 33,333,333 ns, so the buffer
    // with n = 3 is stamped 99,999,999 ns.
    GST_BUFFER_PTS(buffer) = n * duration;
    GST_BUFFER_DURATION(buffer) = duration;
    ++n;
    // The push takes ownership of the buffer even when it fails, so there is nothing to release
    // before leaving the loop.
    if (gst_app_src_push_buffer(source, buffer) != GST_FLOW_OK) break;
    // Advancing a fixed deadline, not sleeping a fixed time, keeps the time spent pushing from
    // adding up as drift.
    next += std::chrono::microseconds(1000000 / stills_rate_);
    std::this_thread::sleep_until(next);
  }
}

void Camera::OnSample(void* data) {
  auto* sample = static_cast<GstSample*>(data);
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (!caps || !buffer) return;
  const GstStructure* structure = gst_caps_get_structure(caps, 0);
  int width = 0, height = 0;
  if (!gst_structure_get_int(structure, "width", &width) || !gst_structure_get_int(structure, "height", &height) ||
      width <= 0 || height <= 0)
    return;
  // A still's frame keeps the offset the feeder gave it (videoconvert
  // passes the stills' RGBA through).
  std::optional<std::size_t> still;
  // An unset offset is the largest 64-bit value, so the size test turns it down too.
  if (device_.empty() && GST_BUFFER_OFFSET(buffer) < stills_.size())
    still = static_cast<std::size_t>(GST_BUFFER_OFFSET(buffer));
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
  const std::size_t row = std::size_t{4} * static_cast<std::size_t>(width);
  // The frame comes in the images' own RGBA (videoconvert converts the
  // device's format, and passes the stills' through), its rows 4-byte
  // aligned as four bytes a pixel always are: a copy is all it needs. A
  // still's frame is that still's own pixels, passed through: the still
  // itself is the frame, the same image every time, never copied.
  std::shared_ptr<const platform::Image> frame;
  for (const auto& still : stills_)
    if (map.data == still->rgba().data() && still->width() == static_cast<std::uint32_t>(width) &&
        still->height() == static_cast<std::uint32_t>(height))
      frame = still;
  // A mapping shorter than height full rows yields no frame, and the sample is skipped. The copy
  // has to be made before the unmap.
  if (!frame && map.size >= row * static_cast<std::size_t>(height))
    frame = std::make_shared<const platform::Image>(static_cast<std::uint32_t>(width),
                                                    static_cast<std::uint32_t>(height),
                                                    std::vector<std::uint8_t>(map.data, map.data + row * static_cast<std::size_t>(height)));
  gst_buffer_unmap(buffer, &map);
  if (!frame) return;
  FrameHandler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!hardware_zoom_) {
      // A still's zoom is cut once; the same still at the same zoom is the
      // same cut image.
      if (frame == zoom_source_ && zoom_ == zoomed_at_) {
        frame = zoomed_;
      } else {
        zoom_source_ = frame;
        zoomed_at_ = zoom_;
        frame = zoomed_ = Zoomed(frame, zoom_);
      }
    }
    latest_ = frame;
    latest_still_ = still;
    handler = frame_handler_;
  }
  ++frames_;
  // Called without mutex_, so the handler may read the camera or set the zoom. It runs on the
  // streaming thread and must not call Stop, which waits for that thread to end.
  if (handler) handler(frame);
}

void Camera::OnMessage(void* data) {
  auto* message = static_cast<GstMessage*>(data);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_STATE_CHANGED: {
      // Every element in the pipeline posts its own state changes; only the pipeline's own say
      // that the whole is playing.
      if (!pipeline_ || GST_MESSAGE_SRC(message) != GST_OBJECT(pipeline_->pipeline)) break;
      GstState old_state, new_state, pending;
      gst_message_parse_state_changed(message, &old_state, &new_state, &pending);
      // The exchange lets one started notice through, even if PLAYING is reached again later.
      if (new_state == GST_STATE_PLAYING && !playing_.exchange(true)) Notify(CameraNotice::kStarted, "");
      break;
    }
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      gchar* debug = nullptr;
      gst_message_parse_error(message, &error, &debug);
      CameraNotice notice = CameraNotice::kRuntimeError;
      // Error codes are numbered per domain, so the code means something only after this check.
      // Open failures count as missing authorisation only when the debug text says so; otherwise
      // they stay runtime errors.
      if (error && error->domain == GST_RESOURCE_ERROR) {
        if (error->code == GST_RESOURCE_ERROR_NOT_FOUND)
          notice = CameraNotice::kNoCamera;
        else if (error->code == GST_RESOURCE_ERROR_BUSY)
          notice = CameraNotice::kInUse;
        else if ((error->code == GST_RESOURCE_ERROR_OPEN_READ || error->code == GST_RESOURCE_ERROR_OPEN_READ_WRITE ||
                  error->code == GST_RESOURCE_ERROR_OPEN_WRITE) &&
                 debug && std::strstr(debug, "Permission denied"))
          notice = CameraNotice::kNotAuthorized;
      }
      const std::string what = error ? error->message : "";
      if (error) g_error_free(error);
      g_free(debug);
      // running_ stays true after an error, so Start does nothing until Stop has been called.
      playing_ = false;
      Notify(notice, what);
      break;
    }
    default:
      break;
  }
}

std::shared_ptr<const platform::Image> Camera::LatestFrame() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return latest_;
}

std::optional<std::size_t> Camera::LatestStill() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Stop clears latest_ but leaves latest_still_ as it was, so the index counts only while there
  // is a frame.
  return latest_ ? latest_still_ : std::nullopt;
}

// Encodes the newest frame as stored, with any software zoom already cut. Without a frame the
// result is empty.
std::vector<std::uint8_t> Camera::CaptureStill(double quality) const {
  const auto frame = LatestFrame();
  if (!frame || frame->empty()) return {};
  return platform::EncodeImageJpeg(*frame, quality);
}

bool Camera::Advance() {
  std::size_t index = still_.load();
  // Adding to the index, not subtracting from the size, keeps an empty list from wrapping round.
  // With three stills the calls move 0 to 1 and 1 to 2, then answer false.
  if (index + 1 >= stills_.size()) return false;
  still_ = index + 1;
  return true;
}

std::size_t Camera::still_count() const { return stills_.size(); }

CameraCapabilities Camera::capabilities() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return capabilities_;
}

void Camera::set_capabilities(const CameraCapabilities& capabilities) {
  // A device's abilities come from its own controls, so this applies to stills only.
  if (!device_.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  capabilities_ = capabilities;
  // SetZoom clamps between 1 and this value, and std::clamp needs the upper bound not to be below
  // the lower.
  capabilities_.max_zoom = std::max(1.0, capabilities_.max_zoom);
}

void Camera::SetZoom(double factor) {
  std::int32_t value = 0;
  bool hardware = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // NaN would pass through std::clamp unchanged, so NaN and infinities become 1 first.
    zoom_ = std::clamp(std::isfinite(factor) ? factor : 1.0, 1.0, capabilities_.max_zoom);
    hardware = hardware_zoom_;
    if (hardware) {
      const int fd = ::open(device_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      const Control zoom = QueryControl(fd, V4L2_CID_ZOOM_ABSOLUTE);
      if (fd >= 0) ::close(fd);
      // Maps 1 to max_zoom linearly onto the control's range. With max_zoom 4, zoom 2.5 and a
      // range of 100 to 500, span is 0.5 and value is 300. A max_zoom of 1 gives span 0 instead of
      // dividing by zero.
      const double span = capabilities_.max_zoom > 1 ? (zoom_ - 1) / (capabilities_.max_zoom - 1) : 0;
      value = zoom.minimum + static_cast<std::int32_t>(std::lround(span * (zoom.maximum - zoom.minimum)));
    }
  }
  if (hardware) SetControl(device_, V4L2_CID_ZOOM_ABSOLUTE, value);
}

double Camera::zoom() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return zoom_;
}

void Camera::SetFocusPoint(double, double) {
  // V4L2 has no point of interest: a single automatic focus is what it has.
  if (!device_.empty() && capabilities().focus_point) SetControl(device_, V4L2_CID_AUTO_FOCUS_START, 1);
}

void Camera::SetFlashMode(FlashMode mode) {
  if (device_.empty() || !capabilities().flash) return;
  // The LED has no automatic mode: automatic lights it as on does.
  SetControl(device_, V4L2_CID_FLASH_LED_MODE,
             mode == FlashMode::kOff ? V4L2_FLASH_LED_MODE_NONE : V4L2_FLASH_LED_MODE_FLASH);
}

}  // namespace platform::camera
