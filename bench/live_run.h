/*
** The live host under load, run as its own process and called over
** loopback, each figure beside a floor measured in the same run: a log-on
** beside one password verification alone, a command at the prompt beside
** a bare loopback round trip of the same size. The module guards the first
** 256 lines whatever the board's size, its poll every 0.1 wall seconds.
*/
#ifndef QUELLAN_BENCH_LIVE_RUN_H
#define QUELLAN_BENCH_LIVE_RUN_H

#include <string>

namespace qbench {

struct live_figures {
    bool ran = false;
    std::string why_not;
    int busy_lines = 0;
    int busy_calls = 0;             /* made while every line was taken, each told so */
    double logon_p99_ns = 0;        /* password sent to prompt shown, with busy_lines on-line */
    double verify_ns = 0;           /* one Argon2id verification, alone (median) */
    double verify_p99_ns = 0;       /* and its own p99: how much of a log-on's tail is the machine's */
    double time_round_trip_ns = 0;  /* `time` at the prompt to its answer and the next prompt (median) */
    double time_round_trip_p99_ns = 0;
    double bare_round_trip_ns = 0;  /* the same bytes each way over a bare loopback socket (median) */
    double bytes_per_line = 0;      /* the host's resident memory, on-line callers against none, per caller */
    /* The host thread's CPU time with every caller on and silent, per
    ** poll: a poll and the 60 clock steps between two. */
    double host_cpu_per_poll_ns = 0;
};

/* Every busy line gets a caller who stays on; busy_calls are then made
** while the one line left is taken too. */
live_figures run_live(int busy_lines, int busy_calls);

}  // namespace qbench

#endif
