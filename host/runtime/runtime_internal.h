/*
** Routines the runtime's files share among themselves; none is seen by a
** module or a host program. Grouped by the file that defines them.
*/
#ifndef WGS_RUNTIME_INTERNAL_H
#define WGS_RUNTIME_INTERNAL_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "runtime/runtime_state.h"

/* None is seen outside the runtime library: called directly, never
** through the library's table of exported names. */
#pragma GCC visibility push(hidden)

namespace wgs {

/* host_variables.cpp */
vector_routine default_logon_vector();

/* audit_trail.cpp */
extern const char* const audit_file_name;   /* in the data directory */
void open_audit_log();
/* What a throwaway board holds back, put in its files (board.cpp). */
void write_out_files();
event new_event(event_type type);
void emit(event&& e);                        /* stamps the clock, tells the sink */
void host_audit(std::string_view title, std::string_view detail);
/* The text with its control characters as blanks. */
std::string one_line(std::string_view text);
/* A line for the sysop beside the transcript: the board's notice sink, else
** standard error. */
void tell_sysop(const std::string& line);

/* trace.cpp. Every module-facing service calls trace(); while tracing is
** off, as in every real run, that costs a test of one flag. */
extern bool tracing;                         /* survives host_start */
void note_call(const char* service);
void note_call(const char* service, int number);
inline void trace(const char* service) {
    if (tracing) note_call(service);
}
inline void trace(const char* service, int number) {
    if (tracing) note_call(service, number);
}

/* module_calls.cpp: every call into a module goes through call_module. */
struct bracket_mark {
    std::vector<config_file*> config_stack;
    std::vector<data_file*> data_stack;
};
bracket_mark mark_brackets();
void check_brackets(std::string_view routine, const bracket_mark& before);
/* A module popped a stack that was empty. */
void bracket_underflow(const char* service);

template <class F>
auto call_module(std::string_view routine, F&& call) -> decltype(call()) {
    const bracket_mark before = mark_brackets();
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        check_brackets(routine, before);
    } else {
        auto result = call();
        check_brackets(routine, before);
        return result;
    }
}
const std::string& slot_name(int slot, const loaded_module& m);

/* channels.cpp */
/* Null when out of range. */
inline channel_slot* slot_at(int index) {
    auto& channels = state().channels;
    return index >= 0 && static_cast<size_t>(index) < channels.size() ? &channels[static_cast<size_t>(index)] : nullptr;
}
int16_t index_of_number(uint16_t channel_number);  /* bad_input if none */
void occupy(int16_t index, account_entry& account);
void free_channel(int16_t index);
void refresh_weights();

/* user_context.cpp */
struct user_context {
    int16_t channel;
    account_record* account;
    uint32_t flags;
};
user_context save_context();
void restore_context(const user_context& c);
void serve(int16_t index);                   /* make the channel's user current */
void serve_nobody();

/* messages_and_output.cpp */
void deliver_leftovers(int16_t index);       /* output buffer + relayed, one event */
void discard_leftovers();

/* logon_sequence.cpp */
void act_on_hangups();

/* accounts_and_keys.cpp */
void check_user_id(std::string_view user_id);
std::string_view user_id_of(const account_record& a);
/* The record a line is given at the user's log-on, into one that is all zeros. */
void fill_record(account_record& rec, const account_entry& a);
/* Whether a record's user-ID field holds the text, read no further than the field. */
bool user_id_is(const account_record& a, std::string_view user_id);
void write_accounts(const std::vector<account_setup>& accounts);
/* The user's entry, made at his first log-on when the run has no account for him. */
account_entry& account_for(const std::string& user_id);

/* data_files.cpp */
data_file* adopt_data_file(std::unique_ptr<keyed_file> file);
/* Kept writes tried again, when it is time: called as the clock moves. */
void retry_kept_writes();
/* At shutdown: the kept writes put in their files, or those that cannot be
** reported lost, by name. */
void report_lost_writes();

/* clock_and_timers.cpp */
void check_clock_range(clock_seconds t);
void plan_daily();

}  // namespace wgs

#pragma GCC visibility pop

#endif
