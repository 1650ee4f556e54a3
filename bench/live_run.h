/*
** The live host under load, run as its own process and called over
** loopback, each figure beside a floor measured in the same run: a log-on
** beside one password verification alone, a command at the prompt beside
** a bare loopback round trip of the same size.
*/
#ifndef QUELLAN_BENCH_LIVE_RUN_H
#define QUELLAN_BENCH_LIVE_RUN_H

#include <string>

namespace qbench {

struct live_figures {
    bool ran = false;
    std::string why_not;
    int busy_lines = 0;
    double logon_p99_ns = 0;        /* password sent to prompt shown, with busy_lines on-line */
    double verify_ns = 0;           /* one Argon2id verification, alone (median) */
    double verify_p99_ns = 0;       /* and its own p99: how much of a log-on's tail is the machine's */
    double time_round_trip_ns = 0;  /* `time` at the prompt to its answer and the next prompt (median) */
    double bare_round_trip_ns = 0;  /* the same bytes each way over a bare loopback socket (median) */
};

live_figures run_live(int busy_lines);

}  // namespace qbench

#endif
