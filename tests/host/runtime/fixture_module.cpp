/* A module library for the loader's test: FIXTURE.DLL, one exported start-up. */
#include <cstring>

#include "host_services.h"

namespace {

module_descriptor descriptor;

int16_t greet() {
    append_output("hello from the library");
    return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void _INIT__FIXTURE(void) {
    std::strcpy(descriptor.display_name, "Fixture Module");
    descriptor.slot1 = greet;
    host_register(&descriptor);
}
