/* The descriptor routines that belong to no subsystem. */
#include "frame/module.h"
#include "frame/module_state.h"

int16_t slot2_routine(void) {
    return 0;
}

/* Only the option/message file is released: the bumped-user file, the hooks
** and the log-on vector stay as they are until the host itself goes. */
void shutdown_routine(void) {
    close_config(state.config);
}
