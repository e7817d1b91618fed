#include "docapi/nq/appearance_generator.h"

#include <atomic>

namespace nqdoc {

namespace {
std::atomic<LineSplitterFactory> lineSplitterFactory{nullptr};
}  // namespace

void setLineSplitterFactory(LineSplitterFactory factory) { lineSplitterFactory.store(factory); }

std::unique_ptr<LineSplitter> createLineSplitter() {
  const LineSplitterFactory factory = lineSplitterFactory.load();
  return factory ? factory() : nullptr;
}

}  // namespace nqdoc
