#include "sys/memory.hpp"

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>

namespace tallimo::sys {

void AdviseHugePages(void* buffer, std::size_t bytes) noexcept {
  constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
  if (bytes < 4 * hugePage) return;
  const auto start = reinterpret_cast<std::uintptr_t>(buffer);
  const std::uintptr_t first = (start + hugePage - 1) & ~(hugePage - 1);
  const std::uintptr_t last = (start + bytes) & ~(hugePage - 1);
  // Offset from the buffer's pointer: a pointer cast from an integer hides from the optimiser
  // what it points into.
  if (first < last)
    ::madvise(static_cast<char*>(buffer) + (first - start), last - first, MADV_HUGEPAGE);
}

}  // namespace tallimo::sys
