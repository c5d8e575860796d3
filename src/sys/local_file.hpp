// The platform floor (sys/): reading the small local files the program consults (an
// .editorconfig, a zone file, the resolver's configuration) so that none can stall or flood a
// run: a FIFO, a device or an endless file is refused, not read.
#ifndef TALLIMO_SYS_LOCAL_FILE_HPP_
#define TALLIMO_SYS_LOCAL_FILE_HPP_

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace tallimo::sys {

struct FileStart {
  std::string Bytes;   // the file's first bytes, at most the limit asked for
  bool Whole = false;  // whether they are the whole file
};

// Opens `path` relative to the directory descriptor `directory` (AT_FDCWD for the working
// directory) without blocking (O_NONBLOCK, so a FIFO with no writer does not wait) and, when
// it is a regular file, reads at most `limit` bytes of it. Nothing when it cannot be opened
// or read, or is no regular file (a FIFO, /dev/zero, a terminal, a directory).
[[nodiscard]] std::optional<FileStart> ReadRegularFile(int directory, const std::string& path,
                                                       std::size_t limit);

// The length of `path` when ReadRegularFile would read it whole within `limit`, its first
// bytes copied to `start` (as many as fit); nothing when ReadRegularFile would give nothing or
// not the whole file. Allocates nothing: the rest of the file passes through a buffer on the
// stack. For checks that must work when memory has run out.
[[nodiscard]] std::optional<std::size_t> MeasureRegularFile(int directory, const char* path,
                                                            std::size_t limit,
                                                            std::span<char> start) noexcept;

// Whether `path` is there but ReadRegularFile would refuse it or not read it whole: present,
// and no regular file of at most `limit` bytes. Decided by stat(2) alone, for files that a
// library opens by itself with blocking reads; a missing file (ENOENT, ENOTDIR) is not unusable.
[[nodiscard]] bool IsUnusableFile(const char* path, std::size_t limit);

}  // namespace tallimo::sys

#endif  // TALLIMO_SYS_LOCAL_FILE_HPP_
