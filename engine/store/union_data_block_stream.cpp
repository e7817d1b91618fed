#include "engine/store/union_data_block_stream.h"

#include <stdexcept>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/container_impl.h"

namespace morvane::pdf::store {
namespace {

// A member's data: what an edit put in its place in this version, else
// the stream's data decoded through its filters.
mvk::owned_data_block_stream OpenMemberData(const Dictionary& member) {
  if (member.payload().HasReplacedData()) return member.OpenReplacedStream();
  return member.OpenStream(true, nullptr);
}

}  // namespace

void UnionDataBlockStream::OpenCurrent() {
  open_.reset();
  try {
    open_ = OpenMemberData(members_[current_]);
  } catch (const mvk::corrupt_data&) {
  } catch (const mvk::unimplemented&) {
  } catch (const std::overflow_error&) {
  }
}

mvk::data_block UnionDataBlockStream::ReadCurrent() {
  if (!open_) return {};
  try {
    return open_->next_block();
  } catch (const mvk::corrupt_data&) {
  } catch (const mvk::unimplemented&) {
  } catch (const std::overflow_error&) {
  }
  open_.reset();
  return {};
}

mvk::data_block UnionDataBlockStream::next_block() {
  if (members_.empty()) return {};
  if (current_ == kNone) {
    current_ = 0;
    OpenCurrent();
  } else if (current_ + 1 == members_.size() && (!open_ || open_->at_end())) {
    return {};
  }
  mvk::data_block block = ReadCurrent();
  while (block.empty()) {
    if (separators_ && separator_pending_) {
      separator_pending_ = false;
      return mvk::make_data_block_copy(" ", 1);
    }
    separator_pending_ = true;
    if (current_ + 1 >= members_.size()) return {};
    ++current_;
    OpenCurrent();
    block = ReadCurrent();
  }
  return block;
}

void UnionDataBlockStream::rewind() {
  current_ = kNone;
  open_.reset();
}

bool UnionDataBlockStream::at_end() {
  if (members_.empty()) return true;
  if (current_ == kNone || current_ + 1 < members_.size()) return false;
  return !open_ || open_->at_end();
}

}  // namespace morvane::pdf::store
