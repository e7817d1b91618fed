/*
 * Keeps the host's two factories in process-wide atomics, so one thread may install a factory
 * while another creates; each create call loads its pointer once, so the null test and the call
 * that follows use the same factory.
 */
#include "docapi/nq/appearance_generator.h"

#include <atomic>

namespace nqdoc {

namespace {
std::atomic<LineSplitterFactory> lineSplitterFactory{nullptr};
std::atomic<BitmapAppearanceGeneratorFactory> bitmapGeneratorFactory{nullptr};
}  // namespace

void setLineSplitterFactory(LineSplitterFactory factory) { lineSplitterFactory.store(factory); }

std::unique_ptr<LineSplitter> createLineSplitter() {
  const LineSplitterFactory factory = lineSplitterFactory.load();
  return factory ? factory() : nullptr;
}

void setBitmapAppearanceGeneratorFactory(BitmapAppearanceGeneratorFactory factory) {
  bitmapGeneratorFactory.store(factory);
}

std::unique_ptr<BitmapAppearanceGenerator> createBitmapAppearanceGenerator() {
  const BitmapAppearanceGeneratorFactory factory = bitmapGeneratorFactory.load();
  return factory ? factory() : nullptr;
}

}  // namespace nqdoc
