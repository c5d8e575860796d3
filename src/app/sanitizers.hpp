// Whether the build runs under AddressSanitizer: GCC says so by a macro, clang by a feature
// test. Defines TALLIMO_UNDER_ASAN when it does. The program then checks for leaks before it
// ends, and the tests skip what the sanitizer's memory use makes meaningless.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TALLIMO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALLIMO_UNDER_ASAN 1
#endif
#endif
