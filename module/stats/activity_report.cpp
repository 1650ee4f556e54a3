/*
** The daily activity report: one block of 13 rows per table switched on,
** appended to the report file. The counters are only read, so each report
** holds the totals since start-up. Every piece is its own write, and each
** date text is written before the next is asked for, since the host may
** hand back the same buffer every time.
*/
#include "frame/module_state.h"
#include "frame/text_file.h"
#include "packed_time/packed_time.h"
#include "stats/stats.h"

struct report_table {
    int16_t module_state::*switched_on;
    const char* title_format;
};

static const report_table report_tables[COUNTER_TABLES] = {
    {&module_state::logons_report_on, "%s Orvimax Quellan Activity Report: LOGONS\n"},
    {&module_state::warnings_report_on, "%s Orvimax Quellan Activity Report: WARNINGS\n"},
    {&module_state::bumps_report_on, "%s Orvimax Quellan Activity Report: BUMPS\n"},
    {&module_state::delays_report_on, "%s Orvimax Quellan Activity Report: DELAYS\n"},
};

static bool any_table_on(void) {
    for (const report_table& t : report_tables)
        if (state.*t.switched_on)
            return true;
    return false;
}

static void write_block(text_stream* out, int table, uint16_t yesterday, uint16_t date) {
    print_to_stream(out, "%s", state.report_rule);
    print_to_stream(out, "%s-", date_text(yesterday));
    print_to_stream(out, report_tables[table].title_format, date_text(date));
    print_to_stream(out, "%s", state.report_header);
    for (int i = 0; i < CATEGORY_COUNT; i++) {
        print_to_stream(out, "%-13.12s", state.category_keys[i]);
        for (int k = 0; k < TIME_SLOT_COUNT; k++)
            print_to_stream(out, "%-6u", state.counters[table][i][k]);
        print_to_stream(out, "\n");
    }
}

void write_activity_report(void) {
    if (!state.active || !any_table_on())
        return;
    const uint16_t date = today();
    const uint16_t yesterday = subtract_days(1, date);
    text_stream* out = open_for_append(state.report_file, "Orvimax Quellan Error", "Cannot open %s for output");
    if (!out)
        return;
    for (int table = 0; table < COUNTER_TABLES; table++)
        if (state.*report_tables[table].switched_on)
            write_block(out, table, yesterday, date);
    close_stream(out);
}
