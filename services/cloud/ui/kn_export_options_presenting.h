// How the conversion requests open the export options sheet, which lives
// with the account screens: the screens install a presenter at start, and
// the sheet it presents takes the offline page the requests push onto it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace folivo {

class KNExportOptionsSheet {
 public:
  virtual ~KNExportOptionsSheet() = default;
  // Pushes the offline page onto the sheet's navigation, titled title;
  // network_available runs once the network is back.
  virtual void pushErrorPage(const std::string& title, std::function<void()> network_available) = 0;
};

class KNExportOptionsPresenting {
 public:
  // The chosen format's file extension and the language identifier.
  using Completion = std::function<void(const std::string& format, const std::string& language)>;
  virtual ~KNExportOptionsPresenting() = default;
  // Presents the sheet for the language identifiers known so far and the
  // files' names; the completion runs once, when the user converts (never
  // on cancel). Null when nothing could present it.
  virtual std::shared_ptr<KNExportOptionsSheet> presentWithLocales(const std::vector<std::string>& locales,
                                                                   const std::vector<std::string>& filenames,
                                                                   Completion completion) = 0;

  static void install(std::shared_ptr<KNExportOptionsPresenting> presenter);
  // None before the screens installed theirs.
  static const std::shared_ptr<KNExportOptionsPresenting>& installed();
};

}  // namespace folivo
