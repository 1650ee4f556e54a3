/*
** The event log: opened, appended to and closed within every call, so no
** stream outlives the call and a file removed meanwhile is simply made
** again. The date and time of each entry are asked of the host afresh.
*/
#include "eventlog/eventlog.h"
#include "frame/module_state.h"
#include "frame/text_file.h"
#include "packed_time/packed_time.h"

/* The entry each event kind writes, by kind; the start block has its own. */
static const char* const event_formats[] = {
    nullptr,
    "%s warned by Quellan of disconnect - Date: %s Time: %s.\n",
    "%s disconnected by Quellan - Date: %s Time: %s.\n",
    "%s log-on attempt delayed by Quellan - Date: %s Time: %s.\n",
};

/* When the window ends before it starts it runs past midnight, and closes tomorrow. */
static uint16_t closing_date(void) {
    const uint16_t date = today();
    return state.window_end < state.window_start ? add_days(1, date) : date;
}

static void write_start_block(text_stream* log, uint16_t closing) {
    const char* date = date_text(today());
    print_to_stream(log, "\nStart of Orvimax Quellan log file - Date: %s Time: %s.\n", date, time_text(now()));
    date = date_text(today());
    print_to_stream(log, "Orvimax Quellan goes active - Date: %s Time: %s.\n", date,
                    time_text(state.window_start));
    print_to_stream(log, "Orvimax Quellan goes inactive - Date: %s Time: %s.\n", date_text(closing),
                    time_text(state.window_end));
}

static void write_event(text_stream* log, const char* user_id, uint16_t kind) {
    const char* date = date_text(today());
    print_to_stream(log, event_formats[kind], user_id, date, time_text(now()));
}

void write_log_entry(const char* user_id, uint16_t kind) {
    text_stream* log =
        open_for_append(state.event_log_file, "Orvimax Quellan FILE OPEN ERROR", "Could not open %s for output");
    if (!log)
        return;
    const uint16_t closing = closing_date();
    if (kind == LOG_START)
        write_start_block(log, closing);
    else if (kind <= LOG_DELAYED)
        write_event(log, user_id, kind);
    close_stream(log);
}
