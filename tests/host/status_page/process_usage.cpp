/*
 * Measures two things the test process holds, open file descriptors and heap bytes, so that a test
 * can compare readings taken before and after some work.
 */
#include "process_usage.h"

#include <malloc.h>

#include <filesystem>
#include <iterator>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a macro, Clang also through __has_feature, which other
// compilers could not parse, hence the nested test.
#define WGS_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WGS_TEST_ASAN 1
#endif
#endif

#ifdef WGS_TEST_ASAN
/* The sanitizer runtime's own count; its header is not always installed. */
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace pagetest {

size_t open_descriptors() {
    // The iterator's own descriptor is counted too; it cancels out between two readings.
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator()));
}

size_t heap_in_use() {
#ifdef WGS_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

}  // namespace pagetest
