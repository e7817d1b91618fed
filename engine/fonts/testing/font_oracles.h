// Test support only (used by the *_test.cpp files of engine/fonts): the
// outside references the font tests compare with. python3-fonttools is run
// through Debian's own interpreter (a Python on PATH may be another one
// without it); Ghostscript's encoding resources are read as PostScript name
// arrays.
#pragma once

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/testing.h"

namespace morvane::fonts::testing {

inline constexpr const char* kDebianPython = "/usr/bin/python3";

inline bool HaveFontTools() {
  static const bool have =
      folivo::testing::RunCommand(std::string(kDebianPython) +
                                  " -c 'import fontTools.cffLib' >/dev/null 2>&1")
          .exit_code == 0;
  return have;
}

// Standard output of a Python program run with fontTools importable; the
// program text goes through a temporary file, so it may hold any quotes.
inline folivo::testing::CommandResult RunFontToolsScript(const std::string& program,
                                                         const std::string& arguments = "") {
  folivo::testing::TemporaryFile script(".py", program);
  return folivo::testing::RunCommand(std::string(kDebianPython) + " " +
                                     folivo::testing::ShellQuote(script.path().string()) + " " +
                                     arguments);
}

// The lines of a text.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A Ghostscript resource file (Resource/Init/gs_std_e.ps, say), when
// Ghostscript is installed.
inline std::optional<std::filesystem::path> GhostscriptResource(const std::string& relative) {
  const std::filesystem::path root = "/usr/share/ghostscript";
  std::error_code error;
  for (const auto& version : std::filesystem::directory_iterator(root, error)) {
    const auto path = version.path() / "Resource" / relative;
    if (std::filesystem::exists(path)) return path;
  }
  return std::nullopt;
}

// The first 256 "/name" tokens after the marker in a PostScript file: an
// encoding written as a plain array of names. Comments are skipped.
inline std::vector<std::string> PostScriptEncodingNames(const std::string& text,
                                                        const std::string& marker) {
  std::vector<std::string> names;
  std::size_t at = text.find(marker);
  if (at == std::string::npos) return names;
  at += marker.size();
  while (at < text.size() && names.size() < 256) {
    const char c = text[at];
    if (c == '%') {
      at = text.find('\n', at);
      if (at == std::string::npos) break;
    } else if (c == '/') {
      std::size_t end = at + 1;
      while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
             text[end] != '/' && text[end] != ']')
        ++end;
      names.push_back(text.substr(at + 1, end - at - 1));
      at = end;
    } else {
      ++at;
    }
  }
  return names;
}

}  // namespace morvane::fonts::testing
