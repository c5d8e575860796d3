#include "sys/directory.hpp"

#include <functional>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Plain POSIX calls rather than std::filesystem: they are all this needs, and they keep the
// locale and stream machinery out of the static executable.

namespace tallimo::sys {
namespace {

// True when `entry` of the open directory `dir` is a regular file, or a link to one.
bool IsRegularFile(DIR* dir, const dirent& entry) {
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat status {};
  return ::fstatat(::dirfd(dir), entry.d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int OpenWorkingDirectory() noexcept { return ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC); }

void CloseDirectory(int directory) noexcept {
  if (directory >= 0) ::close(directory);
}

bool AnyDirectoryUpward(int start, const std::function<bool(int directory)>& visit) {
  struct stat root {};
  if (::stat("/", &root) != 0) return false;
  int directory = ::openat(start, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  bool found = false;
  struct stat here {};
  while (directory >= 0 && ::fstat(directory, &here) == 0 && !SameFile(here, root)) {
    found = visit(directory);
    if (found) break;
    const int parent = ::openat(directory, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(directory);
    directory = parent;
    struct stat above {};
    // A root of the walk's own (a directory that is its own parent) ends it too.
    if (directory >= 0 && ::fstat(directory, &above) == 0 && SameFile(above, here)) break;
  }
  CloseDirectory(directory);
  return found;
}

bool HoldsRegularFile(int directory, const std::function<bool(std::string_view name)>& wanted) {
  const int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return false;
  }
  bool found = false;
  while (!found) {
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    found = wanted(entry->d_name) && IsRegularFile(dir, *entry);
  }
  ::closedir(dir);
  return found;
}

}  // namespace tallimo::sys
