/* Start-up, the descriptor routines that belong to no subsystem, shutdown. */
#ifndef QUELLANS_MODULE_H
#define QUELLANS_MODULE_H

#include <cstdint>

extern "C" __attribute__((visibility("default"))) void _INIT__QUELLANS(void);
int16_t slot2_routine(void);
void shutdown_routine(void);

#endif
