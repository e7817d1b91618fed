// UnionDataBlockStream: several stream objects read one after the other as
// if they were one stream: a page whose Contents is an array of streams,
// or a file's primary and overflow hint streams. Members are opened and
// decoded one at a time as reading reaches them, never joined in memory.
// With separators on, a space follows each member's data, so that the last
// token of one content stream cannot run into the first of the next.
//
// A member whose data cannot be opened or decoded (broken filter data, a
// dictionary without stream data, an unknown filter, a size that
// overflows) is passed over from the point where it failed: one damaged part of a page's contents
// loses that part, not the whole page.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/foundation/data_io/data_block_stream.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::store {

class UnionDataBlockStream final : public mvk::data_block_stream {
 public:
  explicit UnionDataBlockStream(bool separators) : separators_(separators) {}

  // Appends a member; only before the first read.
  void AddMember(Dictionary stream) { members_.push_back(std::move(stream)); }
  std::size_t member_count() const { return members_.size(); }

  mvk::data_block next_block() override;
  // Reading restarts at the first member.
  void rewind() override;
  // True once the last member is being read and its stream is at its end;
  // a union without members is always at its end.
  bool at_end() override;

 private:
  // Opens the member current_ names; a failure leaves no open stream.
  void OpenCurrent();
  // A block of the open stream; a failure ends the member.
  mvk::data_block ReadCurrent();

  std::vector<Dictionary> members_;
  // The member being read; kNone before the first read and after a rewind.
  std::size_t current_ = kNone;
  mvk::owned_data_block_stream open_;
  bool separators_;
  bool separator_pending_ = true;

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
};

}  // namespace morvane::pdf::store
