// Reading the small local files the program consults (an .editorconfig, a zone file) so that
// none can stall or flood a run: a FIFO, a device or an endless file is refused, not read.
#ifndef TALLIMO_CONSOLE_LOCAL_FILE_HPP_
#define TALLIMO_CONSOLE_LOCAL_FILE_HPP_

#include <cstddef>
#include <optional>
#include <string>

namespace tallimo::console {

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

}  // namespace tallimo::console

#endif  // TALLIMO_CONSOLE_LOCAL_FILE_HPP_
