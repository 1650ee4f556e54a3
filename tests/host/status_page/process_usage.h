/* What this test process holds, to see that an attack's cost is given back. */
#ifndef WGS_TEST_PROCESS_USAGE_H
#define WGS_TEST_PROCESS_USAGE_H

#include <cstddef>

namespace pagetest {

size_t open_descriptors();
/* Bytes allocated and not yet freed, as the allocator in use counts them. */
size_t heap_in_use();

}  // namespace pagetest

#endif
