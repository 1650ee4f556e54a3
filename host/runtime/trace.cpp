/* The record of module-facing services called, for tests of call order. */
#include <fmt/format.h>

#include "runtime/runtime_internal.h"

namespace wgs {

bool tracing = false;

void note_call(const char* service) { state().traced.emplace_back(service); }

void note_call(const char* service, int number) { state().traced.push_back(fmt::format("{} {}", service, number)); }

/* Turning tracing on starts a new record. */
void host_trace(bool on) {
    if (on && !tracing) state().traced.clear();
    tracing = on;
}

const std::vector<std::string>& host_traced_calls() { return state().traced; }

}  // namespace wgs
