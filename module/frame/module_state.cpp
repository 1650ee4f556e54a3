/*
** The module state as it stands at load: every field zero but the constant
** texts and the descriptor's slots, which never change after this.
*/
#include "frame/module_state.h"

#include "delay/delay.h"
#include "frame/module.h"
#include "stats/stats.h"

#define REPORT_RULE \
    "--------------------------------------------------------------------------------\n"
#define REPORT_HEADER \
    "             06-12 13-15 16-18 19    20    21    22    23    24    01    02-05\n"

static_assert(sizeof(REPORT_RULE) == 80 + 2);
static_assert(sizeof(REPORT_HEADER) == 78 + 2);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
/* Every field not named here is zero, as a load leaves it. */
module_state state = {
    .version = "1.0D",
    .product_name = "Orvimax Quellan",
    .descriptor = {
        .display_name = {},
        .slot1 = logon_routine,
        .slot2 = slot2_routine,
        .slot3 = host_default_routine,
        .slot4 = nullptr,
        .slot5 = nullptr,
        .slot6 = hangup_routine,
        .slot7 = write_activity_report,
        .slot8 = nullptr,
        .slot9 = shutdown_routine,
    },
    .report_rule = REPORT_RULE,
    .report_header = REPORT_HEADER,
};
#pragma GCC diagnostic pop
