/*
** FIXTURE: a small module that drives every path of the host, so that the
** host is proven before the real module exists. What it does is chosen by
** user-ID prefixes and by its options, and it says what it did in audit
** entries: every routine writes one naming itself and what it saw.
*/
#include <cstring>

#include "host_services.h"

namespace {

config_file* options;
data_file* departures;        /* 34-byte records: user-ID, packed date, packed time */
vector_routine previous_vector;
const char* refuse_prefix;
const char* hang_prefix;
int32_t follow_up_delay;

struct departure_record {
    char user_id[30];
    uint16_t date;
    uint16_t time;
};
static_assert(sizeof(departure_record) == 34);

/* TEXT cut to fit a zero-filled field of ROOM bytes, its last byte kept
** for the terminator. */
void copy_cut(char* field, size_t room, const char* text) {
    std::memcpy(field, text, strnlen(text, room - 1));
}

bool begins_with(const char* text, const char* prefix) {
    return *prefix && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

int channel_number() {
    return channel_numbers[current_channel];
}

void timer_audit(const char* which) {
    audit_entry("FIXTURE TIMER", "%s; current_channel %d", which, current_channel);
}

void follow_up_timer() { timer_audit("follow-up"); }
void first_timer() {
    timer_audit("first");
    schedule_once(follow_up_delay, follow_up_timer);
}
void tie_timer() { timer_audit("tie"); }
void second_timer() { timer_audit("second"); }
void late_timer() { timer_audit("late"); }

/* Refusals come with text in the buffer and a relayed message, and with a
** hang_up the host must ignore: a refused caller never logged on. */
int16_t fixture_vector(int16_t channel_index, int16_t number) {
    const int16_t previous = previous_vector(channel_index, number);
    const char* user = current_account->user_id;
    const bool refuse = begins_with(user, refuse_prefix);
    audit_entry("FIXTURE VECTOR", "%s at %d: previous said %d, %s", user, number, previous,
                refuse ? "refused" : "admitted");
    if (!refuse)
        return previous;
    select_config(options);
    compose_message(2, user);
    relay_message(3, number);
    restore_config();
    hang_up(channel_index);
    return 0;
}

void greet(const char* routine) {
    const char* user = current_account->user_id;
    audit_entry("FIXTURE LOGON", "%s: %s at %d", routine, user, channel_number());
    select_config(options);
    compose_message(1, user);
    if (begins_with(user, hang_prefix)) {
        compose_message(4);
        hang_up(current_channel);
        hang_up(current_channel);   /* the second must change nothing */
        audit_entry("FIXTURE HANGUP", "%s: asked for %s at %d", routine, user, channel_number());
    }
    restore_config();
}

int16_t logon_routine() {
    greet("slot 1");
    return 1;
}

void logon_hook() { greet("log-on hook"); }

/* The user has gone: what is composed for him here must never reach anyone. */
void departure_routine() {
    const char* user = current_account->user_id;
    audit_entry("FIXTURE DEPART", "slot 6: %s at %d", user, channel_number());
    select_config(options);
    compose_message(5, user);
    restore_config();

    departure_record record{};
    copy_cut(record.user_id, sizeof record.user_id, user);
    record.date = today();
    record.time = now();
    departure_record old;
    use_data_file(departures);
    if (read_by_key(&old, user, 0, READ_EQUAL, 0))
        delete_record();
    insert_record(&record);
    restore_data_file();
}

void logoff_hook() {
    audit_entry("FIXTURE DEPART", "log-off hook: %s at %d", current_account->user_id, channel_number());
}

void daily_routine() { audit_entry("FIXTURE DAILY", "slot 7; current_channel %d", current_channel); }

void shutdown_routine() {
    audit_entry("FIXTURE SHUTDOWN", "slot 9");
    close_config(options);
}

module_descriptor descriptor;

}  // namespace

extern "C" __attribute__((visibility("default"))) void _INIT__FIXTURE(void) {
    copy_cut(descriptor.display_name, sizeof descriptor.display_name, module_title("FIXTURE.MDF"));
    descriptor.slot1 = logon_routine;
    descriptor.slot6 = departure_routine;
    descriptor.slot7 = daily_routine;
    descriptor.slot9 = shutdown_routine;
    host_register(&descriptor);

    options = open_config("fixture.mcv");
    const int32_t first = option_number(1, 0, 86400);
    const int32_t second = option_number(2, 0, 86400);
    const int32_t late = option_number(3, 0, 86400);
    follow_up_delay = option_number(4, 0, 86400);
    refuse_prefix = option_text(5);
    hang_prefix = option_text(6);
    departures = open_data_file("fixture.dat", sizeof(departure_record), 0);

    add_logon_hook(logon_hook);
    add_logoff_hook(logoff_hook);
    previous_vector = logon_vector;
    logon_vector = fixture_vector;

    schedule_once(first, first_timer);
    schedule_once(second, second_timer);
    schedule_once(first, tie_timer);
    schedule_once(late, late_timer);
    audit_entry("FIXTURE", "started; timers at %d, %d, %d and %d seconds", first, second, first, late);
}
