// A Dropbox list on the recording back end, linked to the Dropbox test
// server, its answers on the main loop where screens are touched.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/dropbox/testing/dropbox_fixture.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/window.h"

namespace app::testing {

class DropboxListFixture : public DropboxLinkedFixture {
 protected:
  DropboxListFixture() { answers_on_ = &platform::dispatch::MainQueue(); }
  void TearDown() override {
    screen_.window()->set_root_view_controller(nullptr);
    // A listing still under way answers on this loop: before it goes.
    worker_.Sync([] {});
    m_.loop.RunUntilIdle();
    DropboxLinkedFixture::TearDown();
  }
  // Runs the main loop and lays the window out until done says so
  // (bounded: some thirty seconds); done's last answer.
  bool SettleUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
      m_.loop.RunUntilIdle();
      screen_.window()->LayoutIfNeeded();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  platform::ui::testing::ManualMainLoop m_;
  platform::ui::RecordingBackEnd screen_{{375, 667}};
};

}  // namespace app::testing
