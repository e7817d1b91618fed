#include "platform/ui/main_thread.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/dispatch/executor.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace platform::ui {
namespace {

// A view made, and a view of a window moved, from a worker: each is the
// fault, named, and in the checked builds the process ends there.
TEST(MainThread, AViewOrControllerTouchedFromAWorkerIsCaughtWhereItHappens) {
  dispatch::MainLoop loop;
  dispatch::MainLoop::ScopedMain main(loop);
  RecordingBackEnd back_end(Size{200, 100});
  const auto& window = back_end.window();
  auto shown = std::make_shared<View>(Rect(0, 0, 20, 20));
  window->AddSubview(shown);
  const auto on_a_worker = [](auto fn) { std::thread(fn).join(); };
  const struct {
    const char* call;
    std::function<void()> touch;
  } cases[] = {
      {"View::View", [] { View made; }},
      {"a view's change", [&] { shown->set_frame(Rect(5, 5, 20, 20)); }},
      {"View::SetNeedsDisplay", [&] { shown->SetNeedsDisplay(); }},
      {"ViewController::ViewController", [] { std::make_shared<ViewController>(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    if (MainThreadChecksAbort()) {
      EXPECT_DEATH(on_a_worker(c.touch), std::string(c.call) + " called off the main thread");
    } else {
      std::string reported;
      auto previous = dispatch::SetTaskErrorReporter([&](std::string_view, std::exception_ptr error) {
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          reported = e.what();
        }
      });
      on_a_worker(c.touch);
      dispatch::SetTaskErrorReporter(previous);
      EXPECT_EQ(reported, std::string(c.call) + " called off the main thread");
    }
  }
  // On the main thread nothing is said.
  shown->set_frame(Rect(1, 1, 10, 10));
  View fine;
  SUCCEED();
}

}  // namespace
}  // namespace platform::ui
