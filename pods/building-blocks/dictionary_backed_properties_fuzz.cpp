// libFuzzer harness of the dictionary-backed models: the input is JSON text
// read into a model with nested and array wrappers; every property of every
// type is read, the models presented are walked and edited, everything is
// written back and serialised, archived and decoded. Hostile JSON must end
// in a refusal, never in a crash or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pods/building-blocks/dictionary_backed_properties.h"

namespace {

using pods::BBDictionaryBackedProperties;
using pods::BBModelPtr;
using pods::BBObject;
using pods::BBProperty;

class FuzzLeaf : public BBDictionaryBackedProperties {
 public:
  BBProperty<int> i{this, "i"};
  BBProperty<double> d{this, "d"};
  BBProperty<BBObject> o{this, "o"};
};

class FuzzModel : public BBDictionaryBackedProperties {
 public:
  BBProperty<char> c{this, "a"};
  BBProperty<int> i{this, "a"};
  BBProperty<short> s{this, "b"};
  BBProperty<long> l{this, "b"};
  BBProperty<long long> q{this, "c"};
  BBProperty<unsigned char> uc{this, "c"};
  BBProperty<unsigned int> ui{this, "d"};
  BBProperty<unsigned short> us{this, "d"};
  BBProperty<unsigned long> ul{this, "e"};
  BBProperty<unsigned long long> uq{this, "e"};
  BBProperty<float> f{this, "f"};
  BBProperty<double> d{this, "f"};
  BBProperty<bool> b{this, "g"};
  BBProperty<BBObject> o{this, "g"};
  BBProperty<BBObject> list{this, "list"};
  BBProperty<BBObject> nested{this, "nested"};
  WrapperTable registerArrayWrappers() const override { return {{"list", Wrapper<FuzzLeaf>()}}; }
  WrapperTable registerDictWrappers() const override { return {{"nested", Wrapper<FuzzModel>()}}; }
};

template <class P>
void ReadWrite(const P& property) {
  property.set(property.get());
}

void Exercise(FuzzModel& m, int depth) {
  ReadWrite(m.c), ReadWrite(m.i), ReadWrite(m.s), ReadWrite(m.l), ReadWrite(m.q), ReadWrite(m.uc);
  ReadWrite(m.ui), ReadWrite(m.us), ReadWrite(m.ul), ReadWrite(m.uq), ReadWrite(m.f), ReadWrite(m.d);
  ReadWrite(m.b), ReadWrite(m.o);
  if (auto proxy = m.list.get().proxy()) {
    for (std::size_t k = 0; k < proxy->count(); ++k)
      if (auto leaf = std::static_pointer_cast<FuzzLeaf>(proxy->objectAtIndex(k))) {
        ReadWrite(leaf->i), ReadWrite(leaf->d), ReadWrite(leaf->o);
      }
    proxy->addObject(BBDictionaryBackedProperties::Make<FuzzLeaf>());
    proxy->removeObjectAtIndex(0);
    m.list.set(BBObject(proxy));
  }
  if (depth < 8)
    if (auto inner = std::static_pointer_cast<FuzzModel>(m.nested.get().model())) Exercise(*inner, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<platform::settings::Value> json =
      platform::settings::ParseJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!json || !json->dictionary()) return 0;
  auto model = BBDictionaryBackedProperties::Make<FuzzModel>(**json->dictionary());
  Exercise(*model, 0);
  const std::string text = model->ToJson();
  platform::settings::ParseJson(text);
  BBDictionaryBackedProperties::initWithCoder<FuzzModel>(model->encodeWithCoder());
  return 0;
}
