// The platform floor (sys/): directories by descriptor: the working directory, each directory
// above one up to the root, and what a directory holds. By descriptor, not by path, so that a
// path longer than PATH_MAX is walked like any other.
#ifndef TALLIMO_SYS_DIRECTORY_HPP_
#define TALLIMO_SYS_DIRECTORY_HPP_

#include <functional>
#include <string_view>

namespace tallimo::sys {

// A descriptor of the working directory (O_PATH), or -1 when it cannot be opened. The caller
// closes it with CloseDirectory.
[[nodiscard]] int OpenWorkingDirectory() noexcept;

// Closes `directory` unless it is -1.
void CloseDirectory(int directory) noexcept;

// Calls `visit` with a descriptor of the directory `start` and then of each directory above
// it, one level at a time (".."), until `visit` returns true; the file-system root, and a
// directory that is its own parent, are not visited. Whether a call returned true. The
// descriptors are the walk's own and closed after the call.
[[nodiscard]] bool AnyDirectoryUpward(int start, const std::function<bool(int directory)>& visit);

// Whether `directory` holds an entry whose name `wanted` accepts and that is a regular file,
// or a link to one; directories and devices do not count, whatever their names.
[[nodiscard]] bool HoldsRegularFile(int directory,
                                    const std::function<bool(std::string_view name)>& wanted);

}  // namespace tallimo::sys

#endif  // TALLIMO_SYS_DIRECTORY_HPP_
