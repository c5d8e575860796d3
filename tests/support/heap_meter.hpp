// How much heap one piece of code takes at its peak: the bytes operator new hands out on the
// calling thread, counted by replacements of the global operator new and delete that come
// with this file. Allocations of C libraries through malloc (OpenSSL, zlib) are not counted.
// The same replacements can refuse allocations from a chosen one on, as a machine out of
// memory would.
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

// While it lives, operator new on the thread that made it hands out `allowed` more allocations
// and then refuses every one: std::bad_alloc, or null from the nothrow forms.
class AllocationRefusal {
 public:
  explicit AllocationRefusal(std::size_t allowed);
  ~AllocationRefusal();
  AllocationRefusal(const AllocationRefusal&) = delete;
  AllocationRefusal& operator=(const AllocationRefusal&) = delete;
  // Whether any allocation has been refused so far.
  [[nodiscard]] bool Refused() const;
};

}  // namespace tallimo::test_support

#endif  // TALLIMO_TESTS_SUPPORT_HEAP_METER_HPP_
