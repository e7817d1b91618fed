// The shared vocabulary of the export options sheet and the conversion
// requests that fill it: the keys of the lists in the notification's user
// information, and the sheet's preferred size.
#pragma once

namespace folivo {

struct PKNExportOptionsViewControllerConstants {
  // A std::vector<std::string> of language identifiers.
  static constexpr const char* exportOptionsLocalesKey = "localesKey";
  // A std::vector<std::string> of format display strings, each ending "(*.EXT)".
  static constexpr const char* exportOptionsFormatsKey = "formatsKey";
  static constexpr double modalViewHeight = 530;
  static constexpr double baseModalViewWidth = 500;
};

}  // namespace folivo
