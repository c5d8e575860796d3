#include "sys/local_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallimo::sys {
namespace {

// A descriptor of `path` when it is a regular file, else -1. O_NONBLOCK keeps a FIFO without a
// writer from holding the open; nothing else is opened that a read could stall on.
int OpenRegularFile(int directory, const char* path) noexcept {
  const int fd = ::openat(directory, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) return fd;
  ::close(fd);
  return -1;
}

}  // namespace

std::optional<FileStart> ReadRegularFile(int directory, const std::string& path,
                                         std::size_t limit) {
  const int fd = OpenRegularFile(directory, path.c_str());
  if (fd < 0) return std::nullopt;
  std::optional<FileStart> file;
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
  ::close(fd);
  return file;
}

std::optional<std::size_t> MeasureRegularFile(int directory, const char* path, std::size_t limit,
                                              std::span<char> start) noexcept {
  const int fd = OpenRegularFile(directory, path);
  if (fd < 0) return std::nullopt;
  char buffer[4096];
  std::size_t used = 0;
  bool failed = false;
  // Reads on one byte past the limit at most, which tells a longer file.
  while (used <= limit) {
    const std::size_t want = std::min(sizeof buffer, limit + 1 - used);
    const ssize_t n = ::read(fd, buffer, want);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      failed = true;
      break;
    }
    if (used < start.size()) {
      const std::size_t copied = std::min(start.size() - used, static_cast<std::size_t>(n));
      std::memcpy(start.data() + used, buffer, copied);
    }
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (failed || used > limit) return std::nullopt;
  return used;
}

bool IsUnusableFile(const char* path, std::size_t limit) {
  struct stat status {};
  if (::stat(path, &status) != 0) return errno != ENOENT && errno != ENOTDIR;
  return !S_ISREG(status.st_mode) || static_cast<std::uintmax_t>(status.st_size) > limit;
}

}  // namespace tallimo::sys
