// Built only by the boundary test: a module source sees the module's own
// folders and the services header, and the runtime's header is not found.
#include "frame/module_state.h"
#include "host_services.h"
#include "runtime/host_runtime.h"
