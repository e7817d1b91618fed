// Reading the data a stream was given in memory (SetStreamData): the
// replacement that applies in the current version, copied out so that a
// reader keeps its bytes whatever later edits and undo do. Such data are
// held plain: no decryption, no filter.
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/data_store_stream.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/foundation/data_io/unowned_memory_data_store.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::store {

std::shared_ptr<mvk::data_store> Dictionary::GetReplacedData() const {
  mvk::unowned_memory_data_store* data = payload().FindReplacedData();
  if (!data) throw mvk::corrupt_data();
  const mvk::data_block block = data->get_block(0);
  return mvk::make_engine_shared<mvk::owned_memory_data_store>(block.data, block.length);
}

mvk::owned_data_block_stream Dictionary::OpenReplacedStream() const {
  if (!payload().HasReplacedData()) throw mvk::corrupt_data();
  std::shared_ptr<mvk::data_store> data = GetReplacedData();
  const Object length = Get("Length");
  if (length.IsNull() || length.GetInteger64() < 0 ||
      static_cast<std::uint64_t>(length.GetInteger64()) != data->length())
    throw mvk::corrupt_data();
  // Length is the whole copy: no window is needed.
  return mvk::make_data_store_stream(std::move(data));
}

}  // namespace morvane::pdf::store
