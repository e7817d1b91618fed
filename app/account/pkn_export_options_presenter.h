// The account screens' export options sheet, installed at start as the
// one the conversion requests present.
#pragma once

#include "services/cloud/ui/kn_export_options_presenting.h"

namespace folivo {

class PKNExportOptionsPresenter : public KNExportOptionsPresenting {
 public:
  // Installs one presenter of the sheet (again: the same kind of one).
  static void install();

  std::shared_ptr<KNExportOptionsSheet> presentWithLocales(const std::vector<std::string>& locales,
                                                           const std::vector<std::string>& filenames,
                                                           Completion completion) override;
};

}  // namespace folivo
