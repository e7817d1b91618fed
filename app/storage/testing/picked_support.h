// For the picked files' tests against real locations: file URIs of paths,
// the main loop and GLib's context run until a condition holds (bounded),
// and the corpus file the tests open.
#pragma once

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/dispatch/main_loop.h"
#include "tests/support/testing.h"

namespace app::testing {

inline std::string FileURI(const std::string& path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

// Runs the main loop's due tasks and GLib's default context (file
// monitors report there) until done says yes; false after about ten
// seconds of waiting for events that never came.
inline bool RunUntil(const std::function<bool()>& done) {
  for (int round = 0; round < 2000; ++round) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    platform::dispatch::MainLoop::Main().RunUntilIdle();
    if (done()) return true;
    usleep(5000);
  }
  return false;
}

// A small real PDF of the corpus; empty when the corpus is absent.
inline std::string CorpusPDF() {
  const std::optional<std::filesystem::path> corpus = folivo::testing::CorpusDir();
  if (!corpus) return {};
  const std::filesystem::path path = *corpus / "pypdf/006-pdflatex-outline/pdflatex-outline.pdf";
  return std::filesystem::exists(path) ? path.string() : std::string();
}

// Adds a sticky note to page 1 of the PDF at path, in place, as the viewer
// makes one (the command line's annotate); false when it could not.
inline bool AddNoteAsTheViewerDoes(const std::string& path) {
#ifdef FOLIVO_BINARY
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  const std::string command = std::string("'") + FOLIVO_BINARY + "' annotate " + quoted + " -o " + quoted +
                              " --page 1 --note 20,20 --contents 'picked and edited' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
#else
  return false;
#endif
}

}  // namespace app::testing
