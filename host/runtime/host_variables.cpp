/* The host variables a module reads and writes: one copy, in this library. */
#include "host_services.h"

namespace {
/* The log-on vector before any module chains into it: let everyone in. */
int16_t admit_everyone(int16_t, int16_t) { return 1; }
}  // namespace

int16_t channel_count = 0;
uint16_t* channel_numbers = nullptr;

int16_t other_channel = -1;
channel_record* other_channel_record = nullptr;
account_record* other_account = nullptr;

int16_t current_channel = -1;
account_record* current_account = nullptr;
uint32_t current_flags = 0;

vector_routine logon_vector = admit_everyone;
data_file* accounts_file = nullptr;

int16_t host_default_routine(void) { return 0; }

namespace wgs {
vector_routine default_logon_vector() { return admit_everyone; }
}  // namespace wgs
