// Saving without ever losing the file a save replaces: the new bytes go to
// a temporary file created beside the target (never an existing one), with
// the target's permission bits; every write is checked, the file is made
// durable and only then renamed over the target (a symbolic link is
// followed: the file it names is replaced, the link stays). A failure at
// any point removes the temporary file and leaves the target as it was;
// a crash leaves the target old or new, never torn, and the temporary file
// it leaves is removed by the next save of that target.
//
// A target that exists and is no regular file (a pipe, a terminal, a
// device such as /dev/null or /dev/stdout) is written directly, from its
// start, and never replaced; a directory is refused.
#pragma once

#include <functional>
#include <string>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/output_stream.h"

namespace empdf {

// Why a save failed, in the system's words: the error number of the call
// that failed (what() is its strerror text, or the reason given), and
// whose fault it was: the file being written, or the document's own file
// that the save reads from.
class SaveFailure : public mvk::unknown {
 public:
  enum class Side { kTarget, kSource };
  SaveFailure(Side side, int error);
  SaveFailure(Side side, std::string reason);
  Side side() const { return side_; }
  int error() const { return error_; }
  const char* what() const noexcept override { return reason_.c_str(); }

 private:
  Side side_;
  int error_ = 0;
  std::string reason_;
};

// Writes the target through write, which fills the stream it is given.
// Exceptions of write propagate after the temporary file is removed; the
// file system's refusals, and failures of the stream write is given, are
// SaveFailure of the target.
void replaceFile(const std::string& target,
                 const std::function<void(morvane::data_io::OutputStream&)>& write);

// The temporary files earlier saves of target left beside it (named as a
// save names them) whose writing process no longer runs: removed. Answers
// how many.
int removeAbandonedTemporaries(const std::string& target);

// For tests of interrupted saves: called at each step of a replacement
// (0 temporary file created, 1 bytes written, 2 made durable, 3 closed,
// 4 renamed); null (the default) calls nothing.
void setReplacementStepHookForTesting(void (*hook)(int step));
// For tests of interrupted saves: called after each write to the file
// being written with the count of bytes written so far (those still
// buffered included); null (the default) calls nothing.
void setReplacementWriteHookForTesting(void (*hook)(std::uint64_t written));

// The local path of a document URL: percent-decoded, without "file://"
// when it starts with "file:///"; any other text as it stands.
std::string documentPathOfURL(const std::string& url);

}  // namespace empdf
