/*
 * Builds an indirect object in one of two ways: with an empty top-level list the caller fills, or
 * by parsing a stream into that list. The parsing constructor keeps a strict order: header,
 * identity, decrypter, value, element listing, because each step uses the one before it. The
 * change log is touched only at the end of an object's life, when the destructor withdraws its
 * records.
 */
#include "engine/store/indirect_object.h"

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/lexer.h"
#include "engine/store/object_store_parser.h"
#include "engine/store/store.h"
#include "engine/store/token_readers.h"

namespace morvane::pdf::store {

IndirectObject::IndirectObject(Store* store, ObjectReference identity, bool no_log)
    : arena_(kArenaBlockSize, kArenaLargeThreshold, kArenaMaxBlockSize),
      store_(store),
      top_level_(arena_, this),
      number_(identity.number),
      generation_(identity.generation),
      no_log_(no_log) {}

IndirectObject::IndirectObject(MorvaneContext& context, data_io::BufferedStream& stream,
                               Store* store, const ObjectParseOptions& options)
    : IndirectObject(store, {}, options.no_log) {
  // The delegated constructor has completed by now, so an exception thrown below still runs the
  // destructor.
  loading_ = true;
  if (options.expected && options.parse_header) {
    SkipWhiteSpaceAndComments(stream);
    stream.EnsureAvailable(true);
    // The number passes through the object's own list and PopInteger takes it off again, so the
    // list holds no header values when the object's value is parsed. "12 0 obj" gives number_ 12,
    // then generation_ 0.
    ParseNumber(context, stream, top_level_);
    number_ = top_level_.PopInteger();
    if (!options.accept_any_number && number_ != options.expected->number)
      throw mvk::corrupt_data();
    SkipWhiteSpaceAndComments(stream);
    stream.EnsureAvailable(true);
    ParseNumber(context, stream, top_level_);
    generation_ = top_level_.PopInteger();
    SkipWhiteSpaceAndComments(stream);
    ExpectKeyword(stream, "obj");
    // Made from reference(), so both header numbers must be read first, and ParseInto below needs
    // the result. The branch without a header leaves decrypter_ null.
    if (store_) decrypter_ = store_->MakeDecrypter(reference(), arena_);
  } else if (options.expected) {
    set_identity(*options.expected);
  }
  // The default base is taken after the header: for "12 0 obj" at position 100 it is 108.
  ObjectStoreParser::ParseInto(context, stream, top_level_, this, decrypter_,
                               options.base_offset.value_or(stream.Position()), options.tag);
  // Listed before anyone reads it, as its containers are: reading a loaded
  // object never changes it.
  top_level_.GetElements();
  loading_ = false;
}

// store_ is a raw pointer, so the store must outlive every object that still has records in its
// log.
IndirectObject::~IndirectObject() {
  // Records of the owner-keyed log name this object by address.
  if (has_owner_log_records_ && store_) store_->GetChangeLog().ForgetOwner(this);
}

std::uint64_t IndirectObject::CurrentVersion() const {
  return store_ ? store_->GetCurrentVersion() : 0;
}

std::shared_ptr<IndirectObject> MakeSharedIndirectObject(Store* store, ObjectReference identity,
                                                         bool no_log) {
  return std::allocate_shared<IndirectObject>(mvk::allocator<IndirectObject>(), store, identity,
                                              no_log);
}

std::shared_ptr<IndirectObject> MakeSharedIndirectObject(MorvaneContext& context,
                                                         data_io::BufferedStream& stream,
                                                         Store* store,
                                                         const ObjectParseOptions& options) {
  return std::allocate_shared<IndirectObject>(mvk::allocator<IndirectObject>(), context, stream,
                                              store, options);
}

// Each call makes a new object, so a change to one answer does not show in another.
std::shared_ptr<IndirectObject> NullIndirectObject() {
  std::shared_ptr<IndirectObject> object = MakeSharedIndirectObject(nullptr, {});
  object->top_level().AppendNull();
  return object;
}

}  // namespace morvane::pdf::store
