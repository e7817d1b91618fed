// How the app titles its windows, in the one place the window tests
// learn it from: "WHAT IT SHOWS — Folivo" (a document's window by the
// document's file name, a screen, sheet or alert by its name), the
// patterns xdotool finds them by, and the names a screen reader reads
// for them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace folivo::view::walk {

// What ends every title of the app's windows.
inline constexpr char kTitleEnd[] = " \u2014 Folivo";

// The title of the app's window that shows shows, as a screen reader
// reads it.
inline std::string TitleText(const std::string& shows) { return shows + kTitleEnd; }

// The pattern (an extended regular expression, as xdotool takes it) of
// that title: shows itself matched to the letter.
inline std::string TitleOf(const std::string& shows) {
  std::string pattern = "^";
  for (const char c : shows) {
    if (std::string_view("\\^$.|?*+()[{").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern + kTitleEnd + "$";
}

// The pattern of the title of the window showing the file at path (by its
// name, whatever title the document's Info gives).
inline std::string DocumentTitle(const std::filesystem::path& path) { return TitleOf(path.filename().string()); }

// A pattern that every one of the app's main windows' titles matches,
// whatever it shows.
inline std::string AnyAppTitle() { return "Folivo$"; }

// Whether an accessible name (a frame's) is a title of the app's main
// window, whatever it shows.
inline bool IsAppTitle(const std::string& name) {
  return name == "Folivo" || name.ends_with(kTitleEnd);
}

}  // namespace folivo::view::walk
