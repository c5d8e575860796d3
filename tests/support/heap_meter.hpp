// How much heap one piece of code takes at its peak: the bytes operator new hands out on the
// calling thread, counted by replacements of the global operator new and delete that come
// with this file. Allocations of C libraries through malloc (OpenSSL, zlib) are not counted.
#ifndef TALLIMO_TESTS_SUPPORT_HEAP_METER_HPP_
#define TALLIMO_TESTS_SUPPORT_HEAP_METER_HPP_

#include <cstddef>

namespace tallimo::test_support {

// Measures from its construction on, on the thread that made it.
class HeapMeter {
 public:
  HeapMeter();
  // The most bytes live at once on this thread since construction, beyond those live then.
  [[nodiscard]] std::size_t PeakBytes() const;

 private:
  long long start_;
};

}  // namespace tallimo::test_support

#endif  // TALLIMO_TESTS_SUPPORT_HEAP_METER_HPP_
