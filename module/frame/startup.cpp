/*
** _INIT__QUELLANS, the one routine the host finds by name. The order of the
** steps matters to the host: it sees the descriptor before any option is
** read, and a bad option stops it with the files already open.
*/
#include <cstdio>
#include <cstring>
#include <utility>

#include "delay/delay.h"
#include "eventlog/eventlog.h"
#include "frame/module.h"
#include "frame/module_state.h"
#include "frame/options.h"
#include "frame/text_copy.h"
#include "watch/watch.h"

/* Start and end of each daily time slot; slot 10's pair is never compared,
** it is what a time in none of the others falls into. */
static const char* const time_slot_texts[2 * TIME_SLOT_COUNT] = {
    "06:00:00", "12:59:58", "13:00:00", "15:59:58", "16:00:00", "18:59:58",
    "19:00:00", "19:59:58", "20:00:00", "20:59:58", "21:00:00", "21:59:58",
    "22:00:00", "22:59:58", "23:00:00", "23:59:58", "00:00:00", "00:59:58",
    "01:00:00", "01:59:58", "02:00:00", "05:59:58",
};

static void decode_time_slots(void) {
    for (int k = 0; k < TIME_SLOT_COUNT; k++) {
        state.time_slots[k].start = decode_time(time_slot_texts[2 * k]);
        state.time_slots[k].end = decode_time(time_slot_texts[2 * k + 1]);
    }
}

/* The guarded range less the reserve, in 16 bits: a reserve as large as the
** range gives 0 or less, which no busy count can fail to reach. */
static void check_configuration(void) {
    int16_t guarded = static_cast<int16_t>(state.last_guarded - state.first_guarded + 1);
    state.busy_threshold = static_cast<int16_t>(guarded - state.reserve);
    if (state.busy_threshold < 1) {
        state.active = 0;
        audit_entry("Orvimax Quellan Config Error",
                    "Your settings will not allow DEMOs to be bumped");
    }
}

extern "C" void _INIT__QUELLANS(void) {
    copy_text(state.descriptor.display_name, module_title("QUELLANS.MDF"));
    host_register(&state.descriptor);
    state.bumped_file = open_data_file("quellans.dat", BUMPED_RECORD_LENGTH, 0);
    state.config = open_config("quellans.mcv");
    read_key_options();
    add_logon_hook(logon_hook);
    add_logoff_hook(logoff_hook);
    state.previous_logon_vector = logon_vector;
    logon_vector = logon_guard;
    std::memset(state.counters, 0, sizeof state.counters);
    decode_time_slots();
    read_remaining_options();
    clear_pending_victim();
    if (state.event_log_on)
        write_log_entry("", LOG_START);
    if (state.first_guarded > state.last_guarded)
        std::swap(state.first_guarded, state.last_guarded);
    std::snprintf(state.banner, sizeof state.banner, "%s %s", state.product_name, state.version);
    state.active = 1;
    audit_entry(state.banner, "Watching the guarded lines to keep some free for callers");
    check_configuration();
    if (state.active)
        schedule_once(state.poll_interval, poll_channels);
}
