/*
 * Relays portfolio events to the screen for as long as the screen exists, turning nq::String
 * arguments into std::string on the way. The weak pointer is locked once per call and the result
 * held until the call ends, so an event that arrives after the screen has gone is dropped.
 */
#include "app/docscreen/pkn_portfolio_view_handler.h"

#include <string>

#include "app/docscreen/pkn_portfolio_view_controller.h"

namespace folivo {

void PKNPortfolioViewHandler::setExtractedFileName(const nq::String& name) {
  if (auto screen = screen_.lock()) screen->setExtractedFileName(std::string(name.view()));
}

void PKNPortfolioViewHandler::finishedExtractingFile() {
  if (auto screen = screen_.lock()) screen->finishedExtractingFile();
}

void PKNPortfolioViewHandler::cleanUpCache() {
  if (auto screen = screen_.lock()) screen->cleanUpCache();
}

void PKNPortfolioViewHandler::onDirectoryChange() {
  if (auto screen = screen_.lock()) screen->onDirectoryChange();
}

// An empty list is still passed on, so the screen also hears of a folder with nothing in it.
void PKNPortfolioViewHandler::listEntriesInDirectory(const std::vector<nq::String>& names, bool folders) {
  auto screen = screen_.lock();
  if (!screen) return;
  std::vector<std::string> plain;
  plain.reserve(names.size());
  for (const nq::String& name : names) plain.emplace_back(name.view());
  screen->listEntriesInDirectory(plain, folders);
}

void PKNPortfolioViewHandler::onDefaultAttachmentEntryFound(const nq::String& path) {
  if (path.view().empty()) return;
  if (auto screen = screen_.lock()) screen->onDefaultAttachmentEntryFound(std::string(path.view()));
}

}  // namespace folivo
