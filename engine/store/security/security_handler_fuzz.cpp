// libFuzzer harness of the standard security handler: the input is a
// password line, then an Encrypt dictionary in PDF syntax, then (after a
// line holding only "ID") the trailer's ID. The handler checks the password
// in every way the dictionary asks for; when it is built, the decrypters of
// a few objects decrypt a string, a stream and a Crypt-filtered stream.
// Hostile dictionaries must end in the engine's exceptions, never in a
// crash, a hang or a read past a short entry.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/security/decrypter.h"
#include "engine/store/security/standard_security_handler.h"
#include "engine/store/security/string_decrypter.h"
#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/chunked_data.h"

namespace {

using namespace morvane::pdf;

void Exercise(security::StandardSecurityHandler& handler, store::Store& store) {
  (void)handler.GetPermissions();
  const std::string data(100, '\x5A');
  for (store::ObjectReference object : {store::ObjectReference{1, 0}, {70000, 3}}) {
    mvk::transient_heap heap(1024, 256);
    security::Decrypter* decrypter = handler.MakeDecrypter(object, heap);
    if (!decrypter) continue;
    (void)decrypter->MemorySize();
    (void)decrypter->EncryptsMetadata();
    if (security::StringDecrypter* strings = decrypter->MakeStringDecrypter(heap)) {
      for (std::size_t length : {0, 5, 16, 40, 100}) {
        std::string bytes = data.substr(0, length);
        std::size_t out = bytes.size();
        auto* p = reinterpret_cast<std::uint8_t*>(bytes.data());
        strings->Decrypt(morvane::GetMorvaneContext(), p, bytes.size(), p, out);
        if (out > length) __builtin_trap();
      }
    }
    auto stream = decrypter->DecryptStream(folivo::testing::MakeChunkStream({data.substr(0, 64)}));
    (void)folivo::testing::DrainStream(*stream);
    const store::Object parameters = store::Object::FromIndirectObject(
        &store, store::testing::ParseObject(&store, {50, 0}, "<</Name/StdCF>>"));
    auto filtered =
        decrypter->DecryptWithCryptFilter(folivo::testing::MakeChunkStream({data}), parameters);
    (void)folivo::testing::DrainStream(*filtered);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(bytes), size);
  const std::size_t line = input.find('\n');
  if (line == std::string::npos || line > 200) return 0;
  const std::string password = input.substr(0, line);
  std::string dictionary = input.substr(line + 1), id = "null";
  if (const std::size_t marker = dictionary.find("\nID\n"); marker != std::string::npos) {
    id = dictionary.substr(marker + 4);
    dictionary.resize(marker);
  }
  try {
    store::Store store;
    const store::Object encrypt = store::Object::FromIndirectObject(
        &store, store::testing::ParseObject(&store, {90, 0}, dictionary));
    const store::Object trailer_id =
        store::Object::FromIndirectObject(&store, store::testing::ParseObject(&store, {91, 0}, id));
    security::StandardSecurityHandler handler(encrypt.AsDictionary(), trailer_id, password);
    Exercise(handler, store);
  } catch (const mvk::corrupt_data&) {
  } catch (const mvk::unimplemented&) {
  } catch (const mvk::unknown&) {
  } catch (const mvk::stack_too_deep_exception&) {
  } catch (const std::overflow_error&) {
  }
  return 0;
}
