/* The option table of quellans.mcv: which reader, which bounds, which field. */
#ifndef QUELLANS_OPTIONS_H
#define QUELLANS_OPTIONS_H

void read_key_options(void);
void read_remaining_options(void);

#endif
