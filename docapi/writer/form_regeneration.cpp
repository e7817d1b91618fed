// Form XObjects written again; see form_regeneration.h.
#include "docapi/writer/form_regeneration.h"

#include <random>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/store.h"
#include "engine/store/value_copy.h"

namespace morvane::pdf::writer {

std::string MakeUniqueResourceName(const store::Dictionary& dictionary, std::string_view prefix) {
  std::mt19937 generator(static_cast<std::uint32_t>(dictionary.size()));
  constexpr std::uint32_t kLow = 500;
  // The span is 9,999,501, so the largest draw kept, 9,999,500, gives exactly 10,000,000.
  constexpr std::uint32_t kSpan = 10'000'000 - kLow + 1;
  for (;;) {
    std::uint32_t drawn = 0;
    // The mask leaves 24 bits, up to 16,777,215. Draws past the span are thrown away instead of
    // being folded back, which would make low numbers likelier.
    do {
      drawn = generator() & 0xFFFFFF;
    } while (drawn >= kSpan);
    std::string name = std::string(prefix) + std::to_string(kLow + drawn);
    if (dictionary.Get(name).IsNull()) return name;
  }
}

std::string CreateEditedFormXObject(store::Store& store, std::string_view content,
                                    const store::Dictionary& resources,
                                    const store::Dictionary& old_form) {
  // Looked up before the new stream object is made, so that a failure here adds nothing to the
  // store.
  const std::optional<store::Dictionary> xobjects = resources.GetOptionalDictionary("XObject");
  if (!xobjects) throw mvk::corrupt_data();
  const store::ObjectReference reference{store.NewStreamObject(), 0};
  const store::Dictionary form = store.GetObject(reference).AsDictionary();
  for (auto it = old_form.begin(); it != old_form.end(); ++it) {
    const auto [key, value] = *it;
    if (key == "Length" || key == "DecodeParms" || key == "Filter") continue;
    store::SetValueCopy(form, key, value);
  }
  form.SetStreamData(content.data(), content.size());
  form.SetName("Filter", "FlateDecode");
  const std::string name = MakeUniqueResourceName(*xobjects, "Fm");
  // Entered last, once the form is complete. The dictionary is then one key larger, so the next
  // name is drawn from another seed.
  xobjects->SetReference(name, reference);
  return name;
}

}  // namespace morvane::pdf::writer
