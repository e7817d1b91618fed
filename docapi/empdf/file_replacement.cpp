// Safe replacement of a file by a new one; see file_replacement.h.
#include "docapi/empdf/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "docapi/nq/utilities.h"
#include "engine/foundation/base/exceptions.h"

namespace empdf {

namespace {

// The file a path names, links followed; the path itself when it does not
// exist yet (its folder's links followed).
std::filesystem::path resolveTarget(const std::string& target) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::weakly_canonical(target, error);
  if (error) return std::filesystem::path(target);
  return path;
}

// The permission bits a new file of the target gets: the old file's, or
// 0666 less the umask for a new one.
unsigned permissionsFor(const std::filesystem::path& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) return info.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void (*stepHook)(int) = nullptr;

void step(int number) {
  if (stepHook) stepHook(number);
}

void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void replaceFile(const std::string& targetText,
                 const std::function<void(morvane::data_io::OutputStream&)>& write) {
  using morvane::data_io::FileOutputStream;
  const std::filesystem::path target = resolveTarget(targetText);
  const std::filesystem::path folder = target.parent_path();
  const unsigned permissions = permissionsFor(target);
  std::random_device random;
  std::filesystem::path temporary;
  std::unique_ptr<FileOutputStream> out;
  // A name nobody holds: created with O_EXCL, so an existing file (or a
  // link planted under the name) is never written through.
  for (int attempt = 0; !out; ++attempt) {
    temporary = folder / ("." + target.filename().string() + ".folivo-" +
                          std::to_string(::getpid()) + "-" + std::to_string(random()));
    try {
      out = std::make_unique<FileOutputStream>(temporary.string(),
                                               FileOutputStream::Mode::kCreateNew, permissions);
    } catch (const mvk::unknown&) {
      if (errno != EEXIST || attempt >= 16) throw;
    }
  }
  try {
    step(0);
    write(*out);
    out->Flush();
    step(1);
    out->Sync();
    step(2);
    out->Close();
    out.reset();
    step(3);
    if (::rename(temporary.c_str(), target.c_str()) != 0) throw mvk::unknown();
    step(4);
  } catch (...) {
    out.reset();
    ::unlink(temporary.c_str());
    throw;
  }
  syncFolder(folder);
}

void setReplacementStepHookForTesting(void (*hook)(int step)) { stepHook = hook; }

std::string documentPathOfURL(const std::string& url) {
  const nq::String decoded = nq::urlDecode(nq::String(url.data(), url.size()));
  if (decoded.isNull()) throw mvk::corrupt_data();
  std::string path(decoded.view());
  if (path.size() > 8 && path.compare(0, 8, "file:///") == 0) path.erase(0, 7);
  return path;
}

}  // namespace empdf
