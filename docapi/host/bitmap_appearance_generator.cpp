/*
 * Forwards text, font and bitmap requests to the platform generator it holds, converting the
 * document API's strings and signed sizes to the types that one takes. The factory returns a new
 * instance, which belongs to the caller.
 */
#include "docapi/host/bitmap_appearance_generator.h"

#include <memory>
#include <optional>
#include <string>

namespace nqhost {

void HostBitmapAppearanceGenerator::setText(const nq::String& text) {
  generator_.setText(std::string(text.view()));
}

void HostBitmapAppearanceGenerator::setFont(const nq::String& name, float size) {
  generator_.setFont(name.isNull() || name.length() == 0 ? std::nullopt
                                                          : std::optional<std::string>(name.view()),
                     size);
}

bool HostBitmapAppearanceGenerator::generateBitmap(std::int64_t width, std::int64_t height,
                                                   float resolution, bool transparent,
                                                   bool singleLine) {
  // Tested while still signed: a width of -1 cast to an unsigned 64-bit value would become
  // 18446744073709551615.
  if (width <= 0 || height <= 0) return false;
  return generator_.generateBitmap(static_cast<std::uint64_t>(width),
                                   static_cast<std::uint64_t>(height), resolution, transparent,
                                   singleLine);
}

std::unique_ptr<nqdoc::BitmapAppearanceGenerator> makeBitmapAppearanceGenerator() {
  return std::make_unique<HostBitmapAppearanceGenerator>();
}

}  // namespace nqhost
