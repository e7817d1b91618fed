/*
 * Connects whoever asks for export options to the real sheet: install registers a presenter, which
 * forwards its arguments to PKNExportOptionsViewController and hands back the controller it
 * presented.
 */
#include "app/account/pkn_export_options_presenter.h"

#include "app/account/pkn_export_options_view_controller.h"

namespace folivo {

void PKNExportOptionsPresenter::install() {
  KNExportOptionsPresenting::install(std::make_shared<PKNExportOptionsPresenter>());
}

std::shared_ptr<KNExportOptionsSheet> PKNExportOptionsPresenter::presentWithLocales(
    const std::vector<std::string>& locales, const std::vector<std::string>& filenames, Completion completion) {
  return PKNExportOptionsViewController::presentWithLocales(locales, filenames, std::move(completion));
}

}  // namespace folivo
