// Linked into a test-only copy of the program: 77 bytes allocated before main runs and then
// lost, which the leak check at the program's end must report.
#include <cstdlib>
#include <cstring>

namespace {

[[gnu::noinline]] int LoseMemory() {
  void* lost = std::malloc(77);
  std::memset(lost, 0x5a, 77);
  // The compiler may not drop an allocation whose address escapes into assembly.
  asm volatile("" : : "r"(lost) : "memory");
  return 0;
}

const int kLost = LoseMemory();

}  // namespace
