// For the scan module's tests: a scripted image bridge (what the cleaning
// library answers, counted, optionally held at a gate until released), a
// main loop to run until a condition holds, and small images.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_loop.h"
#include "platform/image/image.h"
#include "pods/scan/scan_bridges.h"

namespace pods::scantest {

// w × h pixels, each (x, y, seed) in its red, green and blue.
inline platform::Image PatternImage(std::uint32_t w, std::uint32_t h, std::uint8_t seed = 0) {
  std::vector<std::uint8_t> rgba(std::size_t{4} * w * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = rgba.data() + std::size_t{4} * (std::size_t{y} * w + x);
      p[0] = static_cast<std::uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / (h > 1 ? h - 1 : 1));
      p[2] = seed;
      p[3] = 255;
    }
  return platform::Image(w, h, std::move(rgba));
}

// The library's answers scripted: corners and a page size for detection;
// crop (level 0) halves the image, cleaning (other levels) inverts it.
class ScriptedBridge : public ScanImageBridge {
 public:
  Brightwash::CCornersInfo corners = UnitSquareCorners();
  std::array<std::int32_t, 2> final_size{1000, 1000};
  // Crop-and-clean answers nothing for these levels (a library failure).
  std::vector<std::uint64_t> failing_levels;

  Brightwash::CCornersInfo autoEdgeDetection(const std::shared_ptr<const platform::Image>&) override {
    return corners;
  }
  std::array<std::int32_t, 2> getFinalWidthAndHeight(const double[8], double, double) override { return final_size; }
  platform::Image autoCleanImage(const std::shared_ptr<const platform::Image>& image, std::uint64_t level,
                                 Brightwash::CCornersInfo) override {
    if (gated_.load()) {
      entered_.Signal();
      release_.Wait();
    }
    (level == 0 ? crops_ : cleans_).fetch_add(1);
    for (std::uint64_t failing : failing_levels)
      if (failing == level) return {};
    if (level == 0) return platform::ResizeImage(*image, std::max(1u, image->width() / 2), std::max(1u, image->height() / 2));
    std::vector<std::uint8_t> rgba = image->rgba();
    for (std::size_t i = 0; i < rgba.size(); i += 4)
      for (int c = 0; c < 3; ++c) rgba[i + c] = static_cast<std::uint8_t>(255 - rgba[i + c]);
    return platform::Image(image->width(), image->height(), std::move(rgba));
  }

  int crops() const { return crops_.load(); }
  int cleans() const { return cleans_.load(); }
  // Holds every crop and clean until released, after telling entered().
  void Gate(bool on) { gated_.store(on); }
  void WaitEntered() { entered_.Wait(); }
  void Release(int count = 1) {
    for (int i = 0; i < count; ++i) release_.Signal();
  }

 private:
  std::atomic<int> crops_{0}, cleans_{0};
  std::atomic<bool> gated_{false};
  platform::dispatch::Semaphore entered_, release_;
};

// Installs a scripted bridge for a scope.
class ScopedScriptedBridge {
 public:
  ScopedScriptedBridge() : bridge_(std::make_shared<ScriptedBridge>()) { InstallScanImageBridge(bridge_); }
  ~ScopedScriptedBridge() { InstallScanImageBridge(nullptr); }
  ScriptedBridge& operator*() const { return *bridge_; }
  ScriptedBridge* operator->() const { return bridge_.get(); }

 private:
  std::shared_ptr<ScriptedBridge> bridge_;
};

// A blocking main loop for the test's thread.
class TestMainLoop {
 public:
  TestMainLoop() : scoped_(loop_) {}
  platform::dispatch::MainLoop& loop() { return loop_; }
  // Runs the loop until done() holds; the tasks that make it hold call
  // Wake.
  void RunUntil(const std::function<bool()>& done) {
    while (!done()) loop_.Run();
  }
  void Wake() { loop_.Quit(); }

 private:
  platform::dispatch::MainLoop loop_;
  platform::dispatch::MainLoop::ScopedMain scoped_;
};

}  // namespace pods::scantest
