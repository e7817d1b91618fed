// Test support only: the desktop's clipboard as another program reads it.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui-gtk/testing/pump.h"
#include "platform/ui-gtk/testing/x_server.h"

namespace platform::ui::gtk::testing {

// xclip's reading of the clipboard, answered by this process's main
// context while it waits (the owner of the clipboard is this process);
// "<xclip failed>" when it could not read it. Bounded: xclip itself gives
// up after ten seconds.
// target: the form asked for (a media type), else the text.
inline std::string ClipboardAsAnotherProgramReadsIt(const std::string& target = "") {
  std::atomic<bool> done{false};
  std::string out;
  int code = -1;
  std::thread reader([&] {
    std::vector<std::string> argv = {"timeout", "10", "xclip", "-o", "-selection", "clipboard"};
    if (!target.empty()) argv.insert(argv.end(), {"-t", target});
    code = ::platform::ui::testing::RunProgram(argv, &out);
    done = true;
  });
  PumpUntil([&] { return done.load(); });
  reader.join();
  return code == 0 ? out : "<xclip failed>";
}

}  // namespace platform::ui::gtk::testing
