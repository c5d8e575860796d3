// The platform floor (sys/): advice to the kernel on how to back the program's memory.
#ifndef TALLIMO_SYS_MEMORY_HPP_
#define TALLIMO_SYS_MEMORY_HPP_

#include <cstddef>

namespace tallimo::sys {

// Asks the kernel to back the whole 2 MiB pages inside `bytes` bytes at `buffer`, a large and
// fresh buffer, with huge pages, so that filling it does not cost a page fault per 4 KiB. A
// buffer of less than four huge pages is left alone. Only advice: nothing fails.
void AdviseHugePages(void* buffer, std::size_t bytes) noexcept;

}  // namespace tallimo::sys

#endif  // TALLIMO_SYS_MEMORY_HPP_
