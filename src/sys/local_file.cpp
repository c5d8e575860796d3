#include "sys/local_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallimo::sys {

std::optional<FileStart> ReadRegularFile(int directory, const std::string& path,
                                         std::size_t limit) {
  const int fd = ::openat(directory, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  std::optional<FileStart> file;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    file.emplace();
    // One byte past the limit tells whether there is more.
    file->Bytes.resize(std::min(limit + 1, std::size_t{64} * 1024));
    std::size_t used = 0;
    for (;;) {
      if (used == file->Bytes.size()) {
        if (used > limit) break;
        file->Bytes.resize(std::min(limit + 1, 2 * used));
      }
      const ssize_t n = ::read(fd, file->Bytes.data() + used, file->Bytes.size() - used);
      if (n > 0) {
        used += static_cast<std::size_t>(n);
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        file.reset();
        break;
      }
    }
    if (file) {
      file->Whole = used <= limit;
      file->Bytes.resize(std::min(used, limit));
    }
  }
  ::close(fd);
  return file;
}

bool IsUnusableFile(const char* path, std::size_t limit) {
  struct stat status {};
  if (::stat(path, &status) != 0) return errno != ENOENT && errno != ENOTDIR;
  return !S_ISREG(status.st_mode) || static_cast<std::uintmax_t>(status.st_size) > limit;
}

}  // namespace tallimo::sys
