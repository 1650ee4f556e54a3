/* Walking the host's channels through the other-user context. */
#ifndef QUELLANS_CHANNEL_VISIT_H
#define QUELLANS_CHANNEL_VISIT_H

#include <cstdint>

void visit_channel(int16_t index);
bool in_guarded_range(uint16_t channel_number);
unsigned other_first_character(void);
bool other_is_on_line(void);

#endif
