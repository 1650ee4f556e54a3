/* The record of module-facing services called, for tests of call order. */
#include <fmt/format.h>

#include "runtime/runtime_internal.h"

namespace wgs {

void trace(const char* service) {
    runtime& r = state();
    if (r.tracing) r.traced.emplace_back(service);
}

void trace(const char* service, int number) {
    runtime& r = state();
    if (r.tracing) r.traced.push_back(fmt::format("{} {}", service, number));
}

/* Turning tracing on starts a new record. */
void host_trace(bool on) {
    runtime& r = state();
    if (on && !r.tracing) r.traced.clear();
    r.tracing = on;
}

const std::vector<std::string>& host_traced_calls() { return state().traced; }

}  // namespace wgs
