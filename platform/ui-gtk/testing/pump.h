// Test support only: runs GTK's main context until a state holds.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace platform::ui::gtk::testing {

// Runs GTK's default main context, then after each of its turns also (the
// test's own loop, say), until condition holds; whether it held. At most
// turns turns when turns >= 0, and never longer than two minutes: a turn
// waits 5 ms at most for an event but far less while events come quickly
// (the web engine's messages), so a count of turns alone would end the
// sooner the busier the machine, before a web page had started.
inline bool PumpUntil(const std::function<bool()>& condition, const std::function<void()>& also = {},
                      int turns = -1) {
  const guint wake = g_timeout_add(5, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (; !condition() && turns != 0 && std::chrono::steady_clock::now() < deadline; turns = turns > 0 ? turns - 1 : -1) {
    g_main_context_iteration(nullptr, TRUE);
    if (also) also();
  }
  g_source_remove(wake);
  return condition();
}

}  // namespace platform::ui::gtk::testing
